// The capture object of a camera of the system: the video library's
// capture-and-encode pipeline (WVideo_CapDS_*), its encoded frames handed to
// the video device's data sink.
//
// Callers: the global device manager makes it; the video device drives it
// under its capture lock. Frames reach the sink on the encoding thread.
#pragma once

#include <atomic>

#include "AVCore/WAVDevice/VideoCaptureInterface.h"

namespace WAVDevice {

class CVideoCapture final : public IVideoCapture {
public:
    CVideoCapture() = default;
    ~CVideoCapture() override;

    HRESULT StartCapture(Video_CapEnc_Param* param, IVideoDataSink* sink) override;
    HRESULT StopCapture() override;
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
    HRESULT AttachRenderManager(void* manager) override;
    HRESULT EnableDataSink(bool enable) override;
    HRESULT GetCapabilities(VideoEncSourceCaps* caps) override;
    HRESULT WriteVideoSample(double time, uint8_t* data, long length) override;
    void DeleteSelfObject() override { delete this; }
    HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) override;

    // The pipeline handle (tests look inside it).
    void* Handle() const { return m_handle; }

private:
    static int DataCallback(void* context, uint8_t* data, uint32_t length, bool keyFrame);

    std::atomic<IVideoDataSink*> m_sink{nullptr};
    void* m_handle = nullptr;
};

}  // namespace WAVDevice
