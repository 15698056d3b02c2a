// The virtual camera's picture: colour bars, a block that moves with the
// frame number, and a stamp in the top rows that carries the frame number
// and the capture tick as large black and white blocks, so that they can
// be read back after H.264 coding and scaling: a receiver can tell which
// frame it shows and how old it is.
//
// Stamp: three rows of 32 blocks across the whole width, each row 1/30 of
// the height: the frame number, the capture tick, and a check word (the two
// XOR a constant), most significant bit first, white for 1.
//
// Any thread; pure functions.
#pragma once

#include <cstdint>

namespace platform::capture {

struct Stamp {
    uint32_t frame = 0;
    uint32_t tickMs = 0;
};

// The colour bars from left to right, as 0xRRGGBB.
constexpr uint32_t kBarColours[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                     0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

// Draws the whole picture into a packed 32-bit buffer (memory order blue,
// green, red, alpha; rows width x 4 bytes apart). At least 32 x 30 pixels.
void DrawTestPattern(uint8_t* bgra, int width, int height, const Stamp& stamp);

// Where the bars lie: rows [barTop, barBottom), bar i at columns
// [i * width / 8, (i + 1) * width / 8).
void BarRows(int height, int& barTop, int& barBottom);

// Reads the stamp from a picture's luma: a planar picture's first plane
// (rows `stride` bytes apart) or, with `bgra`, a packed 32-bit picture.
// False when the check word does not match (no stamp, or too damaged).
bool ReadStamp(const uint8_t* picture, int width, int height, int stride, bool bgra, Stamp& out);

}  // namespace platform::capture
