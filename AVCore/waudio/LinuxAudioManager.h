// The Linux half of the audio manager: the device object of the platform
// audio layer, its device names, and the hand-over of every frame between
// the streams and the platform-independent half.
//
// Callers: the WAudio_* functions. Start and stop come from the engine's
// caller, one at a time; OnAudioCaptureData and OnAudioPlayData come from
// the stream threads.
#pragma once

#include "AVCore/waudio/AudioManagerBase.h"
#include "AVCore/waudio/LinuxAudioDevice.h"

namespace WAudio {

class CLinuxAudioManager : public CAudioManagerBase, public LinuxAudioDataCallback {
public:
    explicit CLinuxAudioManager(int sampleRate);
    // For tests: a device object and canceller of their own.
    CLinuxAudioManager(int sampleRate, std::unique_ptr<CLinuxAudioDeviceWrap> device,
                       std::unique_ptr<IAECProcessor> canceller);
    ~CLinuxAudioManager() override;

    // The platform layer's lists (the same order as every device index).
    uint32_t GetCapDevicesCount() override;
    // Writes the name when it fits into `size` characters with the
    // terminator and returns its length; else 0 and nothing written.
    uint32_t GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) override;
    uint32_t GetPlayDevicesCount() override;
    uint32_t GetPlayDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) override;
    // Open the device's stream; false (and the reason in the log) when it
    // cannot be opened. Frames are delivered only between start and stop.
    bool StartCapture(int device, void* user, WAudioCallback callback) override;
    void StopCapture() override;
    bool StartPlay(int device, void* user, WAudioCallback callback) override;
    void StopPlay() override;
    void SetPlayCallback(void*, WAudioCallback) override {}
    void GetPlayFormat(tWAVEFORMATEX& format) override { format = m_capFormat; }

    void OnAudioCaptureData(uint8_t* data, uint32_t len) override;
    void OnAudioPlayData(uint8_t* data, uint32_t len) override;

protected:
    // What the open streams report for the frame at hand.
    int PlayLatencyMs() const override;
    int CaptureLatencyMs() const override;

private:
    std::unique_ptr<CLinuxAudioDeviceWrap> m_pDevice;
};

}  // namespace WAudio
