#include "platform/audio/VirtualBackend.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadChecker.h"
#include "platform/audio/Framer.h"
#include "platform/audio/WavFile.h"

namespace platform::audio {

namespace {

using Clock = std::chrono::steady_clock;

int16_t Clamp16(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<int16_t>(std::lrint(v));
}

// A ring of the newest `capacity` samples of a stream, by absolute position.
class History {
public:
    explicit History(size_t capacity) : m_ring(capacity, 0) {}
    void Write(uint64_t position, const int16_t* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) m_ring[(position + i) % m_ring.size()] = samples[i];
        if (position + count > m_end) m_end = position + count;
    }
    // The sample at `position`, 0 when it was not written or has gone.
    int16_t At(int64_t position) const {
        if (position < 0) return 0;
        const uint64_t p = static_cast<uint64_t>(position);
        if (p >= m_end || m_end - p > m_ring.size()) return 0;
        return m_ring[p % m_ring.size()];
    }

private:
    std::vector<int16_t> m_ring;
    uint64_t m_end = 0;  // one past the newest sample written
};

}  // namespace

struct VirtualBackend::Room {
    explicit Room(VirtualConfig c) : config(std::move(c)), epoch(Clock::now()) {
        for (size_t i = 0; i < config.speakers.size(); ++i)
            speakers.push_back(std::make_unique<Speaker>(config));
    }

    struct Speaker {
        explicit Speaker(const VirtualConfig& c) : echo(kEchoHistorySamples), limit(c.recordLimitSamples) {}
        // Taken by the speaker's play thread, the microphones hearing its
        // echo and the test reading what it played.
        ZARIVUVE::WMutex lock;
        History echo QV_GUARDED_BY(lock);
        std::vector<int16_t> recorded QV_GUARDED_BY(lock);  // a ring once full
        size_t recordHead QV_GUARDED_BY(lock) = 0;          // oldest sample once full
        const size_t limit;
        WavWriter wav QV_GUARDED_BY(lock);

        void Record(const int16_t* samples, size_t count) QV_REQUIRES(lock) {
            for (size_t i = 0; i < count; ++i) {
                if (recorded.size() < limit) {
                    recorded.push_back(samples[i]);
                } else if (limit > 0) {
                    recorded[recordHead] = samples[i];
                    recordHead = (recordHead + 1) % limit;
                }
            }
        }
    };

    // Samples since the epoch, the shared clock of every stream.
    uint64_t Now() const {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count();
        return static_cast<uint64_t>(us) * kSampleRate / 1000000;
    }

    const VirtualConfig config;
    const Clock::time_point epoch;
    std::vector<std::unique_ptr<Speaker>> speakers;
};

namespace {

using Room = VirtualBackend::Room;

uint32_t PendingMicroseconds(size_t bytes) {
    return static_cast<uint32_t>(bytes / 2 * uint64_t{1000000} / kSampleRate);
}

// One running device: a thread that works in chunks on the room's clock.
class VirtualStream : public Stream, public ZARIVUVE::WThread {
public:
    // A capture stream handles each chunk once it was heard (`ahead`
    // false), a play stream one chunk before it is heard, as a device with
    // two buffers does.
    VirtualStream(std::shared_ptr<Room> room, std::atomic<int>& open, uint32_t chunk, bool ahead)
        : m_room(std::move(room)),
          m_open(open),
          m_chunk(std::max<uint32_t>(chunk, 1)),
          m_ahead(ahead),
          m_buffer(m_chunk) {
        ++m_open;
    }
    // Subclasses stop the thread in their own destructor, before their
    // members go; this one only covers a stream whose start failed.
    ~VirtualStream() override {
        StopThread();
        --m_open;
    }

protected:
    virtual void Chunk(uint64_t position, int16_t* samples, size_t count) = 0;

