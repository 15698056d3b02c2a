// The audio device component end to end inside one process, on virtual
// devices in real time: the tone microphone through the capture chain into
// packets, those packets through a mixer source to the virtual speaker; and
// the echo room, where echo cancellation must take a clear share of the
// speaker's echo out of what is sent.
#include <gtest/gtest.h>

#include <filesystem>

#include "AVCore/WAVDevice/AudioDevice.h"
#include "AVCore/WAVDevice/tests/DeviceTestSupport.h"
#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudiofilter/AudioPacket.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"
#include "tests/support/SoxStat.h"

namespace {

using devtest::KeepingSink;
using devtest::WaitFor;
using platform::audio::VirtualConfig;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The component as the module makes it, over its own virtual devices.
class Device {
public:
    explicit Device(VirtualConfig config) : devices(std::move(config)) {
        int result = -1;
        FRAMEWORKSDK::CFrameUnknown* inner =
            WAVDevice::CAudioDevice::CreateInstance(nullptr, &devices.factory, &result);
        EXPECT_EQ(result, S_OK);
        void* out = nullptr;
        inner->NonDelegatingQueryInterface(IID_IAudioDevice, &out);
        device = static_cast<IAudioDevice*>(out);
    }
    ~Device() { device->Release(); }
    void Set(int id, int32_t value) { EXPECT_EQ(device->SetParam(id, &value, 4), S_OK) << id; }

    devtest::VirtualDevices devices;
    IAudioDevice* device = nullptr;
};

// Writes every packet it gets into a mixer source of the same component, as
// a receiver of the packets would.
class Loopback : public IAudioDataSink {
public:
    Loopback(IAudioDevice* device, uint32_t source) : m_device(device), m_source(source) {}
    HRESULT OnAudioData(uint8_t* data, uint32_t len, uint32_t) override {
        if (m_first.load() == Clock::time_point{}) m_first.store(Clock::now());
        std::lock_guard<std::mutex> hold(m_lock);
        m_packets.emplace_back(data, data + len);
        m_device->WriteSource(m_source, data, len);
        return S_OK;
    }
    std::vector<std::vector<uint8_t>> Packets() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_packets;
    }
    Clock::time_point First() const { return m_first.load(); }

private:
    IAudioDevice* m_device;
    uint32_t m_source;
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_packets;
    std::atomic<Clock::time_point> m_first{};
};

TEST(AudioEndToEnd, ToneMicrophoneToPacketsToTheSpeaker) {
    const std::string wav =
        (std::filesystem::temp_directory_path() / ("qv-e2e-speaker-" + std::to_string(::getpid()) + ".wav"))
            .string();
    VirtualConfig config;
    config.microphones[0].toneHz = 1000.0;
    config.microphones[0].toneAmplitude = 8000.0;
    config.speakers[0].wavPath = wav;
    config.captureChunkSamples = 441;  // the hardware's own chunks
    Device d(config);
    IAudioDevice& device = *d.device;
    const uint32_t source = device.AddSource();
    Loopback loop(&device, source);
    ASSERT_EQ(device.AddCapDataSink(&loop, 0), S_OK);
    ASSERT_EQ(device.StartAudioDevice(0, 0), S_OK);
    // The chain alone: no echo canceller, noise suppressor or gain control
    // between the tone and the encoder (the engine takes them now).
    d.Set(AUDIO_PARAM_AEC, 0);
    d.Set(AUDIO_PARAM_ANS, 0);
    d.Set(AUDIO_PARAM_AGC, 0);
    std::this_thread::sleep_for(3s);
    const Clock::time_point last = Clock::now();
    ASSERT_EQ(device.StopAudioDevice(), S_OK);
    device.RemoveCapDataSink(&loop);

    // 25 packets a second of 40 ms each, two frames of codec 5, time stamps
    // in steps of 40 ms.
    const auto packets = loop.Packets();
    const double seconds = std::chrono::duration<double>(last - loop.First()).count();
    ASSERT_GT(seconds, 2.0);
    EXPECT_NEAR(packets.size() / seconds, 25.0, 2.5);
    const AudioCodecInfo* codec = AudioCodec_GetInfo(5);
    for (size_t i = 0; i < packets.size(); ++i) {
        ASSERT_EQ(packets[i].size(), WAUDIOFILTER::kAudioHeaderSize + 2 * codec->nEncFrameBytes);
        WAUDIOFILTER::AudioPacketHeader h;
        ASSERT_TRUE(
            WAUDIOFILTER::ReadAudioHeader(packets[i].data(), static_cast<uint32_t>(packets[i].size()), h));
        EXPECT_EQ(h.codecId, 5);
        EXPECT_EQ(h.duration, 40);
        if (i > 0) {
            WAUDIOFILTER::AudioPacketHeader before;
            WAUDIOFILTER::ReadAudioHeader(packets[i - 1].data(), static_cast<uint32_t>(packets[i - 1].size()),
                                          before);
            EXPECT_EQ(h.timeStamp - before.timeStamp, 40u) << i;
        }
    }

    // The speaker played the tone back: its last second, by our measures
    // and by sox's, at about the microphone's level.
    const audiotest::Samples played = d.devices.backend->Recorded(0);
    ASSERT_GT(played.size(), 2u * 16000);
    const size_t from = played.size() - 16000 - 3200;  // a second before the stop's tail
    EXPECT_NEAR(audiotest::ZeroCrossingHz(played, from, from + 16000), 1000.0, 5.0);
    const double level = audiotest::ToneAmplitude(played, 1000.0, from, from + 16000);
    EXPECT_GT(level, 8000.0 * 0.7);
    EXPECT_LT(level, 8000.0 * 1.4);
    const audiotest::SoxStat stat = audiotest::RunSoxStat(wav);
    ASSERT_TRUE(stat.ok);
    EXPECT_NEAR(stat.roughFrequency, 1000.0, 30.0);
    std::filesystem::remove(wav);
}

