// The two audio engines over virtual devices: what each operation answers,
// what the plug-in is asked and which plug-in samples are taken.
#include <gtest/gtest.h>

#include "AVCore/WAVDevice/NormalSpeexEngine.h"
#include "AVCore/WAVDevice/PluginAudioEngine.h"
#include "AVCore/WAVDevice/tests/DeviceTestSupport.h"
#include "AVCore/waudio/AudioParamIds.h"

namespace {

using devtest::FakePlugin;
using devtest::WaitFor;
using platform::audio::VirtualConfig;
using WAVDevice::CNormalSpeexEngine;
using WAVDevice::CPluginAudioEngine;

// Counts what an engine hands over.
struct Callback : WAVDevice::IAudioEngineDataCallback {
    // Atomic because the test thread polls these counters while the engine is still delivering
    // buffers.
    std::atomic<int> captured{0}, played{0};
    std::atomic<uint32_t> lastLen{0};
    int HandlePlayCallback(uint8_t*, uint32_t len) override {
        ++played;
        // Claims the whole buffer as filled though nothing was written into it. The tests count
        // play calls and never look at the sound.
        return static_cast<int>(len);
    }
    int HandleCaptureCallback(uint8_t*, uint32_t len) override {
        ++captured;
        // Stored after the count has gone up, so a reader that reacts to the very first call could
        // still see length 0. The frame test waits for more than five captures before it reads
        // this.
        lastLen.store(len);
        return static_cast<int>(len);
    }
};

class Engines : public ::testing::Test {
protected:
    // Config() is asked here and not in a constructor, because a virtual call during base
    // construction would not reach the override of a derived fixture such as BrokenDevices. The
    // backend must be in place before a test body builds and initialises its engine.
    void SetUp() override {
        backend = std::make_shared<platform::audio::VirtualBackend>(Config());
        platform::audio::InstallBackend(backend);
    }
    void TearDown() override { platform::audio::InstallBackend(nullptr); }
    virtual VirtualConfig Config() { return {}; }

