// Filling a run of pixels of 1, 2 or 4 bytes: the decoders' and pixel
// buffers' shared inner loop. Pixels go out eight bytes at a time, which
// the compiler does not arrange by itself at the optimisation level the
// project builds with. Internal to the RFB library.
#pragma once

#include <cstdint>
#include <cstring>

namespace rfb {

template <class PIXEL>
inline void fillPixels(PIXEL* p, int n, PIXEL v) {
    if (n <= 0) return;
    if constexpr (sizeof(PIXEL) == 1) {
        memset(p, v, static_cast<size_t>(n));
    } else {
        constexpr int perWord = 8 / sizeof(PIXEL);
        uint64_t word = v;
        for (int shift = sizeof(PIXEL) * 8; shift < 64; shift += sizeof(PIXEL) * 8) word |= word << shift;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(p);
        int i = 0;
        for (; i + 4 * perWord <= n; i += 4 * perWord) {
            memcpy(bytes + i * sizeof(PIXEL), &word, 8);
            memcpy(bytes + (i + perWord) * sizeof(PIXEL), &word, 8);
            memcpy(bytes + (i + 2 * perWord) * sizeof(PIXEL), &word, 8);
            memcpy(bytes + (i + 3 * perWord) * sizeof(PIXEL), &word, 8);
        }
        for (; i < n; i++) p[i] = v;
    }
}

}  // namespace rfb
