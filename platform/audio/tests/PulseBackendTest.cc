// The PulseAudio backend against a private server with a null sink: what we
// play comes back on the sink's monitor, the lists agree with pactl, and the
// outside tools (paplay, parec) and sox check both directions.
#include "platform/audio/PulseBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/WavFile.h"
#include "tests/support/AudioSignals.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/SoxStat.h"

namespace platform::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

audiotest::PrivatePulseServer* g_server = nullptr;

class PulseBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_server = new audiotest::PrivatePulseServer;
        std::string error;
        if (!g_server->Start(error)) {
            s_startError = error;
            delete g_server;
            g_server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete g_server;
        g_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(g_server) << s_startError; }

    std::string Output(const std::string& command) {
        const std::string file = g_server->Folder() + "/out.txt";
        EXPECT_EQ(g_server->Run(command + " > '" + file + "'"), 0) << command;
        std::FILE* f = std::fopen(file.c_str(), "r");
        std::string text;
        if (f) {
            char buf[512];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
        }
        return text;
    }

    static std::string s_startError;
};
std::string PulseBackendTest::s_startError;

struct Recorder : CaptureCallback {
    std::mutex lock;
    audiotest::Samples samples;
    void OnCaptureFrame(const int16_t* frame) override {
        std::lock_guard<std::mutex> hold(lock);
        samples.insert(samples.end(), frame, frame + kFrameSamples);
    }
    size_t Size() {
        std::lock_guard<std::mutex> hold(lock);
        return samples.size();
    }
};

struct TonePlayer : PlayCallback {
    double phase = 0.0;
    std::atomic<int> frames{0};
    void OnPlayFrame(int16_t* frame) override {
        for (uint32_t i = 0; i < kFrameSamples; ++i) {
            frame[i] = audiotest::ClampSample(8000.0 * std::sin(phase));
            phase += 2.0 * M_PI * 1000.0 / kSampleRate;
        }
        ++frames;
    }
};

// The lists follow the server: the null sink is the only speaker and the
// default one; its monitor is the only microphone. pactl names the same.
TEST_F(PulseBackendTest, ListsTheServersSinksAndSources) {
    PulseBackend backend(g_server->Address());
    std::vector<DeviceInfo> speakers, microphones;
    ASSERT_TRUE(backend.ListPlayDevices(speakers)) << backend.LastError();
    ASSERT_TRUE(backend.ListCaptureDevices(microphones)) << backend.LastError();
    ASSERT_EQ(speakers.size(), 1u);
    EXPECT_EQ(speakers[0].id, "qvtest");
    EXPECT_EQ(speakers[0].name, "QvTestSink");
    ASSERT_EQ(microphones.size(), 1u);
    EXPECT_EQ(microphones[0].id, "qvtest.monitor");
    const std::string sinks = Output("pactl list short sinks");
    EXPECT_NE(sinks.find("qvtest"), std::string::npos) << sinks;
    const std::string info = Output("pactl info");
    EXPECT_NE(info.find("Default Sink: qvtest"), std::string::npos) << info;
}