// What the capture sink hears of the speaker's echo, as decoded PCM, and
// the echo that reached the microphone over the same seconds.
struct EchoRun {
    double sentEnergy = 0;
    double echoEnergy = 0;
};

EchoRun RunEchoRoom(int aec, uint32_t delayMs) {
    VirtualConfig config;
    auto& mic = config.microphones[0];
    mic.source = platform::audio::VirtualMicrophone::Source::kSilence;
    mic.echo = true;
    mic.echoDelayMs = delayMs;
    mic.echoGain = 0.5;  // -6 dB
    Device d(config);
    IAudioDevice& device = *d.device;
    KeepingSink sent;
    device.AddCapDataSink(&sent, 0);
    const uint32_t far = device.AddSource();
    EXPECT_EQ(device.StartAudioDevice(0, 0), S_OK);
    d.Set(AUDIO_PARAM_AEC, aec);
    d.Set(AUDIO_PARAM_ANS, 0);
    d.Set(AUDIO_PARAM_AGC, 0);
    d.Set(AUDIO_PARAM_VAD, 0);
    {
        // A remote talker for six seconds.
        devtest::PacketFeeder feeder(
            &device, far, audiotest::MakePackets(6, audiotest::SpeechLike(6 * 16000, 12000, 11), 20000));
        EXPECT_TRUE(WaitFor([&] { return feeder.Written() >= 150; }, 10s));
    }
    device.StopAudioDevice();
    device.RemoveCapDataSink(&sent);

    // The last three seconds, once the canceller has settled.
    audiotest::Samples decoded;
    void* decoder = AudioDec_Create(5);
    for (const auto& p : sent.Buffers()) {
        for (int f = 0; f < 2; ++f) {
            std::vector<int16_t> pcm(320);
            AudioStreamPacket sp;
            sp.pInput = const_cast<uint8_t*>(p.data()) + 6 + f * 30;
            sp.nInputLen = 30;
            sp.pOutput = reinterpret_cast<uint8_t*>(pcm.data());
            sp.nOutputSize = 640;
            AudioDec_Decode(decoder, sp, 0);
            decoded.insert(decoded.end(), pcm.begin(), pcm.end());
        }
    }
    AudioDec_Close(decoder);
    const audiotest::Samples played = d.devices.backend->Recorded(0);
    EchoRun run;
    const size_t window = 3 * 16000;
    if (decoded.size() < window || played.size() < window) return run;
    run.sentEnergy = audiotest::Energy(decoded, decoded.size() - window);
    run.echoEnergy = 0.25 * audiotest::Energy(played, played.size() - window);
    return run;
}

TEST(AudioEndToEnd, EchoCancellationTakesTheEchoOut) {
    // The canceller pairs each captured frame with the far frame played 200
    // ms before it (its queue of 20 frames) and looks 40 ms further: it
    // cancels an echo that comes about 240 ms after the frame was played.
    const EchoRun off = RunEchoRoom(0, 240);
    const EchoRun on = RunEchoRoom(1, 240);
    ASSERT_GT(off.sentEnergy, 0.0);
    ASSERT_GT(on.echoEnergy, 0.0);
    const double erleOff = audiotest::Db(off.echoEnergy / off.sentEnergy);
    const double erleOn = audiotest::Db(on.echoEnergy / std::max(on.sentEnergy, 1.0));
    std::printf("ERLE: %.1f dB with echo cancellation off, %.1f dB with it on\n", erleOff, erleOn);
    // Without the canceller what is sent is the echo itself.
    EXPECT_LT(std::abs(erleOff), 3.0);
    EXPECT_GT(erleOn - erleOff, 15.0);
}

}  // namespace
