// The audio manager over the virtual devices of the platform layer: its
// parameters and mutes, which streams each start opens, its device names,
// and what reaches the engine's callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cwchar>
#include <mutex>
#include <thread>
#include <vector>

#include "AVCore/waudio/AudioParamIds.h"
#include "AVCore/waudio/LinuxAudioManager.h"
#include "AVCore/waudio/WAudioApi.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"
#include "platform/audio/VirtualBackend.h"

namespace {

using namespace std::chrono_literals;
using platform::audio::VirtualBackend;
using platform::audio::VirtualConfig;

const tWAVEFORMATEX kPcm = MonoPcm16(16000);

// What the engine's callbacks saw.
struct Engine {
    std::mutex lock;
    audiotest::Samples captured;
    std::atomic<int> captureCalls{0}, playCalls{0}, badLengths{0};
    int16_t next = 1;

    static int Capture(void* user, uint64_t, uint8_t* data, uint32_t len) {
        auto* self = static_cast<Engine*>(user);
        if (len != 320) ++self->badLengths;
        std::lock_guard<std::mutex> hold(self->lock);
        const auto* s = reinterpret_cast<const int16_t*>(data);
        self->captured.insert(self->captured.end(), s, s + len / 2);
        ++self->captureCalls;
        return static_cast<int>(len);
    }
    static int Play(void* user, uint64_t, uint8_t* data, uint32_t len) {
        auto* self = static_cast<Engine*>(user);
        if (len != 320) ++self->badLengths;
        auto* s = reinterpret_cast<int16_t*>(data);
        for (uint32_t i = 0; i < len / 2; ++i) s[i] = 1000;
        ++self->playCalls;
        return static_cast<int>(len);
    }
    audiotest::Samples Captured() {
        std::lock_guard<std::mutex> hold(lock);
        return captured;
    }
};

bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class AudioManager : public ::testing::Test {
protected:
    void Use(VirtualConfig config) {
        backend = std::make_shared<VirtualBackend>(std::move(config));
        platform::audio::InstallBackend(backend);
    }
    void SetUp() override {
        VirtualConfig config;
        config.captureChunkSamples = 441;  // not a multiple of the frame
        config.playChunkSamples = 256;
        Use(config);
        handle = WAudio_Create(kPcm);
        ASSERT_TRUE(handle);
    }
    void TearDown() override {
        WAudio_Destroy(handle);
        platform::audio::InstallBackend(nullptr);
    }

    std::shared_ptr<VirtualBackend> backend;
    void* handle = nullptr;
    Engine engine;
};

TEST_F(AudioManager, ParametersTakeFourByteValuesOfKnownIdsOnly) {
    struct Row {
        int id;
        int size;
        bool accepted;
    };
    const Row rows[] = {
        {AUDIO_PARAM_AEC, 4, true},
        {AUDIO_PARAM_ANS, 4, true},
        {AUDIO_PARAM_VAD, 4, true},
        {AUDIO_PARAM_AGC, 4, true},
        {AUDIO_PARAM_CAP_MUTE, 4, true},
        {AUDIO_PARAM_PLAY_MUTE, 4, true},
        {AUDIO_PARAM_PLAY_MUTE_STATE, 4, true},
        {AUDIO_PARAM_CAP_MUTE, 1, false},  // 4 bytes only
        {AUDIO_PARAM_AEC, 2, false},
        {AUDIO_PARAM_AEC, 8, false},
        {AUDIO_PARAM_CAP_VOLUME, 4, false},  // no volumes on this layer
        {AUDIO_PARAM_PLAY_VOLUME, 4, false},
        {AUDIO_PARAM_CAP_INPUT_TYPE, 4, false},
        {AUDIO_PARAM_CAP_VOLUME_AUTO_ADJUST, 4, false},
        {AUDIO_PARAM_ENCODER, 4, false},
    };
    for (const Row& r : rows) {
        int32_t value[2] = {1, 0};
        EXPECT_EQ(WAudio_SetParam(handle, r.id, value, r.size), r.accepted) << r.id << "/" << r.size;
        int32_t out[2] = {-7, -7};
        EXPECT_EQ(WAudio_GetParam(handle, r.id, out, r.size), r.accepted) << r.id << "/" << r.size;
        if (r.accepted) {
            EXPECT_EQ(out[0], 1) << r.id;
        }
    }
    int32_t v = 0;
    EXPECT_FALSE(WAudio_SetParam(handle, AUDIO_PARAM_AEC, nullptr, 4));
    EXPECT_FALSE(WAudio_SetParam(nullptr, AUDIO_PARAM_AEC, &v, 4));
    // Play mute and its state are one flag.
    v = 0;
    ASSERT_TRUE(WAudio_SetParam(handle, AUDIO_PARAM_PLAY_MUTE_STATE, &v, 4));
    ASSERT_TRUE(WAudio_GetParam(handle, AUDIO_PARAM_PLAY_MUTE, &v, 4));
    EXPECT_EQ(v, 0);
}

TEST_F(AudioManager, WithoutACancellerTheSwitchesAreAcceptedAndReadAsOff) {
    WAudio::CLinuxAudioManager manager(16000, std::make_unique<WAudio::CLinuxAudioDeviceWrap>(), nullptr);
    int32_t v = 1;
    EXPECT_TRUE(manager.SetParam(AUDIO_PARAM_AEC, &v, 4));
    EXPECT_TRUE(manager.GetParam(AUDIO_PARAM_AEC, &v, 4));
    EXPECT_EQ(v, 0);
}

// Each direction opens its own stream: playing alone leaves the microphone
// closed, and the last stop closes the last stream.
TEST_F(AudioManager, EachDirectionOpensOnlyItsOwnStream) {
    ASSERT_TRUE(WAudio_StartPlay(handle, 0, &engine, &Engine::Play));
    EXPECT_EQ(backend->OpenStreams(), 1);
    ASSERT_TRUE(WaitFor([&] { return engine.playCalls.load() > 5; }));
    EXPECT_EQ(engine.captureCalls.load(), 0);
    ASSERT_TRUE(WAudio_StartCapture(handle, 0, &engine, &Engine::Capture));
    EXPECT_EQ(backend->OpenStreams(), 2);
    ASSERT_TRUE(WaitFor([&] { return engine.captureCalls.load() > 5; }));
    WAudio_StopCapture(handle);
    EXPECT_EQ(backend->OpenStreams(), 1);
    const int captured = engine.captureCalls.load();
    const int played = engine.playCalls.load();
    ASSERT_TRUE(WaitFor([&] { return engine.playCalls.load() > played + 3; }));
    EXPECT_EQ(engine.captureCalls.load(), captured);  // nothing after the stop returned
    WAudio_StopPlay(handle);
    EXPECT_EQ(backend->OpenStreams(), 0);
    EXPECT_EQ(engine.badLengths.load(), 0);
    // The virtual speaker played exactly what the engine gave.
    const audiotest::Samples out = backend->Recorded(0);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 1000; }));
}

