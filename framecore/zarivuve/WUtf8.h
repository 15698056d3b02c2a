// UTF-8 as the whole system reads and writes it, in one place: RFC 3629
// (no overlong forms, no surrogates, nothing past U+10FFFF). Wide text is
// UTF-32 (wchar_t). Two ways to meet bad input, for the two kinds of caller:
// the strict pair refuses the whole text (for what comes from a peer and is
// checked before use), the replacing pair turns each bad sequence or
// character into U+FFFD (for text that is shown or stored anyway). Any
// thread may call them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ZARIVUVE {

// Decodes the sequence at text[i] and advances i past it; -1 (advancing one
// byte) for an invalid or truncated sequence.
long NextUtf8CodePoint(std::string_view text, size_t& i);
// Appends the UTF-8 form of a valid code point.
void AppendUtf8(std::string& out, char32_t cp);

// Strict: false (out cleared) when the text is not valid UTF-8 / holds a
// character that is not a Unicode scalar value.
bool Utf8ToWide(std::string_view text, std::wstring& out);
bool WideToUtf8(std::wstring_view text, std::string& out);

// Replacing: each byte that starts no valid sequence, and each wide
// character that is not a scalar value, becomes U+FFFD.
std::wstring Utf8ToWideReplacing(std::string_view text);
std::string WideToUtf8Replacing(std::wstring_view text);

}  // namespace ZARIVUVE
