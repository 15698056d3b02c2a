// Echo rooms through the whole capture path of the audio device component,
// for the end-to-end tests and the echo bench: a far talker's packets go into
// a mixer source, are played, come back into the microphone (the virtual echo
// room, or a real sound server's loopback between its sink and a source), and
// leave the component again as packets. What was sent is set against what the
// microphone heard over the same span of time:
// - echo return loss enhancement: the microphone's power over the sent
//   power, from a given time after the echo began until the far talker ends;
// - the near talker's level in what was sent (a double-talk room), by
//   projection on the near talker's own signal, in dB against its level at
//   the microphone.
//
// The caller installs the backend (a TappedAudioBackend, so that what the
// microphone heard is kept) and makes the global device manager; the rooms
// are run at once, each by a component of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AVCore/WAVDevice/AudioDevice.h"
#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudio/AECProcessor.h"
#include "AVCore/waudio/AudioParamIds.h"
#include "AVCore/waudiofilter/AudioTick.h"
#include "platform/audio/AudioLayer.h"
#include "tests/support/AudioSignals.h"
#include "tests/support/PrivatePulseServer.h"

namespace audiotest {

// A backend over another one that keeps every frame each capture stream
// delivered, with the audio tick at which it came, and watches the
// latencies every stream reports (a sound server's change for a while after
// a stream starts).
class TappedAudioBackend final : public platform::audio::Backend {
public:
    struct Recording {
        Samples samples;
        std::vector<uint32_t> frameTicks;  // one per frame: when its last sample came
    };

    explicit TappedAudioBackend(std::shared_ptr<platform::audio::Backend> inner)
        : m_inner(std::move(inner)) {}

    platform::audio::BackendKind Kind() const override { return m_inner->Kind(); }
    bool ListCaptureDevices(std::vector<platform::audio::DeviceInfo>& out) override {
        return m_inner->ListCaptureDevices(out);
    }
    bool ListPlayDevices(std::vector<platform::audio::DeviceInfo>& out) override {
        return m_inner->ListPlayDevices(out);
    }
    std::unique_ptr<platform::audio::Stream> OpenCapture(int index,
                                                         platform::audio::CaptureCallback& callback,
                                                         std::string& error) override {
        auto slot = std::make_shared<Slot>();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_slots[index] = slot;
        }
        auto tapped = std::make_unique<TappedCapture>(callback, slot, m_watch);
        tapped->inner = m_inner->OpenCapture(index, *tapped, error);
        if (!tapped->inner) return nullptr;
        return tapped;
    }
    std::unique_ptr<platform::audio::Stream> OpenPlay(int index, platform::audio::PlayCallback& callback,
                                                      std::string& error) override {
        auto tapped = std::make_unique<TappedPlay>(callback, m_watch);
        tapped->inner = m_inner->OpenPlay(index, *tapped, error);
        if (!tapped->inner) return nullptr;
        return tapped;
    }

    // True once every stream open now reported a latency that has not
    // moved by more than 20 ms for `forMs`, or when none reports at all.
    bool LatenciesSettled(uint32_t forMs) { return m_watch->Settled(forMs); }

    // What the last capture stream opened on `index` delivered.
    Recording Captured(int index) {
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            auto it = m_slots.find(index);
            if (it == m_slots.end()) return {};
            slot = it->second;
        }
        std::lock_guard<std::mutex> hold(slot->lock);
        return slot->recording;
    }
    // The tick of the last frame that capture stream delivered; false before any.
    bool LastTick(int index, uint32_t& tick) {
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            auto it = m_slots.find(index);
            if (it == m_slots.end()) return false;
            slot = it->second;
        }
        std::lock_guard<std::mutex> hold(slot->lock);
        if (slot->recording.frameTicks.empty()) return false;
        tick = slot->recording.frameTicks.back();
        return true;
    }

