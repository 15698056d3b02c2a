#include "platform/audio/VirtualBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/WavFile.h"
#include "tests/support/AudioSignals.h"
#include "tests/support/SoxStat.h"

namespace platform::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Recorder : CaptureCallback {
    std::mutex lock;
    audiotest::Samples samples;
    int calls = 0;
    void OnCaptureFrame(const int16_t* frame) override {
        std::lock_guard<std::mutex> hold(lock);
        samples.insert(samples.end(), frame, frame + kFrameSamples);
        ++calls;
    }
    int Calls() {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    audiotest::Samples Samples() {
        std::lock_guard<std::mutex> hold(lock);
        return samples;
    }
};

struct Player : PlayCallback {
    audiotest::Samples signal;
    size_t at = 0;
    std::atomic<int> calls{0};
    void OnPlayFrame(int16_t* frame) override {
        for (uint32_t i = 0; i < kFrameSamples; ++i) frame[i] = at < signal.size() ? signal[at++] : 0;
        ++calls;
    }
};

void WaitForCalls(Recorder& r, int calls) {
    const auto deadline = Clock::now() + 5s;
    while (r.Calls() < calls && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
}

// The virtual hardware works in 441-sample chunks; the layer still hands
// out 10-ms frames, and the tone comes through whole, in real time.
TEST(VirtualBackend, ToneMicrophoneInExactFramesAtTheRealRate) {
    VirtualConfig config;
    config.captureChunkSamples = 441;
    config.microphones[0].toneHz = 1000.0;
    config.microphones[0].toneAmplitude = 8000.0;
    VirtualBackend backend(config);
    Recorder recorder;
    std::string error;
    const auto start = Clock::now();
    auto stream = backend.OpenCapture(0, recorder, error);
    ASSERT_TRUE(stream) << error;
    WaitForCalls(recorder, 50);
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    stream.reset();
    const audiotest::Samples got = recorder.Samples();
    ASSERT_GE(got.size(), 50u * kFrameSamples);
    EXPECT_NEAR(audiotest::ZeroCrossingHz(got), 1000.0, 2.0);
    EXPECT_NEAR(audiotest::ToneAmplitude(got, 1000.0), 8000.0, 40.0);
    // Half a second of audio takes about half a second.
    EXPECT_GT(elapsedMs, 400.0);
}

TEST(VirtualBackend, SpeakerKeepsWhatItPlayedAndWritesItToAFile) {
    const std::string wav = (std::filesystem::temp_directory_path() /
                             ("qv-virtual-speaker-" + std::to_string(::getpid()) + ".wav"))
                                .string();
    VirtualConfig config;
    config.playChunkSamples = 441;
    config.speakers[0].wavPath = wav;
    VirtualBackend backend(config);
    Player player;
    player.signal = audiotest::Tone(1000.0, 4096.0, 8000);
    std::string error;
    auto stream = backend.OpenPlay(0, player, error);
    ASSERT_TRUE(stream) << error;
    const auto deadline = Clock::now() + 5s;
    while (backend.Recorded(0).size() < 9000 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    stream.reset();
    const audiotest::Samples played = backend.Recorded(0);
    ASSERT_GE(played.size(), 9000u);
    // Exactly what the callback gave, in order, then silence.
    EXPECT_TRUE(std::equal(player.signal.begin(), player.signal.end(), played.begin()));
    EXPECT_EQ(audiotest::Rms(played, 8000), 0.0);
    // The file holds the same, as sox reads it.
    const audiotest::SoxStat stat = audiotest::RunSoxStat(wav);
    ASSERT_TRUE(stat.ok);
    EXPECT_NEAR(stat.roughFrequency, 1000.0, 20.0);
    EXPECT_NEAR(stat.lengthSeconds * kSampleRate, played.size(), 1.0);
    std::filesystem::remove(wav);
}

// Each device reports its latency before the frames it applies to: where
// its chunk is on the room's clock (a chunk), and the part of a frame the
// layer holds from the chunk before.
TEST(VirtualBackend, DevicesReportTheirLatency) {
    VirtualConfig config;
    config.captureChunkSamples = 441;
    config.playChunkSamples = 256;
    VirtualBackend backend(config);
    struct Latencies {
        std::mutex lock;
        std::vector<uint32_t> seen;
        void Note(uint32_t us) {
            std::lock_guard<std::mutex> hold(lock);
            seen.push_back(us);
        }
        std::vector<uint32_t> Seen() {
            std::lock_guard<std::mutex> hold(lock);
            return seen;
        }
    };
    struct Hear : Recorder {
        Latencies latencies;
        void OnLatency(uint32_t us) override { latencies.Note(us); }
    } hear;
    struct Speak : Player {
        Latencies latencies;
        void OnLatency(uint32_t us) override { latencies.Note(us); }
    } speak;
    std::string error;
    auto capture = backend.OpenCapture(0, hear, error);
    auto play = backend.OpenPlay(0, speak, error);
    ASSERT_TRUE(capture && play) << error;
    WaitForCalls(hear, 30);
    const auto deadline = Clock::now() + 5s;
    while (speak.calls.load() < 30 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    play.reset();
    capture.reset();
    // A chunk, and up to a frame the layer holds; a late thread only makes
    // a captured chunk older and a played one nearer.
    const uint32_t frameUs = 10000, captureUs = 441u * 1000000 / kSampleRate,
                   playUs = 256u * 1000000 / kSampleRate;
    auto median = [](std::vector<uint32_t> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto heard = hear.latencies.Seen();
    ASSERT_GE(heard.size(), 10u);
    for (uint32_t us : heard) EXPECT_GE(us, captureUs);
    EXPECT_LT(median(heard), captureUs + frameUs + 2000);
    const auto spoken = speak.latencies.Seen();
    ASSERT_GE(spoken.size(), 10u);
    for (uint32_t us : spoken) EXPECT_LE(us, playUs + frameUs);
    EXPECT_GT(median(spoken), playUs - 2000);
}

// The echo room hears the speaker's output again after the delay, at the gain.
TEST(VirtualBackend, EchoRoomFeedsTheSpeakerBackAfterTheDelay) {
    VirtualConfig config;
    VirtualMicrophone& mic = config.microphones[0];
    mic.source = VirtualMicrophone::Source::kSilence;
    mic.echo = true;
    mic.echoDelayMs = 100;
    mic.echoGain = 0.5;
    VirtualBackend backend(config);

    // A burst after 300 ms of silence; both callbacks note when they see it.
    struct Burst : PlayCallback {
        int frames = 0;
        Clock::time_point played{};
        void OnPlayFrame(int16_t* frame) override {
            const bool burst = frames++ == 30;
            for (uint32_t i = 0; i < kFrameSamples; ++i) frame[i] = burst ? 20000 : 0;
            if (burst) played = Clock::now();
        }
    } speaker;
    struct Hear : CaptureCallback {
        std::atomic<int16_t> peak{0};
        Clock::time_point heard{};
        std::atomic<int> frames{0};
        void OnCaptureFrame(const int16_t* frame) override {
            for (uint32_t i = 0; i < kFrameSamples; ++i) {
                if (frame[i] != 0 && peak.load() == 0) heard = Clock::now();
                if (frame[i] > peak.load()) peak.store(frame[i]);
            }
            frames.fetch_add(1);
        }
    } hear;
    std::string error;
    auto capture = backend.OpenCapture(0, hear, error);
    auto play = backend.OpenPlay(0, speaker, error);
    ASSERT_TRUE(capture && play) << error;
    const auto deadline = Clock::now() + 30s;
    while (hear.peak.load() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // The burst may straddle two microphone frames: three more frames hold all of it.
    const int first = hear.frames.load();
    while (hear.frames.load() < first + 3 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    play.reset();
    capture.reset();
    ASSERT_EQ(hear.peak.load(), 10000);
    // From the frame asked for to the frame that hears it: the speaker's
    // chunk until it plays, the room, and the microphone's chunk.
    const double delayMs = std::chrono::duration<double, std::milli>(hear.heard - speaker.played).count();
    EXPECT_NEAR(delayMs, 10.0 + 100.0 + 10.0, 30.0);
}

// The room's devices share one clock, as a sound card's: a speaker thread
// kept waiting (once a little longer than the echo's delay, once longer
// than the devices ever catch up) neither loses part of the echo nor moves
// it. Every frame played comes back whole, each the same number of
// captured samples after the one before; and the latencies both report
// place each played frame's echo the echo's delay after the frame, also
// right after each stall.
TEST(VirtualBackend, ALateSpeakerThreadNeitherLosesNorMovesTheEcho) {
    VirtualConfig config;
    VirtualMicrophone& mic = config.microphones[0];
    mic.source = VirtualMicrophone::Source::kSilence;
    mic.echo = true;
    mic.echoDelayMs = 20;
    mic.echoGain = 1.0;
    VirtualBackend backend(config);
    constexpr int kFrames = 120;
    auto valueOf = [](int frame) { return static_cast<int16_t>(20 * (frame + 1)); };
    auto nowUs = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    };
    // When each frame is heard, by the latency reported before it; the
    // stream's thread's until the stream is gone.
    struct Stalling : PlayCallback {
        std::function<int16_t(int)> value;
        std::function<int64_t()> now;
        int frames = 0;
        int64_t latencyUs = 0;
        std::vector<int64_t> heardUs;
        void OnLatency(uint32_t us) override { latencyUs = us; }
        void OnPlayFrame(int16_t* frame) override {
            heardUs.push_back(now() + latencyUs);
            const int k = frames++;
            for (uint32_t i = 0; i < kFrameSamples; ++i) frame[i] = k < kFrames ? value(k) : 0;
            // Late for longer than the echo's delay, then for longer than
            // a device catches up.
            if (k == 30) std::this_thread::sleep_for(60ms);
            if (k == 70)
                std::this_thread::sleep_for(std::chrono::milliseconds(VirtualBackend::kMaxCatchUpMs * 3 / 2));
        }
    } speaker;
    speaker.value = valueOf;
    speaker.now = nowUs;
    struct Stamped : Recorder {
        std::function<int64_t()> now;
        int64_t latencyUs = 0;
        std::vector<int64_t> heardUs;
        void OnLatency(uint32_t us) override { latencyUs = us; }
        void OnCaptureFrame(const int16_t* frame) override {
            heardUs.push_back(now() - latencyUs);
            Recorder::OnCaptureFrame(frame);
        }
    } hear;
    hear.now = nowUs;
    std::string error;
    auto capture = backend.OpenCapture(0, hear, error);
    ASSERT_TRUE(capture) << error;
    WaitForCalls(hear, 2);
    auto play = backend.OpenPlay(0, speaker, error);
    ASSERT_TRUE(play) << error;
    // Until the echo of the last frame and a little silence are in.
    const auto deadline = Clock::now() + 20s;
    for (;;) {
        const audiotest::Samples got = hear.Samples();
        const auto first = std::find_if(got.begin(), got.end(), [](int16_t v) { return v != 0; });
        if (first != got.end() && size_t(got.end() - first) > (kFrames + 5) * kFrameSamples) break;
        ASSERT_LT(Clock::now(), deadline) << "the echo did not come back";
        std::this_thread::sleep_for(10ms);
    }
    play.reset();
    capture.reset();
    const audiotest::Samples got = hear.Samples();
    const size_t start = std::find_if(got.begin(), got.end(), [](int16_t v) { return v != 0; }) - got.begin();
    for (int k = 0; k < kFrames; ++k) {
        for (uint32_t i = 0; i < kFrameSamples; ++i) {
            ASSERT_EQ(got[start + k * kFrameSamples + i], valueOf(k)) << "frame " << k << ", sample " << i;
        }
    }
    EXPECT_EQ(got[start + kFrames * kFrameSamples], 0);

    // From each played frame's stamp to its echo's first sample.
    ASSERT_GE(speaker.heardUs.size(), size_t{kFrames});
    std::vector<int64_t> afterUs;
    for (int k = 0; k < kFrames; ++k) {
        const size_t at = start + k * kFrameSamples;
        ASSERT_LT(at / kFrameSamples, hear.heardUs.size());
        const int64_t echoUs =
            hear.heardUs[at / kFrameSamples] + int64_t(at % kFrameSamples) * 1000000 / kSampleRate;
        afterUs.push_back(echoUs - speaker.heardUs[k]);
    }
    std::vector<int64_t> sorted = afterUs;
    std::sort(sorted.begin(), sorted.end());
    const int64_t median = sorted[sorted.size() / 2];
    EXPECT_NEAR(median, 20000, 3000);
    for (int k : {31, 71}) EXPECT_NEAR(afterUs[k], median, 8000) << "frame " << k;
}

TEST(VirtualBackend, DeadAndUnopenableDevices) {
    VirtualConfig config;
    config.microphones.resize(3);
    config.microphones[1].name = "Dead Microphone";
    config.microphones[1].dead = true;
    config.microphones[2].name = "Unplugged Microphone";
    config.microphones[2].failsToOpen = true;
    config.speakers.resize(2);
    config.speakers[1].failsToOpen = true;
    VirtualBackend backend(config);

    std::vector<DeviceInfo> list;
    ASSERT_TRUE(backend.ListCaptureDevices(list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "Dead Microphone");

    Recorder dead;
    std::string error;
    auto stream = backend.OpenCapture(1, dead, error);
    ASSERT_TRUE(stream);
    EXPECT_EQ(backend.OpenStreams(), 1);
    // A live microphone opened after it gets twenty frames: as long as
    // that, the dead one has had its chance and said nothing.
    Recorder live;
    auto witness = backend.OpenCapture(0, live, error);
    ASSERT_TRUE(witness) << error;
    WaitForCalls(live, 20);
    ASSERT_GE(live.Calls(), 20);
    EXPECT_EQ(dead.Calls(), 0);
    witness.reset();
    stream.reset();
    EXPECT_EQ(backend.OpenStreams(), 0);

    Recorder unplugged;
    EXPECT_FALSE(backend.OpenCapture(2, unplugged, error));
    EXPECT_NE(error.find("Unplugged Microphone"), std::string::npos) << error;
    Player player;
    error.clear();
    EXPECT_FALSE(backend.OpenPlay(1, player, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(backend.OpenStreams(), 0);
}

TEST(VirtualBackend, NoCallbackAfterTheStreamIsGone) {
    VirtualBackend backend;
    Recorder recorder;
    Player player;
    std::string error;
    auto capture = backend.OpenCapture(-1, recorder, error);
    auto play = backend.OpenPlay(7, player, error);  // outside the list: the default device
    ASSERT_TRUE(capture && play);
    WaitForCalls(recorder, 3);
    // On a loaded machine the speaker's thread may start well after the
    // microphone's.
    for (const auto deadline = Clock::now() + 5s; player.calls.load() == 0 && Clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    capture.reset();
    play.reset();
    const int captured = recorder.Calls(), played = player.calls.load();
    // Streams opened after them run for ten frames: the gone ones stay quiet.
    Recorder later;
    auto witness = backend.OpenCapture(-1, later, error);
    ASSERT_TRUE(witness) << error;
    WaitForCalls(later, 10);
    ASSERT_GE(later.Calls(), 10);
    EXPECT_EQ(recorder.Calls(), captured);
    EXPECT_EQ(player.calls.load(), played);
    EXPECT_GT(played, 0);
}

TEST(VirtualBackend, EnvironmentChoosesTheMicrophone) {
    const std::string wav =
        (std::filesystem::temp_directory_path() / ("qv-virtual-mic-" + std::to_string(::getpid()) + ".wav"))
            .string();
    ASSERT_EQ(std::system(("sox -n -r 16000 -c 1 -b 16 '" + wav + "' synth 0.1 sine 300").c_str()), 0);
    struct Case {
        const char* value;
        VirtualMicrophone::Source source;
        double hz;
        double peak;
        bool dead;
        size_t wavSamples;
    };
    const std::string wavSpec = "wav:" + wav;
    const Case cases[] = {
        {"tone:440:1000", VirtualMicrophone::Source::kTone, 440.0, 1000.0, false, 0},
        {"tone", VirtualMicrophone::Source::kTone, 1000.0, 8000.0, false, 0},
        {"tone:99999:5", VirtualMicrophone::Source::kTone, 1000.0, 5.0, false, 0},  // no such tone
        {"silence", VirtualMicrophone::Source::kSilence, 1000.0, 8000.0, false, 0},
        {"dead", VirtualMicrophone::Source::kTone, 1000.0, 8000.0, true, 0},
        {wavSpec.c_str(), VirtualMicrophone::Source::kWav, 1000.0, 8000.0, false, 1600},
        {"wav:/no/such/file.wav", VirtualMicrophone::Source::kWav, 1000.0, 8000.0, false, 0},
        {"nonsense", VirtualMicrophone::Source::kTone, 1000.0, 8000.0, false, 0},
    };
    for (const Case& c : cases) {
        setenv("QV_AUDIO_VIRTUAL_MIC", c.value, 1);
        const VirtualConfig config = VirtualBackend::ConfigFromEnvironment();
        const VirtualMicrophone& mic = config.microphones.at(0);
        EXPECT_EQ(mic.source, c.source) << c.value;
        EXPECT_EQ(mic.toneHz, c.hz) << c.value;
        EXPECT_EQ(mic.toneAmplitude, c.peak) << c.value;
        EXPECT_EQ(mic.dead, c.dead) << c.value;
        EXPECT_EQ(mic.wav.size(), c.wavSamples) << c.value;
    }
    unsetenv("QV_AUDIO_VIRTUAL_MIC");
    std::filesystem::remove(wav);
}

}  // namespace
}  // namespace platform::audio
