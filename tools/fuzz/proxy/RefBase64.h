// A plain Base64 codec written from RFC 4648 section 4, to check CBase64
// against: standard alphabet, "=" padding only at the end of the last
// group (at most two), no line breaks. Bits a final group carries beyond
// its bytes are ignored, as CBase64 documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace proxyfuzz {

inline std::string RefEncode(uint8_t const* in, size_t n) {
    static char const alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < n) v |= uint32_t(in[i + 1]) << 8;
        if (i + 2 < n) v |= in[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += i + 1 < n ? alphabet[v >> 6 & 63] : '=';
        out += i + 2 < n ? alphabet[v & 63] : '=';
    }
    return out;
}

// False for text that is not Base64.
inline bool RefDecode(uint8_t const* in, size_t n, std::vector<uint8_t>* out) {
    out->clear();
    if (n % 4) return false;
    for (size_t g = 0; g < n; g += 4) {
        int v[4];
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            uint8_t c = in[g + j];
            if (c >= 'A' && c <= 'Z')
                v[j] = c - 'A';
            else if (c >= 'a' && c <= 'z')
                v[j] = c - 'a' + 26;
            else if (c >= '0' && c <= '9')
                v[j] = c - '0' + 52;
            else if (c == '+')
                v[j] = 62;
            else if (c == '/')
                v[j] = 63;
            else if (c == '=')
                v[j] = -1;
            else
                return false;
        }
        bool last = g + 4 == n;
        if (v[3] < 0) pad = v[2] < 0 ? 2 : 1;
        if (pad && !last) return false;
        // After the padding is taken off, no "=" may remain.
        for (int j = 0; j < 4 - pad; ++j) {
            if (v[j] < 0) return false;
        }
        uint32_t bits = 0;
        for (int j = 0; j < 4; ++j) bits = bits << 6 | uint32_t(v[j] < 0 ? 0 : v[j]);
        out->push_back(uint8_t(bits >> 16));
        if (pad < 2) out->push_back(uint8_t(bits >> 8));
        if (pad < 1) out->push_back(uint8_t(bits));
    }
    return true;
}

}  // namespace proxyfuzz