// Our speaker stream plays a tone into the null sink and our microphone
// stream records it back from the monitor: the same tone at the same level.
// What is measured is the last second of a recording of at least two, once
// that second came through unbroken: on a loaded machine the stream can run
// dry for a few milliseconds now and then, which says nothing of the tone.
TEST_F(PulseBackendTest, ToneThroughTheSinkComesBackOnItsMonitor) {
    PulseBackend backend(g_server->Address());
    Recorder recorder;
    TonePlayer tone;
    std::string error;
    auto capture = backend.OpenCapture(0, recorder, error);
    ASSERT_TRUE(capture) << error;
    auto play = backend.OpenPlay(0, tone, error);
    ASSERT_TRUE(play) << error;
    const auto deadline = Clock::now() + 30s;
    audiotest::Samples got;
    bool unbroken = false;
    while (!unbroken && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        {
            std::lock_guard<std::mutex> hold(recorder.lock);
            if (recorder.samples.size() < 2 * kSampleRate) continue;
            got = recorder.samples;
        }
        unbroken = audiotest::UnbrokenTone(got, got.size() - kSampleRate, got.size(), 1000.0, 8000.0);
    }
    play.reset();
    capture.reset();
    ASSERT_GE(got.size(), 2u * kSampleRate);
    EXPECT_TRUE(unbroken) << "in 30 s no second of the tone came back unbroken";
    EXPECT_GT(tone.frames.load(), 100);
    // The last second: the null sink may take a while to start rendering
    // at a short latency, but it does so well within the first second.
    const size_t from = got.size() - kSampleRate;
    EXPECT_NEAR(audiotest::ZeroCrossingHz(got, from), 1000.0, 5.0);
    EXPECT_NEAR(audiotest::ToneAmplitude(got, 1000.0, from), 8000.0, 400.0);
    // sox measures the same in the recording.
    const std::string wav = g_server->Folder() + "/monitor.wav";
    WavWriter writer;
    ASSERT_TRUE(writer.Open(wav, error)) << error;
    writer.Write(got.data() + from, kSampleRate);
    writer.Close();
    const audiotest::SoxStat stat = audiotest::RunSoxStat(wav);
    ASSERT_TRUE(stat.ok);
    EXPECT_NEAR(stat.roughFrequency, 1000.0, 20.0);
    EXPECT_NEAR(stat.rmsAmplitude, 8000.0 / 32768.0 / std::sqrt(2.0), 0.01);
}

