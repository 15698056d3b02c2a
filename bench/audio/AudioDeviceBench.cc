// The audio device component's whole paths, from the sound layer's frames
// to the packets its capture sinks get (capture) and from the packets of
// eight remote sources to the frames the speaker plays (play), each against
// the same work done by the audio library alone, measured in the same run.
// The sound layer's streams are driven by the benchmark (ManualAudioBackend)
// as fast as the component takes them, so CPU time per second of audio is
// what a call costs; and the capture path's added latency, from the frame
// that completes a block to its packet at the sink, against the encode of
// one block alone.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "AVCore/WAVDevice/AVDevLog.h"
#include "AVCore/WAVDevice/AudioDevice.h"
#include "AVCore/WAVDevice/GlobalDeviceManager.h"
#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudio/WebRTCAECProcessor.h"
#include "AVCore/waudiofilter/AudioLog.h"
#include "AVCore/waudiofilter/AudioPacket.h"
#include "AVCore/waudiofilter/WAudioFilter.h"
#include "framecore/zarivuve/WMutex.h"
#include "tests/support/AudioSignals.h"
#include "tests/support/BareComponentFactory.h"
#include "tests/support/ManualAudioBackend.h"
#include "tests/support/TalkerPackets.h"

namespace {

using audiotest::Samples;
using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// One component over the manual backend, started, with the processing of a
// call switched on (echo cancellation, noise suppression, gain control).
class Rig {
public:
    Rig() : backend(std::make_shared<audiotest::ManualAudioBackend>()) {
        WAUDIOFILTER::SetAudioLogSink([](const std::string&) {});
        platform::audio::InstallBackend(backend);
        int result = -1;
        WAVDevice::CGlobalDeviceManager::CreateInstance(nullptr, &factory, &result);
        FRAMEWORKSDK::CFrameUnknown* inner =
            WAVDevice::CAudioDevice::CreateInstance(nullptr, &factory, &result);
        void* out = nullptr;
        inner->NonDelegatingQueryInterface(IID_IAudioDevice, &out);
        device = static_cast<IAudioDevice*>(out);
        device->StartAudioDevice(0, 0);
    }
    ~Rig() {
        device->StopAudioDevice();
        device->Release();
        WAVDevice::CGlobalDeviceManager::ReleaseInstance();
        platform::audio::InstallBackend(nullptr);
    }

