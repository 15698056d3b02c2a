// Fixed-size text fields of records and wire structures hold UTF-8: cuts
// happen at character boundaries and always leave a terminator.
#pragma once

#include <cstddef>
#include <string>

namespace ZARIVUVE {

// The longest prefix of text that is at most maxBytes long and does not end
// inside a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t maxBytes);

// Copies text (up to its first NUL) into a field of `size` bytes: at most
// size - 1 bytes, cut at a UTF-8 boundary, always NUL-terminated, the rest
// zero-filled. Nothing happens for size 0.
void CopyToField(char* field, size_t size, const std::string& text);

// The NUL-terminated text of a field, never reading past its end.
std::string FieldText(const char* field, size_t size);

}  // namespace ZARIVUVE
