// The audio device component over virtual devices and a fake plug-in: every
// operation, the parameter routing, engine choice and re-creation, the sink
// and accumulator rules, play local and the soft mute.
#include "AVCore/WAVDevice/AudioDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "AVCore/WAVDevice/NormalSpeexEngine.h"
#include "AVCore/WAVDevice/PluginAudioEngine.h"
#include "AVCore/WAVDevice/tests/DeviceTestSupport.h"
#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"

namespace {

using devtest::FakePlugin;
using devtest::KeepingSink;
using devtest::WaitFor;
using platform::audio::VirtualConfig;
using WAVDevice::CAudioDevice;

// One component, made as its creation function makes it, over a global
// device manager of its own virtual devices.
class Component {
public:
    explicit Component(VirtualConfig config = {}) : devices(std::move(config)) {
        int result = -1;
        inner = CAudioDevice::CreateInstance(nullptr, &devices.factory, &result);
        EXPECT_EQ(result, S_OK);
        void* out = nullptr;
        EXPECT_EQ(inner->NonDelegatingQueryInterface(IID_IAudioDevice, &out), S_OK);
        device = static_cast<IAudioDevice*>(out);
        EXPECT_EQ(inner->NonDelegatingQueryInterface(IID_IAudioEncSource, &out), S_OK);
        source = static_cast<IAudioEncSource*>(out);
        self = static_cast<CAudioDevice*>(device);
    }
    ~Component() { Drop(); }
    // Releases the last references: the component goes.
    void Drop() {
        if (!device) return;
        source->Release();
        device->Release();
        device = nullptr;
    }

    devtest::ModuleLog log;
    devtest::VirtualDevices devices;
    FRAMEWORKSDK::CFrameUnknown* inner = nullptr;
    IAudioDevice* device = nullptr;
    IAudioEncSource* source = nullptr;
    CAudioDevice* self = nullptr;
};

TEST(AudioDevice, EngineOperationsAnswerNoInterfaceUntilAnEngineExists) {
    Component c;
    IAudioDevice& d = *c.device;
    int v = 0, max = 0, min = 0;
    bool b = false;
    uint32_t t = 0;
    const HRESULT results[] = {d.StopCapture(),
                               d.StopPlay(),
                               d.StopAudioDevice(),
                               d.SetCapVolume(1),
                               d.GetCapVolume(&v, &max, &min),
                               d.SetPlayVolume(1),
                               d.GetPlayVolume(&v, &max, &min),
                               d.SetCapMute(true),
                               d.GetCapMute(&b),
                               d.SetPlayMute(true),
                               d.GetPlayMute(&b),
                               d.SetCapInputType(2),
                               d.GetCapInputType(&t)};
    for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], E_NOINTERFACE) << "operation " << i;
    EXPECT_EQ(c.self->EngineForTest(), nullptr);
    const HRESULT nulls[] = {d.GetCapMute(nullptr),        d.GetPlayMute(nullptr),
                             d.GetCapInputType(nullptr),   d.GetPlayLocal(nullptr),
                             d.GetPlaySoftMute(nullptr),   d.GetPlayDataFormat(nullptr),
                             d.SetParam(4097, nullptr, 4), d.GetParam(4097, nullptr, 4)};
    for (size_t i = 0; i < std::size(nulls); ++i) EXPECT_EQ(nulls[i], E_POINTER) << "operation " << i;
    tWAVEFORMATEX format;
    ASSERT_EQ(d.GetPlayDataFormat(&format), S_OK);
    EXPECT_EQ(format, audiotest::Pcm16k());
    // The wishes stay for the engine made later.
    EXPECT_TRUE(c.self->ParamsForTest().bCapMute);
}