    std::shared_ptr<platform::audio::VirtualBackend> backend;
    Callback callback;
    tWAVEFORMATEX format = MonoPcm16(16000);
    WAVDevice::AudioParam param;
};

// Each operation of the standard engine, initialised: the switches and mutes
// reach the audio manager; volumes and the input type are not there to set.
TEST_F(Engines, StandardEngineAnswers) {
    auto* engine = new CNormalSpeexEngine();
    ASSERT_EQ(engine->Init(&callback, format, param), S_OK);
    // A true answer is no promise that a set succeeds: 4103 is reported as supported here, yet
    // both attempts to set it below fail.
    for (int id : {AUDIO_PARAM_AEC, AUDIO_PARAM_ANS, AUDIO_PARAM_VAD, AUDIO_PARAM_AGC, 4103})
        EXPECT_TRUE(engine->SupportParam(id)) << id;
    for (int id : {4101, AUDIO_PARAM_ENCODER, 4104, 4105, 4114}) EXPECT_FALSE(engine->SupportParam(id)) << id;

    int32_t on = 1;
    int8_t flag = 1;
    EXPECT_EQ(engine->SetParam(AUDIO_PARAM_AEC, &on, 4), S_OK);
    int32_t got = 0;
    EXPECT_EQ(engine->GetParam(AUDIO_PARAM_AEC, &got, 4), S_OK);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(engine->SetParam(4103, &flag, 1), E_FAIL);  // 4 bytes only, and unknown below
    EXPECT_EQ(engine->SetParam(4103, &on, 4), E_FAIL);
    EXPECT_EQ(engine->SetParam(AUDIO_PARAM_ENCODER, &on, 4), E_FAIL);
    EXPECT_EQ(engine->SetParam(AUDIO_PARAM_AEC, nullptr, 4), E_POINTER);
    EXPECT_EQ(engine->GetParam(AUDIO_PARAM_AEC, nullptr, 4), E_POINTER);

    int volume = -1, max = -1, min = -1;
    EXPECT_EQ(engine->SetCapVolume(50), E_FAIL);
    EXPECT_EQ(engine->GetCapVolume(&volume, &max, &min), E_FAIL);
    EXPECT_EQ(engine->SetPlayVolume(50), E_FAIL);
    EXPECT_EQ(engine->GetPlayVolume(&volume, &max, &min), E_FAIL);
    EXPECT_EQ(engine->SetCapInputType(1), E_FAIL);
    uint32_t type = 0;
    EXPECT_EQ(engine->GetCapInputType(&type), E_FAIL);
    // The pointer is checked before the operation is refused: the same call with a valid pointer
    // answered E_FAIL just above.
    EXPECT_EQ(engine->GetCapInputType(nullptr), E_POINTER);

    bool mute = false;
    EXPECT_EQ(engine->SetCapMute(true), S_OK);
    EXPECT_EQ(engine->GetCapMute(&mute), S_OK);
    EXPECT_TRUE(mute);
    EXPECT_EQ(engine->SetPlayMute(true), S_OK);
    // Still true from the capture query, so it is cleared; otherwise the next check would pass
    // even if GetPlayMute wrote nothing.
    mute = false;
    EXPECT_EQ(engine->GetPlayMute(&mute), S_OK);
    EXPECT_TRUE(mute);
    EXPECT_EQ(engine->GetCapMute(nullptr), E_POINTER);
    // The engine destroys itself through this call, so the pointer must not be used afterwards.
    engine->DeleteSelfObject();
}

// Before Init there is no audio manager: what each operation says then.
TEST_F(Engines, StandardEngineWithoutAManager) {
    auto* engine = new CNormalSpeexEngine();
    int volume = -1, max = -1, min = -1;
    // The answers differ from those after Init: there GetCapVolume and SetPlayVolume fail, here
    // both succeed and the volume reads 0. Code that takes S_OK as proof of a working device would
    // be misled.
    EXPECT_EQ(engine->GetCapVolume(&volume, &max, &min), S_OK);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(engine->SetPlayVolume(10), S_OK);
    EXPECT_EQ(engine->SetCapVolume(10), E_FAIL);
    EXPECT_EQ(engine->SetCapMute(true), E_FAIL);
    bool mute;
    EXPECT_EQ(engine->GetCapMute(&mute), E_FAIL);
    EXPECT_EQ(engine->StartCapture(0), E_FAIL);
    EXPECT_EQ(engine->StartPlay(0), E_FAIL);
    EXPECT_EQ(engine->StartAudioDevice(0, 0), E_FAIL);
    // Stopping with nothing started counts as success, so a caller may stop without remembering
    // whether its start worked.
    EXPECT_EQ(engine->StopAudioDevice(), S_OK);
    int32_t v = 1;
    EXPECT_EQ(engine->SetParam(AUDIO_PARAM_AEC, &v, 4), E_FAIL);
    engine->DeleteSelfObject();
}

TEST_F(Engines, StandardEngineDeliversFramesAndStops) {
    // Declared before the engine and read after its deletion, because one of the expected lines is
    // written while the engine is destroyed.
    devtest::ModuleLog log;
    auto* engine = new CNormalSpeexEngine();
    ASSERT_EQ(engine->Init(&callback, format, param), S_OK);
    ASSERT_EQ(engine->StartAudioDevice(0, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return callback.captured.load() > 5 && callback.played.load() > 5; }));
    // 320 bytes are 160 samples of 16 bits, which is 10 ms of mono sound at 16000 samples a
    // second.
    EXPECT_EQ(callback.lastLen.load(), 320u);
    EXPECT_EQ(engine->StopAudioDevice(), S_OK);
    // Read after the stop has returned. The 40 ms pause is long enough for about four more 10 ms
    // frames, so a capture that was still running would change the count.
    const int captured = callback.captured.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(callback.captured.load(), captured);
    engine->DeleteSelfObject();
    EXPECT_EQ(log.Count("NormalSpeexEngine::Start Audio Capture Device 0 OK."), 1);
    EXPECT_EQ(log.Count("NormalSpeexEngine::Start Audio Play Device 0 OK."), 1);
    EXPECT_EQ(log.Count("NormalSpeexEngine::Destruction NormalSpeexEngine."), 1);
}

