// The capture object of one camera as a video device holds it: capture,
// processing and encoding of its pictures into the device's data sink. Two
// kinds: CVideoCapture for a camera of the system (VideoCapture.h) and
// CPluginVideoCapture for a camera of a device plug-in
// (PluginVideoCapture.h); the global device manager makes both.
//
// Callers: the video device, under its capture lock. Results are result
// codes except for the count.
#pragma once

#include <cstdint>

#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"

namespace WAVDevice {

class IVideoCapture {
public:
    virtual HRESULT StartCapture(Video_CapEnc_Param* param, IVideoDataSink* sink) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT SetParam(Video_CapEnc_Param const* param) = 0;
    virtual HRESULT GetParam(Video_CapEnc_Param* param) = 0;
    virtual HRESULT ShowPropertyPage(void* parent) = 0;
    virtual HRESULT ShowConfigPage(void* parent) = 0;
    virtual HRESULT ShowCrossbar(void* parent) = 0;
    virtual int GetVideoInputCount() = 0;
    virtual HRESULT GetVideoInputInfo(int index, wchar_t* name, uint32_t size, int* type) = 0;
    virtual HRESULT GetVideoColor(int property, long* value) = 0;
    virtual HRESULT SetVideoColor(int property, int value) = 0;
    virtual HRESULT SetVideoInput(uint32_t input, int type, bool byIndex) = 0;
    virtual HRESULT SetText(wchar_t const* text) = 0;
    virtual HRESULT SetText2(wchar_t const* text, uint32_t colour, int a, int b, int c, int d) = 0;
    virtual HRESULT SetText3(int index, wchar_t const* text, uint32_t colour, int a, int b, int c, int d) = 0;
    // The local preview manager (a WVideo_CapRender_* handle) that gets the
    // processed pictures.
    virtual HRESULT AttachRenderManager(void* manager) = 0;
    virtual HRESULT EnableDataSink(bool enable) = 0;
    virtual HRESULT GetCapabilities(VideoEncSourceCaps* caps) = 0;
    virtual HRESULT WriteVideoSample(double time, uint8_t* data, long length) = 0;
    // Stops nothing: the caller stops first. Deletes the object.
    virtual void DeleteSelfObject() = 0;
    virtual HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) = 0;

protected:
    virtual ~IVideoCapture() = default;
};

}  // namespace WAVDevice
