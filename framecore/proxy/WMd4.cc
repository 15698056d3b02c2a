/*
 * Computes an MD4 digest in one call over a message that lies complete in memory. Whole 64-byte
 * blocks are hashed straight from the caller's buffer, then the remainder is padded in a local
 * buffer and goes through the same transform. Four state words carry the result from block to
 * block, so blocks must be processed in message order.
 */
#include "framecore/proxy/WMd4.h"

#include <cstring>

namespace WNET_NETWORK {

namespace {

// s must stay within 1 to 31, because a shift of a 32-bit value by 32 is undefined; the shift
// tables below hold 3 to 19.
inline uint32_t rotl(uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}
// Picks y's bit where x has a 1 and z's bit where it has a 0.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (~x & z);
}
// Bitwise majority: a result bit is 1 when at least two of the inputs have it set.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (x & z) | (y & z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}

// One round (RFC 1320, 3.4): 16 steps of a = (a + f(b, c, d) + x[k] + t) <<< s,
// the four words taking turns as a.
template <class Fn>
void md4Round(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t const x[16], Fn f,
              int const (&order)[16], int const (&shift)[4], uint32_t t) {
    // Rotating the words instead of the argument order brings each one home after four steps, so
    // after 16 the next round can take a, b, c, d unchanged.
    for (int i = 0; i < 16; ++i) {
        const uint32_t sum = a + f(b, c, d) + x[order[i]] + t;
        a = d;
        d = c;
        c = b;
        b = rotl(sum, shift[i % 4]);
    }
}

void transform(uint32_t state[4], uint8_t const block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Assembling words byte by byte gives little-endian values on any host and puts no
        // alignment demand on the caller's buffer.
        x[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    static constexpr int kRound1Order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    static constexpr int kRound2Order[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static constexpr int kRound3Order[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    static constexpr int kRound1Shift[4] = {3, 7, 11, 19};
    static constexpr int kRound2Shift[4] = {3, 5, 9, 13};
    static constexpr int kRound3Shift[4] = {3, 9, 11, 15};
    md4Round(a, b, c, d, x, F, kRound1Order, kRound1Shift, 0);
    md4Round(a, b, c, d, x, G, kRound2Order, kRound2Shift, 0x5A827999u);
    md4Round(a, b, c, d, x, H, kRound3Order, kRound3Shift, 0x6ED9EBA1u);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void Md4(void const* data, size_t length, uint8_t digest[kMd4DigestSize]) {
    uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    auto const* p = static_cast<uint8_t const*>(data);
    size_t left = length;
    while (left >= 64) {
        transform(state, p);
        p += 64;
        left -= 64;
    }
    // Padding: 0x80, zeros, then the bit length (64-bit little-endian).
    uint8_t tail[128] = {};
    // Skipped for an empty remainder, since data may be null when length is 0 and memcpy must not
    // get a null pointer.
    if (left) std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // The 0x80 byte and the length take 9 bytes: a remainder of 55 just fills one block (55 + 9 =
    // 64), while 56 needs a second.
    size_t tailLength = left < 56 ? 64 : 128;
    uint64_t bits = static_cast<uint64_t>(length) * 8;
    for (int i = 0; i < 8; ++i) tail[tailLength - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    transform(state, tail);
    if (tailLength == 128) transform(state, tail + 64);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state[i] >> (8 * j));
    }
}

}  // namespace WNET_NETWORK
