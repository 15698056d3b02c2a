/*
 * Decodes a picture file and hands out either the full image or a cached thumbnail, which the next
 * load discards.
 */
#include "MultiWhiteBoard/adaptors/WBImageAdaptor.h"

bool WBImageAdaptor::initWithContentsOfFile(char const* path) {
    m_path = path ? path : "";
    m_image = m_path.empty() ? platform::graphics::Image() : platform::graphics::Image::fromFile(m_path);
    m_thumbnail = platform::graphics::Image();
    m_thumbnailSide = 0;
    return !m_image.isNull();
}

platform::graphics::Image WBImageAdaptor::getCGImageRef(int width, int height) {
    if (m_image.isNull()) return m_image;
    if (m_image.width() <= width && m_image.height() <= height) return m_image;
    // Width 0 must not reach the cache check, where 0 means that no thumbnail has been made yet.
    if (width < 1) return platform::graphics::Image();
    if (m_thumbnailSide != width) {
        m_thumbnail = m_image.thumbnail(width);
        m_thumbnailSide = width;
    }
    return m_thumbnail;
}