// A canceller that notes the latencies it is given with each frame.
class LatencyNotingCanceller final : public WAudio::IAECProcessor {
public:
    bool Init(int, int) override { return true; }
    void Release() override {}
    void Reset() override {}
    int GetAEC() override { return 1; }
    void SetAEC(int) override {}
    int GetAGC() override { return 0; }
    void SetAGC(int) override {}
    int GetANS() override { return 0; }
    void SetANS(int) override {}
    int GetVAD() override { return 0; }
    void SetVAD(int) override {}
    void ProcessCaptureData(short*, int, bool&) override {
        std::lock_guard<std::mutex> hold(lock);
        capture.push_back(captureMs);
    }
    void ProcessSoundData(const short*, int) override {
        std::lock_guard<std::mutex> hold(lock);
        play.push_back(playMs);
    }
    void SetPlayLatency(int ms) override { playMs = ms; }
    void SetCaptureLatency(int ms) override { captureMs = ms; }
    std::vector<int> Capture() {
        std::lock_guard<std::mutex> hold(lock);
        return capture;
    }
    std::vector<int> Play() {
        std::lock_guard<std::mutex> hold(lock);
        return play;
    }

private:
    int playMs = -2, captureMs = -2;
    std::mutex lock;
    std::vector<int> capture, play;
};

