// The audio device component end to end inside one process, in real time:
// the tone microphone through the capture chain into packets, those packets
// through a mixer source to the virtual speaker; and echo rooms (virtual, and
// through a private PulseAudio's loopback), where echo cancellation must take
// the speaker's echo out of what is sent at every delay and keep a near
// talker who speaks at the same time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "AVCore/WAVDevice/AudioDevice.h"
#include "AVCore/WAVDevice/tests/DeviceTestSupport.h"
#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudiofilter/AudioPacket.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"
#include "platform/audio/PulseBackend.h"
#include "tests/support/EchoRooms.h"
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
// a receiver of the packets would, and notes when each came.
class Loopback : public IAudioDataSink {
public:
    struct Got {
        std::vector<uint8_t> data;
        Clock::time_point at;
    };
    Loopback(IAudioDevice* device, uint32_t source) : m_device(device), m_source(source) {}
    HRESULT OnAudioData(uint8_t* data, uint32_t len, uint32_t) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_packets.push_back({{data, data + len}, Clock::now()});
        m_device->WriteSource(m_source, data, len);
        return S_OK;
    }
    std::vector<Got> Packets() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_packets;
    }

private:
    IAudioDevice* m_device;
    uint32_t m_source;
    std::mutex m_lock;
    std::vector<Got> m_packets;
};

uint32_t StampOf(const std::vector<uint8_t>& packet) {
    WAUDIOFILTER::AudioPacketHeader h;
    if (!WAUDIOFILTER::ReadAudioHeader(packet.data(), static_cast<uint32_t>(packet.size()), h)) return 0;
    return h.timeStamp;
}

// The first packet of the last run whose stamps step by exactly 40 ms. A
// capture thread the machine keeps waiting more than a packet makes the
// sender's clock start again from the present, and the stamps jump ahead.
size_t LastRunStart(const std::vector<Loopback::Got>& packets) {
    size_t start = packets.size();
    while (start > 1 && StampOf(packets[start - 1].data) - StampOf(packets[start - 2].data) == 40u) --start;
    return start > 0 ? start - 1 : 0;
}

// Runs until the last 3 s of packets came at 25 a second with their stamps
// in steps of 40 ms and the speaker's last second played the tone without a
// break (on a loaded machine a late capture or play thread breaks both now
// and then; the stamps then jump ahead, never back), within 30 s.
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
    constexpr size_t kRun = 75;
    size_t runFirst = 0, runEnd = 0, playedUpTo = 0;
    bool steady = false;
    for (const auto deadline = Clock::now() + 30s; !steady && Clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
        const auto packets = loop.Packets();
        const size_t start = LastRunStart(packets);
        if (packets.size() < kRun || packets.size() - start < kRun) continue;
        const audiotest::Samples played = d.devices.backend->Recorded(0);
        if (played.size() < 2u * 16000 ||
            !audiotest::UnbrokenTone(played, played.size() - 16000, played.size(), 1000.0, 8000.0))
            continue;
        runFirst = start;
        runEnd = packets.size();
        playedUpTo = played.size();
        steady = true;
    }
    ASSERT_EQ(device.StopAudioDevice(), S_OK);
    device.RemoveCapDataSink(&loop);
    const auto packets = loop.Packets();
    ASSERT_TRUE(steady) << packets.size() << " packets, the last " << packets.size() - LastRunStart(packets)
                        << " in steps of 40 ms; or the speaker's last second broken";

    // Every packet: 40 ms, two frames of codec 5, a stamp after the last.
    const AudioCodecInfo* codec = AudioCodec_GetInfo(5);
    for (size_t i = 0; i < packets.size(); ++i) {
        ASSERT_EQ(packets[i].data.size(), WAUDIOFILTER::kAudioHeaderSize + 2 * codec->nEncFrameBytes);
        WAUDIOFILTER::AudioPacketHeader h;
        ASSERT_TRUE(WAUDIOFILTER::ReadAudioHeader(packets[i].data.data(),
                                                  static_cast<uint32_t>(packets[i].data.size()), h));
        EXPECT_EQ(h.codecId, 5);
        EXPECT_EQ(h.duration, 40);
        if (i > 0) {
            EXPECT_GE(static_cast<int32_t>(h.timeStamp - StampOf(packets[i - 1].data)), 40) << i;
        }
    }
    // The steady run came at 25 packets a second.
    ASSERT_LE(runEnd, packets.size());
    const double seconds =
        std::chrono::duration<double>(packets[runEnd - 1].at - packets[runFirst].at).count();
    EXPECT_NEAR((runEnd - 1 - runFirst) / seconds, 25.0, 2.5);

    // The speaker played the tone back: its unbroken last second, by our
    // measures and by sox's, at about the microphone's level.
    const audiotest::Samples played = d.devices.backend->Recorded(0);
    ASSERT_GE(played.size(), playedUpTo);
    const size_t from = playedUpTo - 16000;
    EXPECT_NEAR(audiotest::ZeroCrossingHz(played, from, playedUpTo), 1000.0, 5.0);
    const double level = audiotest::ToneAmplitude(played, 1000.0, from, playedUpTo);
    EXPECT_GT(level, 8000.0 * 0.7);
    EXPECT_LT(level, 8000.0 * 1.4);
    const audiotest::SoxStat stat = audiotest::RunSoxStat(wav);
    ASSERT_TRUE(stat.ok);
    EXPECT_NEAR(stat.roughFrequency, 1000.0, 30.0);
    std::filesystem::remove(wav);
}

