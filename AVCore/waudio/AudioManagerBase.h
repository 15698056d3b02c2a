// The platform-independent half of the audio manager: the engine's two
// callbacks, the software mutes, the parameters, and echo cancellation of
// every captured 10-ms frame against the frames just played.
//
// Callers: the WAudio_* functions (WAudioApi.h), which the standard audio
// engine and the plug-in engine use; the platform half (LinuxAudioManager.h)
// feeds HandleCapAudioData and HandlePlayAudioData from its stream threads.
//
// Threads: the capture path runs on the capture stream's thread and the play
// path on the play stream's thread, concurrently. The lock serialises the
// echo canceller's calls with each other and with the parameter calls; it is
// only ever held for one canceller call, never across a callback. The mutes
// are atomic flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "AVCore/audiocodec/AudioTypes.h"
#include "AVCore/waudio/AECProcessor.h"
#include "framecore/zarivuve/WLock.h"

namespace WAudio {

// Both engine callbacks: capture consumes `len` bytes of `data`, play fills
// up to `len` bytes; the result is the bytes used. `reserved` carries nothing.
using WAudioCallback = int (*)(void* user, uint64_t reserved, uint8_t* data, uint32_t len);

class CAudioManagerBase {
public:
    // Makes the WebRTC echo canceller for 10-ms frames at `sampleRate`.
    explicit CAudioManagerBase(int sampleRate);
    // For tests: the given canceller (null for none).
    CAudioManagerBase(int sampleRate, std::unique_ptr<IAECProcessor> canceller);
    virtual ~CAudioManagerBase();
    CAudioManagerBase(const CAudioManagerBase&) = delete;
    CAudioManagerBase& operator=(const CAudioManagerBase&) = delete;

    virtual uint32_t GetCapDevicesCount() = 0;
    virtual uint32_t GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) = 0;
    virtual uint32_t GetPlayDevicesCount() = 0;
    virtual uint32_t GetPlayDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) = 0;
    // Stores the capture callback and resets echo cancellation when it is on.
    virtual bool StartCapture(int device, void* user, WAudioCallback callback);
    virtual void StopCapture() {}
    // Resets echo cancellation when it is on.
    virtual bool StartPlay(int device, void* user, WAudioCallback callback);
    virtual void StopPlay() {}
    virtual void SetPlayCallback(void* user, WAudioCallback callback) = 0;
    virtual void GetPlayFormat(tWAVEFORMATEX& format) = 0;
    // 4-byte values only: 4097 to 4100 (the canceller's switches), 4114
    // capture mute, 4115 and 4116 play mute. Anything else is false.
    virtual bool GetParam(int id, void* value, int size);
    virtual bool SetParam(int id, void* value, int size);
    // One captured frame, processed in place; delivered unless it is silent
    // or capture is muted. Only frames of exactly 10 ms are echo-cancelled.
    virtual void HandleCapAudioData(uint8_t* data, uint32_t len);
    // One frame to play: the play callback fills it, play mute zeroes it,
    // and the canceller sees exactly what is played. The callback's result.
    virtual int HandlePlayAudioData(uint8_t* data, uint32_t len);

    uint32_t BytesPer10Ms() const { return m_nBytesPer10Ms; }

protected:
    // Sets the play callback; the platform half's StartPlay calls it.
    void StorePlayCallback(void* user, WAudioCallback callback);
    // The latency (ms) of the frame the play stream is filling now (until
    // it is heard) and of the frame the capture stream delivers now (since
    // it was heard), as the devices report them; -1 when not known. Asked
    // on the stream's own thread for every frame: they must not block.
    virtual int PlayLatencyMs() const { return -1; }
    virtual int CaptureLatencyMs() const { return -1; }

    ZARIVUVE::WLock m_lock;
    std::unique_ptr<IAECProcessor> m_pAEC;
    std::atomic<uint8_t> m_bCapMute{0};
    std::atomic<uint8_t> m_bPlayMute{0};
    std::atomic<uint8_t> m_bPlay{0};
    std::atomic<uint8_t> m_bCapture{0};
    tWAVEFORMATEX m_capFormat;
    tWAVEFORMATEX m_playFormat;
    uint32_t m_nBytesPer10Ms;

private:
    // Callbacks are read under m_lock so that the pair never tears.
    void* m_pCapUser = nullptr;
    WAudioCallback m_pCapCallback = nullptr;
    void* m_pPlayUser = nullptr;
    WAudioCallback m_pPlayCallback = nullptr;
};

}  // namespace WAudio