// Every frame reaches the canceller with its own stream's latency: a
// captured frame with how long ago it was heard (its chunk of 441 samples
// and what the layer held of a frame, less a frame for each frame after the
// first of a chunk), a played one with how long until it is heard (a chunk
// of 256, more a frame for each after the first). A device thread that runs
// late reports that too (a captured chunk older, a played one sooner), so
// the figures are checked on the frames whose thread was on time.
TEST_F(AudioManager, TheCancellerIsToldEachFramesLatency) {
    auto owned = std::make_unique<LatencyNotingCanceller>();
    LatencyNotingCanceller& canceller = *owned;
    WAudio::CLinuxAudioManager manager(16000, std::make_unique<WAudio::CLinuxAudioDeviceWrap>(),
                                       std::move(owned));
    ASSERT_TRUE(manager.StartCapture(0, &engine, &Engine::Capture));
    ASSERT_TRUE(manager.StartPlay(0, &engine, &Engine::Play));
    ASSERT_TRUE(WaitFor([&] { return canceller.Capture().size() >= 40 && canceller.Play().size() >= 40; }));
    manager.StopPlay();
    manager.StopCapture();
    const auto captured = canceller.Capture();
    const auto played = canceller.Play();
    for (int ms : captured) EXPECT_GE(ms, 0);
    for (int ms : played) EXPECT_GE(ms, 0);
    auto some = [](const std::vector<int>& v, int lo, int hi) {
        return std::any_of(v.begin(), v.end(), [&](int ms) { return ms >= lo && ms <= hi; });
    };
    EXPECT_TRUE(some(captured, 441 * 1000 / 16000, 441 * 1000 / 16000 + 10));
    EXPECT_TRUE(some(played, 256 * 1000 / 16000 - 1, 256 * 1000 / 16000 + 20));
    // Some frames come second in their chunk, a frame younger.
    EXPECT_LT(*std::min_element(captured.begin(), captured.end()), 441 * 1000 / 16000);
}

// The tone microphone reaches the engine unchanged while every switch is off,
// in 10-ms frames although the hardware works in 441-sample chunks.
TEST_F(AudioManager, CapturedFramesReachTheEngineWhole) {
    ASSERT_TRUE(WAudio_StartCapture(handle, 0, &engine, &Engine::Capture));
    ASSERT_TRUE(WaitFor([&] { return engine.captureCalls.load() >= 30; }));
    WAudio_StopCapture(handle);
    const audiotest::Samples got = engine.Captured();
    EXPECT_EQ(engine.badLengths.load(), 0);
    EXPECT_NEAR(audiotest::ZeroCrossingHz(got), 1000.0, 3.0);
    EXPECT_NEAR(audiotest::ToneAmplitude(got, 1000.0), 8000.0, 50.0);
}

TEST_F(AudioManager, MutesSilenceEachDirection) {
    int32_t on = 1;
    ASSERT_TRUE(WAudio_SetParam(handle, AUDIO_PARAM_CAP_MUTE, &on, 4));
    ASSERT_TRUE(WAudio_SetParam(handle, AUDIO_PARAM_PLAY_MUTE, &on, 4));
    ASSERT_TRUE(WAudio_StartCapture(handle, 0, &engine, &Engine::Capture));
    ASSERT_TRUE(WAudio_StartPlay(handle, 0, &engine, &Engine::Play));
    ASSERT_TRUE(WaitFor([&] { return engine.playCalls.load() > 20; }));
    // Captured frames are not delivered; played frames are asked for but zeroed.
    EXPECT_EQ(engine.captureCalls.load(), 0);
    const audiotest::Samples muted = backend->Recorded(0);
    EXPECT_EQ(audiotest::Rms(muted), 0.0);
    int32_t off = 0;
    ASSERT_TRUE(WAudio_SetParam(handle, AUDIO_PARAM_CAP_MUTE, &off, 4));
    ASSERT_TRUE(WAudio_SetParam(handle, AUDIO_PARAM_PLAY_MUTE, &off, 4));
    backend->ClearRecorded();
    ASSERT_TRUE(
        WaitFor([&] { return engine.captureCalls.load() > 5 && backend->Recorded(0).size() > 1600; }));
    EXPECT_GT(audiotest::Rms(backend->Recorded(0)), 900.0);
}

