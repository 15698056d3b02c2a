/*
 * Stores the desktop's pixels in the output format and converts incoming pixels whenever the input
 * format differs. setPFIn and setPF choose the formats, set m_translate and have buildTranslation
 * prepare m_table and m_transFn; the drawing methods then either pass straight to
 * FullFramePixelBuffer or run their pixels through translate first. A set m_translate does not
 * guarantee a table: without a usable output format the table stays null and translated drawing
 * changes nothing. For colour-map input, call setColour for the changed entries and then
 * refreshPalette, because the table is built from the palette.
 */
#include "appshare/WVncMP/viewwindow/PixelBufferMac.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "appshare/WVncMP/VncMpLog.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/LogWriter.h"

static rfb::LogWriter vlog("PixerBufferAndroid");

namespace {

rfb::PixelFormat zeroFormat() {
    return rfb::PixelFormat(0, 0, false, false, 0, 0, 0, 0, 0, 0);
}

}  // namespace

// Both formats start equal, so m_translate begins false, and the first real format differs from
// them and gets past the "unchanged" checks in setPFIn and setPF.
PixelBufferMac::PixelBufferMac() : m_pfIn(zeroFormat()) {
    format = zeroFormat();
}

PixelBufferMac::~PixelBufferMac() {
    delete[] m_frame;
    delete[] m_table;
}

rfb::ColourMap* PixelBufferMac::getColourMap() const {
    // The buffer serves as its own colour map; the cast is needed because lookup is not a const
    // method.
    return const_cast<PixelBufferMac*>(this);
}

void PixelBufferMac::lookup(int index, int* r, int* g, int* b) {
    if (index < 0 || index > 255) {
        *r = *g = *b = 0;
        return;
    }
    *r = m_palette[index][0];
    *g = m_palette[index][1];
    *b = m_palette[index][2];
}

void PixelBufferMac::setColour(int index, int r, int g, int b) {
    QV_DCHECK_RUN_ON(&m_thread);
    if (index < 0 || index > 255) return;
    m_palette[index][0] = r;
    m_palette[index][1] = g;
    m_palette[index][2] = b;
}

void PixelBufferMac::fillTrueColourPalette() {
    if (!m_pfIn.trueColour || m_pfIn.bpp > 8) return;
    vlog.info("creating %d-bit TrueColour palette", m_pfIn.depth);
    // One entry per possible pixel value, capped at the palette's 256: depth 6 fills 64 entries,
    // depth 8 fills them all.
    int count = m_pfIn.depth >= 8 ? 256 : (1 << m_pfIn.depth);
    const int maxes[3] = {m_pfIn.redMax, m_pfIn.greenMax, m_pfIn.blueMax};
    const int shifts[3] = {m_pfIn.redShift, m_pfIn.greenShift, m_pfIn.blueShift};
    for (int i = 0; i < count; i++) {
        // Scales each component to 16 bits, adding half the maximum to round to nearest. With a
        // maximum of 7, value 3 gives (196605 + 3) / 7 = 28086 and value 7 gives 65535.
        for (int c = 0; c < 3; c++)
            m_palette[i][c] = (((i >> shifts[c]) & maxes[c]) * 65535 + maxes[c] / 2) / maxes[c];
    }
    refreshPalette();
}

void PixelBufferMac::refreshPalette() {
    if (format.bpp <= 8) {
        vlog.debug("refreshing palette");
    } else {
        vlog.error("refresh palette called for truecolour DIB");
    }
    // True-colour tables are built from the two formats alone, so a palette change matters only
    // for colour-map input.
    if (m_translate && !m_pfIn.trueColour) buildTranslation();
}

void PixelBufferMac::buildTranslation() {
    // The old table and function are dropped first, so an early return below leaves translate
    // refusing to run rather than using a table for a previous format.
    delete[] m_table;
    m_table = nullptr;
    m_transFn = nullptr;
    // Tables are built against a real output format only; before rendering
    // starts nothing is drawn.
    if (!format.isValid() || !format.trueColour) return;
    // Selects the output column by pixel size: 8 bits gives 0, 16 gives 1, 32 gives 2.
    const int outIndex = format.bpp / 16;
    // The tables read pixels in the host's byte order: input of the other
    // order is swapped on its way in and translated as its twin.
    m_swapIn = m_pfIn.bpp > 8 && m_pfIn.bigEndian != rfb::nativeBigEndian;
    m_pfInNative = m_pfIn;
    if (m_swapIn) m_pfInNative.bigEndian = rfb::nativeBigEndian;
    const rfb::PixelFormat& in = m_pfInNative;
    if (!in.trueColour) {
        m_transFn = rfb::transSimpleFns[0][outIndex];
        rfb::initSimpleCMtoTCFns[outIndex](&m_table, in, this, format);
    } else if (in.bpp < 16 || (in.bpp == 16 && !m_rgb16)) {
        // Handles 8-bit input (row 0) and, while m_rgb16 is false, 16-bit input (row 1).
        m_transFn = rfb::transSimpleFns[in.bpp / 16][outIndex];
        rfb::initSimpleTCtoTCFns[outIndex](&m_table, in, format);
    } else {
        // The row here is 0 for 16-bit and 1 for 32-bit input, unlike the simple functions, which
        // divide by 16.
        m_transFn = rfb::transRGBFns[in.bpp / 32][outIndex];
        rfb::initRGBTCtoTCFns[outIndex](&m_table, in, format);
    }
}

