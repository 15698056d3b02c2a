// Reads the virtual camera's stamp (frame number and capture tick) from a
// raw picture on standard input: qv-stampread WIDTH HEIGHT, the picture as
// packed 32-bit pixels (blue, green, red, alpha; ImageMagick's "bgra:"),
// top row first. Prints "frame N tick T", or exits 1 when no stamp reads.
// The windowed tests use it to tell that a tile's picture moves.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <vector>

#include "platform/capture/TestPattern.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qv-stampread WIDTH HEIGHT < picture.bgra\n");
        return 2;
    }
    const long w = std::strtol(argv[1], nullptr, 10);
    const long h = std::strtol(argv[2], nullptr, 10);
    if (w < 32 || h < 30 || w > 16384 || h > 16384) {
        std::fprintf(stderr, "qv-stampread: a size from 32 x 30 to 16384 x 16384\n");
        return 2;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (bytes.size() != static_cast<size_t>(w * h * 4)) {
        std::fprintf(stderr, "qv-stampread: %zu bytes, not %ld x %ld x 4\n", bytes.size(), w, h);
        return 2;
    }
    platform::capture::Stamp s;
    const int W = static_cast<int>(w), H = static_cast<int>(h);
    if (!platform::capture::ReadStamp(bytes.data(), W, H, W * 4, true, s)) {
        // A tile's name label lies over the first blocks of the frame and
        // tick rows. Those are the words' top bits, 0 for the frame numbers
        // and ticks of a test run: read again with that corner black (the
        // check row below the label still has to match).
        const int cornerW = W / 8, cornerH = (2 * H) / 30;
        for (int y = 0; y < cornerH; ++y) {
            auto row = bytes.begin() + static_cast<long>(y) * W * 4;
            std::fill(row, row + cornerW * 4, 0);
        }
        if (!platform::capture::ReadStamp(bytes.data(), W, H, W * 4, true, s)) return 1;
    }
    std::printf("frame %u tick %u\n", s.frame, s.tickMs);
    return 0;
}
