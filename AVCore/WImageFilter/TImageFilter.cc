/*
 * Wraps the C++ converter and filter classes in free functions that pass objects around as void*.
 * A caller creates a converter, sets its formats, converts pictures and destroys it; each later
 * step casts the handle back to CImgConverterBase and forwards to it. The text functions forward
 * in the same way through CTextFilterBase, but their create function gives null, and with null
 * they do nothing. The format and scaling helpers need no handle and keep no state between calls.
 */
#include "AVCore/WImageFilter/TImageFilter.h"

#include <libyuv.h>

#include <cstring>

#include "AVCore/WImageFilter/ImgConverter.h"
#include "AVCore/WImageFilter/VideoConsole.h"

using WImageFilter::CImgConverterBase;
using WImageFilter::CTextFilterBase;
using WImageFilter::kVideoConsoleError;
using WImageFilter::VideoConsolePrint;

// The cast to the base comes before the conversion to void* because the functions below cast the
// void* straight back to CImgConverterBase; both ends must name the same type. The caller owns the
// object until TImage_Convert_Destroy.
void* TImage_Convert_Create() {
    return static_cast<CImgConverterBase*>(new WImageFilter::TlibyuvConverter());
}

bool TImage_Convert_SetFormat(void* handle, const tagBITMAPINFOHEADER& input,
                              const tagBITMAPINFOHEADER& output, bool flip) {
    if (!handle) {
        VideoConsolePrint(
            kVideoConsoleError,
            "Failed to set converter format,input compression = %u,bitcount = %d,output compression "
            "= %u,bitcount = %d.\n",
            input.biCompression, input.biBitCount, output.biCompression, output.biBitCount);
        return false;
    }
    return static_cast<CImgConverterBase*>(handle)->SetBmpInfo(input, output, flip);
}

bool TImage_Convert_Convert(void* handle, uint8_t* in, uint32_t inLength, int inStride, uint8_t* out,
                            int outStride) {
    if (!handle) return false;
    return static_cast<CImgConverterBase*>(handle)->Convert(in, inLength, inStride, out, outStride);
}

bool TImage_Convert_Convert(void* handle, uint8_t* data, uint32_t length, int stride) {
    if (!handle) return false;
    return static_cast<CImgConverterBase*>(handle)->Convert2(data, length, stride);
}

// Takes the handle by reference so that the caller's variable ends up null and a second call
// deletes nothing. Copies of the handle kept elsewhere are not cleared.
void TImage_Convert_Destroy(void*& handle) {
    delete static_cast<CImgConverterBase*>(handle);
    handle = nullptr;
}

// Judges the compression code alone. SetFormat also looks at bit count, sizes and the pairing of
// both sides, so 8-bit RGB gets true here and is still refused there.
bool TImage_Convert_SupportFormat(const tagBITMAPINFOHEADER& format) {
    switch (format.biCompression) {
        case QV_BI_RGB:
        case QV_BI_BITFIELDS:
        case QV_FOURCC_I420:
        case QV_FOURCC_NV12:
        case QV_FOURCC_YV12:
        case QV_FOURCC_V422:
        case QV_FOURCC_YUY2:
        case QV_FOURCC_RGB5:
        case QV_FOURCC_RGB6:
        case QV_FOURCC_RGBA:
        case QV_FOURCC_BGRA:
        case QV_FOURCC_HDYC:
        case QV_FOURCC_YVYU:
        case QV_FOURCC_IYUV:
        case QV_FOURCC_YUYV:
        case QV_FOURCC_UYVY:
            return true;
        default:
            return false;
    }
}

bool TImage_GetBitmapInfoHeader(int kind, int width, int height, tagBITMAPINFOHEADER& format) {
    memset(&format, 0, sizeof(format));
    format.biSize = 40;
    format.biWidth = width;
    format.biHeight = height;
    format.biPlanes = 1;
    struct Row {
        uint32_t compression;
        uint16_t planes;
        uint16_t bitCount;
    };
    // Indexed by kind - 1, so the order of the rows is part of the interface. Kinds 7 and 8 share
    // a compression code and differ only in bit count.
    static const Row kRows[11] = {
        {QV_FOURCC_I420, 3, 12}, {QV_FOURCC_YV12, 3, 12}, {QV_FOURCC_YUYV, 1, 16}, {QV_FOURCC_UYVY, 1, 16},
        {QV_FOURCC_RGB5, 1, 16}, {QV_FOURCC_RGB6, 1, 16}, {QV_BI_RGB, 1, 24},      {QV_BI_RGB, 1, 32},
        {QV_FOURCC_NV12, 2, 12}, {QV_FOURCC_BGRA, 1, 32}, {QV_FOURCC_BGRA, 1, 32},
    };
    // The size and dimensions are already filled in, so an unknown kind returns false with a
    // header whose compression, bit count and image size are 0.
    if (kind < 1 || kind > 11) return false;
    const Row& row = kRows[kind - 1];
    format.biCompression = row.compression;
    format.biPlanes = row.planes;
    format.biBitCount = row.bitCount;
    // Multiplies in 64 bits before dividing, as 12 / 8 on its own would round down to 1. Kind 1 at
    // 320x240 gives 76800 * 12 / 8 = 115200 bytes.
    format.biSizeImage =
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<int64_t>(width) * height * row.bitCount / 8));
    return true;
}

