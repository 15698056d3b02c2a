// The video components' interfaces: IVideoDevice (one camera channel),
// IVideoEncSource (its encoded stream, as the media transport takes it),
// IVideoDataSink (what receives encoded frames) and IVideoRenderManager
// (renders that show video in views: the remote video of the room, and each
// video device's local preview).
//
// Callers: the conference core and the core bridge (main thread), the media
// transport (its channel threads: sinks, SetParam, window sizes, render
// writes and positions).
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/WImageFilter/VideoRenderDefs.h"
#include "AVCore/avqostransfer/IPlaySyncTime.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WNotify.h"

// Result codes of the video components beside the system's.
constexpr HRESULT QV_E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT QV_E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);

// What an encoded source offers: 1 for a camera capture, 0 for a plug-in
// capture or while nothing captures.
struct VideoEncSourceCaps {
    uint32_t dwCaps;
};

// Receives every encoded frame: the 7-byte video frame header, then the
// H.264 data; valid only during the call, which runs on the encoding thread.
class IVideoDataSink {
public:
    virtual HRESULT OnVideoData(uint64_t userData, uint8_t* data, uint32_t length, bool keyFrame) = 0;

protected:
    ~IVideoDataSink() = default;
};

class IVideoEncSource : public IUnknown {
public:
    // A sink added twice keeps one entry and its first user data.
    virtual HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveDataSink(IVideoDataSink* sink) = 0;
    virtual HRESULT SetParam(Video_CapEnc_Param const* param) = 0;
    virtual HRESULT GetParam(Video_CapEnc_Param* param) = 0;
    // False keeps the camera and the encoder running but calls no sink.
    virtual HRESULT EnableDataSink(bool enable) = 0;
    virtual HRESULT GetCapabilities(VideoEncSourceCaps* caps) = 0;
    // The size of the window in which a receiver shows the video.
    virtual HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) = 0;

protected:
    ~IVideoEncSource() = default;
};

class IVideoDevice : public IUnknown {
public:
    virtual int GetCapDevicesCount() = 0;
    virtual HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) = 0;
    // Starts capture, processing and encoding, or changes the parameters
    // while capturing. The record is normalised in place (codec 3, mode 1).
    virtual HRESULT StartCapture(Video_CapEnc_Param* param) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveDataSink(IVideoDataSink* sink) = 0;
    virtual HRESULT SetParam(Video_CapEnc_Param const* param) = 0;
    // Without a capture: the kept parameters, and E_FAIL.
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
    // True restarts capture with the kept parameters, false stops it.
    virtual HRESULT Enable(bool enable) = 0;
    virtual HRESULT WriteVideoSample(double time, uint8_t* data, long length) = 0;
    virtual HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) = 0;

protected:
    ~IVideoDevice() = default;
};

// The raw-data callback of a render (VideoRenderRawCallback).
class IVideoRenderManager : public IUnknown {
public:
    // The new render's id (from 1), 0 when `notify` is null. The record is
    // copied; the render calls it (kind 5) with (message id, 4097, render
    // id, 0, context) when its state changed.
    virtual uint32_t AddRender(void* view, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetSyncTime(uint32_t renderID, IPlaySyncTime* clock) = 0;
    // S_OK also for an id not in use.
    virtual HRESULT RemoveRender(uint32_t renderID) = 0;
    virtual HRESULT Write(uint32_t renderID, uint8_t* data, uint32_t length) = 0;
    virtual HRESULT SetRenderPos(uint32_t renderID, tagRECT* rect) = 0;
    virtual HRESULT Show(uint32_t renderID, bool show) = 0;
    virtual HRESULT ShowText(uint32_t renderID, wchar_t const* text) = 0;
    virtual HRESULT OnDraw(uint32_t renderID) = 0;
    virtual HRESULT SavePicture(uint32_t renderID, wchar_t const* path) = 0;
    virtual HRESULT GetState(uint32_t renderID, VideoRender_State* state) = 0;
    virtual HRESULT ShowText2(uint32_t renderID, wchar_t const* text, uint32_t colour, int a, int b, int c,
                              int d) = 0;
    virtual HRESULT ShowText3(uint32_t renderID, int index, wchar_t const* text, uint32_t colour, int a,
                              int b, int c, int d) = 0;
    virtual HRESULT SetDisplayMode(uint32_t renderID, int mode) = 0;
    virtual HRESULT ReadLastFrame(uint32_t renderID, uint8_t* buffer, uint32_t* size) = 0;
    virtual HRESULT SetRawDataCallback(uint32_t renderID, void* context, VideoRenderRawCallback callback) = 0;
    virtual HRESULT SetRenderWnd(uint32_t renderID, void* view) = 0;
    virtual HRESULT GetRenderPos(uint32_t renderID, tagRECT* rect) = 0;

protected:
    ~IVideoRenderManager() = default;
};
