// The component "VideoRenderManager": the video of the other participants,
// one render per received stream and view, over the video library's remote
// render manager (WVideo_Render_*).
//
// Callers: the conference core creates one per room; the core bridge adds
// and configures renders on the user-interface thread; the media receivers
// write samples, attach play clocks and read positions from their threads.
// Notifications come from the renders' threads and must only post.
#pragma once

#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "framecore/frameworksdk/IComponentFactory.h"

namespace WAVDevice {

class CVideoRenderManager final : public IVideoRenderManager, public FRAMEWORKSDK::CFrameUnknown {
public:
    FRAME_DECLARE_IUNKNOWN

    // E_OUTOFMEMORY (and null) when the library's manager cannot be made.
    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    uint32_t AddRender(void* view, WBASE_NOTIFY* notify) override;
    HRESULT SetSyncTime(uint32_t renderID, IPlaySyncTime* clock) override;
    HRESULT RemoveRender(uint32_t renderID) override;
    // E_INVALIDARG for a sample too short to hold a header and a byte.
    HRESULT Write(uint32_t renderID, uint8_t* data, uint32_t length) override;
    HRESULT SetRenderPos(uint32_t renderID, tagRECT* rect) override;
    HRESULT Show(uint32_t renderID, bool show) override;
    HRESULT ShowText(uint32_t renderID, wchar_t const* text) override;
    HRESULT OnDraw(uint32_t renderID) override;
    // Writes the current picture as a bitmap file; E_FAIL when there is no
    // picture yet or the file cannot be written.
    HRESULT SavePicture(uint32_t renderID, wchar_t const* path) override;
    HRESULT GetState(uint32_t renderID, VideoRender_State* state) override;
    HRESULT ShowText2(uint32_t renderID, wchar_t const* text, uint32_t colour, int a, int b, int c,
                      int d) override;
    HRESULT ShowText3(uint32_t renderID, int index, wchar_t const* text, uint32_t colour, int a, int b, int c,
                      int d) override;
    HRESULT SetDisplayMode(uint32_t renderID, int mode) override;
    HRESULT ReadLastFrame(uint32_t renderID, uint8_t* buffer, uint32_t* size) override;
    HRESULT SetRawDataCallback(uint32_t renderID, void* context, VideoRenderRawCallback callback) override;
    HRESULT SetRenderWnd(uint32_t renderID, void* view) override;
    HRESULT GetRenderPos(uint32_t renderID, tagRECT* rect) override;

    void* Handle() const { return m_hManager; }

private:
    CVideoRenderManager(IUnknown* outer, IComponentFactory* factory, int* result);
    ~CVideoRenderManager() override;

    void* m_hManager = nullptr;
};

}  // namespace WAVDevice
