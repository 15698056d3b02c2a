/*
 * Paints a synthetic picture and recovers its stamp by sampling one pixel in each block. Drawing
 * and reading depend on the same row height, bit order and check constant, so a change to any of
 * them must reach both sides. From the top come the stamp rows, a grey row, the bars down to two
 * thirds of the height, and the ground with its block.
 */
#include "platform/capture/TestPattern.h"

#include <algorithm>

namespace platform::capture {

namespace {

constexpr uint32_t kCheckKey = 0xA5C3F00Fu;
constexpr int kStampRows = 3;
constexpr int kBits = 32;

int RowHeight(int height) {
    // Rounds down, so a height of 144 gives rows of 4 pixels.
    return std::max(1, height / 30);
}

void Fill(uint8_t* bgra, int width, int x0, int y0, int x1, int y1, uint32_t rgb) {
    const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8),
                  b = static_cast<uint8_t>(rgb);
    for (int y = y0; y < y1; ++y) {
        uint8_t* p = bgra + (static_cast<size_t>(y) * width + x0) * 4;
        for (int x = x0; x < x1; ++x, p += 4) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
    }
}

}  // namespace

void BarRows(int height, int& barTop, int& barBottom) {
    barTop = RowHeight(height) * (kStampRows + 1);
    barBottom = height * 2 / 3;
}

void DrawTestPattern(uint8_t* bgra, int width, int height, const Stamp& stamp) {
    if (!bgra || width < kBits || height < 30) return;
    const int rh = RowHeight(height);
    const uint32_t words[kStampRows] = {stamp.frame, stamp.tickMs, stamp.frame ^ stamp.tickMs ^ kCheckKey};
    for (int row = 0; row < kStampRows; ++row)
        for (int bit = 0; bit < kBits; ++bit) {
            const bool one = (words[row] >> (kBits - 1 - bit)) & 1u;
            // Edges come from the product, so blocks meet without gaps at widths that 32 does not
            // divide: at 100, block 0 covers columns 0 to 2 and block 31 covers 96 to 99.
            Fill(bgra, width, bit * width / kBits, row * rh, (bit + 1) * width / kBits, (row + 1) * rh,
                 one ? 0xFFFFFF : 0x000000);
        }
    // A grey gap keeps the bars' colours from bleeding into the stamp.
    Fill(bgra, width, 0, kStampRows * rh, width, (kStampRows + 1) * rh, 0x808080);
    int barTop, barBottom;
    BarRows(height, barTop, barBottom);
    for (int i = 0; i < 8; ++i)
        Fill(bgra, width, i * width / 8, barTop, (i + 1) * width / 8, barBottom, kBarColours[i]);
    // Below the bars a dark ground with a white block moving to the right.
    Fill(bgra, width, 0, barBottom, width, height, 0x202040);
    const int side = std::max(2, (height - barBottom) * 2 / 3);
    const int span = std::max(1, width - side);
    // Eight pixels per frame, wrapping at span; 64 bits keep the product of a large frame number
    // whole. At 320 x 240 span is 267, so frame 34 gives 272 % 267 = 5.
    const int x = static_cast<int>((static_cast<uint64_t>(stamp.frame) * 8) % static_cast<uint64_t>(span));
    const int y = barBottom + (height - barBottom - side) / 2;
    Fill(bgra, width, x, y, x + side, std::min(height, y + side), 0xFFFFFF);
}

bool ReadStamp(const uint8_t* picture, int width, int height, int stride, bool bgra, Stamp& out) {
    if (!picture || width < kBits || height < 30) return false;
    const int rh = RowHeight(height);
    uint32_t words[kStampRows] = {};
    for (int row = 0; row < kStampRows; ++row)
        for (int bit = 0; bit < kBits; ++bit) {
            // The block's centre lies farthest from edges blurred by scaling: at width 320, bit 0
            // is read at column 5 of 0 to 9.
            const int x = (2 * bit + 1) * width / (2 * kBits);
            const int y = row * rh + rh / 2;
            int luma;
            if (bgra) {
                const uint8_t* p = picture + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
                luma = (p[0] + p[1] + p[2]) / 3;
            } else {
                luma = picture[static_cast<size_t>(y) * stride + x];
            }
            words[row] = (words[row] << 1) | (luma >= 128 ? 1u : 0u);
        }
    // An evenly bright picture reads as three equal words and fails here; out is then left
    // untouched.
    if ((words[0] ^ words[1] ^ kCheckKey) != words[2]) return false;
    out.frame = words[0];
    out.tickMs = words[1];
    return true;
}

}  // namespace platform::capture
