/*
 * Draws pictures inside a view in one of two modes that Init chooses. For a remote render,
 * SetVideoFormat fixes the input and output layouts and makes a converter where they differ; Draw
 * then turns each picture into 32-bit RGB in a pooled picture and hands it to the surface. For a
 * local preview, a nested consumer subscribes to the camera's hub and presents the camera's
 * pictures itself, without passing through Draw.
 */
#include "AVCore/WVideo/Render/VideoRenderLinux.h"

#include <cstring>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/VideoConsole.h"

namespace WVideo {

using WImageFilter::kVideoConsoleError;
using WImageFilter::kVideoConsoleInfo;
using WImageFilter::VideoConsolePrint;

// The live camera inside a local preview's view: every camera picture is
// copied into an owned picture and handed to the drawing.
class CVideoRenderLinux::Preview final : public platform::capture::CameraConsumer {
public:
    Preview(void* view) : m_surface(view) {}
    // The subscription ends first, because OnCameraFrame uses the surface and the pool, which must
    // outlive the last picture.
    ~Preview() { m_subscription.reset(); }

    // The result and the error text are set beforehand, so a missing hub still logs a reason.
    // After a failure the surface stays, without a camera feeding it.
    bool Start(int camera, int width, int height) {
        auto hub = platform::capture::CameraHub::ForCamera(camera);
        platform::capture::OpenResult result = platform::capture::OpenResult::kFailed;
        std::string error = "no camera layer";
        if (hub) m_subscription = hub->Subscribe(this, {width, height, 30}, result, error);
        if (!m_subscription)
            VideoConsolePrint(kVideoConsoleError,
                              "CVideoRenderLinux: the camera preview cannot start: %s: %s.",
                              platform::capture::OpenResultText(result), error.c_str());
        return m_subscription != nullptr;
    }
    bool Running() const { return m_subscription != nullptr; }
    platform::videoview::Surface& Surface() { return m_surface; }

