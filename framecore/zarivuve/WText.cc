/*
 * Converts text between encodings through iconv and offers small in-place helpers for case,
 * replacement and length. The named conversions measure their source up to its terminator and go
 * through convertText, which checks sizes, clears the destination and keeps room for a terminator.
 * StringConvert skips that layer and calls convertBytes with explicit byte lengths and encoding
 * names. Each conversion opens and closes its own iconv descriptor, so no conversion state passes
 * from one call to the next.
 */
#include "framecore/zarivuve/WText.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace ZARIVUVE {

namespace {

// 16-bit text goes to proxies and servers that expect plain little-endian
// units. The generic "unicode" converter would put a byte-order mark in
// front, which corrupts such fields (and the hashes computed over them).
constexpr char kUnicode16[] = "UTF-16LE";

// Takes the error as an argument because errno may have changed since the failure; errno is zeroed
// so that a handled failure does not linger for the caller.
void reportFailure(int err) {
    std::fprintf(stderr, "iconv failed: %s\n", std::strerror(err));
    errno = 0;
}

// Converts srcBytes bytes into at most outLimit bytes of dst. Returns the
// bytes written, or -1 on any failure (already reported).
long convertBytes(char const* from, char const* to, char const* src, size_t srcBytes, char* dst,
                  size_t outLimit) {
    // iconv_open takes the target encoding first, the reverse of this function's parameter order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        errno = 0;
        return -1;
    }
    char* in = const_cast<char*>(src);
    size_t inLeft = srcBytes;
    char* out = dst;
    size_t outLeft = outLimit;
    size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
    // Saved at once, since iconv_close may overwrite errno before the failure is reported.
    int err = errno;
    // A successful iconv returns the number of irreversible conversions, so a positive result is
    // no error; only -1 is.
    if (r != static_cast<size_t>(-1)) {
        // Flush any shift state; stateless encodings write nothing here.
        r = iconv(cd, nullptr, nullptr, &out, &outLeft);
        err = errno;
    }
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) {
        reportFailure(err);
        return -1;
    }
    if (inLeft != 0) {
        reportFailure(EINVAL);
        return -1;
    }
    return static_cast<long>(outLimit - outLeft);
}

// The named conversions: the source is srcUnits units of srcUnit bytes, the
// destination holds capacity units of dstUnit bytes, one of which is kept
// for the terminator. Returns the destination units written.
int convertText(char const* from, char const* to, void const* src, size_t srcUnits, size_t srcUnit, void* dst,
                int capacity, size_t dstUnit) {
    if (!src || !dst || capacity <= 0) return 0;
    // Dividing avoids an overflowing product and keeps the byte count within int, so the casts of
    // the result lose nothing.
    if (static_cast<size_t>(capacity) > static_cast<size_t>(INT_MAX) / dstUnit) return 0;
    size_t dstBytes = static_cast<size_t>(capacity) * dstUnit;
    // The fill supplies the terminator for whatever length is written later. It runs before the
    // source is read, so source and destination must not overlap.
    std::memset(dst, 0, dstBytes);
    // Empty text returns 1, which sets it apart from a failure's 0; for other text the count
    // leaves the terminator out.
    if (srcUnits == 0) return 1;  // the terminator written by the fill
    if (srcUnits > static_cast<size_t>(INT_MAX) / srcUnit) return 0;
    long written = convertBytes(from, to, static_cast<char const*>(src), srcUnits * srcUnit,
                                static_cast<char*>(dst), dstBytes);
    if (written < 0) return 0;
    // With one-byte units, "abc" into 4 bytes gives 3 + 1 = 4 and passes; into 3 bytes it gives 4
    // > 3, so the text is wiped rather than left unterminated.
    if (static_cast<size_t>(written) + dstUnit > dstBytes) {
        // Filled to the last unit: no room for the terminator.
        std::memset(dst, 0, dstBytes);
        reportFailure(E2BIG);
        return 0;
    }
    // Bytes become destination units: "abc" as 16-bit text is 6 bytes and returns 3.
    return static_cast<int>(static_cast<size_t>(written) / dstUnit);
}

size_t narrowLength(char const* s) {
    return s ? std::strlen(s) : 0;
}
size_t wideLength(wchar_t const* s) {
    return s ? std::wcslen(s) : 0;
}

// Accepts up to 255 characters: a nonzero character at index 255 already fails. The string must
// not be null, and length is set only on success.
bool asciiAtMost255(wchar_t const* s, size_t* length) {
    size_t n = 0;
    for (; s[n] != 0; ++n) {
        if (n >= 255 || s[n] < 0 || s[n] > 0x7F) return false;
    }
    *length = n;
    return true;
}

}  // namespace

// Works in bytes and reserves no terminator: output that exactly fills dst succeeds and ends
// without a zero. A result of 0 means either a failure or no output.
uint32_t StringConvert(char const* from, char const* to, char const* src, int srcLength, char* dst,
                       int dstSize) {
    if (!from || !to || !src || !dst || srcLength < 0 || dstSize < 0) return 0;
    std::memset(dst, 0, static_cast<size_t>(dstSize));
    long written =
        convertBytes(from, to, src, static_cast<size_t>(srcLength), dst, static_cast<size_t>(dstSize));
    return written < 0 ? 0 : static_cast<uint32_t>(written);
}

