// Text encodings: UTF-8, 32-bit wide text (wchar_t, UTF-32 little-endian),
// 16-bit text (UTF-16LE, no byte-order mark) and the 8-bit "Ansi" page.
//
// Every conversion takes (source, destination, capacity) and returns what it
// wrote: bytes for 8-bit results, characters for wide results, 16-bit units
// for 16-bit results; 0 means failure and callers treat it as "no text". A
// conversion succeeds or fails as a whole: invalid or truncated input, a
// character the target cannot hold, or a result that leaves no room for its
// terminator all give 0. The destination (capacity units) is zero-filled
// first, so a successful result is always terminated. An empty source writes
// one terminator and returns 1.
//
// The Ansi page is read as GB2312 when widened and written as GB2312 from
// UTF-8; every other Ansi conversion reads or writes ASCII and fails on any
// other character.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZARIVUVE {

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");

// Converts srcLength bytes with iconv from one encoding to another into dst
// (dstSize bytes, zero-filled first). Returns the bytes written, 0 on a null
// pointer, an unknown encoding pair or any conversion error (the error is
// printed to stderr after "iconv failed"). The result is terminated only when
// it is shorter than dstSize.
uint32_t StringConvert(char const* from, char const* to, char const* src, int srcLength, char* dst,
                       int dstSize);

int ConvertUtf8ToUnicode(char const* src, wchar_t* dst, int chars);
int ConvertUnicodeToUtf8(wchar_t const* src, char* dst, int bytes);
int ConvertAnsiToUnicode(char const* src, wchar_t* dst, int chars);
int ConvertUnicodeToAnsi(wchar_t const* src, char* dst, int bytes);
int ConvertUtf8ToAnsi(char const* src, char* dst, int bytes);
int ConvertAnsiToUtf8(char const* src, char* dst, int bytes);
int ConvertAnsiToUnicode16(char const* src, uint16_t* dst, int units);
int ConvertUnicode16ToAnsi(uint16_t const* src, char* dst, int bytes);
int ConvertUtf8ToUnicode16(char const* src, uint16_t* dst, int units);
int ConvertUnicode16ToUtf8(uint16_t const* src, char* dst, int bytes);
int ConvertUnicodeToUnicode16(wchar_t const* src, uint16_t* dst, int units);
int ConvertUnicode16ToUnicode(uint16_t const* src, wchar_t* dst, int chars);

// In-place case changes of the C library ("C" rules: ASCII letters only).
// They return their argument (null for null).
char* _strupr(char* s);
char* _strlwr(char* s);
// Only texts of ASCII characters, at most 255 long, are changed.
wchar_t* _wcsupr(wchar_t* s);
wchar_t* _wcslwr(wchar_t* s);

// Replace every `from` by `to` in place; return `s` (null for null).
char* strreplace(char* s, char from, char to);
wchar_t* wcsreplace(wchar_t* s, wchar_t from, wchar_t to);

// 16-bit units before the terminator (0 for null).
size_t u16strlen(uint16_t const* s);

// UTF-8 characters, stepping by the length each lead byte announces. A
// sequence cut short by the terminator counts as one character and the walk
// stops there. 0 for null or empty.
size_t utf8strlen(char const* s);

}  // namespace ZARIVUVE