// Stored values, where each id goes without an engine, and the value sizes.
TEST(AudioDevice, ParametersAreStoredAndRouted) {
    Component c;
    IAudioDevice& d = *c.device;
    struct Get {
        int id;
        HRESULT result;
        int32_t value;
    };
    for (const Get& g :
         {Get{4097, S_OK, 1}, Get{4098, S_OK, 1}, Get{4099, S_OK, 1}, Get{4100, S_OK, 1}, Get{4103, S_OK, 0},
          Get{4102, S_OK, 5}, Get{4101, E_FAIL, 0}, Get{4104, E_FAIL, 0}, Get{4105, E_FAIL, 0}}) {
        int32_t value = -9;
        EXPECT_EQ(d.GetParam(g.id, &value, 4), g.result) << g.id;
        if (g.result == S_OK) {
            EXPECT_EQ(value, g.value) << g.id;
        }
    }
    struct Set {
        int id;
        int32_t value;
        int size;
        HRESULT result;  // with no engine: only the capture chain may take it
        int32_t stored;  // read back with 4 bytes; -9 when nothing is stored
    };
    const Set rows[] = {
        {4097, 0, 4, E_FAIL, 0},         // the engine's; kept for it
        {4098, 0, 4, E_FAIL, 0},         // the chain has no noise switch
        {4099, 0, 4, S_OK, 0},           // the chain's voice detector
        {4100, 0, 4, E_FAIL, 0},         // nor a gain switch
        {4103, 1, 1, E_FAIL, 1},         // one byte, as the conference core sends it
        {4097, 0x0101, 2, E_FAIL, 257},  // two bytes
        {4102, 6, 4, S_OK, 6},           // the codec, always the chain's
        {4105, 3, 4, S_OK, -9},          // accepted without effect
        {4104, 1, 4, E_FAIL, -9},        {4101, 1, 4, E_FAIL, -9},
        {4097, 1, 3, E_INVALIDARG, 257},  // no other sizes, nothing read
        {4097, 1, 8, E_INVALIDARG, 257}, {4097, 1, 0, E_INVALIDARG, 257},
    };
    for (const Set& r : rows) {
        int64_t value = r.value;
        EXPECT_EQ(d.SetParam(r.id, &value, r.size), r.result) << r.id << "/" << r.size;
        int32_t back = -9;
        d.GetParam(r.id, &back, 4);
        EXPECT_EQ(back, r.stored) << r.id << "/" << r.size;
    }
    int8_t one = -1;
    ASSERT_EQ(d.GetParam(4103, &one, 1), S_OK);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(d.GetParam(4103, &one, 3), E_INVALIDARG);
    EXPECT_EQ(c.log.Count("SetParam,ParamType = 4102,Value = 6."), 1);
}

TEST(AudioDevice, StartingMakesTheStandardEngineWithTheStoredValues) {
    Component c;
    IAudioDevice& d = *c.device;
    int32_t off = 0;
    d.SetParam(4097, &off, 4);
    ASSERT_EQ(d.StartAudioDevice(0, 0), S_OK);
    auto* engine = c.self->EngineForTest();
    ASSERT_NE(dynamic_cast<WAVDevice::CNormalSpeexEngine*>(engine), nullptr);
    int32_t aec = -1;
    ASSERT_EQ(engine->GetParam(4097, &aec, 4), S_OK);
    EXPECT_EQ(aec, 0);
    // Now the engine takes the switches.
    int32_t on = 1;
    EXPECT_EQ(d.SetParam(4097, &on, 4), S_OK);
    EXPECT_EQ(d.SetParam(4098, &off, 4), S_OK);
    EXPECT_EQ(d.SetCapMute(true), S_OK);
    bool mute = false;
    EXPECT_EQ(d.GetCapMute(&mute), S_OK);
    EXPECT_TRUE(mute);
    EXPECT_EQ(d.SetCapVolume(10), E_FAIL);  // no volumes on this platform
    int volume = 0, max = 0, min = 0;
    EXPECT_EQ(d.GetPlayVolume(&volume, &max, &min), E_FAIL);
    EXPECT_EQ(d.StopAudioDevice(), S_OK);
    EXPECT_EQ(c.self->EngineForTest(), engine);  // stopping keeps the engine
}