    audiotest::BareComponentFactory factory;
    std::shared_ptr<audiotest::ManualAudioBackend> backend;
    IAudioDevice* device = nullptr;
};

// Counts what it gets and notes when the last one came; waiting for a count
// sleeps, so that the waiting costs no CPU time of its own.
class CountingSink : public IAudioDataSink {
public:
    HRESULT OnAudioData(uint8_t*, uint32_t, uint32_t) override {
        last.store(Clock::now().time_since_epoch().count());
        {
            ZARIVUVE::WMutexLock hold(m_lock);
            ++m_count;
        }
        m_changed.NotifyAll();
        return S_OK;
    }
    void WaitFor(uint64_t n) {
        ZARIVUVE::WMutexLock hold(m_lock);
        while (m_count < n) m_changed.Wait(hold);
    }
    std::atomic<Clock::rep> last{0};

private:
    ZARIVUVE::WMutex m_lock;
    ZARIVUVE::WCondition m_changed;
    uint64_t m_count QV_GUARDED_BY(m_lock) = 0;
};

void WaitForPackets(CountingSink& sink, uint64_t n) {
    sink.WaitFor(n);
}

// The library alone: per 10 ms the played frame into the echo canceller and
// the captured frame through it; per 40 ms the capture chain makes a packet.
double LibraryCaptureSecond(const Samples& near, const Samples& far) {
    WAudio::CWebRTCAECProcessor aec;
    aec.Init(16000, 160);
    aec.SetAEC(1);
    aec.SetANS(1);
    aec.SetAGC(1);
    aec.SetVAD(1);
    void* chain = WAudio_Processer_Create(MonoPcm16(16000));
    int32_t codec = 5;
    WAudio_Processer_SetParam(chain, 4102, &codec, 4);
    std::vector<short> frame(160);
    std::vector<uint8_t> block(1280), packet(512);
    bool silent = false;
    const double start = ProcessCpuSeconds();
    for (int k = 0; k < 100; ++k) {
        aec.ProcessSoundData(&far[k * 160], 160);
        std::memcpy(frame.data(), &near[k * 160], 320);
        aec.ProcessCaptureData(frame.data(), 160, silent);
        std::memcpy(block.data() + (k % 4) * 320, frame.data(), 320);
        if (k % 4 == 3) {
            AudioStreamPacket p{block.data(), 1280, 0, packet.data(), 512, 0};
            WAudio_Processer_Process(chain, p);
            benchmark::DoNotOptimize(p.nOutputLen);
        }
    }
    const double spent = ProcessCpuSeconds() - start;
    WAudio_Processer_Destroy(chain);
    return spent;
}

void ReportAgainstBaseline(benchmark::State& state, double componentCpu, double libraryCpu, double seconds) {
    state.counters["cpu_ms_per_audio_s"] = componentCpu * 1000.0 / seconds;
    state.counters["baseline_ms_per_audio_s"] = libraryCpu * 1000.0 / seconds;
    state.counters["ratio"] = componentCpu / std::max(libraryCpu, 1e-9);
}

// Whole capture path: each 10-ms frame enters at the sound layer, passes the
// audio manager's echo canceller, the engine, the hand-off to the worker,
// the capture chain, and leaves as a packet at a capture sink. The speaker
// side plays silence meanwhile, so the canceller has its far end.
void BM_ComponentCapturePath(benchmark::State& state) {
    const Samples near = audiotest::SpeechLike(16000, 8000, 5);
    const Samples far = audiotest::SpeechLike(16000, 12000, 3);
    Rig rig;
    CountingSink sink;
    rig.device->AddCapDataSink(&sink, 0);
    std::vector<int16_t> played(160);
    double componentCpu = 0, libraryCpu = 0, seconds = 0;
    uint64_t packets = 0;
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        for (int k = 0; k < 100; ++k) {
            rig.backend->Play(played.data());
            rig.backend->Capture(&near[k * 160]);
            // Never more than one block ahead of the worker: nothing is dropped.
            if (k % 4 == 3) WaitForPackets(sink, ++packets);
        }
        componentCpu += ProcessCpuSeconds() - start;
        libraryCpu += LibraryCaptureSecond(near, far);
        seconds += 1.0;
    }
    rig.device->RemoveCapDataSink(&sink);
    ReportAgainstBaseline(state, componentCpu, libraryCpu, seconds);
}
BENCHMARK(BM_ComponentCapturePath)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One second of the eight sources: a packet per source per 40 ms, written
// through `write`, and four 10-ms frames pulled through `pull`.
template <typename Write, typename Pull>
void PlaySecond(audiotest::TalkerPacketList& packets, uint32_t& ts, Write write, Pull pull) {
    for (int b = 0; b < 25; ++b) {
        for (int s = 0; s < 8; ++s) {
            auto& p = packets[s][b];
            WAUDIOFILTER::WriteAudioHeader(p.data(), {6, 40, ts});
            write(s, p);
        }
        ts += 40;
        for (int r = 0; r < 4; ++r) pull();
    }
}

