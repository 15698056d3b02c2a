/*
 * Wraps the manager's methods as plain functions on an opaque handle and carries the audio layer's
 * log lines to a wide log function. A handle comes from WAudio_Create and ends with
 * WAudio_Destroy; the calls between go straight to the manager. The log function is one for the
 * whole process, not one per handle.
 */
#include "AVCore/waudio/WAudioApi.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "AVCore/waudio/LinuxAudioManager.h"
#include "AVCore/waudiofilter/AudioLog.h"
#include "framecore/zarivuve/WText.h"
#include "platform/audio/AudioLayer.h"

using WAudio::CAudioManagerBase;
using WAudio::CLinuxAudioManager;

namespace {

std::atomic<WAudioLogFunc> g_logFunc{nullptr};

CAudioManagerBase* Manager(void* handle) {
    return static_cast<CAudioManagerBase*>(handle);
}

void ForwardLine(const std::string& line) {
    // Loaded once, so the function tested is the one called even if another thread clears it
    // meanwhile.
    const WAudioLogFunc log = g_logFunc.load();
    if (!log) return;
    std::vector<wchar_t> wide(line.size() + 1, L'\0');
    if (ZARIVUVE::ConvertUtf8ToUnicode(line.c_str(), wide.data(), static_cast<int>(wide.size())) <= 0) return;
    // The line goes in as an argument, so a percent sign in it, say from a device name, is not
    // read as a format.
    log(L"%ls", wide.data());
}

}  // namespace

void WAudio_SetLogFunc(WAudioLogFunc log) {
    // Stored before the sink is installed, so the first line forwarded already finds its function.
    g_logFunc.store(log);
    if (log)
        WAUDIOFILTER::SetAudioLogSink(&ForwardLine);
    else
        WAUDIOFILTER::SetAudioLogSink(nullptr);
}

void* WAudio_Create(tWAVEFORMATEX const& format) {
    // Logged before the rate check, so a refused rate leaves a line too.
    WAUDIOFILTER::AudioLog("WAudio_Create,SampleRate:%d.\n", static_cast<int>(format.nSamplesPerSec));
    // The device layer works at 16 kHz only.
    if (format.nSamplesPerSec != platform::audio::kSampleRate) return nullptr;
    return new (std::nothrow) CLinuxAudioManager(static_cast<int>(format.nSamplesPerSec));
}

void WAudio_Destroy(void* handle) {
    if (!handle) return;
    // Both streams stop while the manager is still whole, so no callback can run into its
    // destruction.
    Manager(handle)->StopPlay();
    Manager(handle)->StopCapture();
    delete Manager(handle);
}

bool WAudio_StartCapture(void* h, int device, void* user, WAudio::WAudioCallback callback) {
    return h && Manager(h)->StartCapture(device, user, callback);
}
void WAudio_StopCapture(void* h) {
    if (h) Manager(h)->StopCapture();
}
bool WAudio_StartPlay(void* h, int device, void* user, WAudio::WAudioCallback callback) {
    return h && Manager(h)->StartPlay(device, user, callback);
}
void WAudio_StopPlay(void* h) {
    if (h) Manager(h)->StopPlay();
}
bool WAudio_SetParam(void* h, int id, void* value, int size) {
    return h && Manager(h)->SetParam(id, value, size);
}
bool WAudio_GetParam(void* h, int id, void* value, int size) {
    return h && Manager(h)->GetParam(id, value, size);
}
uint32_t WAudio_GetCapDevicesCount(void* h) {
    return h ? Manager(h)->GetCapDevicesCount() : 0;
}
// A result of 0 may mean a null handle, a bad index or a buffer too small for the name.
uint32_t WAudio_GetCapDeviceInfo(void* h, uint32_t index, wchar_t* name, uint32_t size) {
    return h ? Manager(h)->GetCapDeviceInfo(index, name, size) : 0;
}
uint32_t WAudio_GetPlayDevicesCount(void* h) {
    return h ? Manager(h)->GetPlayDevicesCount() : 0;
}
uint32_t WAudio_GetPlayDeviceInfo(void* h, uint32_t index, wchar_t* name, uint32_t size) {
    return h ? Manager(h)->GetPlayDeviceInfo(index, name, size) : 0;
}
