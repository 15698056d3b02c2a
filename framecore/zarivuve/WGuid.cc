/*
 * Compares, formats, parses and generates GUIDs. The 8-bit formatter does the real formatting and
 * the wide one copies its result, while parsing runs the other way, with 8-bit text widened first.
 * New GUIDs are random bytes with the version and variant bits forced in.
 */
#include "framecore/zarivuve/WGuid.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <tuple>

#include "framecore/zarivuve/WText.h"

bool operator==(_GUID const& a, _GUID const& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

// Orders by the three integers as numbers, then by the last eight bytes as unsigned values. Two
// GUIDs are equivalent under this order exactly when operator== holds, as map keys need.
bool operator<(_GUID const& a, _GUID const& b) {
    if (std::tie(a.Data1, a.Data2, a.Data3) != std::tie(b.Data1, b.Data2, b.Data3))
        return std::tie(a.Data1, a.Data2, a.Data3) < std::tie(b.Data1, b.Data2, b.Data3);
    return std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) < 0;
}

namespace ZARIVUVE {

namespace {

constexpr char kGuidFormat[] = "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}";

int hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at text[pos]; false unless all are.
bool readHex(wchar_t const* text, int pos, int digits, uint32_t* value) {
    // Each digit shifts the value up by four bits: "1f" gives 1, then 1 * 16 + 15 = 31. Callers
    // ask for at most 8 digits, which just fill the 32 bits.
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int d = hexDigit(text[pos + i]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

// The eleven fields at their fixed places of the 38-character form.
bool parseGuid(wchar_t const* t, _GUID* out) {
    // Indexes up to 37 are read without a length check, so the caller must pass 38 characters.
    if (t[0] != L'{' || t[9] != L'-' || t[14] != L'-' || t[19] != L'-' || t[24] != L'-' || t[37] != L'}')
        return false;
    uint32_t d1, d2, d3, b[8];
    if (!readHex(t, 1, 8, &d1) || !readHex(t, 10, 4, &d2) || !readHex(t, 15, 4, &d3)) return false;
    // Offsets of the last eight bytes; the jump from 22 to 25 steps over the dash at 24.
    static constexpr int kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
        if (!readHex(t, kBytePos[i], 2, &b[i])) return false;
    out->Data1 = d1;
    out->Data2 = static_cast<uint16_t>(d2);
    out->Data3 = static_cast<uint16_t>(d3);
    for (int i = 0; i < 8; ++i) out->Data4[i] = static_cast<uint8_t>(b[i]);
    return true;
}

// Fills the buffer from getrandom, which may deliver less than asked or be interrupted, so it
// loops. If that call fails, /dev/urandom supplies the remaining bytes, starting at `got` and
// keeping those already read.
bool randomBytes(void* buf, size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(p + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(r);
    }
    if (got == n) return true;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (got < n) {
        ssize_t r = read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        // End of file counts as failure too, or the loop would never finish.
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    close(fd);
    return got == n;
}

}  // namespace

int StringFromGUID2(_GUID const& g, char* buf, int size) {
    if (!buf || size < kGuidTextLength + 1) return 0;
    std::snprintf(buf, static_cast<size_t>(size), kGuidFormat, g.Data1, g.Data2, g.Data3, g.Data4[0],
                  g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return kGuidTextLength;
}

std::string GuidToString(_GUID const& g) {
    char text[kGuidTextLength + 1] = {};
    StringFromGUID2(g, text, sizeof(text));
    return text;
}

int StringFromGUID2(_GUID const& g, wchar_t* buf, int size) {
    char narrow[kGuidTextLength + 1];
    if (!buf || size < kGuidTextLength + 1) return 0;
    StringFromGUID2(g, narrow, sizeof(narrow));
    // The bound is inclusive so that the terminator is copied as well.
    for (int i = 0; i <= kGuidTextLength; ++i) buf[i] = static_cast<wchar_t>(narrow[i]);
    return kGuidTextLength;
}

HRESULT GUIDFromString(wchar_t* text, _GUID* out) {
    if (!text || !out) return E_INVALIDARG;
    // This must come before parseGuid, which relies on the exact length.
    if (std::wcslen(text) != static_cast<size_t>(kGuidTextLength)) return S_FALSE;
    // The caller's text is changed even when parsing then fails, so it must be writable.
    _wcslwr(text);
    // Wire input: every field must be there, or nothing is stored.
    return parseGuid(text, out) ? S_OK : E_INVALIDARG;
}

HRESULT GUIDFromString(char const* text, _GUID* out) {
    if (!text || !out) return E_INVALIDARG;
    // The local copy takes the lower-casing, so the caller's 8-bit text stays as it was.
    wchar_t wide[64];
    if (ConvertAnsiToUnicode(text, wide, 64) == 0) return E_OUTOFMEMORY;
    return GUIDFromString(wide, out);
}

HRESULT CoCreateGuid(_GUID* out) {
    if (!out) return E_POINTER;
    uint8_t bytes[16];
    if (!randomBytes(bytes, sizeof(bytes))) return E_FAIL;
    _GUID g;
    std::memcpy(&g.Data1, bytes, 4);
    std::memcpy(&g.Data2, bytes + 4, 2);
    std::memcpy(&g.Data3, bytes + 6, 2);
    std::memcpy(g.Data4, bytes + 8, 8);
    // The top four bits become 4: 0xABCD turns into 0x4BCD.
    g.Data3 = static_cast<uint16_t>((g.Data3 & 0x0FFF) | 0x4000);   // version 4
    // The top two bits become binary 10: 0xFF turns into 0xBF, so the fourth group starts with 8,
    // 9, a or b.
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    *out = g;
    return S_OK;
}

}  // namespace ZARIVUVE