class BrokenDevices : public Engines {
protected:
    VirtualConfig Config() override {
        VirtualConfig c;
        // Relies on the default configuration already listing a microphone. The speaker settings
        // stay as they were, so playback can still start in this fixture.
        c.microphones[0].failsToOpen = true;
        return c;
    }
};

// A device that cannot open is a failure of the start, not a success.
TEST_F(BrokenDevices, StartFailuresAreReported) {
    devtest::ModuleLog log;
    auto* engine = new CNormalSpeexEngine();
    ASSERT_EQ(engine->Init(&callback, format, param), S_OK);
    EXPECT_EQ(engine->StartCapture(0), E_FAIL);
    EXPECT_EQ(engine->StartAudioDevice(0, 0), E_FAIL);  // play starts; capture does not
    // The failed combined start does not roll playback back: buffers are still being asked for
    // after E_FAIL was returned.
    EXPECT_TRUE(WaitFor([&] { return callback.played.load() > 2; }));
    // One line comes from StartCapture and one from the capture half of StartAudioDevice.
    EXPECT_EQ(log.Count("NormalSpeexEngine::Start Audio Capture Device 0 Failed."), 2);
    engine->DeleteSelfObject();
}

TEST_F(Engines, PluginEngineCapturesFromThePluginAndPlaysThroughTheManager) {
    // The engine keeps a plain pointer to the plug-in, so the plug-in has to outlive the engine;
    // each plug-in test deletes its engine before this local goes out of scope.
    FakePlugin plugin;
    auto* engine = new CPluginAudioEngine(&plugin);
    ASSERT_EQ(engine->Init(&callback, format, param), S_OK);
    ASSERT_EQ(engine->StartCapture(3), S_OK);
    // The order matters: format first, then the callback, and the stream is enabled last, so no
    // sample can arrive before there is somewhere to send it. Device index 3 appears in none of
    // these calls.
    EXPECT_EQ(plugin.Calls(), (std::vector<std::string>{"SetMediaFormat(1,20)", "SetSampleCallback(1,fn)",
                                                        "EnableMediaStream(1,1)"}));
    // Five 32-bit words make the 20 bytes announced in SetMediaFormat, and the first word repeats
    // that size. The sample rate is the third word and the bits per sample the last.
    EXPECT_EQ(plugin.Format(), (std::vector<uint32_t>{20, 1, 16000, 1, 16}));

    // Samples in the format it asked for, or without a format, are taken;
    // one in another format is not.
    std::vector<uint8_t> pcm(640, 0);
    std::vector<uint32_t> same = plugin.Format();
    std::vector<uint32_t> eight = {20, 1, 8000, 1, 16};
    // The last row has the right contents but claims 16 bytes instead of 20, so a matching start
    // of the record is not enough.
    const struct {
        const void* format;
        uint32_t size;
        bool taken;
    } samples[] = {
        {same.data(), 20, true}, {nullptr, 0, true}, {eight.data(), 20, false}, {same.data(), 16, false}};
    for (const auto& s : samples) {
        const int before = callback.captured.load();
        // Send returns true for refused samples as well: it tells that a callback was set, not
        // that the engine took the data. The count is compared at once, without waiting, so this
        // relies on the capture callback running inside Send.
        ASSERT_TRUE(plugin.Send(s.format, s.size, pcm.data(), pcm.size()));
        EXPECT_EQ(callback.captured.load() - before, s.taken ? 1 : 0);
    }
    // The 640 byte sample arrives in one piece; it is not cut into the 320 byte frames that the
    // standard engine delivers.
    EXPECT_EQ(callback.lastLen.load(), 640u);

    // Playback goes through the audio manager to the virtual speaker.
    ASSERT_EQ(engine->StartPlay(0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return callback.played.load() > 3; }));

    plugin.ClearCalls();
    EXPECT_EQ(engine->StopCapture(), S_OK);
    // The reverse of the start: the stream is switched off before its callback is taken away.
    EXPECT_EQ(plugin.Calls(),
              (std::vector<std::string>{"EnableMediaStream(1,0)", "SetSampleCallback(1,null)"}));
    EXPECT_FALSE(engine->SupportParam(AUDIO_PARAM_AEC));
    int32_t v = 1;
    EXPECT_EQ(engine->SetParam(AUDIO_PARAM_AEC, &v, 4), E_FAIL);
    EXPECT_EQ(engine->SetParam(AUDIO_PARAM_AEC, nullptr, 4), E_POINTER);
    EXPECT_EQ(engine->SetCapVolume(3), E_NOTIMPL);
    int volume = -1, max = -1, min = -1;
    EXPECT_EQ(engine->GetCapVolume(&volume, &max, &min), E_NOTIMPL);
    // The outputs are filled in even though the call answers E_NOTIMPL, so a caller that ignores
    // the code still reads a usable range.
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(max, 100);
    EXPECT_EQ(engine->SetCapMute(true), E_NOTIMPL);
    bool mute;
    EXPECT_EQ(engine->GetCapMute(&mute), E_NOTIMPL);
    EXPECT_EQ(engine->GetCapMute(nullptr), E_POINTER);
    EXPECT_EQ(engine->SetPlayMute(true), S_OK);
    EXPECT_EQ(engine->GetPlayMute(&mute), S_OK);
    EXPECT_TRUE(mute);
    EXPECT_EQ(engine->SetCapInputType(1), E_NOTIMPL);
    engine->DeleteSelfObject();
}

