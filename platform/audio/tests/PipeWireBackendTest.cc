// The PulseAudio backend where Debian 12's desktop serves sound: PipeWire
// with WirePlumber and pipewire-pulse, private and headless, with a null
// sink and a null source: the lists agree with PipeWire's own view
// (pw-dump) and with what WirePlumber made the defaults, and a tone we play
// comes back on the sink's monitor and is heard by PipeWire's own recorder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/audio/PulseBackend.h"
#include "platform/audio/WavFile.h"
#include "tests/support/AudioSignals.h"
#include "tests/support/PrivatePipeWire.h"
#include "tests/support/SoxStat.h"

namespace platform::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

audiotest::PrivatePipeWire* g_server = nullptr;
std::string g_startError;

class PipeWireBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_server = new audiotest::PrivatePipeWire;
        if (!g_server->Start(g_startError)) {
            delete g_server;
            g_server = nullptr;
            return;
        }
        // The library's cookie and runtime folder are the private server's.
        for (const auto& [k, v] : g_server->ClientEnvironment()) ::setenv(k.c_str(), v.c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (!g_server) return;
        const bool clean = g_server->Stop();
        EXPECT_TRUE(clean) << g_server->StopReport();
        delete g_server;
        g_server = nullptr;
    }
    // The packages the project installs must be there: no skipping.
    void SetUp() override { ASSERT_TRUE(g_server) << g_startError; }
};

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
    audiotest::Samples Take() {
        std::lock_guard<std::mutex> hold(lock);
        return samples;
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

int IndexOf(const std::vector<DeviceInfo>& list, const std::string& id) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) return static_cast<int>(i);
    return -1;
}

// The speakers are PipeWire's sinks, the default (WirePlumber's choice)
// first; the microphones its sources and the sink's monitor. pw-dump, the
// server's own view, has the same nodes.
TEST_F(PipeWireBackendTest, ListsPipeWiresSinksAndSources) {
    PulseBackend backend(g_server->Address());
    std::vector<DeviceInfo> speakers, microphones;
    ASSERT_TRUE(backend.ListPlayDevices(speakers)) << backend.LastError();
    ASSERT_TRUE(backend.ListCaptureDevices(microphones)) << backend.LastError();
    ASSERT_EQ(speakers.size(), 1u);
    EXPECT_EQ(speakers[0].id, "qvtest");
    EXPECT_EQ(speakers[0].name, "QvTestSink");
    ASSERT_EQ(microphones.size(), 2u);
    const int mic = IndexOf(microphones, "qvtest-mic");
    ASSERT_GE(mic, 0);
    EXPECT_EQ(microphones[mic].name, "QvTestMic");
    EXPECT_GE(IndexOf(microphones, "qvtest.monitor"), 0);
    // The default microphone first, as every index counts.
    EXPECT_EQ(microphones[0].id, "qvtest-mic");
    const std::string nodes = g_server->Output("pw-dump");
    EXPECT_NE(nodes.find("\"node.name\": \"qvtest\""), std::string::npos) << nodes.substr(0, 2000);
    EXPECT_NE(nodes.find("\"node.name\": \"qvtest-mic\""), std::string::npos);
    EXPECT_NE(g_server->Output("pactl info").find("Server Name: PulseAudio (on PipeWire"), std::string::npos);
}

// Our speaker stream plays a tone into the null sink and our microphone
// stream records it back from the sink's monitor: the same tone at the same
// level, through PipeWire's graph. sox measures the recording too. What is
// measured is the last second of a recording of at least three, once that
// second came through unbroken: on a loaded machine the stream can run dry
// for a few milliseconds now and then, which says nothing of the tone.
TEST_F(PipeWireBackendTest, ToneThroughTheSinkComesBackOnItsMonitor) {
    PulseBackend backend(g_server->Address());
    std::vector<DeviceInfo> microphones;
    ASSERT_TRUE(backend.ListCaptureDevices(microphones)) << backend.LastError();
    const int monitor = IndexOf(microphones, "qvtest.monitor");
    ASSERT_GE(monitor, 0);
    Recorder recorder;
    TonePlayer tone;
    std::string error;
    // The sink runs once something plays into it; its monitor then records.
    auto play = backend.OpenPlay(0, tone, error);
    ASSERT_TRUE(play) << error;
    auto capture = backend.OpenCapture(monitor, recorder, error);
    ASSERT_TRUE(capture) << error;
    const auto deadline = Clock::now() + 30s;
    audiotest::Samples got;
    bool unbroken = false;
    while (!unbroken && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        if (recorder.Size() < 3 * kSampleRate) continue;
        got = recorder.Take();
        unbroken = audiotest::UnbrokenTone(got, got.size() - kSampleRate, got.size(), 1000.0, 8000.0);
    }
    capture.reset();
    play.reset();
    ASSERT_GE(got.size(), 3u * kSampleRate);
    EXPECT_TRUE(unbroken) << "in 30 s no second of the tone came back unbroken";
    EXPECT_GT(tone.frames.load(), 100);
    const size_t from = got.size() - kSampleRate;
    EXPECT_NEAR(audiotest::ZeroCrossingHz(got, from), 1000.0, 5.0);
    EXPECT_NEAR(audiotest::ToneAmplitude(got, 1000.0, from), 8000.0, 400.0);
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

// PipeWire's own recorder (pw-record, capturing the sink) hears the tone our
// speaker stream plays.
TEST_F(PipeWireBackendTest, PipeWiresOwnRecorderHearsUs) {
    PulseBackend backend(g_server->Address());
    TonePlayer tone;
    std::string error;
    auto play = backend.OpenPlay(0, tone, error);
    ASSERT_TRUE(play) << error;
    const auto deadline = Clock::now() + 10s;
    while (tone.frames.load() < 30 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    const std::string wav = g_server->Folder() + "/pw-record.wav";
    g_server->Run(
        "timeout 2.5 pw-record --target qvtest -P '{ stream.capture.sink = true }' --rate 16000 "
        "--channels 1 '" +
        wav + "' >/dev/null 2>&1");
    play.reset();
    // Without the recorder's first half second, while its link comes up.
    const std::string tail = g_server->Folder() + "/pw-record-tail.wav";
    ASSERT_EQ(std::system(("sox '" + wav + "' '" + tail + "' trim 0.5").c_str()), 0);
    const audiotest::SoxStat stat = audiotest::RunSoxStat(tail);
    ASSERT_TRUE(stat.ok) << g_server->Logs();
    // sox's rough frequency counts crossings: a loaded machine's underruns
    // add a few.
    EXPECT_NEAR(stat.roughFrequency, 1000.0, 40.0);
    EXPECT_NEAR(stat.rmsAmplitude, 8000.0 / 32768.0 / std::sqrt(2.0), 0.02);
}

}  // namespace
}  // namespace platform::audio
