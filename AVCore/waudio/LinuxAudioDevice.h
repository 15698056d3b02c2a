// The Linux device object under the audio manager: one capture stream and
// one play stream of the platform audio layer, each opened on its own
// device and each calling back on its own thread with exact 10-ms frames.
// Also the device lists of the device module (LinuxAudioCapInfo and
// LinuxAudioPlayInfo), read from the same layer in the same order.
//
// Unlike a device that always records and plays together, each direction
// opens only when asked: playing alone never opens the microphone.
//
// Callers: CLinuxAudioManager (start, stop, callbacks) and the global
// device manager (lists). Start and stop come from the manager's callers,
// one at a time; the callbacks come from the stream threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framecore/zarivuve/WMutex.h"
#include "platform/audio/AudioLayer.h"

namespace WAudio {

// What the owner of the device object implements. Both run on stream
// threads, concurrently; `data` is `len` bytes (one 10-ms frame) that the
// callee may change (capture) or must fill (play).
class LinuxAudioDataCallback {
public:
    virtual void OnAudioCaptureData(uint8_t* data, uint32_t len) = 0;
    virtual void OnAudioPlayData(uint8_t* data, uint32_t len) = 0;

protected:
    ~LinuxAudioDataCallback() = default;
};

class CLinuxAudioDeviceWrap {
public:
    CLinuxAudioDeviceWrap();
    virtual ~CLinuxAudioDeviceWrap();
    CLinuxAudioDeviceWrap(const CLinuxAudioDeviceWrap&) = delete;
    CLinuxAudioDeviceWrap& operator=(const CLinuxAudioDeviceWrap&) = delete;

    // Opens capture on `device` (an index of the capture list; outside it,
    // the default device). A capture already open on that device is kept,
    // one on another device is replaced. False, with the reason, when the
    // device cannot be opened; capture is then closed.
    virtual bool StartCapture(LinuxAudioDataCallback* callback, int device, std::string& error);
    // Returns once no capture callback runs any more.
    virtual void StopCapture();
    virtual bool StartPlay(LinuxAudioDataCallback* callback, int device, std::string& error);
    virtual void StopPlay();
    bool IsCapturing() const;
    bool IsPlaying() const;
    // The latencies of the frames at hand, in microseconds, from what the
    // streams last reported: how long ago the captured frame being handed
    // over was heard, and how long until the frame being filled is heard
    // (a frame later in a stream's batch counts a frame younger or later).
    // -1 while a side is closed or its stream has not said. Any thread (a
    // stream's callback too) may ask.
    int64_t CaptureLatencyUs() const { return m_captureLatencyUs.load(); }
    int64_t PlayLatencyUs() const { return m_playLatencyUs.load(); }

private:
    class CaptureSide;
    class PlaySide;

    mutable ZARIVUVE::WMutex m_lock;  // never taken by a callback
    std::unique_ptr<CaptureSide> m_capture QV_GUARDED_BY(m_lock);
    std::unique_ptr<PlaySide> m_play QV_GUARDED_BY(m_lock);
    std::atomic<int64_t> m_captureLatencyUs{-1};
    std::atomic<int64_t> m_playLatencyUs{-1};
};

// The microphones of the platform layer, in its order.
class LinuxAudioCapInfo {
public:
    uint32_t GetAudioCapDevicesCount();
    // The UTF-8 name of device `index` into `name` (64 bytes: at most 63 and
    // a terminator, cut at a character boundary); "" for a bad index. 0.
    int GetAudioCapDevicesName(int index, char* name);
};

// The speakers of the platform layer, in its order.
class LinuxAudioPlayInfo {
public:
    uint32_t GetAudioPlayDevicesCount();
    int GetAudioPlayDevicesName(int index, char* name);
};

}  // namespace WAudio
