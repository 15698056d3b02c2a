// The view renderer embedded in every remote render and every local preview
// render: it converts each decoded planar 4:2:0 picture into an owned 32-bit
// RGB picture and hands it to a drawing surface inside the tile's view
// (platform/videoview), or, in local-preview mode, shows the live camera
// there through the camera's hub (platform/capture).
//
// Each picture handed over is a fresh (pooled) picture that nobody writes
// again, so a paint still queued on the user-interface thread never sees the
// next frame, nor freed memory after Release.
//
// Callers: CVideoRenderDec and CVideoRenderRaw, on their own threads, under
// their draw or render lock. Init, Release and SetRenderWnd may come from any
// thread; the drawing itself is made and painted on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "AVCore/WImageFilter/BitmapInfo.h"
#include "AVCore/WImageFilter/VideoRenderDefs.h"
#include "platform/capture/CameraHub.h"
#include "platform/videoview/VideoView.h"

namespace WVideo {

class CVideoRenderLinux {
public:
    CVideoRenderLinux();
    virtual ~CVideoRenderLinux();

    // Remote mode: a drawing surface inside `view`. Local-preview mode: the
    // camera `camera` shown live inside `view` (at the input format's size
    // when it is set, else 1280 x 720, 30 frames/s). Always true.
    bool Init(void* view, bool localPreview, int camera = 0);
    // False for a width or height of 0 (the format in use stays) or when
    // no converter can be made; true and nothing changes for the same format.
    bool SetVideoFormat(const tagBITMAPINFOHEADER& format);
    // One picture of the input format.
    void Draw(uint8_t* picture);
    void SetDstRect(const tagRECT* rect);
    // {0, 0, width, height} of the tile view when a drawing exists, else the
    // stored rectangle.
    void GetDstRect(tagRECT* rect);
    void SetDisplayMode(int mode) { m_displayMode = mode; }
    int GetDisplayMode() const { return m_displayMode; }
    void SetRenderWnd(void* view);
    void Release();
    // Stops the local camera preview.
    void Stop();

    const tagBITMAPINFOHEADER& InputFormat() const { return m_input; }
    const tagBITMAPINFOHEADER& OutputFormat() const { return m_output; }
    bool HasConverter() const { return m_converter != nullptr; }
    uint32_t PicturesDrawn() const { return m_drawn.load(); }
    bool PreviewRunning() const;

    CVideoRenderLinux(const CVideoRenderLinux&) = delete;
    CVideoRenderLinux& operator=(const CVideoRenderLinux&) = delete;

private:
    class Preview;

    tagRECT m_rect{0, 0, 1, 1};
    int m_displayMode = 1;
    void* m_converter = nullptr;
    tagBITMAPINFOHEADER m_input{};
    tagBITMAPINFOHEADER m_output{};
    std::unique_ptr<platform::videoview::Surface> m_surface;
    platform::videoview::PicturePool m_pool;
    bool m_localPreview = false;
    void* m_view = nullptr;
    std::unique_ptr<Preview> m_preview;
    std::atomic<uint32_t> m_drawn{0};
};

}  // namespace WVideo