// A capture-device change that needs another engine re-applies AEC, ANS,
// AGC, the automatic volume and both mutes to it, but not VAD.
TEST(AudioDevice, ANewEngineGetsTheSwitchesAndMutesButNotVAD) {
    Component c;
    IAudioDevice& d = *c.device;
    ASSERT_EQ(d.StartPlay(0), S_OK);  // an engine for capture device -1
    int32_t vad = 1, agc = 1;
    d.SetParam(4099, &vad, 4);
    d.SetParam(4100, &agc, 4);
    d.SetCapMute(true);
    ASSERT_EQ(c.log.Count("NormalSpeexEngine::Construction NormalSpeexEngine."), 1);
    ASSERT_EQ(d.StartCapture(0), S_OK);  // -1 -> 0: another engine
    EXPECT_EQ(c.log.Count("NormalSpeexEngine::Construction NormalSpeexEngine."), 2);
    EXPECT_EQ(c.log.Count("NormalSpeexEngine::Destruction NormalSpeexEngine."), 1);
    auto* engine = c.self->EngineForTest();
    int32_t got = -1;
    ASSERT_EQ(engine->GetParam(4100, &got, 4), S_OK);
    EXPECT_EQ(got, 1);
    ASSERT_EQ(engine->GetParam(4099, &got, 4), S_OK);
    EXPECT_EQ(got, 0);  // VAD is not applied at creation
    bool mute = false;
    ASSERT_EQ(engine->GetCapMute(&mute), S_OK);
    EXPECT_TRUE(mute);
    // Moving between two listed microphones keeps the engine.
    ASSERT_EQ(d.StartCapture(-1), S_OK);
    ASSERT_EQ(d.StartCapture(0), S_OK);
    EXPECT_EQ(c.log.Count("NormalSpeexEngine::Construction NormalSpeexEngine."), 3);  // -1 -> 0 again
}

TEST(AudioDevice, APluginMicrophoneGetsThePluginEngineOnce) {
    FakePlugin plugin;
    Component c;
    wchar_t label[] = L"Plug-in Microphone";
    ASSERT_EQ(c.devices.manager->AddAudioPlugin(&plugin, label), S_OK);  // index 1
    IAudioDevice& d = *c.device;
    ASSERT_EQ(d.StartCapture(1), S_OK);
    ASSERT_NE(dynamic_cast<WAVDevice::CPluginAudioEngine*>(c.self->EngineForTest()), nullptr);
    EXPECT_EQ(plugin.Calls().back(), "EnableMediaStream(1,1)");
    // The plug-in engine supports no parameter: stored, and applied later.
    int32_t off = 0;
    EXPECT_EQ(d.SetParam(4097, &off, 4), E_FAIL);
    EXPECT_EQ(d.SetCapMute(true), E_NOTIMPL);

    // A second component cannot take the same plug-in device.
    int result = -1;
    auto* other = CAudioDevice::CreateInstance(nullptr, &c.devices.factory, &result);
    ASSERT_EQ(result, S_OK);
    void* out = nullptr;
    other->NonDelegatingQueryInterface(IID_IAudioDevice, &out);
    auto* second = static_cast<IAudioDevice*>(out);
    EXPECT_EQ(second->StartCapture(1), WAVDevice::kDeviceInUse);
    second->Release();

    // Back to a listed microphone: the standard engine, with AEC off.
    ASSERT_EQ(d.StartCapture(0), S_OK);
    auto* engine = c.self->EngineForTest();
    ASSERT_NE(dynamic_cast<WAVDevice::CNormalSpeexEngine*>(engine), nullptr);
    EXPECT_EQ(dynamic_cast<WAVDevice::CPluginAudioEngine*>(engine), nullptr);
    int32_t aec = -1;
    ASSERT_EQ(engine->GetParam(4097, &aec, 4), S_OK);
    EXPECT_EQ(aec, 0);
    EXPECT_EQ(plugin.Calls().back(), "SetSampleCallback(1,null)");
}

