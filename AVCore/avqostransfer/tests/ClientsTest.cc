// Sending and receiving clients and the manager, unit by unit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "AVCore/avqostransfer/AVQosClientR.h"
#include "AVCore/avqostransfer/AVQosClientS.h"
#include "AVCore/avqostransfer/AVQosManager.h"
#include "AVCore/avqostransfer/FECFrame.h"
#include "AVCore/avqostransfer/ParamConfig.h"
#include "AVCore/avqostransfer/QosClock.h"
#include "AVCore/avqostransfer/QosLog.h"
#include "AVCore/avqostransfer/tests/TestSupport.h"

using namespace AVQOS_TRANSFER;
using Bytes = std::vector<uint8_t>;

namespace {

// One captured unit; data tells OnDataUnit from OnQosData.
struct Unit {
    bool data;
    int mediaType;
    Bytes bytes;
    uint32_t p1, p2;
};

class Wire : public IAVQosMsgCallback {
public:
    void OnQosData(uint8_t* d, uint32_t len, uint32_t p1, uint32_t p2) override {
        std::lock_guard<std::mutex> guard(lock);
        units.push_back({false, 0, Bytes(d, d + len), p1, p2});
    }
    void OnDataUnit(int mediaType, uint8_t* d, uint32_t len, uint32_t p1, uint32_t p2) override {
        std::lock_guard<std::mutex> guard(lock);
        units.push_back({true, mediaType, Bytes(d, d + len), p1, p2});
    }
    // For use while the timer thread runs. Tests that read units directly do so without the lock,
    // so no other thread may be writing then.
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return units.size();
    }
    std::mutex lock;  // the timer thread may write while the test reads
    std::vector<Unit> units;
};

class StateSink : public IAVQosStateCallback {
public:
    void OnQosState(AVQosState* s, uint32_t p1, uint32_t) override {
        // Copies the state, as the pointer is the caller's.
        states.push_back(*s);
        lastP1 = p1;
    }
    void OnVideoWndSize(uint16_t w, uint16_t h, uint32_t, uint32_t) override { windows.push_back({w, h}); }
    std::vector<AVQosState> states;
    std::vector<std::pair<int, int>> windows;
    uint32_t lastP1 = 0;
};

class SampleSink : public IAVQosSampleCallback {
public:
    void OnAudioSample(uint8_t* d, uint32_t len, uint32_t fromID, uint32_t) override {
        audio.emplace_back(d, d + len);
        from = fromID;
    }
    void OnVideoSample(uint8_t* d, uint32_t len, uint32_t, uint32_t) override {
        video.emplace_back(d, d + len);
    }
    std::vector<Bytes> audio, video;
    uint32_t from = 0;
};

// The members are built before SetUp runs, so LoadParam already works under the temporary home.
// The fake clock stands still until a test advances it, which makes the time limits exact.
class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override { CParamConfig::LoadParam(); }
    qostest::TempHome home;
    qostest::FakeClock clock{100000};
    Wire wire;
};

}  // namespace

// A 60-byte sample plus the 2-byte FEC header is a 62-byte frame. A unit with one frame has 4 + 62
// = 66 bytes, and one with a parity frame in front has 4 + 124 = 128.
TEST_F(ClientFixture, AudioSamplesTravelOnePerUnitWithParityInterleaved) {
    CAVQosClientS s(QOS_MEDIA_AUDIO, 3, 4);
    s.SetCallback(&wire, nullptr);
    Bytes sample = qostest::Bytes(60, 1);
    for (int i = 0; i < 24; i++) ASSERT_EQ(s.WriteAudioSample(sample.data(), 60, 40), S_OK);
    ASSERT_EQ(wire.units.size(), 24u);
    for (int i = 0; i < 24; i++) {
        const Unit& u = wire.units[i];
        EXPECT_TRUE(u.data);
        EXPECT_EQ(u.mediaType, 1);
        EXPECT_EQ(u.p1, 3u);
        EXPECT_EQ(u.p2, 4u);
        EXPECT_EQ(u.bytes[2] | (u.bytes[3] << 8), i) << "sequence numbers rise by one per unit";
        EXPECT_EQ(u.bytes[1], 0x57) << "K 8, R 6";
        const int inGroup = i % 8;
        // Group 0 has no earlier group to protect, and R 6 covers only the first six places, so
        // units 8 to 13 and 16 to 21 carry parity.
        const bool withParity = i >= 8 && inGroup < 6;
        EXPECT_EQ(u.bytes.size(), withParity ? 128u : 66u) << "unit " << i;
    }
}