// Failures are reported, with the reason in the log; a dead device opens
// and simply never delivers.
TEST_F(AudioManager, DevicesThatFailOrNeverCallBack) {
    VirtualConfig config;
    config.microphones.resize(2);
    config.microphones[0].failsToOpen = true;
    config.microphones[0].name = "Broken Microphone";
    config.microphones[1].dead = true;
    config.speakers[0].failsToOpen = true;
    Use(config);
    audiotest::LogCapture log;
    EXPECT_FALSE(WAudio_StartCapture(handle, 0, &engine, &Engine::Capture));
    EXPECT_FALSE(WAudio_StartPlay(handle, 0, &engine, &Engine::Play));
    EXPECT_EQ(log.Count("Broken Microphone cannot be opened"), 1);
    EXPECT_EQ(backend->OpenStreams(), 0);
    EXPECT_TRUE(WAudio_StartCapture(handle, 1, &engine, &Engine::Capture));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(engine.captureCalls.load(), 0);
}

TEST_F(AudioManager, DeviceNamesFollowTheLayersLists) {
    VirtualConfig config;
    config.microphones.resize(2);
    config.microphones[1].name = "Second Microphone";
    config.speakers[0].name = "Headset";
    Use(config);
    EXPECT_EQ(WAudio_GetCapDevicesCount(handle), 2u);
    EXPECT_EQ(WAudio_GetPlayDevicesCount(handle), 1u);
    wchar_t name[64];
    EXPECT_EQ(WAudio_GetCapDeviceInfo(handle, 1, name, 64), 17u);
    EXPECT_EQ(std::wstring(name), L"Second Microphone");
    EXPECT_EQ(WAudio_GetPlayDeviceInfo(handle, 0, name, 64), 7u);
    EXPECT_EQ(std::wstring(name), L"Headset");
    // No room for the terminator, or no such device: 0 and nothing written.
    wchar_t small[7];
    std::wmemset(small, L'X', 7);
    EXPECT_EQ(WAudio_GetPlayDeviceInfo(handle, 0, small, 7), 0u);
    EXPECT_EQ(small[0], L'X');
    EXPECT_EQ(WAudio_GetCapDeviceInfo(handle, 2, name, 64), 0u);
    EXPECT_EQ(WAudio_GetCapDevicesCount(nullptr), 0u);
}

// The device module's lists keep 63 bytes of a long name, cut where a
// character begins.
TEST_F(AudioManager, ListNamesAreCutAtCharacterBoundaries) {
    VirtualConfig config;
    config.microphones[0].name = std::string(61, 'm') + "\xE6\x97\xA5" + "zz";
    Use(config);
    WAudio::LinuxAudioCapInfo info;
    ASSERT_EQ(info.GetAudioCapDevicesCount(), 1u);
    char name[64];
    std::memset(name, 'X', sizeof name);
    EXPECT_EQ(info.GetAudioCapDevicesName(0, name), 0);
    EXPECT_EQ(std::string(name), std::string(61, 'm'));
    EXPECT_EQ(info.GetAudioCapDevicesName(5, name), 0);
    EXPECT_STREQ(name, "");
}

std::vector<std::wstring> g_lines;

void KeepLine(wchar_t const* format, ...) {
    va_list args;
    va_start(args, format);
    wchar_t text[512];
    std::vswprintf(text, 512, format, args);
    va_end(args);
    g_lines.push_back(text);
}

TEST_F(AudioManager, TheModulesLogFunctionReceivesTheLayersLines) {
    std::vector<std::wstring>& lines = g_lines;
    lines.clear();
    WAudio_SetLogFunc(&KeepLine);
    void* other = WAudio_Create(kPcm);
    WAudio_Destroy(other);
    WAudio_SetLogFunc(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"WAudio_Create,SampleRate:16000.\n");
    // The layer works on 16 kHz only.
    tWAVEFORMATEX eight = kPcm;
    eight.nSamplesPerSec = 8000;
    EXPECT_EQ(WAudio_Create(eight), nullptr);
}

}  // namespace