TEST_F(Engines, PluginThatRefusesTheFormatLeavesCaptureOff) {
    devtest::ModuleLog log;
    FakePlugin plugin;
    plugin.formatResult = static_cast<HRESULT>(0x80070057u);
    auto* engine = new CPluginAudioEngine(&plugin);
    ASSERT_EQ(engine->Init(&callback, format, param), S_OK);
    // The plug-in's own code comes back unchanged, not folded into E_FAIL, and the log line below
    // prints the same value.
    EXPECT_EQ(engine->StartCapture(1), static_cast<HRESULT>(0x80070057u));
    // The start ends at the first refusal: no callback is set and no stream enabled, so there is
    // nothing to undo.
    EXPECT_EQ(plugin.Calls(), std::vector<std::string>{"SetMediaFormat(1,20)"});
    EXPECT_EQ(log.Count("PluginAudioEngine::Start Audio Capture Device 1 Failed,hr = 0x80070057."), 1);
    engine->DeleteSelfObject();
}

TEST_F(Engines, DetachedPluginEngineKeepsPlaying) {
    FakePlugin plugin;
    auto* engine = new CPluginAudioEngine(&plugin);
    ASSERT_EQ(engine->Init(&callback, format, param), S_OK);
    ASSERT_EQ(engine->StartAudioDevice(0, 0), S_OK);
    // Detaching gives the pointer back and forgets it, so a second call has nothing left to
    // return. From then on a capture start has no interface to use, while a stop still succeeds.
    EXPECT_EQ(engine->DetachAVPlugin(), &plugin);
    EXPECT_EQ(engine->DetachAVPlugin(), nullptr);
    EXPECT_EQ(engine->StartCapture(0), E_NOINTERFACE);
    EXPECT_EQ(engine->StopCapture(), S_OK);
    // Taken after the detach, so the further buffers waited for prove that playback goes on
    // without the plug-in.
    const int played = callback.played.load();
    ASSERT_TRUE(WaitFor([&] { return callback.played.load() > played + 3; }));
    EXPECT_FALSE(plugin.Send(nullptr, 0, nullptr, 0));  // its callback was cleared
    engine->DeleteSelfObject();
}

}  // namespace
