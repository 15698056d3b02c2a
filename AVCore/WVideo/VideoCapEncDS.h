// The capture-and-encode object of one camera: the capture driver, the
// video processor and its encoding thread as one pipeline. Parameter
// changes that keep the size, the camera and the colour format are applied
// to the running pipeline (a new encoder where the encoder's parameters
// change); any other change restarts the camera and keeps the processor.
//
// Callers: WAVDevice::CVideoCapture through WVideo_CapDS_*, under the video
// device's capture lock. Pictures arrive on the driver's capture thread.
#pragma once

#include <atomic>
#include <memory>

#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/WVideo/VideoDriver.h"
#include "AVCore/WVideo/VideoProcessor.h"
#include "framecore/zarivuve/WLock.h"

namespace WVideo {

class CVideoCapEncDS final : public CVideoDataCallback {
public:
    using DataCallback = CVideoProcessor::DataCallback;

    // Makes and starts the processor.
    CVideoCapEncDS(void* context, DataCallback callback);
    ~CVideoCapEncDS() override;

    bool StartCapture(const Video_CapEnc_Param& param);
    bool SetParam(const Video_CapEnc_Param& param);
    bool GetParam(Video_CapEnc_Param& param);
    // Stops and deletes the driver; the processor stays.
    void StopCapture();

    void EnableDataCallback(bool on);
    void AttachRenderManager(void* manager);
    void SetText(const wchar_t* text);
    void SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void SetText3(int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    bool AdjustVideoParamByWndSize(uint16_t width, uint16_t height);

    CVideoDriver* Driver() { return m_driver.get(); }
    CVideoProcessor* Processor() { return m_processor; }

    void OnVideoDataCallback(double time, uint8_t* data, long length) override;

    CVideoCapEncDS(const CVideoCapEncDS&) = delete;
    CVideoCapEncDS& operator=(const CVideoCapEncDS&) = delete;

private:
    bool AdjustProcessorParam();
    static Video_CapEnc_Param WorkingCopy(const Video_CapEnc_Param& param);

    ZARIVUVE::WLock m_lock;
    std::unique_ptr<CVideoDriver> m_driver;
    CVideoProcessor* m_processor = nullptr;
    tagBITMAPINFOHEADER m_format{};
    std::atomic<uint32_t> m_formatSize{0};
    Video_CapEnc_Param m_param{};
};

}  // namespace WVideo