TEST_F(ClientFixture, VideoWaitsForFullFramesAndSendsLargeFramesOnePerUnit) {
    CAVQosClientS s(QOS_MEDIA_VIDEO, 0, 0);
    s.SetCallback(&wire, nullptr);
    Bytes small = qostest::Bytes(300, 2);
    s.WriteVideoSample(small.data(), 300, 1);
    // 300 bytes do not fill a 1,000-byte video frame, so they are held back.
    EXPECT_TRUE(wire.units.empty());
    Bytes big = qostest::Bytes(40000, 3);
    s.WriteVideoSample(big.data(), 40000, 0);
    // 40,000 bytes need at least forty frames of 1,000 bytes.
    ASSERT_GE(wire.units.size(), 40u);
    for (auto& u : wire.units) {
        // Two frames together would make 4 + 2,004 bytes, above the largest unit the writer
        // accepts, so each travels alone.
        EXPECT_EQ(u.bytes.size(), 1006u);  // 1,002-byte FEC frames: data and parity apart
        EXPECT_EQ(u.bytes[0], 0x11);
        EXPECT_EQ(u.bytes[1], 0x17);  // K 8, R 2
    }
    // The first parity frame (group 0, index 8) travels just before the first data frame of group 1.
    const Bytes& p = wire.units[8].bytes;
    // The FEC header starts after the four bytes of the data unit header.
    EXPECT_EQ(WFECFrame_GetSubSeqnum(AsFecFrame(&p[4])), 8);
    EXPECT_EQ(WFECFrame_GetSeqnum(AsFecFrame(&p[4])), 0);
    const Bytes& d = wire.units[9].bytes;
    EXPECT_EQ(WFECFrame_GetSubSeqnum(AsFecFrame(&d[4])), 0);
    EXPECT_EQ(WFECFrame_GetSeqnum(AsFecFrame(&d[4])), 1);
}

// Audio samples of 1 to 1,000 bytes fit one frame; the test takes 0 and 1,001 as the refused
// neighbours and 1,000 as the largest accepted, sent as 1,000 + 2 + 4 bytes.
TEST_F(ClientFixture, RefusesWrongMediaAndOversizedAudio) {
    CAVQosClientS a(QOS_MEDIA_AUDIO, 0, 0), v(QOS_MEDIA_VIDEO, 0, 0);
    a.SetCallback(&wire, nullptr);
    Bytes d(1001, 0);
    EXPECT_EQ(a.WriteVideoSample(d.data(), 100, 1), E_INVALIDARG);
    EXPECT_EQ(v.WriteAudioSample(d.data(), 100, 40), E_INVALIDARG);
    EXPECT_EQ(a.WriteAudioSample(d.data(), 1001, 40), E_INVALIDARG);
    EXPECT_EQ(a.WriteAudioSample(d.data(), 0, 40), E_INVALIDARG);
    // Checked before the accepted write, so the single unit found later belongs to that write.
    EXPECT_TRUE(wire.units.empty());
    EXPECT_EQ(a.WriteAudioSample(d.data(), 1000, 40), S_OK);
    ASSERT_EQ(wire.units.size(), 1u);
    EXPECT_EQ(wire.units[0].bytes.size(), 1006u);
}

TEST_F(ClientFixture, SenderReportsFeedbackAndWindowSizes) {
    CAVQosClientS s(QOS_MEDIA_VIDEO, 0, 0);
    StateSink states;
    s.SetCallback(&wire, &states);
    Bytes big = qostest::Bytes(5000, 3);
    s.WriteVideoSample(big.data(), 5000, 1);
    // plr 30, pld 4, fplr 9, bitrate 0x0100 = 256 and sequence number 5.
    Bytes st = {0x02, 30, 4, 9, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x05, 0x00};
    s.WriteQosData(st.data(), 14, 77, 0);
    Bytes wnd = {0x13, 0x07, 0x00, 0x80, 0x02, 0xE0, 0x01};
    s.WriteQosData(wnd.data(), 7, 0, 0);
    ASSERT_EQ(states.states.size(), 1u);
    EXPECT_EQ(states.states[0].plr, 30u);
    EXPECT_EQ(states.states[0].bitrate, 256u);
    EXPECT_EQ(states.lastP1, 77u);
    AVQosState got{};
    EXPECT_EQ(s.GetQosState(&got), S_OK);
    EXPECT_EQ(got.fplr, 9u);
    // The sender accepts a null pointer here, while the receiver answers E_POINTER in the next
    // test.
    EXPECT_EQ(s.GetQosState(nullptr), S_OK);
    ASSERT_EQ(states.windows.size(), 1u);
    EXPECT_EQ(states.windows[0], std::make_pair(640, 480));
}

