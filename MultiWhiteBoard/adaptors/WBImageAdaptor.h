// A picture file decoded for drawing: the full-size image, and a thumbnail
// when a smaller one is asked for (the last one is kept, since a board asks
// for the same size at every redraw). Made and used on the main thread; the
// picture object that owns it locks around it.
#pragma once

#include <string>

#include "platform/graphics/Image.h"

class WBImageAdaptor {
public:
    // Keeps the path; true when the file could be decoded.
    bool initWithContentsOfFile(char const* path);
    // Null when nothing was read; the full image when it fits width x height;
    // otherwise a thumbnail whose longer side is at most width.
    platform::graphics::Image getCGImageRef(int width, int height);
    bool isValidImage() const { return !m_image.isNull(); }
    std::string const& path() const { return m_path; }

private:
    std::string m_path;
    platform::graphics::Image m_image;
    platform::graphics::Image m_thumbnail;
    int m_thumbnailSide = 0;
};
