// The capture object of a camera offered by an outside device plug-in: the
// plug-in's pictures go straight into a video processor of its own, whose
// encoded frames reach the video device's data sink.
//
// Callers: the global device manager makes it and detaches it when the
// plug-in goes; the video device drives it under its capture lock. The
// plug-in calls the sample callback on a thread of its own.
#pragma once

#include <cstdint>

#include "AVCore/WAVDevice/AVPlugin.h"
#include "AVCore/WAVDevice/VideoCaptureInterface.h"
#include "framecore/zarivuve/WLock.h"

namespace WAVDevice {

// The video format record exchanged with a plug-in (28 bytes).
struct AVPluginVideoFormat {
    uint32_t dwSize;
    uint32_t dwFourCC;
    uint32_t dwFrameRate;
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwBitCount;
    uint32_t dwSizeImage;
};
static_assert(sizeof(AVPluginVideoFormat) == 28);

// A plug-in of this kind chooses its own picture size.
constexpr uint32_t kPluginKindFixedSize = 513;

class CPluginVideoCapture final : public IVideoCapture {
public:
    explicit CPluginVideoCapture(IAVPlugin* plugin);
    ~CPluginVideoCapture() override;

    HRESULT StartCapture(Video_CapEnc_Param* param, IVideoDataSink* sink) override;
    HRESULT StopCapture() override;
    HRESULT SetParam(Video_CapEnc_Param const* param) override;
    HRESULT GetParam(Video_CapEnc_Param* param) override;
    HRESULT ShowPropertyPage(void* parent) override;
    HRESULT ShowConfigPage(void*) override { return QV_E_NOTIMPL; }
    HRESULT ShowCrossbar(void*) override { return QV_E_NOTIMPL; }
    int GetVideoInputCount() override { return 0; }
    HRESULT GetVideoInputInfo(int, wchar_t*, uint32_t, int*) override { return QV_E_NOTIMPL; }
    HRESULT GetVideoColor(int, long*) override { return QV_E_NOTIMPL; }
    HRESULT SetVideoColor(int, int) override { return QV_E_NOTIMPL; }
    HRESULT SetVideoInput(uint32_t, int, bool) override { return QV_E_NOTIMPL; }
    HRESULT SetText(wchar_t const* text) override;
    HRESULT SetText2(wchar_t const* text, uint32_t colour, int a, int b, int c, int d) override;
    HRESULT SetText3(int index, wchar_t const* text, uint32_t colour, int a, int b, int c, int d) override;
    HRESULT AttachRenderManager(void* manager) override;
    HRESULT EnableDataSink(bool enable) override;
    HRESULT GetCapabilities(VideoEncSourceCaps* caps) override;
    // A plug-in's pictures come only from the plug-in.
    HRESULT WriteVideoSample(double, uint8_t*, long) override { return S_OK; }
    void DeleteSelfObject() override { delete this; }
    HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) override;

    // Stops and forgets the plug-in; returns it.
    IAVPlugin* DetachAVPlugin();

    // The plug-in's thread: one sample.
    void OnSample(const AVPluginSample* sample);
    uint32_t DroppedSamples() const { return m_dropped; }

private:
    static int DataCallback(void* context, uint8_t* data, uint32_t length, bool keyFrame);
    static void SampleCallback(AVPluginSample* sample, uint64_t user);
    bool ApplyFormatLocked();

    ZARIVUVE::WLock m_lock;
    IAVPlugin* m_plugin;
    uint32_t m_kind;
    void* m_processor = nullptr;
    Video_CapEnc_Param m_param{};
    IVideoDataSink* m_sink = nullptr;
    AVPluginVideoFormat m_format{};
    uint32_t m_dropped = 0;
};

}  // namespace WAVDevice