TEST_F(ClientFixture, ReceiverDropsImpossibleFrameLengths) {
    qostest::LogCapture log;
    CAVQosClientR r(QOS_MEDIA_AUDIO, 5, 6);
    SampleSink samples;
    r.SetCallback(&wire, &samples);
    // One frame of 1,003 bytes, one more than a full 1,000-byte payload with its FEC header.
    Bytes unit(4 + 1003, 0);
    unit[0] = 0x11;
    r.WriteDataUnit(unit.data(), static_cast<uint32_t>(unit.size()));
    EXPECT_TRUE(log.Contains(
        "ERROR: QosClientR Recieved Invalid FrameLen = 1003,Frames = 1,FromID = 5,FromParam = 6.\n"));
    // Shorter than the two-byte FEC header, so there is no frame to read.
    Bytes tiny = {0x11, 0x00, 0x00, 0x00, 0x00};  // one frame of 1 byte
    r.WriteDataUnit(tiny.data(), 5);
    EXPECT_TRUE(log.Contains("Recieved Invalid FrameLen = 1,"));
    EXPECT_TRUE(samples.audio.empty());
    int mt = 0;
    uint32_t from = 0, param = 0;
    r.GetProperty(&mt, &from, &param);
    EXPECT_EQ(mt, 1);
    EXPECT_EQ(from, 5u);
    EXPECT_EQ(param, 6u);
    EXPECT_EQ(r.GetQosState(nullptr), E_POINTER);
}

// Two conditions have to hold for a report: five seconds since the last one and 37 units received.
// Each half of the test meets one of them first and then adds the other.
TEST_F(ClientFixture, FeedbackWaitsForFiveSecondsAndThirtySevenUnits) {
    CAVQosClientS s(QOS_MEDIA_AUDIO, 0, 0);
    Wire toReceiver;
    s.SetCallback(&toReceiver, nullptr);
    CAVQosClientR r(QOS_MEDIA_AUDIO, 1, 2);
    SampleSink samples;
    r.SetCallback(&wire, &samples);
    Bytes sample = qostest::Bytes(60, 4);
    auto send = [&](int n) {
        for (int i = 0; i < n; i++) {
            s.WriteAudioSample(sample.data(), 60, 40);
            // An audio sample yields exactly one unit, so the last entry is the one just written.
            auto& u = toReceiver.units.back();
            r.WriteDataUnit(u.bytes.data(), static_cast<uint32_t>(u.bytes.size()));
        }
    };
    send(36);
    // Samples arrive in order and come out at once, without waiting for their group of 8 to fill.
    EXPECT_EQ(samples.audio.size(), 36u);
    EXPECT_EQ(samples.from, 1u);
    // Well past five seconds, so the unit count alone holds the report back.
    clock.Advance(10000);
    r.OnTimer();
    EXPECT_TRUE(wire.units.empty()) << "36 units are too few to report on";
    // The 37th unit; the clock need not move again, as the time condition is still met.
    send(1);
    r.OnTimer();
    ASSERT_EQ(wire.units.size(), 1u);
    const Bytes& st = wire.units[0].bytes;
    ASSERT_EQ(st.size(), 14u);
    EXPECT_EQ(st[0], 2);
    EXPECT_EQ(st[1], 0);                   // plr
    EXPECT_EQ(st[12] | (st[13] << 8), 0);  // first state sequence number
    EXPECT_EQ(wire.units[0].p1, 1u);
    AVQosState last{};
    r.GetQosState(&last);
    EXPECT_GT(last.bitrate, 0u);
    // The next report needs another five seconds and another 37 units.
    send(40);
    // 40 units are enough this time, so 4,999 ms shows the time limit and the next millisecond
    // completes it.
    clock.Advance(4999);
    r.OnTimer();
    EXPECT_EQ(wire.units.size(), 1u);
    clock.Advance(1);
    r.OnTimer();
    ASSERT_EQ(wire.units.size(), 2u);
    // The state sequence number has risen from 0 to 1.
    EXPECT_EQ(wire.units[1].bytes[12], 1);
}

// Three calls give two units, because the second repeats the size already sent.
TEST_F(ClientFixture, WindowSizeIsSentOncePerChange) {
    CAVQosClientR r(QOS_MEDIA_VIDEO, 9, 8);
    r.SetCallback(&wire, nullptr);
    r.SetVideoWndSize(640, 480);
    r.SetVideoWndSize(640, 480);
    r.SetVideoWndSize(320, 240);
    ASSERT_EQ(wire.units.size(), 2u);
    EXPECT_EQ(wire.units[0].bytes, (Bytes{0x13, 0x07, 0x00, 0x80, 0x02, 0xE0, 0x01}));
    EXPECT_EQ(wire.units[0].p1, 9u);
}