    uint32_t ChunkMicroseconds() const {
        return static_cast<uint32_t>(uint64_t{m_chunk} * 1000000 / kSampleRate);
    }
    // Microseconds from now until the sample at `position` is heard
    // (negative: it was heard that long ago).
    int64_t UntilHeard(uint64_t position) const {
        const auto at = m_room->epoch + std::chrono::microseconds(position * 1000000 / kSampleRate);
        return std::chrono::duration_cast<std::chrono::microseconds>(at - Clock::now()).count();
    }
    static uint32_t NonNegative(int64_t us) {
        return static_cast<uint32_t>(std::clamp<int64_t>(us, 0, UINT32_MAX));
    }

    uint32_t ThreadProcEx() override {
        const auto chunkDuration = std::chrono::microseconds(ChunkMicroseconds());
        // The chunk at `position` is handled when the room's clock is one
        // chunk past it (capture) or one chunk before it (play); a stream
        // starts (and after a stall goes on) with the chunk due a chunk
        // from now.
        auto dueOf = [&](uint64_t position) {
            const uint64_t at = m_ahead ? position - m_chunk : position + m_chunk;
            return m_room->epoch + std::chrono::microseconds(at * 1000000 / kSampleRate);
        };
        auto startAt = [&] { return m_ahead ? m_room->Now() + 2 * uint64_t{m_chunk} : m_room->Now(); };
        uint64_t position = startAt();
        auto due = dueOf(position);
        while (!IsStopping()) {
            const auto now = Clock::now();
            if (now < due) {
                // Sleep in slices so that a stop is seen within a few ms.
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(due - now, std::chrono::milliseconds(5)));
                continue;
            }
            if (now - due > std::chrono::milliseconds(VirtualBackend::kMaxCatchUpMs)) {
                // Too far behind (the machine stalled): skip ahead.
                position = startAt();
                due = dueOf(position);
                continue;
            }
            QV_DCHECK_RUN_ON(&m_StreamThread);
            Chunk(position, m_buffer.data(), m_buffer.size());
            position += m_chunk;
            due += chunkDuration;
        }
        return 0;
    }

    std::shared_ptr<Room> m_room;
    // The chunks (and the framer of each subclass) belong to the stream's thread.
    ZARIVUVE::WThreadChecker m_StreamThread;

private:
    std::atomic<int>& m_open;
    const uint32_t m_chunk;
    const bool m_ahead;
    std::vector<int16_t> m_buffer;
};

class VirtualCapture final : public VirtualStream {
public:
    VirtualCapture(const std::shared_ptr<Room>& room, std::atomic<int>& open, const VirtualMicrophone& mic,
                   CaptureCallback& callback)
        : VirtualStream(room, open, room->config.captureChunkSamples, false),
          m_mic(mic),
          m_callback(callback) {}
    // Stopped here, before the members the thread uses go.
    ~VirtualCapture() override { StopThread(); }

private:
    void Chunk(uint64_t position, int16_t* samples, size_t count) override {
        for (size_t i = 0; i < count; ++i) samples[i] = Source();
        if (m_mic.echo && m_mic.echoSpeaker >= 0 &&
            static_cast<size_t>(m_mic.echoSpeaker) < m_room->speakers.size()) {
            Room::Speaker& speaker = *m_room->speakers[m_mic.echoSpeaker];
            const int64_t delay = int64_t{m_mic.echoDelayMs} * kSampleRate / 1000;
            ZARIVUVE::WMutexLock hold(speaker.lock);
            for (size_t i = 0; i < count; ++i) {
                const int64_t heard = static_cast<int64_t>(position + i) - delay;
                samples[i] = Clamp16(samples[i] + m_mic.echoGain * speaker.echo.At(heard));
            }
        }
        // The chunk's first sample was heard at its place on the room's
        // clock (a chunk ago, unless this thread is late), the framer's
        // partial frame before it.
        m_callback.OnLatency(NonNegative(-UntilHeard(position)) + PendingMicroseconds(m_framer.Pending()));
        m_framer.Push(reinterpret_cast<const uint8_t*>(samples), count * 2, m_callback);
    }

