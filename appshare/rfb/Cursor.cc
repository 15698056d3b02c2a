/*
 * Stores a cursor picture with its visibility mask and derives other forms of it: a cropped one,
 * an outlined one and a two-colour bitmap. Pixels live in the base class buffer, the mask in an
 * array owned here, and both must describe the same width and height. Cropping and outlining build
 * new arrays first and then put them in place of the old ones, while the bitmap is a separate
 * array for the caller. A size must be set and the mask filled before any of these run.
 */
#include "appshare/rfb/Cursor.h"

#include <cstring>
#include <memory>
#include <utility>

#include "appshare/rfb/LogWriter.h"

namespace rfb {

static LogWriter vlog("Cursor");

Cursor::~Cursor() {
    delete[] mask;
}

void Cursor::setSize(int w, int h) {
    ManagedPixelBuffer::setSize(w, h);
    // Never null after a size is set, so that an empty cursor's mask can be
    // passed on as any other.
    int newSize = maskLen() > 0 ? maskLen() : 1;
    // m_maskSize is the capacity, not the current need: the 128 bytes of a 32 x 32 mask also serve
    // a later 16 x 16 cursor, which needs 32.
    if (newSize > m_maskSize) {
        delete[] mask;
        mask = new rdr::U8[newSize];
        m_maskSize = newSize;
    }
}

namespace {

// Pixel x = 10 is in byte 1 of its row, under bit 0x80 >> 2 = 0x20.
bool maskBit(const rdr::U8* mask, int maskBytesPerRow, int x, int y) {
    return (mask[y * maskBytesPerRow + x / 8] & (0x80 >> (x % 8))) != 0;
}

// Copies the pixel out with memcpy because the byte buffer need not be aligned for T. Rows are
// taken as exactly width pixels apart.
template <class T>
T pixelAt(const rdr::U8* data, int width, int x, int y) {
    T v;
    memcpy(&v, data + (static_cast<long long>(y) * width + x) * sizeof(T), sizeof(T));
    return v;
}

}  // namespace

void Cursor::crop() {
    // Starting from the hot spot's own pixel keeps it in the box even where the mask is clear.
    // With the hot spot at (4,4) and visible pixels from (6,6) to (9,12), the box runs from (4,4)
    // to (10,13), so 6 x 9 pixels remain.
    Rect busy = getRect().intersect(Rect(hotspot.x, hotspot.y, hotspot.x + 1, hotspot.y + 1));
    int maskBytesPerRow = (width() + 7) / 8;
    for (int y = 0; y < height(); y++) {
        for (int x = 0; x < width(); x++) {
            if (maskBit(mask, maskBytesPerRow, x, y)) busy = busy.union_boundary(Rect(x, y, x + 1, y + 1));
        }
    }
    if (width() == busy.width() && height() == busy.height()) return;
    vlog.debug("cropping %dx%d to %dx%d", width(), height(), busy.width(), busy.height());
    // An empty box means no visible pixel and a hot spot outside the image; the cursor then stays
    // as it was.
    if (busy.is_empty() || !busy.enclosed_by(getRect())) {
        vlog.error("cropping box outside the cursor");
        return;
    }

    long long bytes = frameBytes(busy.width(), busy.height(), getPF().bpp / 8);
    std::unique_ptr<rdr::U8[]> newData(new rdr::U8[bytes > 0 ? bytes : 1]);
    // The pixels must be copied out while the old width and height still describe the buffer.
    getImage(newData.get(), busy);

    int newMaskBytesPerRow = (busy.width() + 7) / 8;
    int newMaskLen = newMaskBytesPerRow * busy.height();
    // The trailing parentheses zero the array, which the loop needs because it only sets bits.
    std::unique_ptr<rdr::U8[]> newMask(new rdr::U8[newMaskLen > 0 ? newMaskLen : 1]());
    for (int y = 0; y < busy.height(); y++) {
        for (int x = 0; x < busy.width(); x++) {
            if (maskBit(mask, maskBytesPerRow, x + busy.tl.x, y + busy.tl.y)) {
                newMask[y * newMaskBytesPerRow + x / 8] |= static_cast<rdr::U8>(0x80 >> (x % 8));
            }
        }
    }

    // Both arrays are replaced below, so setSize must not allocate.
    m_width = busy.width();
    m_height = busy.height();
    // The hot spot is now counted from the box's corner: (4,4) in a box starting at (4,4) becomes
    // (0,0).
    hotspot = hotspot.subtract(busy.tl);
    delete[] m_data;
    m_data = newData.release();
    m_datasize = static_cast<unsigned long>(bytes);
    delete[] mask;
    mask = newMask.release();
    m_maskSize = newMaskLen;
}

// Fills a second cursor with pix, copies the visible pixels over it, then widens its mask by one
// pixel up, down, left and right. Diagonal neighbours are not added, and the size stays the same,
// so an outline is cut off at the image edge.
void Cursor::drawOutline(const rdr::U32& pix) {
    Cursor outlined;
    outlined.setPF(getPF());
    outlined.setSize(width(), height());
    outlined.hotspot = hotspot;
    outlined.fillRect(getRect(), pix);
    outlined.maskRect(getRect(), data(), mask);

    int maskBytesPerRow = (width() + 7) / 8;
    for (int y = 0; y < height(); y++) {
        for (int byte = 0; byte < maskBytesPerRow; byte++) {
            int i = y * maskBytesPerRow + byte;
            rdr::U8 m8 = mask[i];
            // Neighbours are read from the old mask and written to the new one; working in place
            // would let the outline spread further with each byte.
            if (y > 0) m8 |= mask[i - maskBytesPerRow];
            if (y < height() - 1) m8 |= mask[i + maskBytesPerRow];
            m8 |= static_cast<rdr::U8>(mask[i] << 1);
            // A shift within a byte loses the pixel across the byte border, so the next byte's
            // first pixel is brought in as this byte's last bit. The previous byte's last pixel is
            // handled likewise below.
            if (byte < maskBytesPerRow - 1) m8 |= mask[i + 1] >> 7;
            m8 |= mask[i] >> 1;
            if (byte > 0) m8 |= static_cast<rdr::U8>(mask[i - 1] << 7);
            outlined.mask[i] = m8;
        }
    }

    // Array and size change hands together, and the old arrays are freed with the temporary
    // cursor.
    std::swap(m_data, outlined.m_data);
    std::swap(m_datasize, outlined.m_datasize);
    std::swap(mask, outlined.mask);
    std::swap(m_maskSize, outlined.m_maskSize);
}

rdr::U8* Cursor::getBitmap(rdr::U32* pix0, rdr::U32* pix1) {
    *pix0 = *pix1 = 0;
    int maskBytesPerRow = (width() + 7) / 8;
    int len = maskLen();
    std::unique_ptr<rdr::U8[]> source(new rdr::U8[len > 0 ? len : 1]());
    bool gotPix0 = false, gotPix1 = false;
    for (int y = 0; y < height(); y++) {
        for (int x = 0; x < width(); x++) {
            if (!maskBit(mask, maskBytesPerRow, x, y)) continue;
            rdr::U32 pix;
            switch (getPF().bpp) {
                case 32:
                    pix = pixelAt<rdr::U32>(data(), width(), x, y);
                    break;
                case 16:
                    pix = pixelAt<rdr::U16>(data(), width(), x, y);
                    break;
                default:
                    pix = pixelAt<rdr::U8>(data(), width(), x, y);
                    break;
            }
            // The first visible value becomes *pix0 and the next different one *pix1, so visible
            // pixels A, B, A give bits 0, 1, 0. Masked-out pixels also leave clear bits, so the
            // result has to be used together with the mask. With no visible pixel, both values
            // stay 0 and the bitmap is all clear.
            if (!gotPix0 || pix == *pix0) {
                gotPix0 = true;
                *pix0 = pix;
            } else if (!gotPix1 || pix == *pix1) {
                gotPix1 = true;
                *pix1 = pix;
                source[y * maskBytesPerRow + x / 8] |= static_cast<rdr::U8>(0x80 >> (x % 8));
            } else {
                return nullptr;
            }
        }
    }
    return source.release();
}

}  // namespace rfb
