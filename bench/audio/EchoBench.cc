// Echo cancellation against the echo's delay, and mouth-to-ear, through the
// audio device component's whole paths in real time (Google Benchmark; never
// part of the test run). Each row is one run of a few seconds:
// - BM_VirtualEchoRoom/delay/gain: the virtual echo room (the speaker's output
//   heard again after `delay` ms at `gain` dB) with a speech-like far talker;
//   echo return loss enhancement with echo cancellation on and off, from 2 s
//   after the echo began, and beside them ("before") with the canceller's
//   fixed pairing of 20 frames and 40 ms (WAudio::EchoDelayMode::kFixed);
// - BM_ServerEchoRoom/latency/gain: the same through a private PulseAudio,
//   the speaker sink's monitor looped into the microphone by module-loopback
//   at `latency` ms; BM_PipeWireEchoRoom the same through PipeWire's
//   PulseAudio server;
// - BM_DoubleTalk/delay/gain: a near talker during the far talker's speech:
//   its level in what is sent, with echo cancellation on (and "before") and
//   off;
// - BM_MouthToEar: tone bursts at a virtual microphone, through the capture
//   chain, the packets, a mixer source and the speaker stream into a private
//   PulseAudio's null sink, to their onsets at the sink's monitor.
// Every row reports the process's CPU seconds over the run and the load
// average when it began: this machine is shared.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "AVCore/WAVDevice/AVDevLog.h"
#include "AVCore/WAVDevice/GlobalDeviceManager.h"
#include "AVCore/waudiofilter/AudioLog.h"
#include "platform/audio/PulseBackend.h"
#include "platform/audio/VirtualBackend.h"
#include "tests/support/BareComponentFactory.h"
#include "tests/support/EchoRooms.h"
#include "tests/support/PrivatePipeWire.h"

namespace {

using audiotest::EchoRoom;
using audiotest::Samples;

double ProcessCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// The backend installed and the global device manager over it, for a row.
class Rig {
public:
    explicit Rig(std::shared_ptr<platform::audio::Backend> inner)
        : backend(std::make_shared<audiotest::TappedAudioBackend>(std::move(inner))) {
        static bool quiet = false;
        if (!quiet && !std::getenv("QV_BENCH_LOG")) {
            WAUDIOFILTER::SetAudioLogSink([](const std::string&) {});
            WAVDevice::SetAVDevLogSinkForTest([](const std::string&) {});
            quiet = true;
        }
        platform::audio::InstallBackend(backend);
        int result = -1;
        WAVDevice::CGlobalDeviceManager::CreateInstance(nullptr, &factory, &result);
    }
    ~Rig() {
        WAVDevice::CGlobalDeviceManager::ReleaseInstance();
        platform::audio::InstallBackend(nullptr);
    }