// Rooms of the virtual echo room, each with its own delay and gain, all at
// once, each through a component of its own.
struct RoomRow {
    uint32_t delayMs;
    double gainDb;
    bool aec;
    bool nearTalk = false;
};

std::vector<audiotest::EchoRoomResult> RunVirtualRooms(const std::vector<RoomRow>& rows,
                                                       const audiotest::Samples& near = {},
                                                       const audiotest::EchoRunOptions& options = {}) {
    VirtualConfig config;
    config.microphones.resize(rows.size());
    config.speakers.resize(rows.size());
    std::vector<audiotest::EchoRoom> rooms(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        auto& mic = config.microphones[i];
        mic.name = "Room " + std::to_string(i);
        mic.source = rows[i].nearTalk ? platform::audio::VirtualMicrophone::Source::kWav
                                      : platform::audio::VirtualMicrophone::Source::kSilence;
        if (rows[i].nearTalk) mic.wav = near;
        mic.echo = true;
        mic.echoSpeaker = static_cast<int>(i);
        mic.echoDelayMs = rows[i].delayMs;
        mic.echoGain = std::pow(10.0, rows[i].gainDb / 20.0);
        config.speakers[i].name = "Room speaker " + std::to_string(i);
        rooms[i] = {static_cast<int>(i), static_cast<int>(i), rows[i].aec, false,
                    rows[i].nearTalk ? near : audiotest::Samples{}};
    }
    devtest::VirtualDevices devices(config);
    auto tapped = std::make_shared<audiotest::TappedAudioBackend>(devices.backend);
    platform::audio::InstallBackend(tapped);
    return audiotest::RunEchoRooms(&devices.factory, *tapped, rooms, options);
}

// Through the whole capture path, with the speaker's output fed back after
// 20 to 300 ms at -6 and -20 dB: the canceller takes the echo out at every
// delay, from 2 s after the echo began; without it what is sent is the echo.
TEST(AudioEndToEnd, EchoCancellationTakesTheEchoOutAtEveryDelay) {
    std::vector<RoomRow> rows;
    std::vector<audiotest::EchoRoomResult> results;
    // One gain at a time, so that fewer rooms share the machine.
    for (double gain : {-6.0, -20.0}) {
        std::vector<RoomRow> some;
        for (uint32_t delay : {20u, 40u, 60u, 100u, 150u, 200u, 300u}) some.push_back({delay, gain, true});
        some.push_back({gain < -10 ? 300u : 60u, gain, false});
        const auto got = RunVirtualRooms(some);
        rows.insert(rows.end(), some.begin(), some.end());
        results.insert(results.end(), got.begin(), got.end());
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message()
                     << rows[i].delayMs << " ms, " << rows[i].gainDb << " dB, aec " << rows[i].aec);
        ASSERT_TRUE(results[i].ok) << results[i].error;
        std::printf("echo %3u ms at %5.1f dB, aec %d: ERLE %5.1f dB; by half second:", rows[i].delayMs,
                    rows[i].gainDb, rows[i].aec, results[i].erleDb);
        for (double db : results[i].erleProfileDb) std::printf(" %.0f", db);
        std::printf("\n");
        if (rows[i].aec)
            EXPECT_GT(results[i].erleDb, 18.0);
        else
            EXPECT_NEAR(results[i].erleDb, 0.0, 2.0);
    }
}

