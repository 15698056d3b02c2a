// Test support: byte fixtures of the RFB wire, written as sums of pieces
// (Bytes{3, 0} + U32(len) + text). For the sharing core's tests only.
#pragma once

#include <cstdint>
#include <vector>

namespace rfbtest {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Big-endian fields.
inline Bytes U16(int v) {
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
inline Bytes U32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

}  // namespace rfbtest
