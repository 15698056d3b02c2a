// What the driver prints: one line per call, flushed at once, so that a
// reader on a pipe sees each line as it happens; and the text forms its lines
// share.
#pragma once

#include <cstdint>
#include <string>

namespace qvdriver {

// printf-style, with the line's end added.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A text from the network on one output line: control characters and the
// backslash escaped, so that no peer can forge or split a line.
std::string Text(char const* text);
std::string Text(std::string const& text);
std::string Text(std::wstring const& text);

// Ids as one comma list ("1002,1003").
template <class Ids>
std::string IdText(Ids const& ids) {
    std::string list;
    for (uint32_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    return list;
}

}  // namespace qvdriver
