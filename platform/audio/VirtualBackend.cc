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
        // Play streams running on this speaker, and one past the newest
        // sample they wrote: what a microphone hearing its echo waits for.
        std::atomic<int> players{0};
        std::atomic<uint64_t> playedEnd{0};
        // Capture streams that hear this speaker's echo.
        std::atomic<int> listeners{0};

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

    // The shared clock of every stream, as one sound card's: it runs with
    // real time, except that it stands still while the process stalls, so
    // that no stream skips samples and every stream keeps its place
    // against the others.
    Clock::time_point Start() const { return epoch + std::chrono::microseconds(stoodUs.load()); }
    // Samples since the clock started.
    uint64_t Now() const {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Start()).count();
        return static_cast<uint64_t>(std::max<int64_t>(us, 0)) * kSampleRate / 1000000;
    }
    // When the sample at `position` is due on the clock.
    Clock::time_point At(uint64_t position) const {
        return Start() + std::chrono::microseconds(position * 1000000 / kSampleRate);
    }
    // A stream `lateUs` behind, seen with the clock at `seenStoodUs`: the
    // clock stands still for that long. Streams late for the same stall
    // ask for the same, and the clock stands still once.
    void StandStill(int64_t seenStoodUs, int64_t lateUs) {
        const int64_t want = seenStoodUs + lateUs;
        int64_t now = stoodUs.load();
        while (now < want && !stoodUs.compare_exchange_weak(now, want)) {
        }
    }

    const VirtualConfig config;
    const Clock::time_point epoch;
    std::atomic<int64_t> stoodUs{0};  // how long the clock has stood still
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

    // Microseconds from now until the sample at `position` is heard
    // (negative: it was heard that long ago).
    int64_t UntilHeard(uint64_t position) const {
        return std::chrono::duration_cast<std::chrono::microseconds>(m_room->At(position) - Clock::now())
            .count();
    }
    // False while the chunk at `position` must wait for another stream of
    // the room (a microphone for the speaker whose echo it hears);
    // `waitedLong`: it has waited so long that the other seems stuck.
    virtual bool Ready(uint64_t /*position*/, bool /*waitedLong*/) { return true; }
    // How late the stream may run before the room's clock waits for it.
    virtual Clock::duration MaxLate() const {
        return std::chrono::milliseconds(VirtualBackend::kMaxCatchUpMs);
    }
    uint32_t ChunkSamples() const { return m_chunk; }
    static uint32_t NonNegative(int64_t us) {
        return static_cast<uint32_t>(std::clamp<int64_t>(us, 0, UINT32_MAX));
    }

    uint32_t ThreadProcEx() override {
        // The chunk at `position` is handled when the room's clock is one
        // chunk past it (capture) or one chunk before it (play); a stream
        // starts with the chunk due a chunk from now.
        auto dueOf = [&](uint64_t position) {
            return m_room->At(m_ahead ? position - m_chunk : position + m_chunk);
        };
        uint64_t position = m_ahead ? m_room->Now() + 2 * uint64_t{m_chunk} : m_room->Now();
        const auto maxLate = std::chrono::milliseconds(VirtualBackend::kMaxCatchUpMs);
        bool waiting = false;
        Clock::time_point waitFrom;
        while (!IsStopping()) {
            const int64_t stood = m_room->stoodUs.load();
            const auto due = dueOf(position);
            const auto now = Clock::now();
            if (now < due) {
                // Sleep in slices so that a stop is seen within a few ms.
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(due - now, std::chrono::milliseconds(5)));
                continue;
            }
            // Too far behind (the machine stalled): the room's clock waits
            // for this stream, which goes on where it was.
            const auto mayBeLate = MaxLate();
            auto standStill = [&] {
                if (now - due > mayBeLate)
                    m_room->StandStill(
                        stood, std::chrono::duration_cast<std::chrono::microseconds>(now - due).count());
            };
            if (!Ready(position, waiting && now - waitFrom > 2 * maxLate)) {
                if (!waiting) waitFrom = now;
                waiting = true;
                standStill();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            waiting = false;
            if (now - due > mayBeLate) {
                standStill();
                continue;
            }
            QV_DCHECK_RUN_ON(&m_StreamThread);
            Chunk(position, m_buffer.data(), m_buffer.size());
            position += m_chunk;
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
          m_callback(callback) {
        if (Room::Speaker* speaker = EchoSpeaker()) ++speaker->listeners;
    }
    // Stopped here, before the members the thread uses go.
    ~VirtualCapture() override {
        StopThread();
        if (Room::Speaker* speaker = EchoSpeaker()) --speaker->listeners;
    }

private:
    // While its speaker plays, a microphone that hears the echo takes each
    // chunk only once the speaker has played as far ahead as it would on
    // time: so the echo it hears and the frames played before it are
    // always those a shared clock gives, however late either thread runs.
    bool Ready(uint64_t position, bool waitedLong) override {
        const Room::Speaker* speaker = EchoSpeaker();
        if (!speaker || speaker->players.load() == 0) return true;
        const uint64_t played = speaker->playedEnd.load();
        if (played >= position + ChunkSamples() + m_room->config.playChunkSamples) {
            m_stuckAt = kNotStuck;
            return true;
        }
        // A speaker whose thread stopped calling back is not waited for
        // again until it plays on.
        if (played == m_stuckAt) return true;
        if (waitedLong) m_stuckAt = played;
        return waitedLong;
    }
    Room::Speaker* EchoSpeaker() const {
        if (!m_mic.echo || m_mic.echoSpeaker < 0 ||
            static_cast<size_t>(m_mic.echoSpeaker) >= m_room->speakers.size())
            return nullptr;
        return m_room->speakers[m_mic.echoSpeaker].get();
    }

    void Chunk(uint64_t position, int16_t* samples, size_t count) override {
        for (size_t i = 0; i < count; ++i) samples[i] = Source();
        if (Room::Speaker* echo = EchoSpeaker()) {
            Room::Speaker& speaker = *echo;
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

    static constexpr uint64_t kNotStuck = UINT64_MAX;
    const VirtualMicrophone m_mic;
    CaptureCallback& m_callback;
    CaptureFramer m_framer;
    uint64_t m_stuckAt = kNotStuck;  // the speaker's end when it was last given up on
    double m_phase = 0.0;
    size_t m_wavPos = 0;
};

class VirtualPlay final : public VirtualStream {
public:
    VirtualPlay(const std::shared_ptr<Room>& room, std::atomic<int>& open, Room::Speaker& speaker,
                PlayCallback& callback)
        : VirtualStream(room, open, room->config.playChunkSamples, true),
          m_speaker(speaker),
          m_callback(callback) {
        ++m_speaker.players;
    }
    // The file holds what this stream played; its header is written now.
    ~VirtualPlay() override {
        --m_speaker.players;
        StopThread();
        ZARIVUVE::WMutexLock hold(m_speaker.lock);
        m_speaker.wav.Close();
    }

private:
    // A speaker whose echo is heard never plays a chunk after its place:
    // the room's clock waits for it, so the latency it reports (and what
    // the stamps made from it say) stays exact.
    Clock::duration MaxLate() const override {
        if (m_speaker.listeners.load() == 0) return VirtualStream::MaxLate();
        return std::chrono::microseconds(uint64_t{ChunkSamples()} * 1000000 / kSampleRate);
    }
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
        m_speaker.playedEnd.store(position + count);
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