private:
    struct Slot {
        std::mutex lock;
        Recording recording;
    };
    // Per open stream: the latency it last reported and since when it has
    // stayed within 20 ms of the value it then had (a playback stream's
    // latency saws by about a request as the server asks for data).
    class Watch {
    public:
        static constexpr uint32_t kSteadyUs = 20000;
        int Add() {
            std::lock_guard<std::mutex> hold(m_lock);
            m_streams[m_next] = {};
            return m_next++;
        }
        void Remove(int id) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_streams.erase(id);
        }
        void Note(int id, uint32_t us) {
            std::lock_guard<std::mutex> hold(m_lock);
            Stream& s = m_streams[id];
            if (!s.reported || (us > s.since + kSteadyUs) || (us + kSteadyUs < s.since)) {
                s.since = us;
                s.tick = WAUDIOFILTER::AudioTickMs();
            }
            s.reported = true;
            m_anyReported = true;
        }
        bool Settled(uint32_t forMs) {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_anyReported) return true;
            const uint32_t now = WAUDIOFILTER::AudioTickMs();
            for (const auto& [id, s] : m_streams)
                if (!s.reported || now - s.tick < forMs) return false;
            return true;
        }

    private:
        struct Stream {
            bool reported = false;
            uint32_t since = 0;
            uint32_t tick = 0;
        };
        std::mutex m_lock;
        std::map<int, Stream> m_streams;
        int m_next = 0;
        bool m_anyReported = false;
    };
    class TappedPlay final : public platform::audio::Stream, public platform::audio::PlayCallback {
    public:
        TappedPlay(platform::audio::PlayCallback& callback, std::shared_ptr<Watch> watch)
            : m_callback(callback), m_watch(std::move(watch)), m_id(m_watch->Add()) {}
        ~TappedPlay() override {
            inner.reset();
            m_watch->Remove(m_id);
        }
        void OnPlayFrame(int16_t* frame) override { m_callback.OnPlayFrame(frame); }
        void OnLatency(uint32_t microseconds) override {
            m_watch->Note(m_id, microseconds);
            m_callback.OnLatency(microseconds);
        }
        std::unique_ptr<platform::audio::Stream> inner;

    private:
        platform::audio::PlayCallback& m_callback;
        std::shared_ptr<Watch> m_watch;
        const int m_id;
    };
    class TappedCapture final : public platform::audio::Stream, public platform::audio::CaptureCallback {
    public:
        TappedCapture(platform::audio::CaptureCallback& callback, std::shared_ptr<Slot> slot,
                      std::shared_ptr<Watch> watch)
            : m_callback(callback),
              m_slot(std::move(slot)),
              m_watch(std::move(watch)),
              m_id(m_watch->Add()) {}
        // The inner stream stops before this callback goes.
        ~TappedCapture() override {
            inner.reset();
            m_watch->Remove(m_id);
        }
        void OnCaptureFrame(const int16_t* frame) override {
            {
                std::lock_guard<std::mutex> hold(m_slot->lock);
                m_slot->recording.samples.insert(m_slot->recording.samples.end(), frame,
                                                 frame + platform::audio::kFrameSamples);
                m_slot->recording.frameTicks.push_back(WAUDIOFILTER::AudioTickMs());
            }
            m_callback.OnCaptureFrame(frame);
        }
        void OnLatency(uint32_t microseconds) override {
            m_watch->Note(m_id, microseconds);
            m_callback.OnLatency(microseconds);
        }
        std::unique_ptr<platform::audio::Stream> inner;

    private:
        platform::audio::CaptureCallback& m_callback;
        std::shared_ptr<Slot> m_slot;
        std::shared_ptr<Watch> m_watch;
        const int m_id;
    };

    std::shared_ptr<platform::audio::Backend> m_inner;
    std::shared_ptr<Watch> m_watch = std::make_shared<Watch>();
    std::mutex m_lock;
    std::map<int, std::shared_ptr<Slot>> m_slots;
};