// Each direction against an outside tool: parec records what our speaker
// stream plays; our microphone stream records what paplay plays.
TEST_F(PulseBackendTest, OutsideToolsHearUsAndWeHearThem) {
    PulseBackend backend(g_server->Address());
    std::string error;
    {
        TonePlayer tone;
        auto play = backend.OpenPlay(0, tone, error);
        ASSERT_TRUE(play) << error;
        // Frames are asked for once the sink renders (a fresh null sink
        // starts late).
        const auto deadline = Clock::now() + 10s;
        while (tone.frames.load() < 30 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
        const std::string wav = g_server->Folder() + "/parec.wav";
        ASSERT_EQ(
            g_server->Run("timeout 1.5 parec -d qvtest.monitor --rate=16000 --channels=1 --format=s16le "
                          "--file-format=wav '" +
                          wav + "'; true"),
            0);
        const audiotest::SoxStat stat = audiotest::RunSoxStat(wav);
        ASSERT_TRUE(stat.ok) << g_server->Log();
        EXPECT_NEAR(stat.roughFrequency, 1000.0, 20.0);
        EXPECT_GT(stat.rmsAmplitude, 0.1);
    }
    {
        const std::string wav = g_server->Folder() + "/tone440.wav";
        ASSERT_EQ(std::system(("sox -n -r 16000 -c 1 -b 16 '" + wav + "' synth 3 sine 440 vol 0.3").c_str()),
                  0);
        Recorder recorder;
        auto capture = backend.OpenCapture(0, recorder, error);
        ASSERT_TRUE(capture) << error;
        ASSERT_EQ(g_server->Run("paplay -d qvtest '" + wav + "' &"), 0);
        const auto deadline = Clock::now() + 10s;
        while (recorder.Size() < 2 * kSampleRate && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        capture.reset();
        std::lock_guard<std::mutex> hold(recorder.lock);
        const audiotest::Samples& got = recorder.samples;
        ASSERT_GE(got.size(), 2u * kSampleRate);
        const size_t from = got.size() - kSampleRate;
        EXPECT_NEAR(audiotest::ZeroCrossingHz(got, from), 440.0, 5.0);
        EXPECT_NEAR(audiotest::ToneAmplitude(got, 440.0, from), 0.3 * 32768.0, 600.0);
    }
}

// The latencies the streams report add up to what a sound takes from the
// frame our speaker stream filled to the frame our microphone stream hands
// over with it, through the null sink and its monitor.
TEST_F(PulseBackendTest, ReportedLatenciesAddUpToTheLoopsDelay) {
    PulseBackend backend(g_server->Address());
    using Tick = Clock::time_point;
    // Bursts of 50 ms every half second; when each burst's first frame was
    // asked for, and the speaker's latency then.
    struct Bursts : PlayCallback {
        std::mutex lock;
        int frames = 0;
        std::atomic<uint32_t> latency{0};
        std::vector<std::pair<Tick, uint32_t>> starts;
        void OnPlayFrame(int16_t* frame) override {
            std::lock_guard<std::mutex> hold(lock);
            const bool on = frames % 50 < 5;
            if (frames % 50 == 0) starts.emplace_back(Clock::now(), latency.load());
            for (uint32_t i = 0; i < kFrameSamples; ++i) frame[i] = on ? 8000 : 0;
            ++frames;
        }
        void OnLatency(uint32_t us) override { latency.store(us); }
    } bursts;
    // When each burst was first heard, and the microphone's latency then.
    struct Onsets : CaptureCallback {
        std::mutex lock;
        bool was = false;
        std::atomic<uint32_t> latency{0};
        std::vector<std::pair<Tick, uint32_t>> heard;
        void OnCaptureFrame(const int16_t* frame) override {
            bool on = false;
            for (uint32_t i = 0; i < kFrameSamples; ++i) on = on || std::abs(frame[i]) > 4000;
            std::lock_guard<std::mutex> hold(lock);
            if (on && !was) heard.emplace_back(Clock::now(), latency.load());
            was = on;
        }
        void OnLatency(uint32_t us) override { latency.store(us); }
        size_t Count() {
            std::lock_guard<std::mutex> hold(lock);
            return heard.size();
        }
    } onsets;
    std::string error;
    auto capture = backend.OpenCapture(0, onsets, error);
    ASSERT_TRUE(capture) << error;
    auto play = backend.OpenPlay(0, bursts, error);
    ASSERT_TRUE(play) << error;
    // A fresh null sink starts late; then a burst every half second.
    const auto deadline = Clock::now() + 15s;
    while (onsets.Count() < 8 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    play.reset();
    capture.reset();
    std::lock_guard<std::mutex> holdBursts(bursts.lock);
    std::lock_guard<std::mutex> holdOnsets(onsets.lock);
    ASSERT_GE(onsets.heard.size(), 8u);
    // Each burst heard goes with the last burst asked for before it.
    std::vector<double> measured, reported;
    for (const auto& [when, micUs] : onsets.heard) {
        const std::pair<Tick, uint32_t>* start = nullptr;
        for (const auto& s : bursts.starts)
            if (s.first <= when) start = &s;
        if (!start || start->second == 0 || micUs == 0) continue;
        measured.push_back(std::chrono::duration<double, std::milli>(when - start->first).count());
        reported.push_back((start->second + micUs) / 1000.0);
    }
    ASSERT_GE(measured.size(), 5u);
    std::sort(measured.begin(), measured.end());
    std::sort(reported.begin(), reported.end());
    const double m = measured[measured.size() / 2], r = reported[reported.size() / 2];
    // Within about a frame: the burst's onset falls anywhere in the
    // microphone's frame that hands it over.
    EXPECT_NEAR(m, r, 15.0) << "measured " << m << " ms, reported " << r << " ms";
    EXPECT_GT(r, 5.0);
    EXPECT_LT(r, 200.0);
}

// A server that is not there: the lists and the opens fail with a reason,
// at once (nothing is started in its place).
TEST_F(PulseBackendTest, AbsentServerIsAFailure) {
    PulseBackend backend("unix:" + g_server->Folder() + "/no-such-socket");
    std::vector<DeviceInfo> list;
    const auto start = Clock::now();
    EXPECT_FALSE(backend.ListPlayDevices(list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(backend.LastError().empty());
    Recorder recorder;
    TonePlayer tone;
    std::string error;
    EXPECT_FALSE(backend.OpenCapture(0, recorder, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(backend.OpenPlay(0, tone, error));
    EXPECT_FALSE(error.empty());
    EXPECT_LT(Clock::now() - start, 3s);
}

}  // namespace
}  // namespace platform::audio
