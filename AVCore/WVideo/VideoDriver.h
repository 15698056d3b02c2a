// The capture driver contract of the camera pipeline: the receiver of raw
// pictures and the abstract driver that delivers them.
//
// Callers: the capture-and-encode object (VideoCapEncDS.h) owns one driver
// and receives its pictures; the driver of this platform is
// CVideoCaptureLinux (VideoCaptureLinux.h).
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"

namespace WVideo {

class CVideoDataCallback {
public:
    virtual ~CVideoDataCallback() = default;
    // One raw picture in the capture format; `time` in seconds. Runs on the
    // driver's capture thread.
    virtual void OnVideoDataCallback(double time, uint8_t* data, long length) = 0;
};

// Control calls come from the threads that drive the video device, under
// its capture lock; pictures go to the receiver on the driver's thread.
class CVideoDriver {
public:
    virtual ~CVideoDriver() = default;
    virtual bool SetParam(const Video_Capture_Param& param) = 0;
    // False when the camera cannot be started; nothing is delivered then.
    virtual bool StartCapture(const Video_Capture_Param& param, CVideoDataCallback* receiver) = 0;
    // Returns once no picture reaches the receiver any more.
    virtual void StopCapture() = 0;
    virtual void GetCaptureFormat(tagBITMAPINFOHEADER& format) = 0;
    virtual bool SupportDeinterlace() = 0;
    virtual void EnableDeinterlace(bool on) = 0;
    virtual bool SupportDenoise() = 0;
    virtual void EnableDenoise(bool on) = 0;
    virtual void ShowCrossBar(void* parent) = 0;
    virtual bool ShowConfigPage(void* parent) = 0;
    virtual bool ShowPropertyPage(void* parent) = 0;
    virtual bool GetInputInfo(uint32_t index, wchar_t* name, uint32_t capacity, int& type) = 0;
    virtual bool SetInputType(int type) = 0;
    virtual bool SetInputIndex(uint32_t index) = 0;
    virtual uint32_t GetInputCount() = 0;
    virtual uint32_t GetInputIndex() = 0;
    virtual int GetInputType() = 0;
    virtual bool SetVideoColor(int property, long value) = 0;
    virtual bool GetVideoColor(int property, long& value) = 0;
    virtual bool SetVideoStandand(int standard) = 0;
    virtual bool GetVideoStandand(int& standard) = 0;
    // Feeds one picture to the receiver as if the camera had delivered it.
    virtual void WriteVideoSample(double time, uint8_t* data, long length) = 0;
};

}  // namespace WVideo
