// The cursor image: a managed pixel buffer in the server's format with a
// mask (ceil(width / 8) bytes per row, most significant bit first, a set bit
// marking a visible pixel) and a hot spot. Lives inside the viewer window;
// viewer thread only.
#pragma once

#include "appshare/rfb/PixelBuffer.h"

namespace rfb {

class Cursor : public ManagedPixelBuffer {
public:
    Cursor() = default;
    ~Cursor() override;

    // Grows the mask (uncleared) when the new one is larger; the mask exists
    // (of at least one byte) from the first size on.
    void setSize(int w, int h) override;
    int maskLen() const { return (width() + 7) / 8 * height(); }

    // Shrinks the cursor to the box around the hot spot and every visible
    // pixel.
    void crop();
    // Adds a one-pixel outline of `pix` around the visible pixels.
    void drawOutline(const rdr::U32& pix);
    // A bitmap in the mask's layout when the visible pixels take at most
    // two values (*pix0 clear bits, *pix1 set bits); null for three or more.
    // The caller frees it with delete[].
    rdr::U8* getBitmap(rdr::U32* pix0, rdr::U32* pix1);

    rdr::U8* mask = nullptr;
    Point hotspot;

private:
    int m_maskSize = 0;
};

}  // namespace rfb
