// The audio device layer: microphone and speaker streams of 16 kHz mono
// 16-bit PCM in exact 10-ms frames, and the device lists, behind one
// interface with two backends (PulseAudio, which also serves PipeWire
// desktops, and virtual devices for machines without sound hardware).
//
// Callers: the audio manager of the media engine (AVCore/waudio) and the
// device lists of the device module; nothing else opens streams.
//
// Threads: each open stream calls back on a thread of its own, concurrently
// with the other streams and with the caller. Whatever chunk sizes the
// backend works in, every callback carries exactly kFrameSamples samples.
// Destroying a stream returns only once no callback of it runs any more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

constexpr uint32_t kSampleRate = 16000;
constexpr uint32_t kFrameSamples = 160;  // 10 ms
constexpr uint32_t kFrameBytes = kFrameSamples * 2;

// Receives every captured frame (kFrameSamples samples), on the stream's
// thread. Implementations return quickly: no allocation, no long lock.
class CaptureCallback {
public:
    virtual void OnCaptureFrame(const int16_t* frame) = 0;
    // The stream's latency as the backend measures it now: how long ago
    // the first sample of the next frame was heard, in microseconds. Called
    // on the stream's thread before that frame, whenever the backend has a
    // fresh measure; a backend that cannot tell never calls it.
    virtual void OnLatency(uint32_t /*microseconds*/) {}

protected:
    ~CaptureCallback() = default;
};

// Fills every frame to play (kFrameSamples samples), on the stream's thread.
class PlayCallback {
public:
    virtual void OnPlayFrame(int16_t* frame) = 0;
    // How long until the first sample of the next frame asked for is
    // heard, in microseconds; called as OnLatency of a capture stream.
    virtual void OnLatency(uint32_t /*microseconds*/) {}

protected:
    ~PlayCallback() = default;
};

// An open capture or play stream; it runs until destroyed.
class Stream {
public:
    virtual ~Stream() = default;
};

struct DeviceInfo {
    std::string name;  // UTF-8, shown to the user
    std::string id;    // the backend's own name of the device
};

enum class BackendKind { kPulse, kVirtual };

class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendKind Kind() const = 0;
    // Devices in listing order, the default device first; every index of
    // the layer counts in this order. False (and an empty list) when the
    // backend cannot be reached.
    virtual bool ListCaptureDevices(std::vector<DeviceInfo>& out) = 0;
    virtual bool ListPlayDevices(std::vector<DeviceInfo>& out) = 0;
    // Opens device `index` of the list; an index outside it opens the
    // default device. Null, with the reason in `error`, when the device
    // cannot be opened. The callback must outlive the stream.
    virtual std::unique_ptr<Stream> OpenCapture(int index, CaptureCallback& callback, std::string& error) = 0;
    virtual std::unique_ptr<Stream> OpenPlay(int index, PlayCallback& callback, std::string& error) = 0;
};

// The process's backend. The environment variable QV_AUDIO_BACKEND
// ("pulse" or "virtual") wins over the setting (SetBackendKind), which is
// PulseAudio unless changed. The backend is made on first use and kept;
// changing the kind makes the next call hand out a new one.
std::shared_ptr<Backend> CurrentBackend();
void SetBackendKind(BackendKind kind);
BackendKind CurrentBackendKind();
// Makes `backend` the process's backend until called again with null
// (tests install a configured virtual backend so).
void InstallBackend(std::shared_ptr<Backend> backend);

}  // namespace platform::audio
