// The decoding half of Image, in a module of its own (libqv-image-qt.so) that
// is loaded at the first picture: it needs Qt's GUI library and the thirty-odd
// libraries that come with it, which a windowless start would otherwise load
// and relocate before its first line. Only Image.cc and the module include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Image.h"

namespace platform::graphics {

using ImagePixels = std::shared_ptr<Image::Impl const>;

// A null result stands for "no picture": the module never returns the pixels
// of a null picture.
struct ImageBackend {
    ImageInfo (*probe)(std::string const& path);
    ImagePixels (*fromFile)(std::string const& path);
    ImagePixels (*fromData)(void const* data, size_t size);
    ImagePixels (*thumbnailFromFile)(std::string const& path, int maxSide);
    ImagePixels (*filled)(int width, int height, Color c);
    int (*width)(Image::Impl const& image);
    int (*height)(Image::Impl const& image);
    // Null when the picture already fits (the caller keeps its own).
    ImagePixels (*scaledToFit)(Image::Impl const& image, int maxSide);
    uint32_t (*pixel)(Image::Impl const& image, int x, int y);
    bool (*savePng)(Image::Impl const& image, std::string const& path);
};

}  // namespace platform::graphics

// The module's one entry point.
extern "C" platform::graphics::ImageBackend const* qvImageBackend();
