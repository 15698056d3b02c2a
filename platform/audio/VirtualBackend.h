// Virtual audio devices for machines without sound hardware (CI, the
// driver's --virtual-devices, tests): microphones that play a tone, a WAV
// file or silence, optionally with an echo room that feeds a speaker's output
// back after a delay and a gain; speakers that keep what they play in memory
// and optionally in a WAV file; devices that open and never call back, or
// that cannot be opened at all.
//
// The devices run in real time on threads of their own, in chunks of a
// configurable size (so that the layer's re-chunking is exercised), from one
// clock: the echo of a sample played at time t is heard at t + delay. A
// speaker asks for each chunk one chunk before it plays it, a microphone
// delivers each chunk once it was heard, and both report that latency. As a
// sound card's, the clock is shared and exact: it stands still while the
// process stalls (no stream skips), and a microphone that hears a speaker's
// echo takes each chunk only once that speaker has played as far as it
// would on time, so the echo's delay in samples, and the frames played
// before each captured one, hold however late the threads run.
//
// Any thread may call the backend; the recording accessors are for tests.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioLayer.h"

namespace platform::audio {

struct VirtualMicrophone {
    enum class Source { kTone, kWav, kSilence };
    std::string name = "Virtual Microphone";
    Source source = Source::kTone;
    double toneHz = 1000.0;
    double toneAmplitude = 8000.0;  // peak, in sample units
    std::vector<int16_t> wav;       // kWav: played in a loop
    // Echo room: what speaker `echoSpeaker` played is heard again
    // `echoDelayMs` later, times `echoGain`, on top of the source.
    bool echo = false;
    int echoSpeaker = 0;
    uint32_t echoDelayMs = 60;
    double echoGain = 0.5;
    bool dead = false;         // opens, never calls back
    bool failsToOpen = false;  // cannot be opened
};

struct VirtualSpeaker {
    std::string name = "Virtual Speaker";
    std::string wavPath;  // when set, everything played also goes to this file
    bool dead = false;
    bool failsToOpen = false;
};

struct VirtualConfig {
    std::vector<VirtualMicrophone> microphones{1};
    std::vector<VirtualSpeaker> speakers{1};
    // The chunk sizes the virtual hardware works in, in samples.
    uint32_t captureChunkSamples = kFrameSamples;
    uint32_t playChunkSamples = kFrameSamples;
    // How much of each speaker's output is kept in memory (the newest).
    uint32_t recordLimitSamples = 60 * kSampleRate;
};

class VirtualBackend final : public Backend {
public:
    static constexpr uint32_t kEchoHistorySamples = 2 * kSampleRate;
    // A thread that fell further behind than this makes the room's clock
    // stand still for it instead of catching up.
    static constexpr uint32_t kMaxCatchUpMs = 200;

    explicit VirtualBackend(VirtualConfig config = {});
    ~VirtualBackend() override;

    // The configuration the environment asks for: QV_AUDIO_VIRTUAL_MIC is
    // "tone[:hz[:peak]]", "silence", "wav:PATH" or "dead";
    // QV_AUDIO_VIRTUAL_SPEAKER_WAV names a file the speaker writes.
    static VirtualConfig ConfigFromEnvironment();

    BackendKind Kind() const override { return BackendKind::kVirtual; }
    bool ListCaptureDevices(std::vector<DeviceInfo>& out) override;
    bool ListPlayDevices(std::vector<DeviceInfo>& out) override;
    std::unique_ptr<Stream> OpenCapture(int index, CaptureCallback& callback, std::string& error) override;
    std::unique_ptr<Stream> OpenPlay(int index, PlayCallback& callback, std::string& error) override;

    // What speaker `index` played (the newest recordLimitSamples), oldest
    // first; empty for a bad index.
    std::vector<int16_t> Recorded(int index) const;
    void ClearRecorded();
    // Streams open right now.
    int OpenStreams() const { return m_openStreams.load(); }

    struct Room;  // shared state of the streams; internal

private:
    std::shared_ptr<Room> m_room;
    std::atomic<int> m_openStreams{0};
};

}  // namespace platform::audio