TEST(AudioDevice, EncodersDevicesAndSources) {
    VirtualConfig config;
    config.speakers[0].name = "Desk Speaker";
    Component c(config);
    IAudioDevice& d = *c.device;
    ASSERT_EQ(d.GetEncoderCount(), 8u);
    for (int i = 0; i < 8; ++i) {
        int id = 0, rate = 0;
        wchar_t name[64] = {};
        ASSERT_EQ(d.GetEncoderInfo(i, &id, &rate, name, 64), S_OK);
        EXPECT_EQ(static_cast<uint32_t>(id), g_AudioCodec[i].nCodecID);
        EXPECT_EQ(static_cast<uint32_t>(rate), g_AudioCodec[i].nBitrate);
        EXPECT_EQ(std::wstring(name), g_AudioCodec[i].szName);
    }
    int id = 0, rate = 0;
    wchar_t small[4] = {L'X'};
    EXPECT_EQ(d.GetEncoderInfo(0, &id, &rate, small, 4), S_OK);
    EXPECT_EQ(small[0], L'X');  // copied only when it fits
    EXPECT_EQ(d.GetEncoderInfo(8, &id, &rate, nullptr, 0), E_FAIL);
    EXPECT_EQ(d.GetEncoderInfo(-1, &id, &rate, nullptr, 0), E_FAIL);
    EXPECT_EQ(d.GetEncoderInfo(0, nullptr, &rate, nullptr, 0), E_POINTER);

    EXPECT_EQ(d.GetCapDevicesCount(), 1u);
    EXPECT_EQ(d.GetPlayDevicesCount(), 1u);
    wchar_t name[64];
    ASSERT_EQ(d.GetPlayDeviceInfo(0, name, 64), S_OK);
    EXPECT_EQ(std::wstring(name), L"Desk Speaker");
    EXPECT_EQ(d.GetCapDeviceInfo(1, name, 64), E_INVALIDARG);

    const uint32_t a = d.AddSource(), b = d.AddSource();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(d.SourceIsExist(a));
    EXPECT_EQ(d.SetSourceVolume(a, 40), S_OK);
    int volume = -1, max = -1, min = -1;
    ASSERT_EQ(d.GetSourceVolume(a, &volume, &max, &min), S_OK);
    EXPECT_EQ(volume, 40);
    EXPECT_EQ(max, 100);
    EXPECT_EQ(min, 0);
    ASSERT_EQ(d.GetSourceVolume(999, &volume, nullptr, nullptr), S_OK);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(d.SetSourceVolume(999, 40), S_OK);  // ignored
    audiotest::RecordingClock clock;
    EXPECT_EQ(d.SetSyncTime(a, &clock), S_OK);
    EXPECT_EQ(d.SetSyncTime(999, &clock), E_FAIL);
    uint8_t junk[10] = {};
    EXPECT_EQ(d.WriteSource(999, junk, 10), E_FAIL);
    EXPECT_EQ(d.RemoveSource(a), S_OK);
    EXPECT_EQ(d.RemoveSource(a), E_FAIL);
    EXPECT_FALSE(d.SourceIsExist(a));
    EXPECT_EQ(c.log.Count("Add Audio Source " + std::to_string(b) + "."), 1);
}

