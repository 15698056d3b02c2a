// The local preview renders of one video device: any number of renders, one
// per view, each showing the device's camera live in its view through the
// camera's hub. The processed pictures the video processor hands over feed
// only each render's raw-data callback, frame-rate statistics and
// state-changed notification.
//
// Callers: the video device's IVideoRenderManager side (through
// WVideo_CapRender_*, on the user-interface thread) and the video processor
// (SetFormat, WriteData, on its thread). The manager lock is held around
// every operation; each render has its own lock. The notification is sent
// with both held and must only post.
#pragma once

#include <cstdint>
#include <map>

#include "AVCore/WImageFilter/BitmapInfo.h"
#include "AVCore/WImageFilter/VideoRenderDefs.h"
#include "AVCore/WVideo/Render/VideoRenderLinux.h"
#include "AVCore/WVideo/VideoClock.h"
#include "AVCore/WVideo/VideoTextWriter.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WNotify.h"

namespace WVideo {

class CVideoRenderRaw {
public:
    explicit CVideoRenderRaw(VideoClock clock = ZARIVUVE::timeGetTime);
    virtual ~CVideoRenderRaw();

    bool Open(uint32_t id, void* view, const WBASE_NOTIFY& notify, int camera);
    void Close();
    bool SetFormat(const tagBITMAPINFOHEADER& format);
    void WriteData(uint8_t* data, uint32_t length);
    void SetRenderPos(const tagRECT& rect);
    void GetRenderPos(tagRECT* rect);
    void ShowText(const wchar_t* text);
    void ShowText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void ShowText3(int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void GetState(VideoRender_State* state);
    void SetDisplayMode(int mode);
    void SetRenderWnd(void* view);
    void SetRawDataCallback(void* context, VideoRenderRawCallback callback);
    void Show(bool show) { m_show = show; }

    CVideoRenderLinux& Renderer() { return m_renderer; }

    CVideoRenderRaw(const CVideoRenderRaw&) = delete;
    CVideoRenderRaw& operator=(const CVideoRenderRaw&) = delete;

private:
    void Notify();

    CVideoTextWriter m_text;
    uint32_t m_id = 0;
    void* m_view = nullptr;
    ZARIVUVE::WLock m_lock;
    CVideoRenderLinux m_renderer;
    tagRECT m_rect{0, 0, 1, 1};
    WBASE_NOTIFY m_notify{};
    tagBITMAPINFOHEADER m_format{};
    std::atomic<bool> m_show{true};
    uint32_t m_windowStart;
    uint32_t m_frames = 0;
    uint32_t m_frameRate = 0;
    std::atomic<VideoRenderRawCallback> m_rawCallback{nullptr};
    std::atomic<void*> m_rawContext{nullptr};
    VideoClock m_clock;
};

class CLocalVideoRenderManager {
public:
    explicit CLocalVideoRenderManager(VideoClock clock = ZARIVUVE::timeGetTime);
    virtual ~CLocalVideoRenderManager();

    // The new render's id (from 1, never reused).
    uint32_t AddRender(void* view, const WBASE_NOTIFY& notify);
    bool RemoveRender(uint32_t id);
    bool SetRenderPos(uint32_t id, const tagRECT& rect);
    bool GetRenderPos(uint32_t id, tagRECT* rect);
    bool Show(uint32_t id, bool show);
    bool ShowText(uint32_t id, const wchar_t* text);
    bool ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    bool ShowText3(uint32_t id, int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    // Saves nothing: false, also for a render that exists.
    bool SavePicture(uint32_t id, const wchar_t* path);
    bool GetState(uint32_t id, VideoRender_State* state);
    bool OnDraw(uint32_t id);
    bool SetDisplayMode(uint32_t id, int mode);
    void SetRawDataCallback(uint32_t id, void* context, VideoRenderRawCallback callback);
    void SetRenderWnd(uint32_t id, void* view);
    void SetFormat(const tagBITMAPINFOHEADER& format);
    void WriteData(uint8_t* data, uint32_t length);
    void Clear();
    uint32_t GetCount();
    // The camera the previews show (the device's camera index).
    void SetCamera(int camera);

    CLocalVideoRenderManager(const CLocalVideoRenderManager&) = delete;
    CLocalVideoRenderManager& operator=(const CLocalVideoRenderManager&) = delete;

private:
    CVideoRenderRaw* Find(uint32_t id);

    bool m_formatKnown = false;
    tagBITMAPINFOHEADER m_format{};
    uint32_t m_nextId = 1;
    ZARIVUVE::WLock m_lock;
    std::map<uint32_t, CVideoRenderRaw*> m_renders;
    uint32_t m_count = 0;
    int m_camera = 0;
    VideoClock m_clock;
};

}  // namespace WVideo