    void OnCameraFrame(const platform::capture::FrameView& frame) override {
        // The layer's byte order is the drawing's: blue, green, red, unused.
        auto picture = m_pool.Take(frame.width, frame.height);
        memcpy(picture->pixels.data(), frame.data, frame.Bytes());
        m_surface.Present(std::move(picture));
    }

private:
    platform::videoview::Surface m_surface;
    platform::videoview::PicturePool m_pool;  // the hub's thread only
    std::unique_ptr<platform::capture::CameraHub::Subscription> m_subscription;
};

CVideoRenderLinux::CVideoRenderLinux() = default;

CVideoRenderLinux::~CVideoRenderLinux() {
    Stop();
    Release();
}

bool CVideoRenderLinux::Init(void* view, bool localPreview, int camera) {
    m_view = view;
    if (localPreview) {
        VideoConsolePrint(kVideoConsoleInfo, "CVideoRenderLinux local view!");
        m_localPreview = true;
        // A negative height is accepted and its sign dropped: 640 x -480 asks the camera for 640 x
        // 480.
        const bool sized = m_input.biWidth > 0 && m_input.biHeight != 0;
        const int w = sized ? m_input.biWidth : 1280;
        const int h = sized ? (m_input.biHeight < 0 ? -m_input.biHeight : m_input.biHeight) : 720;
        // Without this reset the assignment below would build the new surface while the old
        // preview was still alive and fed by the camera.
        m_preview.reset();
        m_preview = std::make_unique<Preview>(view);
        m_preview->Start(camera, w, h);
        return true;
    }
    m_input.biSize = 40;
    m_input.biPlanes = 1;
    m_input.biBitCount = 12;
    m_input.biCompression = QV_FOURCC_I420;
    m_output.biSize = 40;
    m_output.biPlanes = 1;
    m_output.biBitCount = 32;
    // Plain 32-bit RGB: memory order blue, green, red, unused, which is what
    // the drawing shows.
    m_output.biCompression = QV_BI_RGB;
    m_output.biWidth = m_input.biWidth;
    m_output.biHeight = m_input.biHeight;
    m_output.biSizeImage =
        static_cast<uint32_t>(m_output.biWidth) * static_cast<uint32_t>(m_output.biHeight) * 4u;
    if (!m_surface)
        m_surface = std::make_unique<platform::videoview::Surface>(view);
    else
        m_surface->SetParent(view);
    return true;
}

bool CVideoRenderLinux::SetVideoFormat(const tagBITMAPINFOHEADER& format) {
    if (format.biWidth == 0 || format.biHeight == 0) return false;
    if (memcmp(&format, &m_input, sizeof format) == 0) return true;
    // A live preview draws the camera itself: the format only sizes it.
    if (m_localPreview) {
        m_input = format;
        return true;
    }
    // The old converter belongs to the old layout. None is made when the input is already 32-bit
    // RGB, as Draw then copies.
    TImage_Convert_Destroy(m_converter);
    m_output.biWidth = format.biWidth;
    m_output.biHeight = format.biHeight < 0 ? -format.biHeight : format.biHeight;
    m_output.biSizeImage =
        static_cast<uint32_t>(m_output.biWidth) * static_cast<uint32_t>(m_output.biHeight) * 4u;
    if (format.biCompression != m_output.biCompression || format.biBitCount != m_output.biBitCount) {
        m_converter = TImage_Convert_Create();
        if (!m_converter) return false;
        // Rows are flipped when exactly one side is RGB: I420 to 32-bit RGB flips, 24-bit RGB to
        // 32-bit RGB does not.
        const bool flip =
            QV_IsRGBCompression(format.biCompression) != QV_IsRGBCompression(m_output.biCompression);
        if (!TImage_Convert_SetFormat(m_converter, format, m_output, flip)) {
            TImage_Convert_Destroy(m_converter);
            return false;
        }
    }
    // Stored only after the converter is ready: after a failure the same format is tried again
    // rather than taken as already set.
    m_input = format;
    VideoConsolePrint(kVideoConsoleInfo,
                      "CVideoRenderLinux: Set render video input format,width = %d,height = %d,bitcount = %d,"
                      "compression = %u.\n",
                      format.biWidth, format.biHeight, format.biBitCount, format.biCompression);
    return true;
}

void CVideoRenderLinux::Draw(uint8_t* picture) {
    if (!picture || !m_surface) {
        VideoConsolePrint(kVideoConsoleError, "CVideoRenderLinux->Draw: pbData is NULL.");
        return;
    }
    const int w = m_output.biWidth, h = m_output.biHeight;
    if (w <= 0 || h <= 0) return;
    auto out = m_pool.Take(w, h);
    // The caller's buffer must hold at least as many bytes as the pooled picture, since the copy
    // takes its length from there.
    if (m_input.biCompression == m_output.biCompression && m_input.biBitCount == m_output.biBitCount) {
        memcpy(out->pixels.data(), picture, out->pixels.size());
    } else {
        if (!m_converter) return;
        // Rows are taken as unpadded. At a width of 640, 24-bit input gives 640 * 3 = 1920 bytes,
        // while planar 4:2:0 counts only its one-byte luma row, 640.
        const int stride = m_input.biBitCount >= 8 ? w * (m_input.biBitCount / 8) : w;
        const int srcStride = QV_IsI420Family(m_input.biCompression) ? w : stride;
        if (!TImage_Convert_Convert(m_converter, picture, m_input.biSizeImage, srcStride, out->pixels.data(),
                                    w * 4))
            return;
    }
    ++m_drawn;
    m_surface->Present(std::move(out));
}

void CVideoRenderLinux::SetDstRect(const tagRECT* rect) {
    if (!rect) return;
    m_rect = *rect;
}

// The surface's bounds replace the stored rectangle, including one given to SetDstRect, and remain
// as the answer once the surface is gone.
void CVideoRenderLinux::GetDstRect(tagRECT* rect) {
    if (!rect) return;
    platform::videoview::Surface* surface = m_surface ? m_surface.get() : nullptr;
    if (!surface && m_preview) surface = &m_preview->Surface();
    if (surface) {
        const platform::videoview::ViewRect b = surface->Bounds();
        m_rect = tagRECT{0, 0, b.right, b.bottom};
    }
    *rect = m_rect;
}

// The format is saved first because Init overwrites its compression and bit count. Clearing
// m_input then keeps SetVideoFormat from taking the saved format as unchanged, so a remote render
// gets its output size and converter anew.
void CVideoRenderLinux::SetRenderWnd(void* view) {
    const tagBITMAPINFOHEADER copy = m_input;
    Init(view, false);
    memset(&m_input, 0, sizeof m_input);
    SetVideoFormat(copy);
}

void CVideoRenderLinux::Release() {
    TImage_Convert_Destroy(m_converter);
    memset(&m_input, 0, sizeof m_input);
    memset(&m_output, 0, sizeof m_output);
    m_surface.reset();
}

void CVideoRenderLinux::Stop() {
    m_preview.reset();
}

// A preview whose camera failed to start still exists but has no subscription, hence both tests.
bool CVideoRenderLinux::PreviewRunning() const {
    return m_preview && m_preview->Running();
}

}  // namespace WVideo