// Captured chunks go through the worker into 40-ms blocks; what does not
// fill a block waits for the next chunk. A chunk longer than the
// accumulator is taken in pieces.
TEST(AudioDevice, CapturedChunksBecomeBlocksOf1280Bytes) {
    Component c;
    KeepingSink sink;
    const audiotest::Samples tone = audiotest::Tone(1000.0, 8000.0, 40000);
    auto* bytes = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(tone.data()));

    // With nobody listening the chunk is dropped and the next starts afresh.
    EXPECT_EQ(c.self->HandleCaptureCallback(bytes, 1000), 0);
    ASSERT_EQ(c.source->AddDataSink(&sink, 0x1234567890ull), S_OK);
    ASSERT_EQ(c.source->AddDataSink(&sink, 7), S_OK);  // once; the first user data stays
    struct Step {
        uint32_t chunk;
        size_t packets;    // in total after the chunk
        uint32_t waiting;  // bytes left for the next block
    };
    const Step steps[] = {{1000, 0, 1000}, {640, 1, 360}, {40000, 32, 680}};
    size_t at = 0;
    for (const Step& s : steps) {
        ASSERT_EQ(c.self->HandleCaptureCallback(bytes + at, s.chunk), static_cast<int>(s.chunk));
        at += s.chunk;
        ASSERT_TRUE(WaitFor([&] {
            return sink.Count() == s.packets && c.self->AccumulatedForTest() == s.waiting;
        })) << s.chunk
            << ": " << sink.Count() << " packets, " << c.self->AccumulatedForTest() << " bytes";
    }
    const auto packets = sink.Buffers();
    const AudioCodecInfo* codec = AudioCodec_GetInfo(5);
    for (const auto& p : packets) {
        ASSERT_EQ(p.size(), WAUDIOFILTER::kAudioHeaderSize + 2 * codec->nEncFrameBytes);
        EXPECT_EQ(p[0] & 0x0F, 5);
        EXPECT_EQ(p[1], 40);  // ms
    }
    EXPECT_EQ(sink.LastUser(), 0x34567890u);

    // Delivery off: blocks are still encoded, sinks see nothing.
    c.source->EnableDataSink(false);
    c.self->HandleCaptureCallback(bytes, 1280);
    // The worker takes chunks in order and hands a block to the sinks before
    // it notes what is left, so once the 100 bytes after the block show, the
    // block's delivery would already have happened.
    c.self->HandleCaptureCallback(bytes, 100);
    ASSERT_TRUE(WaitFor([&] { return c.self->AccumulatedForTest() == 680 + 1280 - 1280 + 100; }))
        << c.self->AccumulatedForTest() << " bytes";
    EXPECT_EQ(sink.Count(), 32u);
    c.source->RemoveDataSink(&sink);
    EXPECT_EQ(c.log.Count("RemoveCapDataSink "), 1);
}

TEST(AudioDevice, PlayLocalKeepsOneSourceAndHearsTheCapture) {
    Component c;
    IAudioDevice& d = *c.device;
    ASSERT_EQ(d.SetPlayLocal(true), S_OK);
    const uint32_t id = c.self->PlayLocalSourceForTest();
    ASSERT_NE(id, 0u);
    ASSERT_EQ(d.SetPlayLocal(true), S_OK);
    EXPECT_EQ(c.self->PlayLocalSourceForTest(), id);  // the same source again
    bool on = false;
    ASSERT_EQ(d.GetPlayLocal(&on), S_OK);
    EXPECT_TRUE(on);
    // With no sink the capture is still encoded, for the local source.
    ASSERT_EQ(d.StartAudioDevice(0, 0), S_OK);
    // Without the echo canceller: to it, the tone played back a moment
    // after it was captured is that tone's echo (a tone is the same at
    // every delay), and it takes the tone out.
    int32_t off = 0;
    ASSERT_EQ(d.SetParam(AUDIO_PARAM_AEC, &off, 4), S_OK);
    ASSERT_TRUE(WaitFor([&] {
        const auto played = c.devices.backend->Recorded(0);
        return played.size() > 16000 &&
               audiotest::ToneAmplitude(played, 1000.0, played.size() - 3200) > 1000.0;
    }));
    ASSERT_EQ(d.SetPlayLocal(false), S_OK);
    EXPECT_EQ(c.self->PlayLocalSourceForTest(), 0u);
    EXPECT_FALSE(d.SourceIsExist(id));
}

