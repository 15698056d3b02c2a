// The 7-byte header in front of every encoded video frame:
//   byte 0: bits 0-3 codec id, bit 4 key frame, bits 5-7 zero
//   byte 1: encoded width / 8, byte 2: encoded height / 8
//   bytes 3-6: the sender's millisecond clock after encoding, little-endian
#pragma once

#include <cstddef>
#include <cstdint>

namespace WVideo {

struct VideoFrameHeader {
    static constexpr size_t kSize = 7;
    static constexpr uint8_t kKeyFrameBit = 0x10;

    uint8_t codecId = 0;  // low four bits only
    bool keyFrame = false;
    uint8_t width8 = 0;
    uint8_t height8 = 0;
    uint32_t timeMs = 0;

    int Width() const { return width8 * 8; }
    int Height() const { return height8 * 8; }

    void Write(uint8_t* out) const {
        out[0] = static_cast<uint8_t>((codecId & 0x0F) | (keyFrame ? kKeyFrameBit : 0));
        out[1] = width8;
        out[2] = height8;
        for (int i = 0; i < 4; ++i) out[3 + i] = static_cast<uint8_t>(timeMs >> (8 * i));
    }

    // False when fewer than seven bytes are given.
    static bool Parse(const uint8_t* in, size_t length, VideoFrameHeader& header) {
        if (!in || length < kSize) return false;
        header.codecId = in[0] & 0x0F;
        header.keyFrame = (in[0] & kKeyFrameBit) != 0;
        header.width8 = in[1];
        header.height8 = in[2];
        header.timeMs = static_cast<uint32_t>(in[3]) | (static_cast<uint32_t>(in[4]) << 8) |
                        (static_cast<uint32_t>(in[5]) << 16) | (static_cast<uint32_t>(in[6]) << 24);
        return true;
    }
};

}  // namespace WVideo
