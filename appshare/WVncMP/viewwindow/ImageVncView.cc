/*
 * Turns a raw frame into a finished picture for the platform surface. setVideo and setDstRect
 * store the frame's shape and its target rectangle, and render combines both with the view's
 * current size on each call. m_lock covers that stored state, so a render sees one consistent
 * format and rectangle. Until setDstRect is called, the image fills the view as it was measured at
 * construction.
 */
#include "appshare/WVncMP/viewwindow/ImageVncView.h"

#include <algorithm>
#include <cstring>

ImageVncView::ImageVncView(void* parentView) {
    if (parentView) m_surface = std::make_unique<platform::videoview::Surface>(parentView);
    int w = 0, h = 0;
    getWindowSize(&w, &h);
    m_imageRect = tagRECT{0, 0, w, h};
}

ImageVncView::~ImageVncView() = default;

uint32_t ImageVncView::renderCount() const {
    ZARIVUVE::WMutexLock hold(m_lock);
    return m_renders;
}

void ImageVncView::setVideo(int width, int height, int bitsPerPixel) {
    ZARIVUVE::WMutexLock hold(m_lock);
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bitsPerPixel / 8;
    // Only 4-byte pixels are accepted, as render copies whole 32-bit words; any other depth makes
    // render return without drawing.
    m_hasFormat = width > 0 && height > 0 && m_bytesPerPixel == 4;
}

void ImageVncView::setDstRect(const tagRECT& rect) {
    ZARIVUVE::WMutexLock hold(m_lock);
    m_imageRect = rect;
}

bool ImageVncView::getWindowSize(int* width, int* height) const {
    platform::videoview::ViewRect b;
    if (m_surface) b = m_surface->Bounds();
    *width = b.right - b.left;
    *height = b.bottom - b.top;
    return true;
}

void ImageVncView::render(const uint8_t* frame, uint32_t length) {
    ZARIVUVE::WMutexLock hold(m_lock);
    if (!m_hasFormat || !m_surface || !frame) return;
    // The product is widened to 64 bits first, so a large width and height cannot wrap and let a
    // short buffer pass.
    const uint64_t need = static_cast<uint64_t>(m_width) * m_height * 4;
    if (length < need) return;
    int vw = 0, vh = 0;
    getWindowSize(&vw, &vh);
    if (vw <= 0 || vh <= 0) return;
    std::shared_ptr<platform::videoview::Picture> pic = m_pool.Take(vw, vh);
    // The loops below write only inside the image rectangle, so the rest of the picture needs
    // clearing here.
    std::fill(pic->pixels.begin(), pic->pixels.end(), 0);
    const tagRECT& r = m_imageRect;
    const int rw = r.right - r.left, rh = r.bottom - r.top;
    if (rw > 0 && rh > 0) {
        const int x0 = std::max(0, r.left), x1 = std::min(vw, r.right);
        const int y0 = std::max(0, r.top), y1 = std::min(vh, r.bottom);
        const uint32_t* src = reinterpret_cast<const uint32_t*>(frame);
        for (int y = y0; y < y1; y++) {
            // Nearest-row mapping: with a 1080-row frame in a 540-pixel-high rectangle, view row
            // 10 below its top reads frame row 20. Since y stays below r.bottom, sy stays below
            // m_height.
            const int sy = static_cast<int>(static_cast<int64_t>(y - r.top) * m_height / rh);
            const uint32_t* srow = src + static_cast<size_t>(sy) * m_width;
            uint32_t* drow = reinterpret_cast<uint32_t*>(pic->pixels.data()) + static_cast<size_t>(y) * vw;
            if (rw == m_width) {
                std::memcpy(drow + x0, srow + (x0 - r.left), static_cast<size_t>(x1 - x0) * 4);
                continue;
            }
            for (int x = x0; x < x1; x++) {
                drow[x] = srow[static_cast<int64_t>(x - r.left) * m_width / rw];
            }
        }
    }
    m_renders++;
    m_surface->Present(std::move(pic));
}
