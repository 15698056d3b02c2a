/*
 * Exposes library start-up, the encoding processor, the frame-rate limiter and the text writer as
 * plain functions over opaque handles. Each create function returns a C++ object as a void
 * pointer, and the other functions cast it back to that same class and forward the call. Nothing
 * in a handle records its type, so it must only go to functions of its own group and must not be
 * used after its destroy call. Initialize and Release work on library-wide state instead and take
 * turns through one lock.
 */
#include "AVCore/WVideo/WVideoApi.h"

#include <new>

#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/WVideo/FrameRateControl.h"
#include "AVCore/WVideo/VideoCode/H264Config.h"
#include "AVCore/WVideo/VideoCode/VideoDecoder.h"
#include "AVCore/WVideo/VideoEncProcessor.h"
#include "AVCore/WVideo/VideoTextWriter.h"
#include "framecore/zarivuve/WLock.h"

using WVideo::CFrameRateControl;
using WVideo::CVideoEncProcessor;
using WVideo::CVideoTextWriter;

namespace {

ZARIVUVE::WLock g_libraryLock;
void* g_module = nullptr;
void (*g_log)(const wchar_t*, ...) = nullptr;

}  // namespace

bool WVideo_Initialize(void* module, void (*log)(const wchar_t* format, ...)) {
    ZARIVUVE::WAutoLock hold(&g_libraryLock);
    // The module and log function are replaced on each call, while the two plug-in tables below
    // are loaded only if they aren't there yet.
    g_module = module;
    g_log = log;
    if (!WVideo::g_H264Config.IsLoaded()) WVideo::g_H264Config.Init(module);
    // The decoder table has no loaded flag here; a filled DecOpen entry serves as the sign that
    // Init has already run.
    if (!WVideo::g_ffDecConfig.H264()->DecOpen) WVideo::g_ffDecConfig.Init(module);
    WImageFilter::VideoConsolePrint(WImageFilter::kVideoConsoleInfo, "Initialized video,Module = %u.\n",
                                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module)));
    return true;
}

void WVideo_Release() {
    ZARIVUVE::WAutoLock hold(&g_libraryLock);
    WVideo::g_H264Config.Release();
    WVideo::g_ffDecConfig.Release();
    WImageFilter::VideoConsolePrint(WImageFilter::kVideoConsoleInfo, "Release video.");
}

void* WVideo_EncProcessor_Create() {
    auto* p = new (std::nothrow) CVideoEncProcessor();
    // Two failures end in null: a failed allocation skips this block and returns the null p below,
    // while a failed Create deletes the half-ready object first. A non-null handle has therefore
    // passed Create.
    if (p && !p->Create()) {
        delete p;
        return nullptr;
    }
    return p;
}

void WVideo_EncProcessor_Destroy(void* handle) {
    auto* p = static_cast<CVideoEncProcessor*>(handle);
    if (!p) return;
    // Destroy undoes Create while the object is still whole; the memory is released only
    // afterwards.
    p->Destroy();
    delete p;
}

bool WVideo_EncProcessor_SetParam(void* handle, const tagBITMAPINFOHEADER& input,
                                  const Video_Encoder_Param& param) {
    return handle ? static_cast<CVideoEncProcessor*>(handle)->SetParam(input, param) : false;
}

bool WVideo_EncProcessor_Process(void* handle, Video_Code_Frame& frame) {
    return handle ? static_cast<CVideoEncProcessor*>(handle)->Process(frame) : false;
}

void* WVideo_FrameRateCtl_Create() {
    return new (std::nothrow) CFrameRateControl();
}

void WVideo_FrameRateCtl_SetFrameRate(void* handle, int fps) {
    if (handle) static_cast<CFrameRateControl*>(handle)->SetFrameRate(fps);
}

bool WVideo_FrameRateCtl_RateControl(void* handle) {
    return handle ? static_cast<CFrameRateControl*>(handle)->RateControl() : false;
}

void WVideo_FrameRateCtl_Destroy(void* handle) {
    // Needs no null test, since deleting a null pointer does nothing.
    delete static_cast<CFrameRateControl*>(handle);
}

void* WVideo_TextWriter_CreateManager() {
    return new (std::nothrow) CVideoTextWriter();
}

void WVideo_TextWriter_DestroyManager(void* handle) {
    auto* w = static_cast<CVideoTextWriter*>(handle);
    if (!w) return;
    // Drops the lines first; the destructor then calls ClearText again and finds an empty map, so
    // no filter is destroyed twice.
    w->ClearText();
    delete w;
}

int WVideo_TextWriter_GetTextCount(void* handle) {
    return handle ? static_cast<CVideoTextWriter*>(handle)->GetTextCount() : 0;
}

void WVideo_TextWriter_WriteText(void* handle, uint8_t* picture, int width) {
    if (handle) static_cast<CVideoTextWriter*>(handle)->WriteText(picture, width);
}

void WVideo_TextWriter_SetVideoFormat(void* handle, const tagBITMAPINFOHEADER& format) {
    if (handle) static_cast<CVideoTextWriter*>(handle)->SetVideoFormat(format);
}

void WVideo_TextWriter_SetText3(void* handle, int index, const wchar_t* text, uint32_t colour, int a, int b,
                                int c, int d) {
    if (handle) static_cast<CVideoTextWriter*>(handle)->SetText3(index, text, colour, a, b, c, d);
}

void WVideo_TextWriter_SetText2(void* handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                int d) {
    if (handle) static_cast<CVideoTextWriter*>(handle)->SetText2(text, colour, a, b, c, d);
}

void WVideo_TextWriter_SetText(void* handle, const wchar_t* text) {
    if (handle) static_cast<CVideoTextWriter*>(handle)->SetText(text);
}

void WVideo_TextWriter_ClearText(void* handle) {
    if (handle) static_cast<CVideoTextWriter*>(handle)->ClearText();
}

bool WVideo_TextWriter_IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER* output) {
    // Needs no writer handle, so a caller can test a format before creating a manager.
    return CVideoTextWriter::IsSupportFormat(input, output);
}
