// The viewer's frame buffer: the remote desktop kept in the native render
// format (its own format, set when the window starts rendering) while
// rectangles arrive in the server's format (the input format) and are
// translated into it through lookup tables built once per pair of formats.
// A colour-map server format is translated through the palette that
// setColour fills; refreshPalette rebuilds the table after palette changes.
//
// Every input format passes the pixel-format validator first. Frames are
// sized without overflow; memory that cannot be had throws rdr::Exception.
// Viewer thread only (checked where formats, sizes and pixels change); the
// window's native view reads the frame on the main thread as the window
// arranges.
#pragma once

#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/PixelBuffer.h"
#include "appshare/rfb/Translate.h"
#include "framecore/zarivuve/WThreadChecker.h"

class PixelBufferMac : public rfb::FullFramePixelBuffer, public rfb::ColourMap {
public:
    PixelBufferMac();
    ~PixelBufferMac() override;

    // The server's format; throws rdr::Exception for an invalid one or one
    // the tables cannot translate.
    virtual void setPFIn(const rfb::PixelFormat& pf);
    // Input and output together; an output of 8 bits or fewer changes
    // nothing. A new output re-allocates the frame, cleared.
    virtual void setPF(const rfb::PixelFormat& in, const rfb::PixelFormat& out);
    // The output format alone: setPF(input format, out).
    void setPF(const rfb::PixelFormat& out) override { setPF(m_pfIn, out); }
    virtual const rfb::PixelFormat& getPFIn() const { return m_pfIn; }
    // The same size does nothing; 0 keeps the size and clears the frame;
    // any other size keeps the overlapping top-left pixels.
    virtual void setSize(int width, int height);
    // Palette entry i (16-bit components); 0 outside 0-255.
    void lookup(int index, int* r, int* g, int* b) override;

    rfb::ColourMap* getColourMap() const override;
    int getStride() const override { return m_stride; }
    void fillRect(const rfb::Rect& r, rdr::U32 pixel) override;
    void imageRect(const rfb::Rect& r, const void* pixels, int stride = 0) override;
    void maskRect(const rfb::Rect& r, const void* pixels, const void* mask) override;
    void maskRect(const rfb::Rect& r, rdr::U32 pixel, const void* mask) override;

    void recreateBuffer(int width, int height);
    // Rebuilds the translation of a colour-map input from the palette.
    void refreshPalette();
    // Writes palette entry i (16-bit components); an index outside 0-255 is
    // ignored.
    void setColour(int index, int r, int g, int b);

    void SetZoomPercent(int percent) { m_zoomPercent = percent; }
    void calculateZoomScale(int windowWidth, int windowHeight);
    int ZoomWidth() const { return static_cast<int>(m_width * m_zoomScale); }
    int ZoomHeight() const { return static_cast<int>(m_height * m_zoomScale); }
    bool checkImgConverter(const rfb::Rect&) { return false; }

    bool translating() const { return m_translate; }
    // Frame bytes (width x height x output bytes per pixel).
    long long frameLength() const;

private:
    void fillTrueColourPalette();
    void buildTranslation();
    // Translates width x height input pixels into out (stride in pixels).
    bool translate(const void* in, int inStride, void* out, int outStride, int w, int h);

    int m_zoomPercent = 100;
    double m_zoomScale = 1.0;
    int m_palette[256][3] = {};
    int m_stride = 0;
    rdr::U8* m_frame = nullptr;
    rfb::PixelFormat m_pfIn;
    // The input format in the host's byte order, and whether input pixels
    // are swapped into it before the tables.
    rfb::PixelFormat m_pfInNative;
    bool m_swapIn = false;
    bool m_translate = false;
    bool m_rgb16 = false;
    rdr::U8* m_table = nullptr;
    rfb::TransFn m_transFn = nullptr;
    ZARIVUVE::WThreadChecker m_thread;
};