// The capacity counts wchar_t units while the encoding writes four bytes a character, so this
// relies on a four-byte wchar_t, as on Linux.
int ConvertUtf8ToUnicode(char const* src, wchar_t* dst, int chars) {
    return convertText("UTF-8", "UTF-32LE", src, narrowLength(src), 1, dst, chars, sizeof(wchar_t));
}

int ConvertUnicodeToUtf8(wchar_t const* src, char* dst, int bytes) {
    return convertText("UTF-32LE", "utf-8", src, wideLength(src), sizeof(wchar_t), dst, bytes, 1);
}

int ConvertAnsiToUnicode(char const* src, wchar_t* dst, int chars) {
    return convertText("GB2312", "UTF-32LE", src, narrowLength(src), 1, dst, chars, sizeof(wchar_t));
}

// The target here is ASCII, whereas ConvertAnsiToUnicode reads GB2312, so only ASCII text survives
// a trip through both.
int ConvertUnicodeToAnsi(wchar_t const* src, char* dst, int bytes) {
    return convertText("wchar_t", "ascii", src, wideLength(src), sizeof(wchar_t), dst, bytes, 1);
}

int ConvertUtf8ToAnsi(char const* src, char* dst, int bytes) {
    return convertText("utf-8", "gb2312", src, narrowLength(src), 1, dst, bytes, 1);
}

int ConvertAnsiToUtf8(char const* src, char* dst, int bytes) {
    return convertText("ascii", "utf-8", src, narrowLength(src), 1, dst, bytes, 1);
}

int ConvertAnsiToUnicode16(char const* src, uint16_t* dst, int units) {
    return convertText("ascii", kUnicode16, src, narrowLength(src), 1, dst, units, sizeof(uint16_t));
}

int ConvertUnicode16ToAnsi(uint16_t const* src, char* dst, int bytes) {
    return convertText(kUnicode16, "ascii", src, u16strlen(src), sizeof(uint16_t), dst, bytes, 1);
}

int ConvertUtf8ToUnicode16(char const* src, uint16_t* dst, int units) {
    return convertText("utf-8", kUnicode16, src, narrowLength(src), 1, dst, units, sizeof(uint16_t));
}

int ConvertUnicode16ToUtf8(uint16_t const* src, char* dst, int bytes) {
    return convertText(kUnicode16, "utf-8", src, u16strlen(src), sizeof(uint16_t), dst, bytes, 1);
}

int ConvertUnicodeToUnicode16(wchar_t const* src, uint16_t* dst, int units) {
    return convertText("wchar_t", kUnicode16, src, wideLength(src), sizeof(wchar_t), dst, units,
                       sizeof(uint16_t));
}

int ConvertUnicode16ToUnicode(uint16_t const* src, wchar_t* dst, int chars) {
    return convertText(kUnicode16, "wchar_t", src, u16strlen(src), sizeof(uint16_t), dst, chars,
                       sizeof(wchar_t));
}

char* _strupr(char* s) {
    if (!s) return nullptr;
    // The cast matters because toupper is undefined for negative values other than EOF, which
    // bytes above 0x7F become where char is signed.
    for (char* p = s; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}

char* _strlwr(char* s) {
    if (!s) return nullptr;
    for (char* p = s; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return s;
}

// All or nothing: the whole string is checked before the first write, so one non-ASCII character
// or a 256th character leaves it unchanged.
wchar_t* _wcsupr(wchar_t* s) {
    size_t n = 0;
    if (!s || !asciiAtMost255(s, &n)) return s;
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<wchar_t>(std::toupper(static_cast<int>(s[i])));
    return s;
}

wchar_t* _wcslwr(wchar_t* s) {
    size_t n = 0;
    if (!s || !asciiAtMost255(s, &n)) return s;
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<wchar_t>(std::tolower(static_cast<int>(s[i])));
    return s;
}

// A zero `from` would match only the terminator, so it changes nothing. A zero `to` splits the
// text: the scan has already moved past each replaced character, so "a,b,c" becomes three
// terminated pieces.
char* strreplace(char* s, char from, char to) {
    if (!s || from == 0) return s;
    for (char* p = s; *p; ++p)
        if (*p == from) *p = to;
    return s;
}

wchar_t* wcsreplace(wchar_t* s, wchar_t from, wchar_t to) {
    if (!s || from == 0) return s;
    for (wchar_t* p = s; *p; ++p)
        if (*p == from) *p = to;
    return s;
}

// Counts 16-bit units, not characters: a surrogate pair counts as two, which is the length
// convertText needs for its source.
size_t u16strlen(uint16_t const* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// Counts characters by lead byte without checking the bytes that follow. The bytes 41 E2 82 AC
// step by 1 and then 3, giving 2; a stray continuation byte counts as one character.
size_t utf8strlen(char const* s) {
    if (!s) return 0;
    size_t count = 0;
    // Read as unsigned so that the range tests on lead bytes hold where char is signed.
    auto const* p = reinterpret_cast<unsigned char const*>(s);
    while (*p) {
        unsigned char lead = *p;
        size_t step = 1;
        if (lead >= 0xC0 && lead <= 0xDF)
            step = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            step = 3;
        else if (lead >= 0xF0 && lead <= 0xF7)
            step = 4;
        else if (lead >= 0xF8 && lead <= 0xFB)
            step = 5;
        else if (lead >= 0xFC && lead <= 0xFD)
            step = 6;
        ++count;
        // Never step over the terminator, even when a sequence is cut short.
        for (size_t i = 0; i < step && *p; ++i) ++p;
    }
    return count;
}

}  // namespace ZARIVUVE
