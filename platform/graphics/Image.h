// Decoded pictures, their sizes and thumbnails: JPEG, PNG, BMP, GIF (and ICO)
// files or bytes, decoded once and shared by value. Any thread may decode; an
// Image is immutable and may be passed between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Context.h"

namespace platform::graphics {

// What a file holds, read from its header without decoding the pixels.
struct ImageInfo {
    bool valid = false;
    // Lower-case format name: "jpeg", "png", "bmp", "gif", "ico".
    std::string format;
    int width = 0;
    int height = 0;
};

// Reads the header of `path`. valid is false for a missing file, a format
// that cannot be read, or a size of 0 in either direction.
ImageInfo probeImage(std::string const& path);

class Image {
public:
    // A null image.
    Image();
    ~Image();
    Image(Image const&);
    Image& operator=(Image const&);
    Image(Image&&) noexcept;
    Image& operator=(Image&&) noexcept;

    // Null when the file cannot be read or decoded (also for pictures past
    // the decoder's memory limit).
    static Image fromFile(std::string const& path);
    static Image fromData(void const* data, size_t size);
    // Decodes `path` straight to a size whose longer side is at most maxSide
    // (JPEG decodes at the smaller size); the full picture when it already
    // fits. Null for maxSide < 1 or an unreadable file.
    static Image thumbnailFromFile(std::string const& path, int maxSide);
    // A width x height picture of one colour; null when a side is below 1 or
    // the picture would be too large.
    static Image filled(int width, int height, Color c);

    bool isNull() const;
    int width() const;
    int height() const;

    // The picture scaled (smoothly, keeping its proportions) so that its
    // longer side is at most maxSide; itself when it fits already; null for
    // maxSide < 1.
    Image thumbnail(int maxSide) const;

    // 0xAARRGGBB, not premultiplied; 0 outside the picture.
    uint32_t pixel(int x, int y) const;

    // False when the picture is null or the file cannot be written.
    bool savePng(std::string const& path) const;

    struct Impl;
    // For the Qt back-ends (ImageQt.h).
    Impl const* impl() const { return m_impl.get(); }
    explicit Image(std::shared_ptr<Impl const> impl);

private:
    std::shared_ptr<Impl const> m_impl;
};

}  // namespace platform::graphics
