/*
 * Picks the size to open a camera at and fits packed 32-bit pictures to a wanted size. MatchTier
 * works on numbers alone and asks the caller's predicate about each candidate. CropCentre and
 * FitInto read source rows srcStride bytes apart and write tight rows into a buffer the caller
 * provides.
 */
#include "platform/capture/Tiers.h"

#include <libyuv/convert_argb.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstring>

namespace platform::capture {

bool MatchTier(int& width, int& height, const std::function<bool(int, int)>& supported) {
    int start;
    // Exceeding the next smaller tier in either direction is enough: 400 x 300 is higher than 288,
    // so it starts at 640 x 480.
    if (height > 540 || width > 960)
        start = 0;
    else if (height > 480 || width > 640)
        start = 1;
    else if (height > 288 || width > 352)
        start = 2;
    else if (height > 240 || width > 320)
        start = 3;
    else if (height > 144 || width > 192)
        start = 4;
    else
        return false;
    for (int i = start; i < static_cast<int>(std::size(kTiers)); ++i) {
        if (supported(kTiers[i].width, kTiers[i].height)) {
            width = kTiers[i].width;
            height = kTiers[i].height;
            return true;
        }
    }
    // The lowest size is taken without asking supported.
    width = kLowTier.width;
    height = kLowTier.height;
    return true;
}

void CropCentre(const uint8_t* src, int srcWidth, int srcHeight, int srcStride, uint8_t* dst, int dstWidth,
                int dstHeight) {
    const int top = srcHeight > dstHeight ? (srcHeight - dstHeight) / 2 : 0;
    const int left = srcWidth > dstWidth ? (srcWidth - dstWidth) / 2 : 0;
    // With a smaller source only the overlap is copied, and the rest of the destination keeps its
    // old bytes.
    const int rows = std::min(dstHeight, srcHeight - top);
    const int cols = std::min(dstWidth, srcWidth - left);
    for (int r = 0; r < rows; ++r)
        memcpy(dst + static_cast<size_t>(r) * dstWidth * 4,
               src + static_cast<size_t>(top + r) * srcStride + static_cast<size_t>(left) * 4,
               static_cast<size_t>(cols) * 4);
}

void FitInto(const uint8_t* src, int srcWidth, int srcHeight, int srcStride, uint8_t* dst, int dstWidth,
             int dstHeight) {
    // The largest middle part of the source with the destination's aspect.
    int cropW = srcWidth, cropH = srcHeight;
    // Cross products compare the aspects without rounding. For 1280 x 720 into 320 x 240 they are
    // 307200 and 230400, so the width is cut to 230400 / 240 = 960, starting at column 160.
    const int64_t lhs = static_cast<int64_t>(srcWidth) * dstHeight;
    const int64_t rhs = static_cast<int64_t>(dstWidth) * srcHeight;
    if (lhs > rhs)
        cropW = static_cast<int>(rhs / dstHeight);
    else if (lhs < rhs)
        cropH = static_cast<int>(lhs / dstWidth);
    const int left = (srcWidth - cropW) / 2;
    const int top = (srcHeight - cropH) / 2;
    const uint8_t* origin = src + static_cast<size_t>(top) * srcStride + static_cast<size_t>(left) * 4;
    // A part that already has the right size needs no filtering.
    if (cropW == dstWidth && cropH == dstHeight) {
        libyuv::ARGBCopy(origin, srcStride, dst, dstWidth * 4, dstWidth, dstHeight);
        return;
    }
    libyuv::ARGBScale(origin, srcStride, cropW, cropH, dst, dstWidth * 4, dstWidth, dstHeight,
                      libyuv::kFilterBox);
}

}  // namespace platform::capture
