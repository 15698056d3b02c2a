// The picture sizes a camera is opened at, and the two ways a delivered
// picture is brought to the size its consumer asked for.
//
// Size tiers: a request is raised to the smallest tier that covers it
// (1280 x 720, 960 x 540, 640 x 480, 352 x 288, 320 x 240), then walked
// down while the camera does not offer that tier; below the last tier the
// camera's lowest size, 192 x 144, is taken. A request of at most
// 192 x 144 chooses no tier and keeps its own size.
//
// Any thread; pure functions.
#pragma once

#include <cstdint>
#include <functional>

namespace platform::capture {

struct Tier {
    int width;
    int height;
};

constexpr Tier kTiers[] = {{1280, 720}, {960, 540}, {640, 480}, {352, 288}, {320, 240}};
constexpr Tier kLowTier = {192, 144};

// Brings width x height to the tier the camera will be opened at.
// `supported(w, h)` says whether the camera offers a size. Returns false
// when the request chose no tier (the size is then left as it was).
bool MatchTier(int& width, int& height, const std::function<bool(int, int)>& supported);

// Copies the middle dstWidth x dstHeight of a packed 32-bit picture (each
// offset taken as 0 when the source is smaller in that direction). The
// destination rows are dstWidth x 4 bytes apart.
void CropCentre(const uint8_t* src, int srcWidth, int srcHeight, int srcStride, uint8_t* dst, int dstWidth,
                int dstHeight);

// Scales a packed 32-bit picture to dstWidth x dstHeight with the box
// filter; when the two aspect ratios differ, the source's middle of the
// destination's aspect is taken first, so nothing is stretched.
void FitInto(const uint8_t* src, int srcWidth, int srcHeight, int srcStride, uint8_t* dst, int dstWidth,
             int dstHeight);

}  // namespace platform::capture