// Each AVQosInit needs its own AVQosRelease. The first release leaves the manager and its objects
// alone; the second deletes what is left and writes the configuration.
TEST_F(ClientFixture, ManagerCountsStartsAndSavesOnTheLastRelease) {
    const std::string file = home.Documents() + "/QosCfg.xml";
    EXPECT_TRUE(AVQosInit(nullptr, 0));
    EXPECT_TRUE(AVQosInit(nullptr, 0));
    IAVQosClientS* s = AVQosCreateClientS(QOS_MEDIA_AUDIO, 0, 0);
    IAVQosClientR* r = AVQosCreateClientR(QOS_MEDIA_AUDIO, 0, 0);
    IAVQosServer* v = AVQosCreateServer(QOS_MEDIA_VIDEO);
    ASSERT_TRUE(s && r && v);
    EXPECT_EQ(CAVQosManager::LiveObjects(), 3u);
    AVQosDestroyClientR(r);
    AVQosDestroyClientR(r);  // a second destroy of the same client is ignored
    AVQosDestroyClientR(nullptr);
    EXPECT_EQ(CAVQosManager::LiveObjects(), 2u);
    AVQosRelease();
    EXPECT_TRUE(CAVQosManager::IsInitialized());
    EXPECT_EQ(CAVQosManager::LiveObjects(), 2u);
    // Removed between the two releases, so finding it afterwards proves that the last release
    // wrote it.
    std::filesystem::remove(file);
    AVQosRelease();
    EXPECT_FALSE(CAVQosManager::IsInitialized());
    EXPECT_EQ(CAVQosManager::LiveObjects(), 0u);  // what was left is deleted
    EXPECT_TRUE(std::filesystem::exists(file));
}

namespace {
std::string ReadFile(const std::string& path) {
    // Binary mode keeps the \r\n line ends that the log checks look for. A file that cannot be
    // opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST_F(ClientFixture, ManagerKeepsTheQualityLogAndTheCheckTimerWhileStarted) {
    ASSERT_TRUE(AVQosInit(nullptr, 0));
    EXPECT_NE(CAVQosManager::CheckTimerID(), 0u);
    // Kept in a variable because QosLogFilePath is empty once the manager has stopped.
    const std::string path = QosLogFilePath();
    const std::filesystem::path file(path);
    // The log file lies one directory below log, hence the two parent steps.
    EXPECT_EQ(file.parent_path().parent_path(), std::filesystem::path(home.Documents()) / "log");
    EXPECT_EQ(file.filename().string().rfind("AVQuality-", 0), 0u) << path;
    AVQosCreateClientS(QOS_MEDIA_AUDIO, 5, 6);  // left for Release to delete
    // Found while the manager still runs, so the line reaches the file without waiting for it to
    // close.
    EXPECT_NE(ReadFile(path).find("Create qosclients,mediatype = 1,dwToID = 5,dwToParam = 6.\r\n"),
              std::string::npos);
    AVQosRelease();
    EXPECT_EQ(CAVQosManager::CheckTimerID(), 0u);
    EXPECT_EQ(QosLogFilePath(), "");
    const std::string closed = ReadFile(path);
    // Nobody destroyed this client, so the line shows that the release deleted it while the log
    // was still open.
    EXPECT_NE(closed.find("Destroy qosclients,mediatype = 1,dwToID = 5,dwToParam = 6.\r\n"),
              std::string::npos);
    { CAVQosClientS late(QOS_MEDIA_VIDEO, 7, 8); }  // nothing is logged while stopped
    EXPECT_EQ(ReadFile(path), closed);
}

TEST_F(ClientFixture, ManagerTimerThreadDrivesTheEndpoints) {
    // The real clock: the timer thread ticks about once a second.
    QosSetTickSource(nullptr);
    ASSERT_TRUE(AVQosInit(nullptr, 0));
    IAVQosServer* relay = AVQosCreateServer(QOS_MEDIA_VIDEO);
    Wire toSender;
    relay->SetCallback(&toSender);
    // The ID 7 is the one given as the source of the window unit below.
    relay->AddReceiver(7, 0);
    Bytes wnd = {0x13, 0x07, 0x00, 0x80, 0x02, 0xE0, 0x01};
    relay->WriteQosData(wnd.data(), 7, 7, 0);
    // Creating and destroying clients while the timer runs must be safe.
    for (int i = 0; i < 200; i++) AVQosDestroyClientR(AVQosCreateClientR(QOS_MEDIA_VIDEO, 2, 0));
    // A pending window size goes to the sender at the next tick.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool sent = false;
    while (!sent && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sent = toSender.Count() > 0;
    }
    // Released before the assertion, so a failure does not leave the manager started for later
    // tests, and before units is read without its lock.
    AVQosRelease();
    EXPECT_FALSE(CAVQosManager::IsInitialized());
    // Has to be fatal, since units[0] does not exist if nothing was sent.
    ASSERT_TRUE(sent);
    EXPECT_EQ(toSender.units[0].bytes, wnd);
}
