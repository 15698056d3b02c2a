// The viewer's native view: a drawing inside the parent view that shows the
// frame buffer scaled into the image rectangle. Each render makes a picture
// of its own (the frame scaled by nearest pixel into the rectangle, black
// around it) and hands it to a platform::videoview::Surface, which paints
// it on the main thread; the view therefore never refers to frame memory
// that the viewer thread rewrites or re-allocates. Any thread; in practice
// the viewer thread calls everything.
#pragma once

#include <memory>

#include "AVCore/WImageFilter/VideoRenderDefs.h"
#include "framecore/zarivuve/WMutex.h"
#include "platform/videoview/VideoView.h"

class ImageVncView {
public:
    // Fills the parent (no parent: a view of no size that shows nothing).
    explicit ImageVncView(void* parentView);
    ~ImageVncView();
    ImageVncView(const ImageVncView&) = delete;
    ImageVncView& operator=(const ImageVncView&) = delete;

    void setVideo(int width, int height, int bitsPerPixel);
    // Where the image is drawn, in the view's coordinates.
    void setDstRect(const tagRECT& rect);
    // The view's size; always true.
    bool getWindowSize(int* width, int* height) const;
    // Shows `length` bytes of a frame in the native format (32-bit words
    // 0x00RRGGBB, rows top to bottom); nothing before setVideo or when the
    // length does not cover the frame.
    void render(const uint8_t* frame, uint32_t length);

    // Renders made and pictures handed over (tests).
    uint32_t renderCount() const;

private:
    mutable ZARIVUVE::WMutex m_lock;
    // Set once by the constructor.
    std::unique_ptr<platform::videoview::Surface> m_surface;
    platform::videoview::PicturePool m_pool QV_GUARDED_BY(m_lock);
    int m_width QV_GUARDED_BY(m_lock) = 0;
    int m_height QV_GUARDED_BY(m_lock) = 0;
    int m_bytesPerPixel QV_GUARDED_BY(m_lock) = 0;
    bool m_hasFormat QV_GUARDED_BY(m_lock) = false;
    tagRECT m_imageRect QV_GUARDED_BY(m_lock){};
    uint32_t m_renders QV_GUARDED_BY(m_lock) = 0;
};