void PixelBufferMac::setPFIn(const rfb::PixelFormat& pf) {
    QV_DCHECK_RUN_ON(&m_thread);
    if (pf.identical(m_pfIn)) return;
    // Validation comes before the assignment, so a rejected format throws with the previous format
    // and table still in force.
    pf.checkValid();
    m_pfIn = pf;
    fillTrueColourPalette();
    m_translate = !m_pfIn.identical(format);
    if (m_translate) buildTranslation();
    vlog.debug("setPF,in format bpp = %d,depth = %d", m_pfIn.bpp, m_pfIn.depth);
}

void PixelBufferMac::setPF(const rfb::PixelFormat& in, const rfb::PixelFormat& out) {
    QV_DCHECK_RUN_ON(&m_thread);
    if (in.identical(m_pfIn) && out.identical(format)) {
        vlog.debug("pixel format unchanged by setPF()");
        return;
    }
    if (out.bpp <= 8) {
        vlog.debug("Invalid out pixel format,bpp = %d.", out.bpp);
        return;
    }
    out.checkValid();
    if (!in.identical(m_pfIn)) {
        in.checkValid();
        m_pfIn = in;
        fillTrueColourPalette();
    }
    if (!out.identical(format)) {
        format = out;
        // Zero sizes keep the dimensions but start from a cleared frame: the old pixels are in the
        // previous output format and cannot be carried over.
        recreateBuffer(0, 0);
    }
    m_translate = !m_pfIn.identical(format);
    if (m_translate) {
        buildTranslation();
    } else {
        // Equal formats need no conversion; drawing goes directly to the base class from here on.
        delete[] m_table;
        m_table = nullptr;
        m_transFn = nullptr;
    }
    vlog.debug("setPF,in format bpp = %d,depth = %d,out format bpp = %d,depth = %d", m_pfIn.bpp, m_pfIn.depth,
               format.bpp, format.depth);
}

long long PixelBufferMac::frameLength() const {
    return rfb::frameBytes(m_width, m_height, format.bpp / 8);
}

void PixelBufferMac::recreateBuffer(int width, int height) {
    QV_DCHECK_RUN_ON(&m_thread);
    const int oldWidth = m_width, oldHeight = m_height;
    rdr::U8* oldFrame = m_frame;
    const bool resize = width != 0 && height != 0;
    int newWidth = resize ? width : m_width;
    int newHeight = resize ? height : m_height;
    long long bytes = rfb::frameBytes(newWidth, newHeight, format.bpp / 8);
    if (bytes < 0) throw rdr::Exception("Frame buffer size out of range");
    // The new frame is allocated and zeroed before any size or pointer changes, so a failure here
    // leaves the old frame and its dimensions intact. At least one byte is requested, which keeps
    // m_frame non-null even for an empty frame.
    rdr::U8* frame = new (std::nothrow) rdr::U8[bytes > 0 ? bytes : 1]();
    if (!frame) throw rdr::Exception("Out of memory for the frame buffer");
    m_width = newWidth;
    m_height = newHeight;
    m_stride = m_width;
    m_frame = frame;
    m_data = frame;
    // Copies row by row because the row length changes: going from 100x50 to 80x60 keeps the left
    // 80 pixels of all 50 rows and leaves the 10 new rows zero. Both frames must share one pixel
    // size, which is why a format change passes zeros instead.
    if (resize && oldFrame) {
        const int bytesPerPixel = format.bpp / 8;
        const int copyWidth = std::min(oldWidth, newWidth), copyHeight = std::min(oldHeight, newHeight);
        for (int y = 0; y < copyHeight; y++) {
            memcpy(frame + static_cast<long long>(y) * newWidth * bytesPerPixel,
                   oldFrame + static_cast<long long>(y) * oldWidth * bytesPerPixel,
                   static_cast<size_t>(copyWidth) * bytesPerPixel);
        }
    }
    delete[] oldFrame;
}