    int16_t Source() {
        switch (m_mic.source) {
            case VirtualMicrophone::Source::kTone: {
                const int16_t s = Clamp16(m_mic.toneAmplitude * std::sin(m_phase));
                m_phase += 2.0 * M_PI * m_mic.toneHz / kSampleRate;
                if (m_phase > 2.0 * M_PI) m_phase -= 2.0 * M_PI;
                return s;
            }
            case VirtualMicrophone::Source::kWav: {
                if (m_mic.wav.empty()) return 0;
                const int16_t s = m_mic.wav[m_wavPos];
                m_wavPos = (m_wavPos + 1) % m_mic.wav.size();
                return s;
            }
            case VirtualMicrophone::Source::kSilence:
                break;
        }
        return 0;
    }

    const VirtualMicrophone m_mic;
    CaptureCallback& m_callback;
    CaptureFramer m_framer;
    double m_phase = 0.0;
    size_t m_wavPos = 0;
};

class VirtualPlay final : public VirtualStream {
public:
    VirtualPlay(const std::shared_ptr<Room>& room, std::atomic<int>& open, Room::Speaker& speaker,
                PlayCallback& callback)
        : VirtualStream(room, open, room->config.playChunkSamples, true),
          m_speaker(speaker),
          m_callback(callback) {}
    // The file holds what this stream played; its header is written now.
    ~VirtualPlay() override {
        StopThread();
        ZARIVUVE::WMutexLock hold(m_speaker.lock);
        m_speaker.wav.Close();
    }

private:
    void Chunk(uint64_t position, int16_t* samples, size_t count) override {
        // The chunk is heard at its place on the room's clock (a chunk from
        // now, unless this thread is late); the next frame starts after what
        // is left of the framer's frame.
        m_callback.OnLatency(NonNegative(UntilHeard(position)) + PendingMicroseconds(m_framer.Pending()));
        m_framer.Pull(reinterpret_cast<uint8_t*>(samples), count * 2, m_callback);
        ZARIVUVE::WMutexLock hold(m_speaker.lock);
        m_speaker.echo.Write(position, samples, count);
        m_speaker.Record(samples, count);
        m_speaker.wav.Write(samples, count);
    }

    Room::Speaker& m_speaker;
    PlayCallback& m_callback;
    PlayFramer m_framer;
};

// A device that opened but never calls back.
class DeadStream final : public Stream {
public:
    explicit DeadStream(std::atomic<int>& open) : m_open(open) { ++m_open; }
    ~DeadStream() override { --m_open; }

private:
    std::atomic<int>& m_open;
};

template <typename Device>
const Device& Pick(const std::vector<Device>& devices, int index) {
    return devices[index >= 0 && static_cast<size_t>(index) < devices.size() ? index : 0];
}

}  // namespace

VirtualBackend::VirtualBackend(VirtualConfig config) : m_room(std::make_shared<Room>(std::move(config))) {}

VirtualBackend::~VirtualBackend() = default;

VirtualConfig VirtualBackend::ConfigFromEnvironment() {
    VirtualConfig config;
    VirtualMicrophone& mic = config.microphones[0];
    if (const char* spec = std::getenv("QV_AUDIO_VIRTUAL_MIC")) {
        const std::string s = spec;
        if (s == "silence") {
            mic.source = VirtualMicrophone::Source::kSilence;
        } else if (s == "dead") {
            mic.dead = true;
        } else if (s.rfind("wav:", 0) == 0) {
            std::string error;
            mic.source = VirtualMicrophone::Source::kWav;
            // A file that cannot be read leaves the microphone silent.
            ReadWav16kMono(s.substr(4), mic.wav, error);
        } else if (s.rfind("tone", 0) == 0) {
            char* end = nullptr;
            const char* p = s.c_str() + 4;
            if (*p == ':') {
                const double hz = std::strtod(p + 1, &end);
                if (end != p + 1 && hz > 0 && hz < kSampleRate / 2) mic.toneHz = hz;
                if (end && *end == ':') {
                    const double peak = std::strtod(end + 1, nullptr);
                    if (peak >= 0 && peak <= 32767) mic.toneAmplitude = peak;
                }
            }
        }
    }
    if (const char* wav = std::getenv("QV_AUDIO_VIRTUAL_SPEAKER_WAV")) config.speakers[0].wavPath = wav;
    return config;
}