struct EchoRoom {
    int capDevice = 0;
    int playDevice = 0;
    bool aec = true;
    // The canceller pairs at 20 frames and reports 40 ms whatever the
    // devices say (WAudio::EchoDelayMode::kFixed), to measure against.
    bool fixedDelays = false;
    // The near talker as the microphone's source plays it, from the
    // microphone's first sample on (empty: no near talker). Its speech is
    // where it is not zero.
    Samples nearTalk;
};

struct EchoRoomResult {
    bool ok = false;
    std::string error;
    double erleDb = 0.0;
    double nearDb = 0.0;           // double-talk rooms only
    double echoAtMs = 0.0;         // when the echo began, after the far talker's first packet
    double nearAfterEchoMs = 0.0;  // double-talk rooms: when the near talker began, after the echo
    // ERLE over each half second from the echo's start (echo-only rooms).
    std::vector<double> erleProfileDb;
};

struct EchoRunOptions {
    double farSeconds = 6.0;
    double convergeSeconds = 2.0;  // ERLE is measured from this long after the echo began
    uint8_t farCodec = 6;
    double farPeak = 12000.0;
    // When set, the far talker starts no sooner than this long after the
    // first room's devices (so that it meets a near talker at the same
    // point of its speech in every run).
    double farStartSeconds = 0.0;
};

namespace echoroom {

inline double MeanPower(const Samples& s, size_t from, size_t to) {
    to = std::min(to, s.size());
    return to > from ? Energy(s, from, to) / double(to - from) : 0.0;
}

// Packets of 40 ms (two frames of `codec`), stamped in steps of 40 ms.
inline std::vector<std::vector<uint8_t>> FarPackets(uint8_t codec, const Samples& pcm) {
    const AudioCodecInfo* row = AudioCodec_GetInfo(codec);
    std::vector<std::vector<uint8_t>> packets;
    if (!row) return packets;
    void* enc = AudioEnc_Create(codec, 16000, 16, 1);
    uint32_t ts = 50000;
    for (size_t pos = 0; pos + 640 <= pcm.size(); pos += 640) {
        std::vector<uint8_t> p(6 + 2 * row->nEncFrameBytes);
        p[0] = codec & 0x0F;
        p[1] = 40;
        std::memcpy(&p[2], &ts, 4);
        for (int f = 0; f < 2; ++f) {
            AudioStreamPacket sp{reinterpret_cast<uint8_t*>(const_cast<int16_t*>(&pcm[pos + f * 320])),
                                 640,
                                 0,
                                 p.data() + 6 + f * row->nEncFrameBytes,
                                 row->nEncFrameBytes,
                                 0};
            AudioEnc_Encode(enc, sp);
        }
        packets.push_back(std::move(p));
        ts += 40;
    }
    AudioEnc_Close(enc);
    return packets;
}

class KeepingSink : public IAudioDataSink {
public:
    HRESULT OnAudioData(uint8_t* data, uint32_t len, uint32_t) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_packets.emplace_back(data, data + len);
        return S_OK;
    }
    std::vector<std::vector<uint8_t>> Packets() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_packets;
    }
    // The capture time stamp of the last packet; false before any.
    bool LastStamp(uint32_t& ts) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_packets.empty() || m_packets.back().size() < 6) return false;
        std::memcpy(&ts, &m_packets.back()[2], 4);
        return true;
    }

private:
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_packets;
};

// Counts the frames the speaker played.
class PlayedCount : public IAudioDataSink {
public:
    HRESULT OnAudioData(uint8_t*, uint32_t, uint32_t) override {
        ++frames;
        return S_OK;
    }
    std::atomic<int> frames{0};
};

// The span of a talker: its first and one past its last sound.
inline std::pair<size_t, size_t> Span(const Samples& s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == 0) ++a;
    while (b > a && s[b - 1] == 0) --b;
    return {a, b};
}

// What was sent, decoded, with the audio tick of every sample (from each
// packet's capture time stamp).
struct Sent {
    Samples pcm;
    std::vector<uint32_t> ticks;
};