// Whole play path: eight sources in the component's mixer, the speaker
// stream asking for 10-ms frames through the audio manager (mute, echo
// canceller's far end) and the engine, and a play sink getting every frame
// on the worker. Baseline: the library's mixer with the same sources.
void BM_ComponentPlayPathEightSources(benchmark::State& state) {
    auto packets = audiotest::TalkerPackets(6, 8);
    Rig rig;
    int32_t on = 1;
    rig.device->SetParam(4097, &on, 4);
    CountingSink sink;
    rig.device->AddPlayDataSink(&sink, 0);
    std::vector<uint32_t> ids;
    for (int s = 0; s < 8; ++s) ids.push_back(rig.device->AddSource());
    void* mixer = WAudio_SourceGroup_Create(MonoPcm16(16000));
    std::vector<uint32_t> mixerIds;
    for (int s = 0; s < 8; ++s) mixerIds.push_back(WAudio_SourceGroup_AddSource(mixer));
    std::vector<int16_t> frame(160);
    uint32_t ts = 1000, mixerTs = 1000;
    double componentCpu = 0, libraryCpu = 0, seconds = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        double start = ProcessCpuSeconds();
        PlaySecond(
            packets, ts,
            [&](int s, std::vector<uint8_t>& p) {
                rig.device->WriteSource(ids[s], p.data(), static_cast<uint32_t>(p.size()));
            },
            [&] {
                rig.backend->Play(frame.data());
                WaitForPackets(sink, ++frames);
            });
        componentCpu += ProcessCpuSeconds() - start;
        start = ProcessCpuSeconds();
        PlaySecond(
            packets, mixerTs,
            [&](int s, std::vector<uint8_t>& p) {
                WAudio_SourceGroup_WriteSource(mixer, mixerIds[s], p.data(), static_cast<uint32_t>(p.size()));
            },
            [&] { WAudio_SourceGroup_ReadData(mixer, reinterpret_cast<uint8_t*>(frame.data()), 320); });
        libraryCpu += ProcessCpuSeconds() - start;
        seconds += 1.0;
    }
    int energy = 0;
    rig.device->GetSourceEnergy(ids[0], &energy, nullptr, nullptr);
    rig.device->RemovePlayDataSink(&sink);
    WAudio_SourceGroup_Destroy(mixer);
    ReportAgainstBaseline(state, componentCpu, libraryCpu, seconds);
}
BENCHMARK(BM_ComponentPlayPathEightSources)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Added latency of the capture path: from the sound layer's frame that
// completes a 40-ms block to the packet at the sink, against the encode of
// one block by the capture chain alone. Medians and the 95th percentile.
void BM_CaptureLatencyFrameToPacket(benchmark::State& state) {
    const Samples near = audiotest::SpeechLike(16000, 8000, 5);
    Rig rig;
    CountingSink sink;
    rig.device->AddCapDataSink(&sink, 0);
    std::vector<int16_t> played(160);
    std::vector<double> layer, encode;
    void* chain = WAudio_Processer_Create(MonoPcm16(16000));
    int32_t codec = 5;
    WAudio_Processer_SetParam(chain, 4102, &codec, 4);
    std::vector<uint8_t> packet(512);
    uint64_t packets = 0;
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            rig.backend->Play(played.data());
            const Clock::time_point in = Clock::now();
            rig.backend->Capture(&near[k * 160]);
            if (k % 4 != 3) continue;
            WaitForPackets(sink, ++packets);
            const auto out = Clock::time_point(Clock::duration(sink.last.load()));
            layer.push_back(std::chrono::duration<double, std::micro>(out - in).count());
            AudioStreamPacket p{reinterpret_cast<uint8_t*>(const_cast<int16_t*>(&near[(k - 3) * 160])),
                                1280,
                                0,
                                packet.data(),
                                512,
                                0};
            const Clock::time_point t0 = Clock::now();
            WAudio_Processer_Process(chain, p);
            encode.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    rig.device->RemoveCapDataSink(&sink);
    WAudio_Processer_Destroy(chain);
    auto quantile = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[static_cast<size_t>(q * (v.size() - 1))];
    };
    state.counters["median_us"] = quantile(layer, 0.5);
    state.counters["p95_us"] = quantile(layer, 0.95);
    state.counters["baseline_encode_median_us"] = quantile(encode, 0.5);
    state.counters["ratio"] = quantile(layer, 0.5) / std::max(quantile(encode, 0.5), 1e-9);
}
BENCHMARK(BM_CaptureLatencyFrameToPacket)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
