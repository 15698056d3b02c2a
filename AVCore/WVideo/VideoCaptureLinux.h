// The capture driver of this platform: a consumer of the camera's hub
// (platform/capture) that hands each packed 32-bit picture (plain RGB, top
// row first, tight rows) to its receiver.
//
// Unlike a camera session that fails silently, a camera that cannot be
// opened (none, busy, broken) makes StartCapture answer false, and a new
// frame rate reaches the camera's stream itself, not only the processor's
// limit (a camera opened at 10 frames/s cannot give 15).
//
// Callers: the capture-and-encode object, under its video device's capture
// lock. Pictures reach the receiver on the hub's thread.
#pragma once

#include <atomic>
#include <memory>

#include "AVCore/WVideo/VideoDriver.h"
#include "framecore/zarivuve/WMutex.h"
#include "platform/capture/CameraHub.h"

namespace WVideo {

class CVideoCaptureLinux final : public CVideoDriver, public platform::capture::CameraConsumer {
public:
    CVideoCaptureLinux();
    ~CVideoCaptureLinux() override;

    bool SetParam(const Video_Capture_Param& param) override;
    bool StartCapture(const Video_Capture_Param& param, CVideoDataCallback* receiver) override;
    void StopCapture() override;
    void GetCaptureFormat(tagBITMAPINFOHEADER& format) override;
    bool SupportDeinterlace() override { return true; }
    void EnableDeinterlace(bool) override {}
    bool SupportDenoise() override { return true; }
    void EnableDenoise(bool) override {}
    void ShowCrossBar(void*) override {}
    bool ShowConfigPage(void*) override { return false; }
    bool ShowPropertyPage(void*) override { return false; }
    bool GetInputInfo(uint32_t, wchar_t*, uint32_t, int&) override { return false; }
    bool SetInputType(int) override { return false; }
    bool SetInputIndex(uint32_t) override { return false; }
    uint32_t GetInputCount() override { return 0; }
    uint32_t GetInputIndex() override { return 0; }
    int GetInputType() override { return 0; }
    bool SetVideoColor(int, long) override { return false; }
    bool GetVideoColor(int, long&) override { return false; }
    bool SetVideoStandand(int) override { return false; }
    bool GetVideoStandand(int&) override { return false; }
    void WriteVideoSample(double time, uint8_t* data, long length) override;

    // The hub's thread: one camera picture.
    void OnCameraFrame(const platform::capture::FrameView& frame) override;

private:
    ZARIVUVE::WMutex m_lock;
    std::atomic<CVideoDataCallback*> m_receiver{nullptr};
    std::unique_ptr<platform::capture::CameraHub::Subscription> m_subscription;
    Video_Capture_Param m_param QV_GUARDED_BY(m_lock){};
    tagBITMAPINFOHEADER m_format QV_GUARDED_BY(m_lock){};
    std::atomic<bool> m_running{false};
};

}  // namespace WVideo