bool VirtualBackend::ListCaptureDevices(std::vector<DeviceInfo>& out) {
    out.clear();
    for (size_t i = 0; i < m_room->config.microphones.size(); ++i)
        out.push_back({m_room->config.microphones[i].name, "virtual-mic-" + std::to_string(i)});
    return true;
}

bool VirtualBackend::ListPlayDevices(std::vector<DeviceInfo>& out) {
    out.clear();
    for (size_t i = 0; i < m_room->config.speakers.size(); ++i)
        out.push_back({m_room->config.speakers[i].name, "virtual-speaker-" + std::to_string(i)});
    return true;
}

std::unique_ptr<Stream> VirtualBackend::OpenCapture(int index, CaptureCallback& callback,
                                                    std::string& error) {
    if (m_room->config.microphones.empty()) {
        error = "no virtual microphone";
        return nullptr;
    }
    const VirtualMicrophone& mic = Pick(m_room->config.microphones, index);
    if (mic.failsToOpen) {
        error = mic.name + " cannot be opened";
        return nullptr;
    }
    if (mic.dead) return std::make_unique<DeadStream>(m_openStreams);
    auto stream = std::make_unique<VirtualCapture>(m_room, m_openStreams, mic, callback);
    if (!stream->StartThread()) {
        error = "cannot start the thread of " + mic.name;
        return nullptr;
    }
    return stream;
}

std::unique_ptr<Stream> VirtualBackend::OpenPlay(int index, PlayCallback& callback, std::string& error) {
    if (m_room->config.speakers.empty()) {
        error = "no virtual speaker";
        return nullptr;
    }
    const size_t at = index >= 0 && static_cast<size_t>(index) < m_room->config.speakers.size() ? index : 0;
    const VirtualSpeaker& speaker = m_room->config.speakers[at];
    if (speaker.failsToOpen) {
        error = speaker.name + " cannot be opened";
        return nullptr;
    }
    if (speaker.dead) return std::make_unique<DeadStream>(m_openStreams);
    Room::Speaker& state = *m_room->speakers[at];
    if (!speaker.wavPath.empty()) {
        ZARIVUVE::WMutexLock hold(state.lock);
        if (!state.wav.IsOpen() && !state.wav.Open(speaker.wavPath, error)) return nullptr;
    }
    auto stream = std::make_unique<VirtualPlay>(m_room, m_openStreams, state, callback);
    if (!stream->StartThread()) {
        error = "cannot start the thread of " + speaker.name;
        return nullptr;
    }
    return stream;
}

std::vector<int16_t> VirtualBackend::Recorded(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_room->speakers.size()) return {};
    Room::Speaker& s = *m_room->speakers[index];
    ZARIVUVE::WMutexLock hold(s.lock);
    std::vector<int16_t> out;
    out.reserve(s.recorded.size());
    out.insert(out.end(), s.recorded.begin() + s.recordHead, s.recorded.end());
    out.insert(out.end(), s.recorded.begin(), s.recorded.begin() + s.recordHead);
    return out;
}

void VirtualBackend::ClearRecorded() {
    for (auto& s : m_room->speakers) {
        ZARIVUVE::WMutexLock hold(s->lock);
        s->recorded.clear();
        s->recordHead = 0;
    }
}

}  // namespace platform::audio
