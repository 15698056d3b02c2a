// Reader of string tables in the ".strings" text format:
//
//   /* comment */  // comment
//   "key" = "value";
//
// Keys and values are quoted; inside quotes \" \\ \n \t \r and \Uxxxx (or
// \uxxxx, UTF-16 code units, surrogate pairs joined) are understood. Files are
// UTF-8 (a byte-order mark is skipped) or UTF-16 with a byte-order mark. Any
// thread; no state.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform::ui {

struct StringsTable {
    std::map<std::string, std::string> entries;
    // Empty when the whole text was read; otherwise where and why reading
    // stopped ("line 12: expected '='"). Entries before the fault are kept.
    std::string error;
};

StringsTable parseStrings(const std::string& text);

// nullopt when the file cannot be read.
std::optional<StringsTable> readStringsFile(const std::string& path);

}  // namespace platform::ui