inline Sent Decode(const std::vector<std::vector<uint8_t>>& packets) {
    Sent sent;
    std::map<uint8_t, void*> decoders;
    for (const auto& p : packets) {
        if (p.size() < 7) continue;
        const uint8_t codec = p[0] & 0x0F;
        const AudioCodecInfo* row = AudioCodec_GetInfo(codec);
        if (!row || row->nEncFrameBytes == 0) continue;
        void*& dec = decoders[codec];
        if (!dec) dec = AudioDec_Create(codec);
        uint32_t ts;
        std::memcpy(&ts, &p[2], 4);
        const size_t frames = (p.size() - 6) / row->nEncFrameBytes;
        for (size_t f = 0; f < frames; ++f) {
            std::vector<int16_t> pcm(320, 0);
            AudioStreamPacket sp{const_cast<uint8_t*>(p.data()) + 6 + f * row->nEncFrameBytes,
                                 row->nEncFrameBytes,
                                 0,
                                 reinterpret_cast<uint8_t*>(pcm.data()),
                                 640,
                                 0};
            AudioDec_Decode(dec, sp, 0);
            for (int i = 0; i < 320; ++i) {
                sent.pcm.push_back(pcm[i]);
                sent.ticks.push_back(ts + static_cast<uint32_t>((f * 320 + i) / 16));
            }
        }
    }
    for (auto& [codec, dec] : decoders) AudioDec_Close(dec);
    return sent;
}

// Ticks are compared by signed difference (they wrap at 2^32).
inline int32_t Since(uint32_t tick, uint32_t base) {
    return static_cast<int32_t>(tick - base);
}

// The tick of every recorded sample: a frame's last sample came at its tick.
inline std::vector<uint32_t> SampleTicks(const TappedAudioBackend::Recording& r) {
    std::vector<uint32_t> ticks(r.samples.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
        const size_t frame = i / platform::audio::kFrameSamples;
        const uint32_t late = static_cast<uint32_t>((platform::audio::kFrameSamples - 1 - i % 160) / 16);
        ticks[i] = frame < r.frameTicks.size() ? r.frameTicks[frame] - late : 0;
    }
    return ticks;
}

