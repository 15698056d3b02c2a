// Colours, colour maps and image getters: the small interfaces the pixel
// buffers, the translation tables and the sharer's encoders share.
#pragma once

namespace rfb {

struct Rect;

// 16-bit intensities, 0 to 65535.
struct Colour {
    Colour() = default;
    Colour(int r_, int g_, int b_) : r(r_), g(g_), b(b_) {}
    int r = 0, g = 0, b = 0;
};

class ColourMap {
public:
    virtual ~ColourMap() = default;
    virtual void lookup(int index, int* r, int* g, int* b) = 0;
};

// Copies a rectangle into a caller's buffer whose row stride is given in
// pixels (0 means the rectangle's width).
class ImageGetter {
public:
    virtual void getImage(void* imageBuf, const Rect& r, int stride = 0) = 0;

protected:
    ~ImageGetter() = default;
};

}  // namespace rfb