// A near talker (a higher voice) at the far talker's level while the far
// talker speaks, once the canceller has converged: what is sent holds it
// within a few dB of its level with the canceller off. The far talker
// starts 3 s after the devices (they settle within a second or two), so
// that the near talker meets the same part of its speech in every run.
TEST(AudioEndToEnd, DoubleTalkComesThrough) {
    audiotest::Samples near(16000 * 14, 0);
    const audiotest::Samples talk = audiotest::SpeechLike(2 * 16000, 12000, 5, 16000.0, 210.0);
    std::copy(talk.begin(), talk.end(), near.begin() + 16000 * 6);
    std::vector<RoomRow> rows;
    for (double gain : {-6.0, -20.0})
        for (uint32_t delay : {40u, 200u})
            for (bool aec : {true, false}) rows.push_back({delay, gain, aec, true});
    audiotest::EchoRunOptions options;
    options.farSeconds = 8.0;
    options.farStartSeconds = 3.0;
    const auto results = RunVirtualRooms(rows, near, options);
    for (size_t i = 0; i + 1 < rows.size(); i += 2) {
        SCOPED_TRACE(testing::Message() << rows[i].delayMs << " ms, " << rows[i].gainDb << " dB");
        ASSERT_TRUE(results[i].ok) << results[i].error;
        ASSERT_TRUE(results[i + 1].ok) << results[i + 1].error;
        const double kept = results[i].nearDb - results[i + 1].nearDb;
        std::printf(
            "double talk, echo %3u ms at %5.1f dB: near talker (from %.1f s after the echo) %+5.1f dB, ERLE "
            "%5.1f dB\n",
            rows[i].delayMs, rows[i].gainDb, results[i].nearAfterEchoMs / 1000.0, kept, results[i].erleDb);
        // Converged, and the far talker still speaking all through.
        ASSERT_GE(results[i].nearAfterEchoMs, 1000.0 * options.convergeSeconds);
        ASSERT_LE(results[i].nearAfterEchoMs + 2000.0, 1000.0 * options.farSeconds);
        EXPECT_GT(kept, -4.5);
        EXPECT_GT(results[i].erleDb, 12.0);
    }
}

// Runs echo rooms through a sound server whose rooms' devices are loaded:
// each speaker sink's monitor comes back into a microphone through
// module-loopback, so that the echo passes the server's own buffers, at
// latencies it chooses.
template <class Server>
void ExpectTheEchoOutThroughTheServer(Server& server, const std::vector<audiotest::PulseEchoRoom>& pulseRooms,
                                      const std::vector<bool>& aec) {
    std::string error;
    ASSERT_TRUE(audiotest::SetPulseEchoGains(server, pulseRooms, error)) << error;
    auto pulse = std::make_shared<platform::audio::PulseBackend>(server.Address());
    devtest::VirtualDevices devices;
    auto tapped = std::make_shared<audiotest::TappedAudioBackend>(pulse);
    platform::audio::InstallBackend(tapped);
    std::vector<audiotest::EchoRoom> rooms(pulseRooms.size());
    // A server may list a loaded module's devices a little later.
    const auto listed = Clock::now() + 10s;
    for (bool all = false; !all;) {
        std::vector<platform::audio::DeviceInfo> mics, speakers;
        ASSERT_TRUE(pulse->ListCaptureDevices(mics));
        ASSERT_TRUE(pulse->ListPlayDevices(speakers));
        all = true;
        for (size_t i = 0; i < rooms.size(); ++i) {
            rooms[i].capDevice = audiotest::DeviceIndex(mics, "qvmic" + std::to_string(i));
            rooms[i].playDevice = audiotest::DeviceIndex(speakers, "qvspk" + std::to_string(i));
            rooms[i].aec = aec[i];
            all = all && rooms[i].capDevice >= 0 && rooms[i].playDevice >= 0;
        }
        ASSERT_TRUE(all || Clock::now() < listed) << "the rooms' devices are not listed";
        if (!all) std::this_thread::sleep_for(50ms);
    }
    const auto results = audiotest::RunEchoRooms(&devices.factory, *tapped, rooms);
    for (size_t i = 0; i < rooms.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "loopback " << pulseRooms[i].latencyMs << " ms, "
                                        << pulseRooms[i].gainDb << " dB, aec " << aec[i]);
        ASSERT_TRUE(results[i].ok) << results[i].error;
        std::printf(
            "loopback %3u ms at %5.1f dB (echo after %.0f ms), aec %d: ERLE %5.1f dB; by half second:",
            pulseRooms[i].latencyMs, pulseRooms[i].gainDb, results[i].echoAtMs, static_cast<int>(aec[i]),
            results[i].erleDb);
        for (double db : results[i].erleProfileDb) std::printf(" %.0f", db);
        std::printf("\n");
        if (aec[i])
            EXPECT_GT(results[i].erleDb, 15.0);
        else
            EXPECT_NEAR(results[i].erleDb, 0.0, 2.0);
    }
    platform::audio::InstallBackend(nullptr);
}

const std::vector<audiotest::PulseEchoRoom> kServerRooms = {{20, -6.0}, {150, -6.0}, {60, -20.0}, {60, -6.0}};
const std::vector<bool> kServerRoomsAec = {true, true, true, false};

// A private PulseAudio, the rooms' devices in its start-up script.
TEST(AudioEndToEnd, EchoCancellationThroughASoundServer) {
    audiotest::PrivatePulseServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error, audiotest::PulseEchoRoomDevices(kServerRooms))) << error;
    ExpectTheEchoOutThroughTheServer(server, kServerRooms, kServerRoomsAec);
    const std::string log = server.Log();
    EXPECT_TRUE(server.Stop()) << log;
}

}  // namespace
