// Picture formats: the 40-byte bitmap information header with FourCC compressions.
#pragma once

#include <cstdint>

// Same layout as the Windows BITMAPINFOHEADER: peers and files exchange it as is.
struct tagBITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(tagBITMAPINFOHEADER) == 40, "bitmap header must keep its wire size");

constexpr uint32_t QV_MAKEFOURCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Plain RGB and RGB with bit fields, as in BITMAPINFOHEADER.
constexpr uint32_t QV_BI_RGB = 0;
constexpr uint32_t QV_BI_BITFIELDS = 3;

constexpr uint32_t QV_FOURCC_I420 = QV_MAKEFOURCC('I', '4', '2', '0');  // 0x30323449
constexpr uint32_t QV_FOURCC_IYUV = QV_MAKEFOURCC('I', 'Y', 'U', 'V');
constexpr uint32_t QV_FOURCC_YV12 = QV_MAKEFOURCC('Y', 'V', '1', '2');  // 0x32315659
constexpr uint32_t QV_FOURCC_NV12 = QV_MAKEFOURCC('N', 'V', '1', '2');
constexpr uint32_t QV_FOURCC_NV21 = QV_MAKEFOURCC('N', 'V', '2', '1');
constexpr uint32_t QV_FOURCC_V422 = QV_MAKEFOURCC('V', '4', '2', '2');
constexpr uint32_t QV_FOURCC_YUY2 = QV_MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr uint32_t QV_FOURCC_YUYV = QV_MAKEFOURCC('Y', 'U', 'Y', 'V');
constexpr uint32_t QV_FOURCC_YVYU = QV_MAKEFOURCC('Y', 'V', 'Y', 'U');
constexpr uint32_t QV_FOURCC_UYVY = QV_MAKEFOURCC('U', 'Y', 'V', 'Y');
constexpr uint32_t QV_FOURCC_HDYC = QV_MAKEFOURCC('H', 'D', 'Y', 'C');
constexpr uint32_t QV_FOURCC_RGB5 = QV_MAKEFOURCC('R', 'G', 'B', '5');  // 0x35424752
constexpr uint32_t QV_FOURCC_RGB6 = QV_MAKEFOURCC('R', 'G', 'B', '6');
constexpr uint32_t QV_FOURCC_RGBA = QV_MAKEFOURCC('R', 'G', 'B', 'A');
constexpr uint32_t QV_FOURCC_BGRA = QV_MAKEFOURCC('B', 'G', 'R', 'A');
// libyuv's own names that the converter rewrites formats into.
constexpr uint32_t QV_FOURCC_ARGB = QV_MAKEFOURCC('A', 'R', 'G', 'B');
constexpr uint32_t QV_FOURCC_24BG = QV_MAKEFOURCC('2', '4', 'B', 'G');
constexpr uint32_t QV_FOURCC_RGBO = QV_MAKEFOURCC('R', 'G', 'B', 'O');
constexpr uint32_t QV_FOURCC_RGBP = QV_MAKEFOURCC('R', 'G', 'B', 'P');

// "I420", "IYUV" and "YV12": planar 4:2:0 in one block, Y then the two chroma planes.
inline bool QV_IsI420Family(uint32_t compression) {
    return compression == QV_FOURCC_I420 || compression == QV_FOURCC_IYUV || compression == QV_FOURCC_YV12;
}

// The RGB layouts (plain, bit fields and the RGB FourCCs): rows run bottom-up,
// where the YUV layouts run top-down.
inline bool QV_IsRGBCompression(uint32_t compression) {
    return compression == QV_BI_RGB || compression == QV_BI_BITFIELDS || compression == QV_FOURCC_RGB5 ||
           compression == QV_FOURCC_RGB6 || compression == QV_FOURCC_RGBA || compression == QV_FOURCC_BGRA;
}

// Largest picture side and area any video buffer is sized for. Sizes come from
// peers (frame headers, shared-screen rectangles), so they are checked against
// these before anything is allocated from them.
constexpr int QV_VIDEO_MAX_SIDE = 8192;
constexpr int64_t QV_VIDEO_MAX_PIXELS = 8192LL * 4320LL;

inline bool QV_IsSanePictureSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= QV_VIDEO_MAX_SIDE && height <= QV_VIDEO_MAX_SIDE &&
           width * height <= QV_VIDEO_MAX_PIXELS;
}