// First index whose tick is at or after `tick` (ticks rise).
inline size_t IndexAt(const std::vector<uint32_t>& ticks, uint32_t tick) {
    size_t lo = 0, hi = ticks.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (Since(ticks[mid], tick) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace echoroom

// Runs the rooms at once: every room's component is started on its devices
// with only the echo canceller switched (noise suppression, gain control
// and voice detection off), the far talker speaks in every room from the
// same moment once every speaker plays and the devices' latencies have
// settled (a sound server may take a while to start a sink), and the
// components stop once the last echo is in.
inline std::vector<EchoRoomResult> RunEchoRooms(IComponentFactory* factory, TappedAudioBackend& backend,
                                                const std::vector<EchoRoom>& rooms,
                                                const EchoRunOptions& options = {}) {
    using namespace echoroom;
    using Clock = std::chrono::steady_clock;
    std::vector<EchoRoomResult> results(rooms.size());
    struct Live {
        IAudioDevice* device = nullptr;
        uint32_t source = 0;
        KeepingSink sink;
        PlayedCount played;
    };
    std::vector<std::unique_ptr<Live>> live;
    const auto started = Clock::now();
    for (size_t i = 0; i < rooms.size(); ++i) {
        auto l = std::make_unique<Live>();
        int result = -1;
        FRAMEWORKSDK::CFrameUnknown* inner =
            WAVDevice::CAudioDevice::CreateInstance(nullptr, factory, &result);
        if (!inner) {
            results[i].error = "no audio device component";
            live.push_back(std::move(l));
            continue;
        }
        void* out = nullptr;
        inner->NonDelegatingQueryInterface(IID_IAudioDevice, &out);
        l->device = static_cast<IAudioDevice*>(out);
        l->device->AddCapDataSink(&l->sink, 0);
        l->device->AddPlayDataSink(&l->played, 0);
        l->source = l->device->AddSource();
        // The canceller is made with the engine, as the devices start.
        const WAudio::EchoDelayMode mode = WAudio::GetEchoDelayMode();
        if (rooms[i].fixedDelays) WAudio::SetEchoDelayMode(WAudio::EchoDelayMode::kFixed);
        if (l->device->StartAudioDevice(rooms[i].capDevice, rooms[i].playDevice) != S_OK)
            results[i].error = "the devices did not start";
        WAudio::SetEchoDelayMode(mode);
        auto set = [&](int id, int32_t v) { l->device->SetParam(id, &v, 4); };
        set(AUDIO_PARAM_AEC, rooms[i].aec ? 1 : 0);
        set(AUDIO_PARAM_ANS, 0);
        set(AUDIO_PARAM_AGC, 0);
        set(AUDIO_PARAM_VAD, 0);
        live.push_back(std::move(l));
    }

    // Every speaker plays, and the streams' latencies have settled (a sound
    // server lowers a new sink's latency in steps once streams join it).
    const auto playing = Clock::now() + std::chrono::seconds(10);
    for (auto& l : live)
        while (l->device && l->played.frames.load() < 20 && Clock::now() < playing)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!backend.LatenciesSettled(1000) && Clock::now() < playing)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_until(started + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(options.farStartSeconds)));

    // The far talker, one packet every 40 ms into every room.
    const Samples far = SpeechLike(static_cast<size_t>(options.farSeconds * 16000), options.farPeak, 11);
    const auto packets = FarPackets(options.farCodec, far);
    const uint32_t farStart = WAUDIOFILTER::AudioTickMs();
    auto due = Clock::now();
    for (const auto& p : packets) {
        for (auto& l : live)
            if (l->device)
                l->device->WriteSource(l->source, const_cast<uint8_t*>(p.data()),
                                       static_cast<uint32_t>(p.size()));
        due += std::chrono::milliseconds(40);
        std::this_thread::sleep_until(due);
    }
    // The jitter buffer's start, the devices and the longest echo: 1.2 s of
    // the devices' own time after the far talker's end, on every microphone
    // and in what every room sent (a loaded machine runs behind the clock).
    const uint32_t endTick = farStart + static_cast<uint32_t>(packets.size() * 40) + 1200;
    const auto patience = Clock::now() + std::chrono::seconds(30);
    for (size_t i = 0; i < live.size(); ++i) {
        Live& l = *live[i];
        if (!l.device || !results[i].error.empty()) continue;
        auto past = [&] {
            uint32_t mic = 0, sent = 0;
            return backend.LastTick(rooms[i].capDevice, mic) && Since(mic, endTick) >= 0 &&
                   l.sink.LastStamp(sent) && Since(sent, endTick) >= 0;
        };
        while (!past() && Clock::now() < patience) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& l : live) {
        if (!l->device) continue;
        l->device->StopAudioDevice();
        l->device->RemoveCapDataSink(&l->sink);
        l->device->RemovePlayDataSink(&l->played);
    }

    for (size_t i = 0; i < rooms.size(); ++i) {
        EchoRoomResult& r = results[i];
        Live& l = *live[i];
        if (!l.device) continue;
        const TappedAudioBackend::Recording mic = backend.Captured(rooms[i].capDevice);
        const Sent sent = Decode(l.sink.Packets());
        l.device->Release();
        l.device = nullptr;
        if (!r.error.empty()) continue;
        if (mic.samples.empty() || sent.pcm.empty()) {
            r.error = "nothing was captured or sent";
            continue;
        }
        const std::vector<uint32_t> micTicks = SampleTicks(mic);
        // The echo begins where the microphone first hears more than a
        // whisper after the far talker started (the near talker, if any,
        // starts well after).
        size_t onset = IndexAt(micTicks, farStart);
        while (onset + 160 <= mic.samples.size() && Rms(mic.samples, onset, onset + 160) < 30.0) onset += 160;
        if (onset + 160 > mic.samples.size()) {
            r.error = "no echo reached the microphone";
            continue;
        }
        const uint32_t echoTick = micTicks[onset];
        r.echoAtMs = Since(echoTick, farStart);
        const uint32_t from = echoTick + static_cast<uint32_t>(options.convergeSeconds * 1000);
        const uint32_t to = echoTick + static_cast<uint32_t>(options.farSeconds * 1000) - 100;
        const size_t m0 = IndexAt(micTicks, from), m1 = IndexAt(micTicks, to);
        const size_t s0 = IndexAt(sent.ticks, from), s1 = IndexAt(sent.ticks, to);
        if (m1 <= m0 + 16000 || s1 <= s0 + 16000) {
            r.error = "the capture stopped before the far talker ended";
            continue;
        }
        const auto [n0, n1] = Span(rooms[i].nearTalk);
        if (rooms[i].nearTalk.empty()) {
            r.erleDb = Db(MeanPower(mic.samples, m0, m1) / std::max(MeanPower(sent.pcm, s0, s1), 1e-3));
            for (uint32_t t = echoTick; Since(to, t) >= 500; t += 500) {
                const size_t a = IndexAt(micTicks, t), b = IndexAt(micTicks, t + 500);
                const size_t c = IndexAt(sent.ticks, t), d = IndexAt(sent.ticks, t + 500);
                r.erleProfileDb.push_back(
                    Db(MeanPower(mic.samples, a, b) / std::max(MeanPower(sent.pcm, c, d), 1e-3)));
            }
        } else {
            // Echo-only spans of both: the near talker's span (with 100 ms
            // of slack for the codec and the canceller) is left out.
            if (n1 > mic.samples.size() || n1 < n0 + 16000) {
                r.error = "the near talker was not captured";
                continue;
            }
            const uint32_t nearFrom = micTicks[n0], nearTo = micTicks[n1 - 1];
            r.nearAfterEchoMs = Since(nearFrom, echoTick);
            double micE = 0, sentE = 0;
            size_t micN = 0, sentN = 0;
            for (size_t k = m0; k < m1; ++k) {
                if (k >= n0 && k < n1) continue;
                micE += double(mic.samples[k]) * mic.samples[k];
                ++micN;
            }
            for (size_t k = s0; k < s1; ++k) {
                if (Since(sent.ticks[k], nearFrom) > -100 && Since(sent.ticks[k], nearTo) < 100) continue;
                sentE += double(sent.pcm[k]) * sent.pcm[k];
                ++sentN;
            }
            r.erleDb =
                Db((micE / std::max<size_t>(micN, 1)) / std::max(sentE / std::max<size_t>(sentN, 1), 1e-3));
            // The near talker in what was sent: its best lag within 100 ms
            // of where the ticks put it, after its first 100 ms.
            const size_t a = n0 + 1600;
            const size_t guess = IndexAt(sent.ticks, micTicks[a]);
            double best = -2.0, bestGain = 0.0;
            for (int lag = -1600; lag <= 1600; lag += 1) {
                const long start = long(guess) + lag;
                if (start < 0 || size_t(start) + (n1 - a) > sent.pcm.size()) continue;
                double rr = 0, tt = 0, rt = 0;
                for (size_t k = a; k < n1; ++k) {
                    const double x = rooms[i].nearTalk[k], y = sent.pcm[start + (k - a)];
                    rr += x * x;
                    tt += y * y;
                    rt += x * y;
                }
                const double c = rr > 0 && tt > 0 ? rt / std::sqrt(rr * tt) : 0.0;
                if (c > best) {
                    best = c;
                    bestGain = rt / rr;
                }
            }
            r.nearDb = 20.0 * std::log10(std::max(bestGain, 1e-6));
        }
        r.ok = true;
    }
    return results;
}

