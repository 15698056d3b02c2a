/*
 * Feeds the frames of the platform layer's streams to the base class and answers queries for
 * device names. A start hands the callback to the base, raises that direction's flag and then
 * opens the stream; a stop lowers the flag before closing it. The flags are shared with the stream
 * threads, where each frame checks its own before it goes on to the base. Names bypass the device
 * object and are read from the current backend at each call.
 */
#include "AVCore/waudio/LinuxAudioManager.h"

#include <cstring>
#include <string>
#include <vector>

#include "AVCore/waudiofilter/AudioLog.h"
#include "framecore/zarivuve/WText.h"
#include "platform/audio/AudioLayer.h"

namespace WAudio {

using WAUDIOFILTER::AudioLog;

namespace {

uint32_t DeviceName(bool capture, uint32_t index, wchar_t* name, uint32_t size) {
    if (!name || size == 0) return 0;
    std::vector<platform::audio::DeviceInfo> list;
    auto backend = platform::audio::CurrentBackend();
    if (capture)
        backend->ListCaptureDevices(list);
    else
        backend->ListPlayDevices(list);
    if (index >= list.size()) return 0;
    // A UTF-8 name never has more characters than bytes, so its byte count plus a terminator is
    // enough: 18 for "Second Microphone".
    std::vector<wchar_t> wide(list[index].name.size() + 1, L'\0');
    const int written =
        ZARIVUVE::ConvertUtf8ToUnicode(list[index].name.c_str(), wide.data(), static_cast<int>(wide.size()));
    if (written <= 0) return 0;
    const size_t length = std::wcslen(wide.data());
    // A name is never cut: "Headset" needs a size of 8, and with 7 the caller's buffer stays as it
    // was.
    if (length + 1 > size) return 0;
    std::wmemcpy(name, wide.data(), length + 1);
    return static_cast<uint32_t>(length);
}

}  // namespace

CLinuxAudioManager::CLinuxAudioManager(int sampleRate)
    : CAudioManagerBase(sampleRate), m_pDevice(std::make_unique<CLinuxAudioDeviceWrap>()) {}

CLinuxAudioManager::CLinuxAudioManager(int sampleRate, std::unique_ptr<CLinuxAudioDeviceWrap> device,
                                       std::unique_ptr<IAECProcessor> canceller)
    : CAudioManagerBase(sampleRate, std::move(canceller)), m_pDevice(std::move(device)) {}

CLinuxAudioManager::~CLinuxAudioManager() {
    // No stream calls back into a half-destroyed manager.
    m_pDevice.reset();
}

uint32_t CLinuxAudioManager::GetCapDevicesCount() {
    LinuxAudioCapInfo info;
    return info.GetAudioCapDevicesCount();
}

uint32_t CLinuxAudioManager::GetPlayDevicesCount() {
    LinuxAudioPlayInfo info;
    return info.GetAudioPlayDevicesCount();
}

uint32_t CLinuxAudioManager::GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) {
    return DeviceName(true, index, name, size);
}

uint32_t CLinuxAudioManager::GetPlayDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) {
    return DeviceName(false, index, name, size);
}

bool CLinuxAudioManager::StartCapture(int device, void* user, WAudioCallback callback) {
    CAudioManagerBase::StartCapture(device, user, callback);
    // Raised before the stream opens, since its thread may deliver a frame before the call below
    // returns, and that frame would be dropped.
    m_bCapture.store(1);
    std::string error;
    if (!m_pDevice->StartCapture(this, device, error)) {
        // A failed open leaves capture closed even if another device was open before, so the flag
        // must not stay up.
        m_bCapture.store(0);
        AudioLog("CLinuxAudioManager::StartCapture,device %d failed: %s.\n", device, error.c_str());
        return false;
    }
    return true;
}

void CLinuxAudioManager::StopCapture() {
    // Frames that arrive while the stream closes are already dropped; the call below then waits
    // for a callback still running.
    m_bCapture.store(0);
    m_pDevice->StopCapture();
}

bool CLinuxAudioManager::StartPlay(int device, void* user, WAudioCallback callback) {
    // SetPlayCallback does nothing in this class, so the callback is stored here, before the
    // stream can ask for a frame.
    StorePlayCallback(user, callback);
    CAudioManagerBase::StartPlay(device, user, callback);
    m_bPlay.store(1);
    std::string error;
    if (!m_pDevice->StartPlay(this, device, error)) {
        m_bPlay.store(0);
        AudioLog("CLinuxAudioManager::StartPlay,device %d failed: %s.\n", device, error.c_str());
        return false;
    }
    return true;
}

void CLinuxAudioManager::StopPlay() {
    m_bPlay.store(0);
    m_pDevice->StopPlay();
}

int CLinuxAudioManager::PlayLatencyMs() const {
    const int64_t us = m_pDevice ? m_pDevice->PlayLatencyUs() : -1;
    // An unknown latency stays -1; dividing it would give 0, a real figure. 27,562 us becomes 27
    // ms.
    return us < 0 ? -1 : static_cast<int>(us / 1000);
}

int CLinuxAudioManager::CaptureLatencyMs() const {
    const int64_t us = m_pDevice ? m_pDevice->CaptureLatencyUs() : -1;
    return us < 0 ? -1 : static_cast<int>(us / 1000);
}

void CLinuxAudioManager::OnAudioCaptureData(uint8_t* data, uint32_t len) {
    if (m_bCapture.load()) HandleCapAudioData(data, len);
}

void CLinuxAudioManager::OnAudioPlayData(uint8_t* data, uint32_t len) {
    if (!m_bPlay.load()) {
        // The stream plays whatever the buffer holds, so with play off it must still be filled,
        // here with silence.
        std::memset(data, 0, len);
        return;
    }
    HandlePlayAudioData(data, len);
}

}  // namespace WAudio
