/*
 * Puts a flat function interface over two kinds of object: the capture pipeline, which owns the
 * path from a camera to encoded frames, and the video processor, which is fed pictures by its
 * caller. Device listing and encoder queries need no handle. Create hands back an object that has
 * already started, the calls in between forward to it, and Destroy stops it before deleting it.
 * Camera controls go one step further, through the pipeline to its driver. Handles are untyped, so
 * those of the two families must not be mixed.
 */
#include "AVCore/WVideo/WVideoCapture.h"

#include <new>
#include <vector>

#include "AVCore/WVideo/LocalVideoRender.h"
#include "AVCore/WVideo/VideoCapEncDS.h"
#include "AVCore/WVideo/VideoCode/VideoCoder.h"
#include "AVCore/WVideo/VideoProcessor.h"
#include "framecore/zarivuve/WText.h"
#include "platform/capture/CaptureLayer.h"

using WVideo::CLocalVideoRenderManager;
using WVideo::CVideoCapEncDS;
using WVideo::CVideoProcessor;

namespace {

CVideoCapEncDS* Pipeline(void* handle) {
    return static_cast<CVideoCapEncDS*>(handle);
}
// Gives null both for a null handle and for a pipeline without a driver, so the camera controls
// below need just one test to cover the two cases.
WVideo::CVideoDriver* Driver(void* handle) {
    return handle ? Pipeline(handle)->Driver() : nullptr;
}
// Casts without a test, so callers check the handle before calling a member through the result.
CVideoProcessor* Processor(void* handle) {
    return static_cast<CVideoProcessor*>(handle);
}

}  // namespace

int WVideo_CapDS_GetEncoderCount() {
    return VIDEO_Codec_GetCount();
}

int WVideo_CapDS_GetEncoderInfo(int index, wchar_t* name, uint64_t capacity, int& codecID) {
    return VIDEO_Codec_GetInfo(index, name, capacity, codecID);
}

uint32_t WVideo_CapDS_GetDevicesCount() {
    auto backend = platform::capture::CurrentBackend();
    std::vector<platform::capture::CameraInfo> cameras;
    // A missing camera layer and a failed listing both count as zero cameras, so the caller can't
    // tell them from a machine with no camera.
    if (!backend || !backend->ListCameras(cameras)) return 0;
    return static_cast<uint32_t>(cameras.size());
}

int WVideo_CapDS_GetDeviceInfo(uint32_t index, wchar_t* name, uint32_t capacity) {
    if (!name || capacity < 64) return 0;
    auto backend = platform::capture::CurrentBackend();
    std::vector<platform::capture::CameraInfo> cameras;
    // The cameras are listed afresh on each call, so an index from an earlier count may have gone
    // stale and is checked against the new list. With two cameras, indexes 0 and 1 pass and 2
    // returns 0.
    if (!backend || !backend->ListCameras(cameras) || index >= cameras.size()) return 0;
    return ZARIVUVE::ConvertUtf8ToUnicode(cameras[index].name.c_str(), name, static_cast<int>(capacity));
}

void* WVideo_CapDS_Create(const Video_CapEnc_Param& param, void* context, WVideo_DataCallback callback) {
    // The context and callback are bound at construction, before capture starts, because frames
    // may begin to arrive as soon as StartCapture runs.
    auto* p = new (std::nothrow) CVideoCapEncDS(context, callback);
    if (!p) return nullptr;
    // The order matters: StartCapture is reached only when the pipeline has a processor. On either
    // failure the object is deleted here, so the caller has nothing to destroy.
    if (!p->Processor() || !p->StartCapture(param)) {
        delete p;
        return nullptr;
    }
    return p;
}

void WVideo_CapDS_EnableDataCallback(void* handle, bool on) {
    if (handle) Pipeline(handle)->EnableDataCallback(on);
}

bool WVideo_CapDS_SetParam(void* handle, const Video_CapEnc_Param& param) {
    // The short-circuit keeps the member call from running on a null handle; the other boolean
    // functions rely on the same form.
    return handle && Pipeline(handle)->SetParam(param);
}

bool WVideo_CapDS_GetParam(void* handle, Video_CapEnc_Param& param) {
    return handle && Pipeline(handle)->GetParam(param);
}

bool WVideo_CapDS_ShowPropertyPage(void* handle, void* parent) {
    auto* d = Driver(handle);
    return d && d->ShowPropertyPage(parent);
}

bool WVideo_CapDS_ShowConfigPage(void* handle, void* parent) {
    auto* d = Driver(handle);
    return d && d->ShowConfigPage(parent);
}

void WVideo_CapDS_ShowCrossbar(void* handle, void* parent) {
    if (auto* d = Driver(handle)) d->ShowCrossBar(parent);
}

uint32_t WVideo_CapDS_GetInputCount(void* handle) {
    auto* d = Driver(handle);
    return d ? d->GetInputCount() : 0;
}

bool WVideo_CapDS_GetInputInfo(void* handle, uint32_t index, wchar_t* name, uint32_t capacity, int& type) {
    auto* d = Driver(handle);
    return d && d->GetInputInfo(index, name, capacity, type);
}