// A room of a real sound server: what is played into the speaker sink
// "qvspkN" comes back on the microphone "qvmicN" through module-loopback at
// `latencyMs`, times the gain (the loopback's volume).
struct PulseEchoRoom {
    uint32_t latencyMs = 60;
    double gainDb = -6.0;
};

// The server script of the rooms: per room a speaker sink, a room sink fed
// from the speaker's monitor by the loopback, and the room sink's monitor
// remapped into a source of its own (so that it lists as a microphone).
// Room 0's devices are the defaults. The loopback keeps the latency it
// comes up with (its rate adjustment would move the echo about slowly; the
// null sinks run on one clock, so there is no drift to make up for).
inline std::string PulseEchoRoomDevices(const std::vector<PulseEchoRoom>& rooms) {
    std::string script;
    for (size_t i = 0; i < rooms.size(); ++i) {
        const std::string n = std::to_string(i);
        script += "load-module module-null-sink sink_name=qvspk" + n +
                  " rate=16000 channels=1 sink_properties=device.description=QvSpeaker" + n + "\n";
        script += "load-module module-null-sink sink_name=qvroom" + n +
                  " rate=16000 channels=1 sink_properties=device.description=QvRoom" + n + "\n";
        script += "load-module module-loopback source=qvspk" + n + ".monitor sink=qvroom" + n +
                  " latency_msec=" + std::to_string(rooms[i].latencyMs) +
                  " adjust_time=0 source_dont_move=true sink_dont_move=true\n";
        script += "load-module module-remap-source master=qvroom" + n + ".monitor source_name=qvmic" + n +
                  " source_properties=device.description=QvMicrophone" + n + "\n";
    }
    script += "set-default-sink qvspk0\nset-default-source qvmic0\n";
    return script;
}

