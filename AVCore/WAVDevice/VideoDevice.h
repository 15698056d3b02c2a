// The component "VideoDevice": one camera channel of the client. It keeps
// the channel's capture and encoding parameters, owns at most one capture
// object (camera -> processing -> H.264, made through the global device
// manager), hands every encoded frame to its data sinks, and offers a local
// preview of its camera through a render manager of its own.
//
// It captures while someone takes its stream: the first data sink starts
// the camera with the kept parameters and the last one leaving stops it,
// unless it was started explicitly.
//
// Callers: the conference core and the core bridge on the user-interface
// thread; SetParam and AdjustVideoParamByWndSize also from the media
// transport's threads; OnVideoData from the capture object's encoding
// thread. The capture lock serialises everything that touches the capture
// object; the sink lock guards the sink list and is held while frames are
// delivered. Sink changes release the sink lock before taking the capture
// lock, and delivery never takes the capture lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "AVCore/WAVDevice/VideoCaptureInterface.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/zarivuve/WLock.h"

namespace WAVDevice {

class CGlobalDeviceManager;

class CVideoDevice final : public IVideoDevice,
                           public IVideoEncSource,
                           public IVideoRenderManager,
                           public IVideoDataSink,
                           public FRAMEWORKSDK::CFrameUnknown {
public:
    FRAME_DECLARE_IUNKNOWN

    // E_OUTOFMEMORY (and null) when the local preview manager cannot be made.
    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);

    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    // IVideoDevice
    int GetCapDevicesCount() override;
    HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) override;
    HRESULT StartCapture(Video_CapEnc_Param* param) override;
    HRESULT StopCapture() override;
    HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userData) override;
    HRESULT RemoveDataSink(IVideoDataSink* sink) override;
    HRESULT SetParam(Video_CapEnc_Param const* param) override;
    HRESULT GetParam(Video_CapEnc_Param* param) override;
    HRESULT ShowPropertyPage(void* parent) override;
    HRESULT ShowConfigPage(void* parent) override;
    HRESULT ShowCrossbar(void* parent) override;
    int GetVideoInputCount() override;
    HRESULT GetVideoInputInfo(int index, wchar_t* name, uint32_t size, int* type) override;
    HRESULT GetVideoColor(int property, long* value) override;
    HRESULT SetVideoColor(int property, int value) override;
    HRESULT SetVideoInput(uint32_t input, int type, bool byIndex) override;
    HRESULT SetText(wchar_t const* text) override;
    HRESULT SetText2(wchar_t const* text, uint32_t colour, int a, int b, int c, int d) override;
    HRESULT SetText3(int index, wchar_t const* text, uint32_t colour, int a, int b, int c, int d) override;
    HRESULT Enable(bool enable) override;
    HRESULT WriteVideoSample(double time, uint8_t* data, long length) override;
    HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) override;

    // IVideoEncSource (the rest are shared with IVideoDevice)
    HRESULT EnableDataSink(bool enable) override;
    HRESULT GetCapabilities(VideoEncSourceCaps* caps) override;

    // IVideoRenderManager: the local preview.
    uint32_t AddRender(void* view, WBASE_NOTIFY* notify) override;
    HRESULT SetSyncTime(uint32_t renderID, IPlaySyncTime* clock) override;
    HRESULT RemoveRender(uint32_t renderID) override;
    HRESULT Write(uint32_t renderID, uint8_t* data, uint32_t length) override;
    HRESULT SetRenderPos(uint32_t renderID, tagRECT* rect) override;
    HRESULT Show(uint32_t renderID, bool show) override;
    HRESULT ShowText(uint32_t renderID, wchar_t const* text) override;
    HRESULT OnDraw(uint32_t renderID) override;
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

    // IVideoDataSink: the capture object's frames.
    HRESULT OnVideoData(uint64_t userData, uint8_t* data, uint32_t length, bool keyFrame) override;

    // The framework's message hook.
    HRESULT OnMessage(uint32_t, uint64_t, int64_t) { return S_OK; }

    // Tests: whether a capture object exists, and it.
    bool IsCapturing();
    IVideoCapture* Capture() { return m_pCapture; }
    void* LocalRenderManager() { return m_hLocalRender; }

    // The kept parameters at construction.
    static Video_CapEnc_Param DefaultParam();

private:
    CVideoDevice(IUnknown* outer, IComponentFactory* factory, int* result);
    ~CVideoDevice() override;

    static void Normalise(Video_CapEnc_Param& param);
    HRESULT StartCaptureLocked(Video_CapEnc_Param* param);
    void StopCaptureLocked();
    // Starts or stops the capture after a sink or render change.
    void ReevaluateLocked();
    bool HasSinks();

    struct SinkEntry {
        IVideoDataSink* sink;
        uint64_t userData;
    };

    CGlobalDeviceManager* m_pDeviceManager;
    ZARIVUVE::WLock m_CaptureLock;
    IVideoCapture* m_pCapture = nullptr;
    void* m_hLocalRender = nullptr;
    ZARIVUVE::WLock m_SinkLock;
    std::vector<SinkEntry> m_Sinks;
    std::atomic<bool> m_bSinkDelivery{true};
    Video_CapEnc_Param m_Param;
    bool m_bInputByType = false;
    int m_nInputType = 2;
};

}  // namespace WAVDevice