    audiotest::BareComponentFactory factory;
    std::shared_ptr<audiotest::TappedAudioBackend> backend;
};

struct Row {
    double cpu0 = ProcessCpuSeconds();
    double load = LoadAverage();
    void Report(benchmark::State& state, const std::vector<audiotest::EchoRoomResult>& results) {
        for (const auto& r : results)
            if (!r.ok) state.SkipWithError(r.error.c_str());
        state.counters["cpu_s"] = ProcessCpuSeconds() - cpu0;
        state.counters["load1"] = load;
    }
};

platform::audio::VirtualConfig Rooms(int count, uint32_t delayMs, double gainDb) {
    platform::audio::VirtualConfig config;
    config.microphones.resize(count);
    config.speakers.resize(count);
    for (int i = 0; i < count; ++i) {
        auto& mic = config.microphones[i];
        mic.name = "Room " + std::to_string(i);
        mic.source = platform::audio::VirtualMicrophone::Source::kSilence;
        mic.echo = true;
        mic.echoSpeaker = i;
        mic.echoDelayMs = delayMs;
        mic.echoGain = std::pow(10.0, gainDb / 20.0);
        config.speakers[i].name = "Room speaker " + std::to_string(i);
    }
    return config;
}

// With QV_BENCH_LOG set: the ERLE of each half second from the echo's start.
void PrintProfile(const audiotest::EchoRoomResult& r) {
    if (!std::getenv("QV_BENCH_LOG")) return;
    std::fprintf(stderr, "ERLE by half second:");
    for (double db : r.erleProfileDb) std::fprintf(stderr, " %.1f", db);
    std::fprintf(stderr, "\n");
}

void BM_VirtualEchoRoom(benchmark::State& state) {
    const auto delay = static_cast<uint32_t>(state.range(0));
    const double gain = static_cast<double>(state.range(1));
    for (auto _ : state) {
        Row row;
        Rig rig(std::make_shared<platform::audio::VirtualBackend>(Rooms(3, delay, gain)));
        std::vector<EchoRoom> rooms(3);
        rooms[0] = {0, 0, true, false, {}};
        rooms[1] = {1, 1, false, false, {}};
        rooms[2] = {2, 2, true, true, {}};
        const auto results = audiotest::RunEchoRooms(&rig.factory, *rig.backend, rooms);
        state.counters["erle_on_db"] = results[0].erleDb;
        state.counters["erle_off_db"] = results[1].erleDb;
        state.counters["erle_before_db"] = results[2].erleDb;
        state.counters["echo_at_ms"] = results[0].echoAtMs;
        PrintProfile(results[0]);
        row.Report(state, results);
    }
}
BENCHMARK(BM_VirtualEchoRoom)
    ->ArgNames({"delay_ms", "gain_db"})
    ->ArgsProduct({{20, 40, 60, 100, 150, 200, 300}, {-6, -20}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Three rooms of a sound server whose rooms' devices are loaded: AEC on,
// off, and with the fixed pairing.
template <class Server>
void RunServerRooms(benchmark::State& state, Server& server,
                    const std::vector<audiotest::PulseEchoRoom>& pulseRooms) {
    Row row;
    std::string error;
    if (!audiotest::SetPulseEchoGains(server, pulseRooms, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto pulse = std::make_shared<platform::audio::PulseBackend>(server.Address());
    Rig rig(pulse);
    std::vector<EchoRoom> rooms(3);
    // A server may list a loaded module's devices a little later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (bool all = false; !all && std::chrono::steady_clock::now() < deadline;) {
        std::vector<platform::audio::DeviceInfo> mics, speakers;
        pulse->ListCaptureDevices(mics);
        pulse->ListPlayDevices(speakers);
        all = true;
        for (int i = 0; i < 3; ++i) {
            rooms[i].capDevice = audiotest::DeviceIndex(mics, "qvmic" + std::to_string(i));
            rooms[i].playDevice = audiotest::DeviceIndex(speakers, "qvspk" + std::to_string(i));
            all = all && rooms[i].capDevice >= 0 && rooms[i].playDevice >= 0;
            rooms[i].aec = i != 1;
            rooms[i].fixedDelays = i == 2;
        }
        if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto results = audiotest::RunEchoRooms(&rig.factory, *rig.backend, rooms);
    state.counters["erle_on_db"] = results[0].erleDb;
    state.counters["erle_off_db"] = results[1].erleDb;
    state.counters["erle_before_db"] = results[2].erleDb;
    state.counters["echo_at_ms"] = results[0].echoAtMs;
    PrintProfile(results[0]);
    row.Report(state, results);
}

void BM_ServerEchoRoom(benchmark::State& state) {
    const auto latency = static_cast<uint32_t>(state.range(0));
    const double gain = static_cast<double>(state.range(1));
    for (auto _ : state) {
        audiotest::PrivatePulseServer server;
        const std::vector<audiotest::PulseEchoRoom> pulseRooms(3, {latency, gain});
        std::string error;
        if (!server.Start(error, audiotest::PulseEchoRoomDevices(pulseRooms))) {
            state.SkipWithError(error.c_str());
            break;
        }
        RunServerRooms(state, server, pulseRooms);
    }
}
BENCHMARK(BM_ServerEchoRoom)
    ->ArgNames({"latency_ms", "gain_db"})
    ->ArgsProduct({{20, 60, 150}, {-6, -20}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The same through PipeWire's PulseAudio server (private and headless), the
// rooms' devices loaded with pactl.
void BM_PipeWireEchoRoom(benchmark::State& state) {
    const auto latency = static_cast<uint32_t>(state.range(0));
    const double gain = static_cast<double>(state.range(1));
    for (auto _ : state) {
        audiotest::PrivatePipeWire server;
        const std::vector<audiotest::PulseEchoRoom> pulseRooms(3, {latency, gain});
        std::string error;
        if (!server.Start(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (const auto& [k, v] : server.ClientEnvironment()) ::setenv(k.c_str(), v.c_str(), 1);
        std::istringstream script(audiotest::PulseEchoRoomDevices(pulseRooms));
        bool loaded = true;
        for (std::string line; loaded && std::getline(script, line);)
            loaded = server.Run("pactl " + line + " >/dev/null") == 0;
        if (!loaded) {
            state.SkipWithError("pipewire-pulse did not load the rooms' modules");
            break;
        }
        RunServerRooms(state, server, pulseRooms);
    }
}
BENCHMARK(BM_PipeWireEchoRoom)
    ->ArgNames({"latency_ms", "gain_db"})
    ->ArgsProduct({{20, 60, 150}, {-6, -20}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The near talker, a higher voice than the far one: silent for 6 s from
// the microphone's start, then 2 s of speech at the far talker's level,
// then silent again. The far talker starts 3 s after the devices and
// speaks for 8 s, so the near talker meets the same part of its speech in
// every run, once the canceller has converged.
Samples NearTalker() {
    Samples near(16000 * 14, 0);
    const Samples talk = audiotest::SpeechLike(2 * 16000, 12000, 5, 16000.0, 210.0);
    std::copy(talk.begin(), talk.end(), near.begin() + 16000 * 6);
    return near;
}

audiotest::EchoRunOptions DoubleTalkTiming() {
    audiotest::EchoRunOptions options;
    options.farSeconds = 8.0;
    options.farStartSeconds = 3.0;
    return options;
}

void BM_DoubleTalk(benchmark::State& state) {
    const auto delay = static_cast<uint32_t>(state.range(0));
    const double gain = static_cast<double>(state.range(1));
    const Samples near = NearTalker();
    for (auto _ : state) {
        Row row;
        auto config = Rooms(3, delay, gain);
        for (auto& mic : config.microphones) {
            mic.source = platform::audio::VirtualMicrophone::Source::kWav;
            mic.wav = near;
        }
        Rig rig(std::make_shared<platform::audio::VirtualBackend>(config));
        std::vector<EchoRoom> rooms(3);
        rooms[0] = {0, 0, true, false, near};
        rooms[1] = {1, 1, false, false, near};
        rooms[2] = {2, 2, true, true, near};
        const auto results = audiotest::RunEchoRooms(&rig.factory, *rig.backend, rooms, DoubleTalkTiming());
        // The near talker's level against its level with the canceller off.
        state.counters["near_on_db"] = results[0].nearDb - results[1].nearDb;
        state.counters["near_before_db"] = results[2].nearDb - results[1].nearDb;
        state.counters["erle_on_db"] = results[0].erleDb;
        row.Report(state, results);
    }
}
BENCHMARK(BM_DoubleTalk)
    ->ArgNames({"delay_ms", "gain_db"})
    ->ArgsProduct({{20, 60, 200, 300}, {-6, -20}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Microphones of one backend, speakers of another.
class SplitBackend final : public platform::audio::Backend {
public:
    SplitBackend(std::shared_ptr<Backend> capture, std::shared_ptr<Backend> play)
        : m_capture(std::move(capture)), m_play(std::move(play)) {}
    platform::audio::BackendKind Kind() const override { return m_play->Kind(); }
    bool ListCaptureDevices(std::vector<platform::audio::DeviceInfo>& out) override {
        return m_capture->ListCaptureDevices(out);
    }
    bool ListPlayDevices(std::vector<platform::audio::DeviceInfo>& out) override {
        return m_play->ListPlayDevices(out);
    }
    std::unique_ptr<platform::audio::Stream> OpenCapture(int index,
                                                         platform::audio::CaptureCallback& callback,
                                                         std::string& error) override {
        return m_capture->OpenCapture(index, callback, error);
    }
    std::unique_ptr<platform::audio::Stream> OpenPlay(int index, platform::audio::PlayCallback& callback,
                                                      std::string& error) override {
        return m_play->OpenPlay(index, callback, error);
    }

private:
    std::shared_ptr<Backend> m_capture, m_play;
};

// Writes every packet it gets into a mixer source of the same component, as
// the receiver of the packets would.
class Loopback : public IAudioDataSink {
public:
    Loopback(IAudioDevice* device, uint32_t source) : m_device(device), m_source(source) {}
    HRESULT OnAudioData(uint8_t* data, uint32_t len, uint32_t) override {
        m_device->WriteSource(m_source, data, len);
        return S_OK;
    }

private:
    IAudioDevice* m_device;
    uint32_t m_source;
};

// Onset ticks of the bursts: the first sample above half the burst level
// after at least 200 ms below it.
std::vector<uint32_t> Onsets(const Samples& s, const std::vector<uint32_t>& ticks, double level) {
    std::vector<uint32_t> out;
    size_t quiet = 0;
    for (size_t i = 0; i < s.size() && i < ticks.size(); ++i) {
        if (std::abs(s[i]) > level / 2) {
            if (quiet >= 3200) out.push_back(ticks[i]);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return out;
}

void BM_MouthToEar(benchmark::State& state) {
    // Bursts of 300 ms of 1 kHz every second, from 1 s on.
    Samples bursts(16000 * 24, 0);
    for (int b = 0; b < 22; ++b)
        for (int i = 0; i < 4800; ++i)
            bursts[16000 * (b + 1) + i] =
                audiotest::ClampSample(8000.0 * std::sin(2 * M_PI * 1000.0 * i / 16000));
    for (auto _ : state) {
        Row row;
        audiotest::PrivatePulseServer server;
        std::string error;
        if (!server.Start(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        platform::audio::VirtualConfig config;
        config.microphones[0].source = platform::audio::VirtualMicrophone::Source::kWav;
        config.microphones[0].wav = bursts;
        auto pulse = std::make_shared<platform::audio::PulseBackend>(server.Address());
        Rig rig(
            std::make_shared<SplitBackend>(std::make_shared<platform::audio::VirtualBackend>(config), pulse));
        // The ear: the null sink's monitor, through a stream of our own.
        auto ear = std::make_shared<audiotest::TappedAudioBackend>(pulse);
        struct Drop : platform::audio::CaptureCallback {
            void OnCaptureFrame(const int16_t*) override {}
        } drop;
        std::vector<platform::audio::DeviceInfo> mics;
        pulse->ListCaptureDevices(mics);
        const int monitor = audiotest::DeviceIndex(mics, "qvtest.monitor");
        auto earStream = ear->OpenCapture(monitor, drop, error);
        int result = -1;
        FRAMEWORKSDK::CFrameUnknown* inner =
            WAVDevice::CAudioDevice::CreateInstance(nullptr, &rig.factory, &result);
        void* out = nullptr;
        inner->NonDelegatingQueryInterface(IID_IAudioDevice, &out);
        auto* device = static_cast<IAudioDevice*>(out);
        Loopback loop(device, device->AddSource());
        audiotest::echoroom::PlayedCount played;
        device->AddPlayDataSink(&played, 0);
        device->StartAudioDevice(0, 0);
        for (int id : {AUDIO_PARAM_AEC, AUDIO_PARAM_ANS, AUDIO_PARAM_AGC, AUDIO_PARAM_VAD}) {
            int32_t off = 0;
            device->SetParam(id, &off, 4);
        }
        // The packets go round only once the speaker plays: a fresh null
        // sink starts late, and what a jitter buffer gathers meanwhile
        // would be heard late.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (played.frames.load() < 20 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint32_t from = WAUDIOFILTER::AudioTickMs();
        device->AddCapDataSink(&loop, 0);
        std::this_thread::sleep_for(std::chrono::seconds(9));
        device->StopAudioDevice();
        device->RemoveCapDataSink(&loop);
        device->RemovePlayDataSink(&played);
        device->Release();
        earStream.reset();
        const auto mouth = rig.backend->Captured(0);
        const auto heard = ear->Captured(monitor);
        const auto m = Onsets(mouth.samples, audiotest::echoroom::SampleTicks(mouth), 8000);
        const auto e = Onsets(heard.samples, audiotest::echoroom::SampleTicks(heard), 8000 * 0.5);
        std::vector<double> delays;
        for (uint32_t t : m) {
            if (audiotest::echoroom::Since(t, from) < 100) continue;
            // The first onset at the ear after this one at the mouth.
            for (uint32_t u : e) {
                const int32_t d = audiotest::echoroom::Since(u, t);
                if (d >= 0 && d < 900) {
                    delays.push_back(d);
                    break;
                }
            }
        }
        if (delays.size() < 5) {
            state.SkipWithError("too few bursts reached the ear");
            break;
        }
        std::sort(delays.begin(), delays.end());
        state.counters["bursts"] = static_cast<double>(delays.size());
        state.counters["median_ms"] = delays[delays.size() / 2];
        state.counters["max_ms"] = delays.back();
        row.Report(state, {});
    }
}
BENCHMARK(BM_MouthToEar)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
