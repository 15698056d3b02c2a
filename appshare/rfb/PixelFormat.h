// The RFB pixel format: its 16-byte wire form, comparison, conversions,
// text form and the one validator that every place a format enters the
// viewer goes through. A value type; any thread.
#pragma once

#include "appshare/rdr/types.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class ColourMap;
struct Colour;

class PixelFormat {
public:
    // 8 bits per pixel, depth 8, little-endian, true colour, bgr233.
    PixelFormat();
    PixelFormat(int b, int d, bool e, bool t, int rm = 0, int gm = 0, int bm = 0, int rs = 0, int gs = 0,
                int bs = 0);

    // bpp and depth; the byte order only above 8 bits; the colour type;
    // maxima and shifts only for true colour.
    bool equal(const PixelFormat& other) const;
    // Every field, as the frame buffer compares formats "byte for byte".
    bool identical(const PixelFormat& other) const;

    void read(rdr::InStream* is);
    void write(rdr::OutStream* os) const;

    // Why this format cannot be used, or null when it can: bits per pixel
    // 8, 16 or 32; depth 1 to bpp; a colour map only at 8 bits (the palette
    // has 256 entries); true colour with every maximum 2^n - 1 (n >= 1),
    // each component inside the pixel and no two overlapping.
    const char* invalidReason() const;
    bool isValid() const { return invalidReason() == nullptr; }
    // Throws rdr::Exception "Invalid pixel format: <reason>".
    void checkValid() const;

    rdr::U32 pixelFromRGB(rdr::U16 red, rdr::U16 green, rdr::U16 blue, ColourMap* cm = nullptr) const;
    void rgbFromPixel(rdr::U32 pix, ColourMap* cm, Colour* rgb) const;

    // The pixel that components of 0-255 make in this format, scaled to each
    // maximum and placed by the shifts (true colour only).
    rdr::U32 pixelFromRGB888(rdr::U8 r, rdr::U8 g, rdr::U8 b) const;

    // "depth 24 (32bpp) little-endian rgb888" and the like, cut to fit.
    void print(char* str, int len) const;
    // "rgb565", "bgr233", ...; false for other text.
    bool parse(const char* str);

    int bpp;
    int depth;
    bool bigEndian;
    bool trueColour;
    int redMax, greenMax, blueMax;
    int redShift, greenShift, blueShift;
};

// The native render format of the viewer: 32 bits, depth 24, little-endian,
// red at 16, green at 8, blue at 0 (bytes blue, green, red, unused).
PixelFormat nativeRenderFormat();

}  // namespace rfb