// The soft mute silences the speaker and the play sinks; the sources are
// still consumed and the mix is still measured.
TEST(AudioDevice, SoftMuteSilencesTheSpeakerAndThePlaySinks) {
    Component c;
    IAudioDevice& d = *c.device;
    KeepingSink played;
    d.AddPlayDataSink(&played, 9);
    const uint32_t id = d.AddSource();
    int energy = -1;
    d.GetPlayEnergy(&energy, nullptr, nullptr);  // the mixer measures from the first question on
    EXPECT_EQ(energy, 0);
    ASSERT_EQ(d.StartPlay(0), S_OK);
    // A remote tone, arriving at its pace.
    devtest::PacketFeeder feeder(&d, id,
                                 audiotest::MakePackets(6, audiotest::Tone(440.0, 8000.0, 64000), 5000));
    ASSERT_TRUE(WaitFor([&] {
        const auto out = c.devices.backend->Recorded(0);
        return out.size() > 3200 && audiotest::ToneAmplitude(out, 440.0, out.size() - 3200) > 2000.0;
    }));
    const size_t atMute = c.devices.backend->Recorded(0).size();
    d.SetPlaySoftMute(true);
    // Chunks mixed before the mute may still be on their way out; once the
    // speaker has played a muted 10 ms, every later chunk is muted too.
    ASSERT_TRUE(WaitFor([&] {
        const auto out = c.devices.backend->Recorded(0);
        return out.size() >= atMute + 160 &&
               std::all_of(out.end() - 160, out.end(), [](int16_t v) { return v == 0; });
    }));
    c.devices.backend->ClearRecorded();
    const size_t before = played.Count();
    ASSERT_TRUE(WaitFor(
        [&] { return c.devices.backend->Recorded(0).size() >= 3200 && played.Count() > before + 5; }));
    EXPECT_EQ(audiotest::Rms(c.devices.backend->Recorded(0)), 0.0);
    const auto buffers = played.Buffers();
    for (size_t i = before + 2; i < buffers.size(); ++i)
        for (uint8_t byte : buffers[i]) ASSERT_EQ(byte, 0);
    EXPECT_EQ(played.LastUser(), 9u);
    d.GetPlayEnergy(&energy, nullptr, nullptr);
    EXPECT_GT(energy, 0);
    bool muted = false;
    d.GetPlaySoftMute(&muted);
    EXPECT_TRUE(muted);
    d.RemovePlayDataSink(&played);
}

// A microphone that cannot be opened: the start says so, the speaker plays,
// and the component goes on working without sound in.
TEST(AudioDevice, ADeviceThatCannotOpenIsAFailureAndTheRestWorks) {
    VirtualConfig config;
    config.microphones[0].failsToOpen = true;
    Component c(config);
    IAudioDevice& d = *c.device;
    EXPECT_EQ(d.StartAudioDevice(0, 0), E_FAIL);
    EXPECT_EQ(c.log.Count("did not start"), 1) << c.log.All();
    EXPECT_TRUE(WaitFor([&] { return c.devices.backend->Recorded(0).size() > 1600; }));
    EXPECT_NE(d.AddSource(), 0u);
    EXPECT_EQ(d.StopAudioDevice(), S_OK);
    EXPECT_EQ(c.devices.backend->OpenStreams(), 0);
}

// When the component goes, its streams stop with it.
TEST(AudioDevice, NothingRunsAfterTheComponentIsGone) {
    Component c;
    ASSERT_EQ(c.device->StartAudioDevice(0, 0), S_OK);
    EXPECT_EQ(c.devices.backend->OpenStreams(), 2);
    c.Drop();
    EXPECT_EQ(c.devices.backend->OpenStreams(), 0);
    EXPECT_EQ(c.log.Count("Destruction AudioDevice Component."), 1);
}

}  // namespace