bool WVideo_CapDS_SetVideoInput(void* handle, uint32_t input, int type, bool byIndex) {
    auto* d = Driver(handle);
    if (!d) return false;
    // Only one of the two values is used. With input 2, type 5 and byIndex true, SetInputIndex(2)
    // is called and the 5 is ignored; with byIndex false, SetInputType(5) is called and the 2 is
    // ignored.
    return byIndex ? d->SetInputIndex(input) : d->SetInputType(type);
}

bool WVideo_CapDS_GetVideoColor(void* handle, int property, long& value) {
    auto* d = Driver(handle);
    return d && d->GetVideoColor(property, value);
}

bool WVideo_CapDS_SetVideoColor(void* handle, int property, long value) {
    auto* d = Driver(handle);
    return d && d->SetVideoColor(property, value);
}

bool WVideo_CapDS_Attach(void* handle, void* renderManager) {
    if (!handle) return false;
    Pipeline(handle)->AttachRenderManager(renderManager);
    // True says only that the handle was not null; AttachRenderManager reports nothing back.
    return true;
}

void WVideo_CapDS_SetText(void* handle, const wchar_t* text) {
    if (handle) Pipeline(handle)->SetText(text);
}

void WVideo_CapDS_SetText2(void* handle, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    if (handle) Pipeline(handle)->SetText2(text, colour, a, b, c, d);
}

void WVideo_CapDS_SetText3(void* handle, int index, const wchar_t* text, uint32_t colour, int a, int b, int c,
                           int d) {
    if (handle) Pipeline(handle)->SetText3(index, text, colour, a, b, c, d);
}

void WVideo_CapDS_WriteVideoSample(void* handle, double time, uint8_t* data, long length) {
    // The picture is handed to the driver, not to the processor, which puts it at the same entry
    // point as the camera's own pictures.
    if (auto* d = Driver(handle)) d->WriteVideoSample(time, data, length);
}

bool WVideo_CapDS_AdjustVideoParamByWndSize(void* handle, uint16_t width, uint16_t height) {
    return handle && Pipeline(handle)->AdjustVideoParamByWndSize(width, height);
}

void WVideo_CapDS_Destroy(void*& handle) {
    if (!handle) return;
    // Capture is stopped while the pipeline is still whole, and only then is it deleted. Clearing
    // the caller's variable makes a second Destroy on it return at the first test, but copies of
    // the handle kept elsewhere are not cleared.
    Pipeline(handle)->StopCapture();
    delete Pipeline(handle);
    handle = nullptr;
}

void* WVideo_Processor_Create(void* context, WVideo_DataCallback callback) {
    auto* p = new (std::nothrow) CVideoProcessor(context, callback);
    // A failed allocation falls through and returns the null p, while a processor that won't start
    // is deleted here. The caller therefore gets either a running processor or null.
    if (p && !p->Start()) {
        delete p;
        return nullptr;
    }
    return p;
}

void WVideo_Processor_EnableDataCallback(void* handle, bool on) {
    if (handle) Processor(handle)->EnableDataCallback(on);
}

bool WVideo_Processor_SetParam(void* handle, const tagBITMAPINFOHEADER& input, int captureFrameRate,
                               bool denoise, bool deinterlace, bool vflip,
                               const Video_Encoder_Param& encoder) {
    return handle &&
           Processor(handle)->SetParam(input, captureFrameRate, denoise, deinterlace, vflip, encoder);
}

bool WVideo_Processor_Attach(void* handle, void* renderManager) {
    if (!handle) return false;
    // The cast takes the pointer to be a local preview manager, so it has to come from
    // WVideo_CapRender_CreateManager; a handle from WVideo_Render_CreateManager is a different
    // class.
    Processor(handle)->AttachRenderManager(static_cast<CLocalVideoRenderManager*>(renderManager));
    return true;
}

void WVideo_Processor_SetText(void* handle, const wchar_t* text) {
    if (handle) Processor(handle)->SetText(text);
}

void WVideo_Processor_SetText2(void* handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                               int d) {
    if (handle) Processor(handle)->SetText2(text, colour, a, b, c, d);
}

void WVideo_Processor_SetText3(void* handle, int index, const wchar_t* text, uint32_t colour, int a, int b,
                               int c, int d) {
    if (handle) Processor(handle)->SetText3(index, text, colour, a, b, c, d);
}

void WVideo_Processor_WriteVideoSample(void* handle, double time, uint8_t* data, uint32_t length) {
    // Unlike the capture version, the sample goes straight to the processor, with no driver in
    // between.
    if (handle) Processor(handle)->WriteVideoSample(time, data, length);
}

bool WVideo_Processor_AdjustVideoParamByWndSize(void* handle, uint16_t width, uint16_t height) {
    return handle && Processor(handle)->AdjustVideoParamByWndSize(width, height);
}

void WVideo_Processor_Destroy(void*& handle) {
    if (!handle) return;
    // Follows the same order as the pipeline's Destroy: stop, delete, then clear the caller's
    // variable.
    Processor(handle)->Stop();
    delete Processor(handle);
    handle = nullptr;
}
