// Pixel buffers that decoders draw into and encoders read from:
// PixelBuffer (a format, a size, a colour map), FullFramePixelBuffer (one
// contiguous frame, rows top to bottom) and ManagedPixelBuffer (which owns
// its frame). Operations work on the frame and refuse, with nothing drawn,
// a rectangle that does not lie inside it. One thread at a time (the viewer
// thread).
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/Rect.h"

namespace rfb {

class Region;

class PixelBuffer : public ImageGetter {
public:
    PixelBuffer(const PixelFormat& pf, int width, int height, ColourMap* cm);
    PixelBuffer();
    virtual ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    // Copies the rectangle's rows out through getPixelsR.
    void getImage(void* imageBuf, const Rect& r, int stride = 0) override;

    virtual void setPF(const PixelFormat& pf);
    virtual const PixelFormat& getPF() const;
    virtual ColourMap* getColourMap() const;
    // Read access to a rectangle's pixels and their row stride in pixels.
    virtual const rdr::U8* getPixelsR(const Rect& r, int* stride) = 0;
    virtual void grabRegion(const Region& region);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rect getRect() const { return Rect(0, 0, m_width, m_height); }
    int bytesPerPixel() const { return format.bpp / 8; }

protected:
    PixelFormat format;
    int m_width, m_height;
    ColourMap* colourmap;
};

class FullFramePixelBuffer : public PixelBuffer {
public:
    FullFramePixelBuffer(const PixelFormat& pf, int width, int height, rdr::U8* data, ColourMap* cm);
    FullFramePixelBuffer();
    ~FullFramePixelBuffer() override;

    const rdr::U8* getPixelsR(const Rect& r, int* stride) override { return getPixelsRW(r, stride); }

    // Pixels per row.
    virtual int getStride() const;
    virtual rdr::U8* getPixelsRW(const Rect& r, int* stride);
    // One pixel value stored at 1, 2 or 4 bytes per pixel.
    virtual void fillRect(const Rect& dest, rdr::U32 pix);
    // Source rows of `stride` pixels (0 means the rectangle's width).
    virtual void imageRect(const Rect& dest, const void* pixels, int stride = 0);
    // Moves the pixels at dest - delta to dest; both must lie in the frame.
    virtual void copyRect(const Rect& dest, const Point& delta);
    // Clipped to the frame; a set mask bit (ceil(width / 8) bytes per row,
    // most significant bit first) copies the source pixel or the value.
    virtual void maskRect(const Rect& r, const void* pixels, const void* mask);
    virtual void maskRect(const Rect& r, rdr::U32 pixel, const void* mask);

    rdr::U8* data() const { return m_data; }

protected:
    // Whether r is non-empty and inside the frame, with 1, 2 or 4 bytes per
    // pixel: what every transfer needs before it touches the frame.
    bool canDraw(const Rect& r) const;

    rdr::U8* m_data;
};

class ManagedPixelBuffer : public FullFramePixelBuffer {
public:
    ManagedPixelBuffer();
    ManagedPixelBuffer(const PixelFormat& pf, int width, int height);
    ~ManagedPixelBuffer() override;

    // Both re-allocate, uncleared, when the frame no longer fits. Sizes are
    // computed without overflow; memory that cannot be had throws
    // rdr::Exception.
    void setPF(const PixelFormat& pf) override;
    virtual void setSize(int width, int height);
    virtual void setColourMap(ColourMap* cm, bool own);

    int dataLen() const { return m_datasize; }

protected:
    void checkDataSize();

    unsigned long m_datasize = 0;
    bool m_ownColourMap = false;
};

// Bytes of a width x height frame of `bytesPerPixel` bytes, or -1 when the
// size is negative or the result would not fit the buffers' int lengths.
long long frameBytes(int width, int height, int bytesPerPixel);

}  // namespace rfb
