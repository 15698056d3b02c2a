/*
 * Draws into and copies out of a frame held as contiguous rows of pixels. Fills, image copies and
 * moves first pass canDraw, then take the address of the rectangle's first pixel from getPixelsRW
 * and work row by row; masked drawing clips to the frame instead. Strides count pixels, not bytes.
 * Managed buffers run checkDataSize after a change of size or format, so that the memory behind
 * m_data fits the new frame before the next draw.
 */
#include "appshare/rfb/PixelBuffer.h"

#include <cstring>
#include <new>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/LogWriter.h"
#include "appshare/rfb/PixelFill.h"

namespace rfb {

static LogWriter vlog("PixelBuffer");

long long frameBytes(int width, int height, int bytesPerPixel) {
    if (width < 0 || height < 0 || bytesPerPixel < 0) return -1;
    // The cast widens the product to 64 bits: 30000 x 30000 at 4 bytes is 3,600,000,000, too large
    // for an int, and gives -1. A zero width or height gives 0, which is a legal, empty frame.
    long long n = static_cast<long long>(width) * height * bytesPerPixel;
    if (n > 0x7fffffffLL) return -1;
    return n;
}

PixelBuffer::PixelBuffer(const PixelFormat& pf, int w, int h, ColourMap* cm)
    : format(pf), m_width(w), m_height(h), colourmap(cm) {}

PixelBuffer::PixelBuffer() : m_width(0), m_height(0), colourmap(nullptr) {}

PixelBuffer::~PixelBuffer() = default;

void PixelBuffer::setPF(const PixelFormat& pf) {
    format = pf;
}
const PixelFormat& PixelBuffer::getPF() const {
    return format;
}
ColourMap* PixelBuffer::getColourMap() const {
    return colourmap;
}
void PixelBuffer::grabRegion(const Region&) {}

// Uses the virtual getPixelsR, so it also serves subclasses that find their pixels another way.
// When the rectangle is refused or getPixelsR gives null, imageBuf is left untouched.
void PixelBuffer::getImage(void* imageBuf, const Rect& r, int outStride) {
    int inStride;
    if (r.is_empty() || !r.enclosed_by(getRect())) return;
    const rdr::U8* data = getPixelsR(r, &inStride);
    if (!data) return;
    int bytesPerPixel = getPF().bpp / 8;
    int bytesPerRow = r.width() * bytesPerPixel;
    // A stride of 0 packs the rows tightly. For a rectangle 10 pixels wide with outStride 16 at 4
    // bytes per pixel, each row copies 40 bytes and moves on by 64, leaving 24 bytes as they were.
    if (!outStride) outStride = r.width();
    int outBytesPerRow = outStride * bytesPerPixel;
    int inBytesPerRow = inStride * bytesPerPixel;
    rdr::U8* out = static_cast<rdr::U8*>(imageBuf);
    for (int y = 0; y < r.height(); y++) {
        memcpy(out, data, bytesPerRow);
        out += outBytesPerRow;
        data += inBytesPerRow;
    }
}

// The frame is borrowed: this class does not free data, which has to stay allocated as long as the
// buffer is used.
FullFramePixelBuffer::FullFramePixelBuffer(const PixelFormat& pf, int w, int h, rdr::U8* data, ColourMap* cm)
    : PixelBuffer(pf, w, h, cm), m_data(data) {}

FullFramePixelBuffer::FullFramePixelBuffer() : m_data(nullptr) {}

FullFramePixelBuffer::~FullFramePixelBuffer() = default;

int FullFramePixelBuffer::getStride() const {
    return m_width;
}

// Does no range check, so callers test the rectangle first. In a frame 100 pixels wide at 4 bytes
// per pixel, a rectangle at 10,2 starts at byte (10 + 2 * 100) * 4 = 840. The stride is set even
// when null is returned.
rdr::U8* FullFramePixelBuffer::getPixelsRW(const Rect& r, int* stride) {
    *stride = getStride();
    if (!m_data) return nullptr;
    return m_data +
           (static_cast<long long>(r.tl.x) + static_cast<long long>(r.tl.y) * *stride) * (format.bpp / 8);
}

bool FullFramePixelBuffer::canDraw(const Rect& r) const {
    int bytes = format.bpp / 8;
    if (!m_data || (bytes != 1 && bytes != 2 && bytes != 4) || r.is_empty()) return false;
    if (!r.enclosed_by(getRect())) {
        vlog.error("rectangle %d,%d-%d,%d outside the %dx%d frame", r.tl.x, r.tl.y, r.br.x, r.br.y, m_width,
                   m_height);
        return false;
    }
    return true;
}

namespace {

template <class T>
void fillRows(rdr::U8* data, int stride, int w, int h, rdr::U32 pix) {
    // Narrower pixels keep just the low bits of pix. Here data is already the rectangle's first
    // pixel, so rows count from 0.
    T value = static_cast<T>(pix);
    for (int y = 0; y < h; y++)
        fillPixels(reinterpret_cast<T*>(data) + static_cast<long long>(y) * stride, w, value);
}

template <class T>
void maskRows(rdr::U8* data, int stride, const Rect& clip, const Rect& r, const rdr::U8* mask,
              const T* pixels, T value) {
    // The mask and the source pixels are laid out for the whole of r, so they are indexed relative
    // to r even where it is clipped, while data is the frame's origin. With r starting at x = -3
    // and 10 wide, a mask row takes 2 bytes, and frame column 0 has dx = 3: bit 0x10 of the first
    // byte.
    int maskBytesPerRow = (r.width() + 7) / 8;
    for (int y = clip.tl.y; y < clip.br.y; y++) {
        int dy = y - r.tl.y;
        T* row = reinterpret_cast<T*>(data) + static_cast<long long>(y) * stride;
        for (int x = clip.tl.x; x < clip.br.x; x++) {
            int dx = x - r.tl.x;
            if (mask[dy * maskBytesPerRow + dx / 8] & (0x80 >> (dx % 8))) {
                row[x] = pixels ? pixels[dy * r.width() + dx] : value;
            }
        }
    }
}

}  // namespace

void FullFramePixelBuffer::fillRect(const Rect& r, rdr::U32 pix) {
    if (!canDraw(r)) return;
    int stride;
    rdr::U8* data = getPixelsRW(r, &stride);
    switch (format.bpp) {
        case 32:
            fillRows<rdr::U32>(data, stride, r.width(), r.height(), pix);
            break;
        case 16:
            fillRows<rdr::U16>(data, stride, r.width(), r.height(), pix);
            break;
        case 8:
            fillRows<rdr::U8>(data, stride, r.width(), r.height(), pix);
            break;
    }
}

void FullFramePixelBuffer::imageRect(const Rect& r, const void* pixels, int srcStride) {
    if (!canDraw(r)) return;
    int bytesPerPixel = format.bpp / 8;
    int destStride;
    rdr::U8* dest = getPixelsRW(r, &destStride);
    int bytesPerDestRow = bytesPerPixel * destStride;
    if (!srcStride) srcStride = r.width();
    int bytesPerSrcRow = bytesPerPixel * srcStride;
    int bytesPerFill = bytesPerPixel * r.width();
    const rdr::U8* src = static_cast<const rdr::U8*>(pixels);
    for (int y = 0; y < r.height(); y++) {
        // memcpy requires that source and frame do not overlap; moves inside the frame belong to
        // copyRect. The source must already be in this buffer's format, as nothing is converted.
        memcpy(dest, src, bytesPerFill);
        dest += bytesPerDestRow;
        src += bytesPerSrcRow;
    }
}

void FullFramePixelBuffer::copyRect(const Rect& dest, const Point& delta) {
    if (!canDraw(dest)) return;
    Rect src = dest.translate(delta.negate());
    if (!src.enclosed_by(getRect())) {
        vlog.error("copy source %d,%d-%d,%d outside the frame", src.tl.x, src.tl.y, src.br.x, src.br.y);
        return;
    }
    int bytesPerPixel = format.bpp / 8;
    int stride;
    rdr::U8* to = getPixelsRW(dest, &stride);
    rdr::U8* from = getPixelsRW(src, &stride);
    int bytesPerRow = stride * bytesPerPixel;
    int bytesPerCopy = dest.width() * bytesPerPixel;
    // The source lies below the destination, or on the same rows, so going top down reads each row
    // before it is overwritten. memmove takes care of sideways overlap within a row.
    if (delta.y <= 0) {
        for (int y = 0; y < dest.height(); y++) {
            memmove(to, from, bytesPerCopy);
            to += bytesPerRow;
            from += bytesPerRow;
        }
    } else {
        // The source lies above, so the copy starts at the last row. With delta.y = 1, going top
        // down would write row 0 over row 1 and then copy that same row on to row 2, and so on.
        to += static_cast<long long>(dest.height() - 1) * bytesPerRow;
        from += static_cast<long long>(dest.height() - 1) * bytesPerRow;
        for (int y = 0; y < dest.height(); y++) {
            memmove(to, from, bytesPerCopy);
            to -= bytesPerRow;
            from -= bytesPerRow;
        }
    }
}

// Clips rather than refuses, so a shape hanging over the frame's edge still shows its inner part.
void FullFramePixelBuffer::maskRect(const Rect& r, const void* pixels, const void* mask) {
    Rect clip = r.intersect(getRect());
    if (clip.is_empty() || !m_data) return;
    const rdr::U8* m = static_cast<const rdr::U8*>(mask);
    switch (format.bpp) {
        case 32:
            maskRows<rdr::U32>(m_data, getStride(), clip, r, m, static_cast<const rdr::U32*>(pixels), 0);
            break;
        case 16:
            maskRows<rdr::U16>(m_data, getStride(), clip, r, m, static_cast<const rdr::U16*>(pixels), 0);
            break;
        case 8:
            maskRows<rdr::U8>(m_data, getStride(), clip, r, m, static_cast<const rdr::U8*>(pixels), 0);
            break;
    }
}

void FullFramePixelBuffer::maskRect(const Rect& r, rdr::U32 pixel, const void* mask) {
    Rect clip = r.intersect(getRect());
    if (clip.is_empty() || !m_data) return;
    const rdr::U8* m = static_cast<const rdr::U8*>(mask);
    switch (format.bpp) {
        case 32:
            // Null pixels make maskRows store the one value wherever a mask bit is set.
            maskRows<rdr::U32>(m_data, getStride(), clip, r, m, nullptr, pixel);
            break;
        case 16:
            maskRows<rdr::U16>(m_data, getStride(), clip, r, m, nullptr, static_cast<rdr::U16>(pixel));
            break;
        case 8:
            maskRows<rdr::U8>(m_data, getStride(), clip, r, m, nullptr, static_cast<rdr::U8>(pixel));
            break;
    }
}

ManagedPixelBuffer::ManagedPixelBuffer() = default;

ManagedPixelBuffer::ManagedPixelBuffer(const PixelFormat& pf, int w, int h)
    : FullFramePixelBuffer(pf, w, h, nullptr, nullptr) {
    checkDataSize();
}

ManagedPixelBuffer::~ManagedPixelBuffer() {
    delete[] m_data;
    if (m_ownColourMap) delete colourmap;
}

// Existing pixels are not converted. Going from 8 to 32 bits per pixel needs four times the bytes,
// so the frame may move and earlier pointers from data() go stale.
void ManagedPixelBuffer::setPF(const PixelFormat& pf) {
    format = pf;
    checkDataSize();
}

void ManagedPixelBuffer::setSize(int w, int h) {
    m_width = w;
    m_height = h;
    checkDataSize();
}

// With own set, the buffer deletes cm when it is replaced or when the buffer is destroyed;
// otherwise the caller keeps that duty.
void ManagedPixelBuffer::setColourMap(ColourMap* cm, bool own) {
    if (colourmap && m_ownColourMap) delete colourmap;
    colourmap = cm;
    m_ownColourMap = own;
}

void ManagedPixelBuffer::checkDataSize() {
    long long needed = frameBytes(m_width, m_height, format.bpp / 8);
    if (needed < 0) throw rdr::Exception("Pixel buffer size out of range");
    // Memory only grows: a smaller frame reuses the larger block, and m_datasize keeps the size
    // allocated, not the size in use.
    if (m_datasize < static_cast<unsigned long>(needed)) {
        vlog.debug("reallocating managed buffer (%dx%d)", m_width, m_height);
        delete[] m_data;
        // Cleared before allocating, so that a failed allocation leaves a null frame of size 0,
        // which drawing refuses and the destructor can delete.
        m_data = nullptr;
        m_datasize = 0;
        if (needed > 0) {
            m_data = new (std::nothrow) rdr::U8[needed];
            if (!m_data) throw rdr::Exception("Out of memory for the pixel buffer");
            m_datasize = static_cast<unsigned long>(needed);
        }
    }
}

}  // namespace rfb
