// Copies of outside text into bounded fields: never longer than the field,
// never ending inside a UTF-8 character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace meetingcore {

// The longest prefix of `text` of at most `maxBytes` bytes that does not end
// inside a UTF-8 sequence.
std::string Utf8Prefix(std::string_view text, size_t maxBytes);

// Copies `text` into `dst` of `dstSize` bytes (terminator included), cut by
// Utf8Prefix. Nothing happens when dstSize is 0.
void CopyUtf8Bounded(char* dst, size_t dstSize, const char* text);

// UTF-8 to wide text; false (out cleared) when the text is not valid UTF-8.
bool Utf8ToWide(const char* text, std::wstring& out);

// Wide text to UTF-8; false (out cleared) when it cannot be converted.
bool WideToUtf8(const std::wstring& text, std::string& out);

}  // namespace meetingcore