// Sets each loopback's volume to its room's gain; false with the reason.
// `server` is a private PulseAudio or PipeWire (its Run and Folder).
template <class Server>
bool SetPulseEchoGains(Server& server, const std::vector<PulseEchoRoom>& rooms, std::string& error) {
    auto lines = [&](const std::string& command) {
        const std::string file = server.Folder() + "/pactl.txt";
        std::vector<std::string> out;
        if (server.Run(command + " > '" + file + "'") != 0) return out;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    // "index<TAB>name..." of the sinks, "index<TAB>sink index..." of the inputs.
    std::map<std::string, std::string> sinkByName;
    for (const std::string& l : lines("pactl list short sinks")) {
        const size_t tab = l.find('\t'), tab2 = l.find('\t', tab + 1);
        if (tab != std::string::npos) sinkByName[l.substr(tab + 1, tab2 - tab - 1)] = l.substr(0, tab);
    }
    const std::vector<std::string> inputs = lines("pactl list short sink-inputs");
    for (size_t i = 0; i < rooms.size(); ++i) {
        const std::string sink = sinkByName["qvroom" + std::to_string(i)];
        std::string input;
        for (const std::string& l : inputs) {
            const size_t tab = l.find('\t'), tab2 = l.find('\t', tab + 1);
            if (tab != std::string::npos && l.substr(tab + 1, tab2 - tab - 1) == sink)
                input = l.substr(0, tab);
        }
        if (sink.empty() || input.empty()) {
            error = "no loopback into qvroom" + std::to_string(i);
            return false;
        }
        char gain[32];
        std::snprintf(gain, sizeof gain, "%.1fdB", rooms[i].gainDb);
        if (server.Run("pactl set-sink-input-volume " + input + " " + gain) != 0) {
            error = "cannot set the loopback's volume";
            return false;
        }
    }
    return true;
}

// The index of the device named `id` in a backend's list, -1 if none.
inline int DeviceIndex(const std::vector<platform::audio::DeviceInfo>& list, const std::string& id) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) return static_cast<int>(i);
    return -1;
}

}  // namespace audiotest
