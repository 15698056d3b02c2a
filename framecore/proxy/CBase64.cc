/*
 * Converts between raw bytes and Base64 text in buffers the caller owns. Both directions pack
 * three bytes or four characters into one 24-bit value, and both settle the output size before the
 * first write, so a result that is too long leaves the output untouched.
 */
#include "framecore/proxy/CBase64.h"

#include <climits>
#include <cstddef>

namespace WNET_NETWORK {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

int CBase64::GetEncodeLen(int len) {
    // With a 32-bit int the largest accepted len, 1610612731, gives 2147483644 characters, so
    // neither the rounding nor the product overflows.
    if (len < 1 || len > INT_MAX / 4 * 3 - 2) return 0;
    return (len + 2) / 3 * 4;
}

int CBase64::EncodeBase64(unsigned char const* in, int len, unsigned char* out, int size) {
    if (len < 1) return 0;
    if (!in || !out) return -1;
    int need = GetEncodeLen(len);
    if (need == 0 || need > size) return -1;
    int o = 0;
    int i = 0;
    for (; i + 3 <= len; i += 3) {
        unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    int rest = len - i;
    if (rest > 0) {
        // One or two bytes are left and the missing ones count as zero. The single byte "M" (0x4D)
        // gives the indexes 19 and 16, hence "TQ==".
        unsigned v = unsigned(in[i]) << 16 | (rest == 2 ? unsigned(in[i + 1]) << 8 : 0u);
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    return o;
}

int CBase64::DecodeBase64(unsigned char const* in, int len, unsigned char* out, int size) {
    if (len < 1) return 0;
    if (!in || !out || len % 4 != 0) return -1;
    int pad = 0;
    // len is at least 4 here, so in[len - 2] exists. "TQ==" gives pad 2 and a result of 1 byte.
    if (in[len - 1] == '=') pad = in[len - 2] == '=' ? 2 : 1;
    int result = len / 4 * 3 - pad;
    if (result > size) return -1;
    int o = 0;
    for (int i = 0; i < len; i += 4) {
        bool last = i + 4 == len;
        int groupPad = last ? pad : 0;
        unsigned v = 0;
        for (int j = 0; j < 4; ++j) {
            int d;
            if (j >= 4 - groupPad) {
                d = 0;  // checked "=" above
            } else {
                // A "=" not counted in pad ends up here and is rejected, because valueOf knows no
                // value for it.
                d = valueOf(in[i + j]);
                if (d < 0) return -1;
            }
            v = v << 6 | unsigned(d);
        }
        out[o++] = static_cast<unsigned char>(v >> 16);
        if (groupPad < 2) out[o++] = static_cast<unsigned char>(v >> 8);
        if (groupPad < 1) out[o++] = static_cast<unsigned char>(v);
    }
    return o;
}

}  // namespace WNET_NETWORK