bool TImage_I420Scale(const uint8_t* src, uint32_t srcLength, int srcWidth, int srcHeight, uint8_t* dst,
                      uint32_t dstCapacity, int dstWidth, int dstHeight) {
    // Even sides make the half-width chroma rows and quarter-size planes below come out whole.
    auto geometryOk = [](int w, int h) { return QV_IsSanePictureSize(w, h) && w % 2 == 0 && h % 2 == 0; };
    if (!src || !dst || !geometryOk(srcWidth, srcHeight) || !geometryOk(dstWidth, dstHeight) ||
        static_cast<int64_t>(srcWidth) * srcHeight * 3 / 2 > srcLength ||
        static_cast<int64_t>(dstWidth) * dstHeight * 3 / 2 > dstCapacity) {
        VideoConsolePrint(kVideoConsoleError, "TImage_I420Scale,invalid param,%dx%d to %dx%d.", srcWidth,
                          srcHeight, dstWidth, dstHeight);
        return false;
    }
    const uint8_t* sy = src;
    // The planes follow each other without padding: at 320x240 U starts at byte 76800 and V at
    // 96000.
    const uint8_t* su = sy + srcWidth * srcHeight;
    const uint8_t* sv = su + srcWidth * srcHeight / 4;
    uint8_t* dy = dst;
    uint8_t* du = dy + dstWidth * dstHeight;
    uint8_t* dv = du + dstWidth * dstHeight / 4;
    // Each stride equals its plane's width because the pictures are tight. libyuv returns 0 on
    // success.
    return libyuv::I420Scale(sy, srcWidth, su, srcWidth / 2, sv, srcWidth / 2, srcWidth, srcHeight, dy,
                             dstWidth, du, dstWidth / 2, dv, dstWidth / 2, dstWidth, dstHeight,
                             libyuv::kFilterBox) == 0;
}

// True only for the I420 family. When output is given it receives a copy of the input format or,
// outside that family, an I420 format of the same width and height: 320x240 RGB becomes 115200
// bytes.
bool TImage_TextFilter_IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER* output) {
    bool supported = QV_IsI420Family(input.biCompression);
    if (output) {
        *output = input;
        if (!supported) {
            output->biCompression = QV_FOURCC_I420;
            output->biPlanes = 3;
            output->biBitCount = 12;
            output->biSizeImage =
                static_cast<uint32_t>(static_cast<int64_t>(input.biWidth) * input.biHeight * 12 / 8);
        }
    }
    return supported;
}

void* TImage_TextFilter_Create() {
    return nullptr;
}

bool TImage_TextFilter_SetFormat(void* handle, const tagBITMAPINFOHEADER& format) {
    return handle ? static_cast<CTextFilterBase*>(handle)->SetFormat(format) : false;
}

void TImage_TextFilter_SetText(void* handle, const wchar_t* text) {
    if (handle) static_cast<CTextFilterBase*>(handle)->SetText(text);
}

void TImage_TextFilter_SetText2(void* handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                int d) {
    if (handle) static_cast<CTextFilterBase*>(handle)->SetText2(text, colour, a, b, c, d);
}

void TImage_TextFilter_DrawText(void* handle, uint8_t* picture, int width) {
    if (handle) static_cast<CTextFilterBase*>(handle)->DrawText(picture, width);
}

void TImage_TextFilter_DrawText2(void* handle, uint8_t* picture, int rowBytes, int a, int b) {
    if (handle) static_cast<CTextFilterBase*>(handle)->DrawText2(picture, rowBytes, a, b);
}

// The cast lets delete reach the virtual destructor, and deleting null does nothing. The handle
// comes by value, so the caller's variable keeps its old value, unlike with
// TImage_Convert_Destroy.
void TImage_TextFilter_Destroy(void* handle) {
    delete static_cast<CTextFilterBase*>(handle);
}

// From here to the line filters the answers are fixed and the arguments unread: create gives null,
// set-format false, and process leaves the picture's bytes as they were.
void* TImage_DenoiseFilter_Create() {
    return nullptr;
}
bool TImage_DenoiseFilter_SetFormat(void*, const tagBITMAPINFOHEADER&) {
    return false;
}
void TImage_DenoiseFilter_SetStrength(void*, int) {}
void TImage_DenoiseFilter_Process(void*, uint8_t*, uint32_t) {}
void TImage_DenoiseFilter_Destroy(void*) {}
void* TImage_SharpenFilter_Create() {
    return nullptr;
}
bool TImage_SharpenFilter_SetFormat(void*, const tagBITMAPINFOHEADER&) {
    return false;
}
void TImage_SharpenFilter_Process(void*, uint8_t*, uint32_t) {}
void TImage_SharpenFilter_Destroy(void*) {}
void* TImage_ColorEnhance_Create() {
    return nullptr;
}
bool TImage_ColorEnhance_SetFormat(void*, const tagBITMAPINFOHEADER&) {
    return false;
}
void TImage_ColorEnhance_Process(void*, uint8_t*, uint32_t) {}
void TImage_ColorEnhance_Destroy(void*) {}
void TImage_LineFilter_ProcessRGB(uint8_t*, int, int) {}
void TImage_LineFilter_ProcessYUV(uint8_t*, int, int) {}

void* TFastMemcpy(void* dst, const void* src, size_t n) {
    return memcpy(dst, src, n);
}