void PixelBufferMac::setSize(int width, int height) {
    // The m_frame test lets the first call allocate even when the requested size equals the
    // initial one.
    if (width == m_width && height == m_height && m_frame) {
        vlog.debug("size unchanged by setSize()");
        return;
    }
    recreateBuffer(width, height);
}

bool PixelBufferMac::translate(const void* in, int inStride, void* out, int outStride, int w, int h) {
    if (!m_transFn || !m_table) return false;
    if (m_swapIn) {
        const int b = m_pfIn.bpp / 8;
        // Reverses the bytes of each pixel, so a 16-bit pixel stored as 12 34 becomes 34 12. The
        // copy is packed, so its stride is w rather than inStride, and it is described to the
        // table function by m_pfInNative.
        std::vector<rdr::U8> swapped(static_cast<size_t>(w) * h * b);
        const rdr::U8* src = static_cast<const rdr::U8*>(in);
        rdr::U8* dst = swapped.data();
        for (int y = 0; y < h; y++) {
            const rdr::U8* row = src + static_cast<size_t>(y) * inStride * b;
            for (int x = 0; x < w; x++, dst += b) {
                for (int k = 0; k < b; k++) dst[k] = row[x * b + b - 1 - k];
            }
        }
        m_transFn(m_table, m_pfInNative, swapped.data(), w, format, out, outStride, w, h);
        return true;
    }
    m_transFn(m_table, m_pfIn, in, inStride, format, out, outStride, w, h);
    return true;
}

void PixelBufferMac::fillRect(const rfb::Rect& r, rdr::U32 pixel) {
    QV_DCHECK_RUN_ON(&m_thread);
    if (!m_translate) {
        FullFramePixelBuffer::fillRect(r, pixel);
        return;
    }
    // A single colour is translated as a 1x1 image, then filled by the base class in the output
    // format.
    rdr::U32 translated = 0;
    if (!translate(&pixel, 1, &translated, 1, 1, 1)) return;
    FullFramePixelBuffer::fillRect(r, translated);
}

void PixelBufferMac::imageRect(const rfb::Rect& r, const void* pixels, int stride) {
    QV_DCHECK_RUN_ON(&m_thread);
    if (!m_translate) {
        FullFramePixelBuffer::imageRect(r, pixels, stride);
        return;
    }
    if (!canDraw(r)) return;
    int destStride;
    rdr::U8* dest = getPixelsRW(r, &destStride);
    // Strides count pixels, and a stride of 0 means the input rows are packed at the rectangle's
    // width. Translation writes straight into the frame, without an intermediate copy.
    translate(pixels, stride ? stride : r.width(), dest, destStride, r.width(), r.height());
}

void PixelBufferMac::maskRect(const rfb::Rect& r, const void* pixels, const void* mask) {
    if (!m_translate) {
        FullFramePixelBuffer::maskRect(r, pixels, mask);
        return;
    }
    if (r.is_empty()) return;
    // The base class applies the mask to pixels already in the output format, so the whole
    // rectangle is translated into a temporary first. Input rows are read as packed, at the
    // rectangle's width.
    std::vector<rdr::U8> temp(static_cast<size_t>(r.width()) * r.height() * std::max(1, format.bpp / 8));
    if (!translate(pixels, r.width(), temp.data(), r.width(), r.width(), r.height())) return;
    FullFramePixelBuffer::maskRect(r, temp.data(), mask);
}

void PixelBufferMac::maskRect(const rfb::Rect& r, rdr::U32 pixel, const void* mask) {
    if (!m_translate) {
        FullFramePixelBuffer::maskRect(r, pixel, mask);
        return;
    }
    rdr::U32 translated = 0;
    if (!translate(&pixel, 1, &translated, 1, 1, 1)) return;
    FullFramePixelBuffer::maskRect(r, translated, mask);
}

void PixelBufferMac::calculateZoomScale(int windowWidth, int windowHeight) {
    if (m_zoomPercent == 0) {
        // Zoom 0 means fit: a 1600x900 buffer in an 800x600 window takes min(0.5, 0.67) = 0.5,
        // giving 800x450. If any dimension is below 1, the previous scale is kept, which also
        // avoids dividing by zero.
        if (m_width >= 1 && m_height >= 1 && windowWidth >= 1 && windowHeight >= 1) {
            m_zoomScale = std::min(static_cast<double>(windowWidth) / m_width,
                                   static_cast<double>(windowHeight) / m_height);
        }
    } else {
        m_zoomScale = m_zoomPercent / 100.0;
    }
    VncMpLog(
        "calculateZoomScale,window width = %d,height = %d,buffer width = %d,height = %d,Zoom = %d,scale = "
        "%.2f.\n",
        windowWidth, windowHeight, m_width, m_height, m_zoomPercent, m_zoomScale);
}
