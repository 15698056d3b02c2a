/*
 * Converts pictures between planar 4:2:0 and packed or NV12 layouts through libyuv, with optional
 * cropping from the top left and reversal. SetBmpInfo has to succeed first: it picks the
 * direction, rewrites both formats into names libyuv accepts and stores the geometry that later
 * calls rely on. Convert then dispatches to one of two plane routines, each of which checks
 * strides and input length before computing plane pointers. Convert2 wraps the same path for
 * in-place use, reading from a private scratch copy while the result overwrites the caller's
 * block.
 */
#include "AVCore/WImageFilter/ImgConverter.h"

#include <libyuv.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/WImageFilter/mem_align.h"

namespace WImageFilter {

namespace {

int AbsHeight(const tagBITMAPINFOHEADER& f) {
    // Plane offsets and size checks need a positive row count, so the sign, which in a bitmap
    // header marks row order, is dropped here.
    return f.biHeight < 0 ? -f.biHeight : f.biHeight;
}

// Both sides of a conversion go through this test, RGB included. The area cap matters as well as
// the side cap: 8192x4320 passes, while 8192x8192 has legal sides but too many pixels.
bool PlaneGeometryOk(int width, int height) {
    // 4:2:0 and 4:2:2 chroma of odd sizes does not fit the plane layout the
    // callers use (chroma stride = stride / 2), so odd sizes are refused.
    return QV_IsSanePictureSize(width, height) && (width % 2) == 0 && (height % 2) == 0;
}

}  // namespace

bool CanonicalFourCC(const tagBITMAPINFOHEADER& format, PixelLayout& layout) {
    // Start from a clean layout: the packed helper never touches planar420, so a reused object
    // could otherwise keep that flag from an earlier format. A refused format leaves the defaults
    // behind.
    layout = PixelLayout{};
    uint32_t c = format.biCompression;
    auto packed = [&](uint32_t fourcc, bool rgb, int bpp) {
        layout.fourcc = fourcc;
        layout.rgb = rgb;
        layout.bytesPerPixel = bpp;
        return true;
    };
    // Plain RGB carries no FourCC, so the bit count alone selects the layout; colour masks are not
    // consulted for bit fields. Depths 15 and 16 both take two bytes per pixel but get different
    // names because their channel widths differ.
    if (c == QV_BI_RGB || c == QV_BI_BITFIELDS) {
        switch (format.biBitCount) {
            case 24:
                return packed(QV_FOURCC_24BG, true, 3);
            case 32:
                // libyuv names ARGB by its little-endian word, so the bytes in memory run B, G, R,
                // A, as in a 32-bit Windows bitmap.
                return packed(QV_FOURCC_ARGB, true, 4);
            case 15:
                return packed(QV_FOURCC_RGBO, true, 2);
            case 16:
                return packed(QV_FOURCC_RGBP, true, 2);
            default:
                return false;
        }
    }
    switch (c) {
        case QV_FOURCC_RGBA:
            return packed(QV_FOURCC_RGBA, true, 4);
        case QV_FOURCC_BGRA:
            return packed(QV_FOURCC_BGRA, true, 4);
        case QV_FOURCC_RGB5:
            return packed(QV_FOURCC_RGBO, true, 2);
        case QV_FOURCC_RGB6:
            return packed(QV_FOURCC_RGBP, true, 2);
        case QV_FOURCC_V422:
            return packed(QV_FOURCC_YUY2, false, 2);
        case QV_FOURCC_YUY2:
        case QV_FOURCC_YUYV:
        case QV_FOURCC_UYVY:
        case QV_FOURCC_HDYC:
            return packed(c, false, 2);
        case QV_FOURCC_NV12:
            // NV12 keeps its name: chroma pairs are U then V. Naming it NV21
            // would swap the colours of every NV12 picture.
            layout.fourcc = QV_FOURCC_NV12;
            layout.planar420 = true;
            return true;
        // The three names stay distinct because YV12 stores V before U, and the plane routines
        // need that to choose the pointer order.
        case QV_FOURCC_I420:
        case QV_FOURCC_IYUV:
        case QV_FOURCC_YV12:
            layout.fourcc = c;
            layout.planar420 = true;
            return true;
        default:
            return false;
    }
}

// For planar and NV12 pictures this is the luma row only; chroma rows are derived from it by the
// callers.
int64_t TightRowBytes(const PixelLayout& layout, int width) {
    return layout.planar420 ? width : static_cast<int64_t>(layout.bytesPerPixel) * width;
}

int64_t TightPictureBytes(const PixelLayout& layout, int width, int height) {
    // A full luma plane plus half as much chroma: 640x480 gives 307200 * 3 / 2 = 460800 bytes. The
    // cast comes first so the product is formed in 64 bits.
    if (layout.planar420) return static_cast<int64_t>(width) * height * 3 / 2;
    return static_cast<int64_t>(layout.bytesPerPixel) * width * height;
}

CImgConverterBase::CImgConverterBase() = default;

CImgConverterBase::~CImgConverterBase() {
    aligned_free(m_scratch);
}

// Here length is both the input size and the capacity for the result. The object's single scratch
// buffer is shared between calls, so two threads must not run this on one converter at once.
bool CImgConverterBase::Convert2(uint8_t* data, uint32_t length, int stride) {
    if (!m_ready || !data || length == 0) return false;
    if (m_input.biCompression == m_output.biCompression && m_input.biBitCount == m_output.biBitCount &&
        !m_flip) {
        return true;
    }
    int outWidth = m_output.biWidth;
    int outHeight = AbsHeight(m_output);
    // The result goes back into the same block: it must fit there.
    if (TightPictureBytes(m_outLayout, outWidth, outHeight) > length) {
        VideoConsolePrint(kVideoConsoleError, "TlibyuvConverter::Convert2,output does not fit the buffer.");
        return false;
    }
    // The buffer only grows, so repeated frames of one size allocate once. The old block is
    // released after the new one is obtained, which keeps pointer and size consistent if
    // allocation fails.
    if (m_scratchSize < length) {
        uint8_t* grown = static_cast<uint8_t*>(aligned_malloc(length, 64));
        if (!grown) return false;
        aligned_free(m_scratch);
        m_scratch = grown;
        m_scratchSize = length;
    }
    memcpy(m_scratch, data, length);
    return Convert(m_scratch, length, stride, data, static_cast<int>(TightRowBytes(m_outLayout, outWidth)));
}

bool TlibyuvConverter::SetBmpInfo(const tagBITMAPINFOHEADER& input, const tagBITMAPINFOHEADER& output,
                                  bool flip) {
    VideoConsolePrint(kVideoConsoleInfo,
                      "TlibyuvConverter::SetBmpInfo,set converter format,input compression = %u,bitcount = "
                      "%d,output compression = %u,bitcount = %d,vflip = %d.\n",
                      input.biCompression, input.biBitCount, output.biCompression, output.biBitCount,
                      flip ? 1 : 0);
    // Cleared before any check, so a failed reconfiguration leaves the converter refusing work
    // instead of running with a mix of old and new settings.
    m_ready = false;
    // The input is tested first, so when both sides are planar 4:2:0 the from-I420 path handles
    // it. m_YV12 then describes the input; the output's plane order is checked separately in that
    // path.
    if (QV_IsI420Family(input.biCompression)) {
        m_toI420 = false;
        m_YV12 = input.biCompression == QV_FOURCC_YV12;
    } else if (QV_IsI420Family(output.biCompression)) {
        m_toI420 = true;
        m_YV12 = output.biCompression == QV_FOURCC_YV12;
    } else {
        VideoConsolePrint(
            kVideoConsoleError,
            "TlibyuvConverter::SetBmpInfo,failed to set converter format,invalid input or output "
            "compression.");
        return false;
    }
    PixelLayout inLayout, outLayout;
    if (!CanonicalFourCC(input, inLayout) || !CanonicalFourCC(output, outLayout)) {
        VideoConsolePrint(kVideoConsoleError, "TlibyuvConverter::SetBmpInfo,unsupported compression.");
        return false;
    }
    int inW = input.biWidth, inH = AbsHeight(input);
    int outW = output.biWidth, outH = AbsHeight(output);
    // The output is cut from the top left of the input: it may not be larger.
    if (!PlaneGeometryOk(inW, inH) || !PlaneGeometryOk(outW, outH) || outW > inW || outH > inH) {
        VideoConsolePrint(kVideoConsoleError,
                          "TlibyuvConverter::SetBmpInfo,invalid picture size,input %dx%d,output %dx%d.", inW,
                          inH, outW, outH);
        return false;
    }
    m_input = input;
    m_output = output;
    // The stored headers carry the canonical names from here on, since the plane routines hand
    // biCompression straight to libyuv.
    m_input.biCompression = inLayout.fourcc;
    m_output.biCompression = outLayout.fourcc;
    m_inLayout = inLayout;
    m_outLayout = outLayout;
    m_flip = flip;
    bool otherSideRgb = m_toI420 ? inLayout.rgb : outLayout.rgb;
    // RGB rows run opposite to YUV rows, so an RGB partner already needs a reversal and a
    // requested flip cancels it. RGB without flip gives true, RGB with flip gives false, and YUV
    // partners simply follow flip.
    m_rotate = flip != otherSideRgb;
    m_ready = true;
    return true;
}

// No output length is passed in, so the caller must guarantee that out holds the output height at
// outStride, including chroma planes where the format has them.
bool TlibyuvConverter::Convert(uint8_t* in, uint32_t inLength, int inStride, uint8_t* out, int outStride) {
    if (!m_ready || !in || !out || inLength == 0 || m_input.biWidth == 0 || m_output.biWidth == 0) {
        VideoConsolePrint(kVideoConsoleError,
                          "TlibyuvConverter::Convert,failed to convert data,invalid param.");
        return false;
    }
    return m_toI420 ? ConvertToI420Planes(in, inLength, inStride, out, outStride)
                    : ConvertFromI420Planes(in, inLength, inStride, out, outStride);
}

bool TlibyuvConverter::ConvertToI420Planes(uint8_t* in, uint32_t inLength, int inStride, uint8_t* out,
                                           int outStride) {
    int inW = m_input.biWidth, inH = AbsHeight(m_input);
    int outW = m_output.biWidth, outH = AbsHeight(m_output);
    // libyuv reads the source with its tight stride, so any other stride would
    // be read wrongly; the source must hold the whole picture.
    if (inStride != TightRowBytes(m_inLayout, inW) || inLength < TightPictureBytes(m_inLayout, inW, inH) ||
        outStride < outW || (outStride % 2) != 0) {
        VideoConsolePrint(kVideoConsoleError,
                          "TlibyuvConverter::Convert,failed to convert data,invalid param.");
        return false;
    }
    int64_t lumaBytes = static_cast<int64_t>(outH) * outStride;
    uint8_t* y = out;
    // Each chroma plane has half the stride and half the rows, a quarter of the luma bytes. For
    // 640x480 at stride 640, the second plane starts at 307200 and the third at 384000.
    uint8_t* u = out + lumaBytes;
    uint8_t* v = u + lumaBytes / 4;
    if (m_YV12) std::swap(u, v);
    int r = libyuv::ConvertToI420(in, inLength, y, outStride, u, outStride / 2, v, outStride / 2, 0, 0, inW,
                                  inH, outW, outH, m_rotate ? libyuv::kRotate180 : libyuv::kRotate0,
                                  m_input.biCompression);
    if (r != 0) {
        VideoConsolePrint(kVideoConsoleError, "TlibyuvConverter::Convert,ConvertToI420 failed = %d.", r);
        return false;
    }
    return true;
}

bool TlibyuvConverter::ConvertFromI420Planes(uint8_t* in, uint32_t inLength, int inStride, uint8_t* out,
                                             int outStride) {
    int inW = m_input.biWidth, inH = AbsHeight(m_input);
    int outW = m_output.biWidth, outH = AbsHeight(m_output);
    // Padded input rows are accepted here, unlike in the other direction, but the stride must be
    // even because chroma rows are taken as exactly half of it.
    if (inStride < inW || (inStride % 2) != 0 || static_cast<int64_t>(inStride) * inH * 3 / 2 > inLength ||
        outStride < TightRowBytes(m_outLayout, outW) || (m_outLayout.planar420 && (outStride % 2) != 0)) {
        VideoConsolePrint(kVideoConsoleError,
                          "TlibyuvConverter::Convert,failed to convert data,invalid param.");
        return false;
    }
    // Offsets use the input height, not the output height: when 1280x720 is cropped to 640x480,
    // chroma still begins after 720 luma rows.
    int64_t lumaBytes = static_cast<int64_t>(inH) * inStride;
    const uint8_t* y = in;
    const uint8_t* u = in + lumaBytes;
    const uint8_t* v = u + lumaBytes / 4;
    if (m_YV12) std::swap(u, v);
    int cs = inStride / 2;
    // A negative height makes libyuv write the rows in reverse order.
    int height = m_rotate ? -outH : outH;
    int r;
    if (m_outLayout.planar420) {
        int64_t dstLuma = static_cast<int64_t>(outH) * outStride;
        uint8_t* dy = out;
        uint8_t* du = out + dstLuma;
        uint8_t* dv = du + dstLuma / 4;
        if (m_outLayout.fourcc == QV_FOURCC_NV12) {
            // NV12 has one chroma plane of interleaved pairs, so its rows are as long as luma rows
            // and take the full outStride; dv is not used.
            r = libyuv::I420ToNV12(y, inStride, u, cs, v, cs, dy, outStride, du, outStride, outW, height);
        } else {
            // Independent of the input swap above: converting YV12 to I420 swaps only the source
            // pointers, and I420 to YV12 only these.
            if (m_outLayout.fourcc == QV_FOURCC_YV12) std::swap(du, dv);
            r = libyuv::I420Copy(y, inStride, u, cs, v, cs, dy, outStride, du, outStride / 2, dv,
                                 outStride / 2, outW, height);
        }
    } else {
        r = libyuv::ConvertFromI420(y, inStride, u, cs, v, cs, out, outStride, outW, height,
                                    m_output.biCompression);
    }
    if (r != 0) {
        VideoConsolePrint(kVideoConsoleError, "TlibyuvConverter::Convert,ConvertFromI420 failed = %d.", r);
        return false;
    }
    return true;
}

}  // namespace WImageFilter
