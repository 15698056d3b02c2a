// Loss statistics per window, the FEC adaptation and the settings file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "AVCore/avqostransfer/FECAdjust.h"
#include "AVCore/avqostransfer/PacketLostState.h"
#include "AVCore/avqostransfer/ParamConfig.h"
#include "AVCore/avqostransfer/tests/TestSupport.h"
#include "framecore/zarivuve/tests/TiXmlParseWatch.h"

using namespace AVQOS_TRANSFER;

namespace {

struct Announce {
    int K, R, frameLen;
    bool operator==(const Announce& o) const { return K == o.K && R == o.R && frameLen == o.frameLen; }
};

std::ostream& operator<<(std::ostream& os, const Announce& a) {
    return os << "(" << a.K << "," << a.R << "," << a.frameLen << ")";
}

class Notify : public IFECAdjustNotify {
public:
    void OnFECParam(int K, int R, int frameLen) override { got.push_back({K, R, frameLen}); }
    std::vector<Announce> got;
};

AVQosState Report(uint32_t plr, uint32_t pld, uint32_t fplr, uint32_t bitrate = 100) {
    AVQosState s{};
    s.plr = plr, s.pld = pld, s.fplr = fplr, s.bitrate = bitrate;
    return s;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Each adaptation test starts from the default settings and a private HOME.
class Adapt : public ::testing::Test {
protected:
    void SetUp() override { CParamConfig::LoadParam(); }
    qostest::TempHome home;
    qostest::FakeClock clock{50000};
    Notify notify;
};

}  // namespace

TEST(LossStats, CountsGapsLateUnitsAndJumps) {
    qostest::FakeClock clock(1000);
    struct Row {
        const char* name;
        std::vector<uint16_t> seqs;
        uint32_t plr, pld;
    } rows[] = {
        {"gap and a late unit", {10, 11, 15, 12}, 50, 3},  // expected 6, lost 3
        {"wrap 65535 -> 0", {65535, 0}, 0, 0},
        {"loss across the wrap", {65534, 1}, 50, 2},  // expected 4, lost 2
        {"jump", {100, 1000, 1001}, 0, 0},
        {"duplicates", {5, 5, 5, 6}, 0, 0},
        {"runs", {1, 3, 4, 8, 9, 11}, 45, 3},  // expected 11, lost 5
    };
    for (auto& r : rows) {
        CPacketLostState s;
        for (uint16_t q : r.seqs) s.OnReceivePacket(q, 100);
        clock.Advance(100);
        AVQosState st{};
        s.State(st);
        EXPECT_EQ(st.plr, r.plr) << r.name;
        EXPECT_EQ(st.pld, r.pld) << r.name;
    }
}

TEST(LossStats, WindowBitrateAndRestart) {
    qostest::FakeClock clock(1000);
    CPacketLostState s;
    AVQosState st{};
    st.bitrate = st.plr = st.pld = 99;
    s.State(st);
    EXPECT_EQ(st.bitrate + st.plr + st.pld, 0u);  // nothing counted yet
    EXPECT_FALSE(s.HasReceived());
    for (uint16_t q = 0; q < 10; q++) s.OnReceivePacket(q, 125);
    s.OnReceivePacket(9, 1000);  // a duplicate adds no bytes
    EXPECT_TRUE(s.HasReceived());
    EXPECT_EQ(s.GetWindowUnits(), 10u);
    s.State(st);
    EXPECT_EQ(st.bitrate, 0u);  // no time has passed: nothing restarts
    EXPECT_EQ(s.GetWindowUnits(), 10u);
    clock.Advance(100);
    s.State(st);
    EXPECT_EQ(st.bitrate, 100u);  // 1,250 bytes x 8 / 100 ms
    EXPECT_EQ(s.GetWindowUnits(), 0u);
    clock.Advance(100);
    s.State(st);
    EXPECT_EQ(st.bitrate, 0u);
    EXPECT_EQ(st.plr, 0u);
    s.OnReceivePacket(12, 10);  // the window restarts, counting on from 9
    clock.Advance(10);
    s.State(st);
    EXPECT_EQ(st.plr, 66u);
    EXPECT_EQ(st.pld, 2u);
}

TEST(FecAdapt, ComputeK) {
    struct Row {
        uint32_t lost, interval;
        double scale;
        int current, want;
    } rows[] = {
        {80, 40, 0.25, 0, 8}, {80, 20, 0.75, 0, 12},
        {80, 40, 0.75, 0, 8}, {66, 20, 0.5, 8, 8},  // fresh k 10 is within 25 % of 8
        {66, 20, 0.5, 0, 12}, {10, 40, 0.25, 0, 4},
        {10, 40, 0.5, 0, 8},  {100000, 10, 0.5, 0, 16},  // lost duration capped at 640 ms
        {80, 0, 0.5, 0, 16},                             // an interval of 0 counts as 1 ms
    };
    for (auto& r : rows)
        EXPECT_EQ(CFECAdjust::ComputeK(r.lost, r.interval, r.scale, r.current), r.want)
            << r.lost << " " << r.interval << " " << r.scale << " " << r.current;
}

TEST(FecAdapt, ComputeRAndRScale) {
    EXPECT_EQ(CFECAdjust::ComputeR(8, 0.25), 2);
    EXPECT_EQ(CFECAdjust::ComputeR(12, 0.75), 9);
    EXPECT_EQ(CFECAdjust::ComputeR(16, 5.0), 16);
    EXPECT_EQ(CFECAdjust::ComputeR(4, 0.0), 0);
    EXPECT_EQ(CFECAdjust::ComputeR(4, std::nan("")), 0);
    struct Row {
        int media;
        double scale;
        int counter, plr, fplr;
        double want;
        int counterAfter;
    } rows[] = {
        {2, 0.25, 0, 20, 0, 0.3125, 1},
        {2, 0.6, 3, 20, 5, 0.75, 0},   // residual loss: 1.25 x scale, held to the ceiling
        {2, 0.2, 0, 20, 5, 0.375, 0},  // residual loss: x itself
        {2, 0.5, 4, 0, 0, 0.5, 5},     // calm, not yet six in a row
        {2, 0.5, 5, 0, 0, 0.25, 0},    // sixth calm report halves the distance to x = 0
        {1, 0.8, 10, 0, 0, 0.8, 11},
        {1, 0.8, 11, 0, 0, 0.6, 0},       // twelfth calm report for audio: a quarter of the way
        {1, 0.5, 0, 100, 0, 1.0, 1},      // plr 100: x = 10, held to 1.0
        {1, 0.1, 0, 10, 0, 0.161111, 1},  // x = 2 x 10/90
    };
    for (auto& r : rows) {
        int c = r.counter;
        EXPECT_NEAR(CFECAdjust::ComputeRScale(r.media, r.scale, c, r.plr, r.fplr), r.want, 1e-6)
            << r.media << " " << r.scale << " " << r.plr << " " << r.fplr;
        EXPECT_EQ(c, r.counterAfter);
    }
}

TEST_F(Adapt, FirstSampleSetsTheGroup) {
    struct Row {
        int media;
        uint32_t len, duration;
        Announce want;
    } rows[] = {
        {2, 300, 0, {8, 2, 1000}},
        {1, 60, 20, {12, 9, 60}},
        {1, 60, 40, {8, 6, 60}},
        {1, 60, 0, {8, 6, 60}},
    };
    for (auto& r : rows) {
        Notify n;
        CFECAdjust a;
        a.Init(&n, r.media);
        a.OnSample(r.len, r.duration);
        ASSERT_EQ(n.got.size(), 1u);
        EXPECT_EQ(n.got[0], r.want);
        a.OnSample(r.len, r.duration);
        EXPECT_EQ(n.got.size(), 1u);
        if (r.media == 1) {
            a.OnSample(r.len + 2, r.duration);  // audio frame length follows the sample
            ASSERT_EQ(n.got.size(), 2u);
            EXPECT_EQ(n.got[1].frameLen, static_cast<int>(r.len + 2));
        }
    }
}

TEST_F(Adapt, ParityFollowsReportsTwoUnitsAfterEachChange) {
    CFECAdjust a;
    a.Init(&notify, 2);
    a.OnSample(500, 0);
    notify.got.clear();
    AVQosState s = Report(20, 1, 0);
    a.OnState(s, 0);
    s = Report(20, 1, 0);
    a.OnState(s, 1);
    EXPECT_TRUE(notify.got.empty()) << "states 0 and 1 still reflect the first R";
    s = Report(20, 1, 0);
    a.OnState(s, 2);  // RScale 0.25 -> 0.3125, R = ceil(8 x 0.3125) = 3
    ASSERT_EQ(notify.got.size(), 1u);
    EXPECT_EQ(notify.got[0], (Announce{8, 3, 1000}));
    s = Report(40, 1, 5);
    a.OnState(s, 3);  // too soon after the change at 2
    EXPECT_EQ(notify.got.size(), 1u);
    s = Report(40, 1, 5);
    a.OnState(s, 65535 + 0);  // behind the last change, modulo 2^16: 65535 - 2 is far ahead
    EXPECT_EQ(notify.got.size(), 2u);
    EXPECT_NEAR(a.GetRScale(), 0.75, 1e-9);
    EXPECT_EQ(notify.got[1], (Announce{8, 6, 1000}));
    // At the ceiling with residual loss the report is marked as overload.
    s = Report(40, 1, 5);
    a.OnState(s, 1);
    EXPECT_EQ(s.overload, 1);
    s = Report(40, 1, 1);
    s.overload = 1;
    a.OnState(s, 3);
    EXPECT_EQ(s.overload, 0);
}

TEST_F(Adapt, VideoFrameLengthFollowsTheByteRate) {
    CFECAdjust a;
    a.Init(&notify, 2);
    // 5,000 bytes/s: 250 bytes every 50 ms for 20 s.
    for (int i = 0; i < 400; i++) {
        a.OnSample(250, 0);
        clock.Advance(50);
    }
    EXPECT_NEAR(a.GetByteRate(), 5000, 1);
    AVQosState s = Report(0, 0, 0, 40);
    a.OnState(s, 0);
    EXPECT_EQ(a.GetFrameLen(), 232);
    EXPECT_EQ(a.GetFrameInterval(), 46u);  // 232 x 1,000 / 5,000, whole ms
    ASSERT_FALSE(notify.got.empty());
    EXPECT_EQ(notify.got.back().frameLen, 232);
    // The new length lets K shrink at once: lost duration 0 -> d 20 -> k 2 -> 4 at RScale 0.25.
    EXPECT_EQ(a.GetK(), 4);
}

TEST_F(Adapt, FrameIntervalStaysAtLeastOneMillisecond) {
    CFECAdjust a;
    a.Init(&notify, 2);
    for (int i = 0; i < 400; i++) {
        a.OnSample(100000, 0);  // 2 MB/s
        clock.Advance(50);
    }
    AVQosState s = Report(5, 3, 0, 16000);
    a.OnState(s, 0);
    EXPECT_EQ(a.GetFrameLen(), 1000);
    EXPECT_EQ(a.GetFrameInterval(), 1u);
    EXPECT_EQ(a.GetK(), 16);  // 3 lost units of 40 ms each now span 120 one-millisecond frames
}

TEST_F(Adapt, KGrowsAtOnceAndShrinksAfterAMinute) {
    CFECAdjust a;
    a.Init(&notify, 1);
    a.OnSample(60, 40);  // K 8, R 6, interval 40
    ASSERT_EQ(a.GetK(), 8);
    clock.Advance(15000);
    AVQosState s = Report(10, 8, 0);  // lost duration 8 x 40 = 320 ms -> d 480 -> k 24 -> 16
    a.OnState(s, 0);
    EXPECT_EQ(a.GetK(), 16);
    EXPECT_EQ(a.GetLostDuration(), 320u);
    // Calm reports after 15 s would choose 8, but K only shrinks once a minute has passed.
    clock.Advance(59000);
    s = Report(0, 1, 0);
    a.OnState(s, 1);
    EXPECT_EQ(a.GetK(), 16);
    clock.Advance(1500);  // 60.5 s after the change: at least a minute
    s = Report(0, 1, 0);
    a.OnState(s, 2);
    EXPECT_EQ(a.GetK(), 8);
    EXPECT_EQ(notify.got.back().K, 8);
}

// Reports come every 5 s, but a change of the sample length (a codec change)
// moves the time of the last change off that cadence: K returns at the
// first report a minute or more after it, not at one exactly a minute after.
TEST_F(Adapt, KReturnsAMinuteAfterAChangeOffTheReportCadence) {
    CFECAdjust a;
    a.Init(&notify, 1);
    a.OnSample(60, 40);
    clock.Advance(15000);
    AVQosState s = Report(10, 8, 0);
    a.OnState(s, 0);
    ASSERT_EQ(a.GetK(), 16);
    clock.Advance(2500);
    a.OnSample(80, 40);  // another codec: the frame length follows, the change is now
    uint32_t sinceChange = 0;
    uint16_t seq = 1;
    clock.Advance(2500);
    sinceChange += 2500;
    while (a.GetK() == 16 && sinceChange < 120000) {
        clock.Advance(5000);
        sinceChange += 5000;
        s = Report(0, 1, 0);
        a.OnState(s, seq++);
    }
    EXPECT_EQ(a.GetK(), 8);
    EXPECT_EQ(sinceChange, 62500u) << "the first report at least 60 s after the change";
}

TEST_F(Adapt, NoTrafficNeverChangesK) {
    CFECAdjust a;
    a.Init(&notify, 1);
    a.OnSample(60, 40);
    clock.Advance(20000);
    AVQosState s = Report(50, 20, 10, 0);
    a.OnState(s, 0);
    EXPECT_EQ(a.GetK(), 8);
}

TEST_F(Adapt, FixedParameters) {
    CFECAdjust a;
    a.Init(&notify, 2);
    a.OnSample(500, 0);   // (8, 2, 1000)
    a.SetFEC(1, 12, 5);   // fixed K 12 with automatic R: ceil(12 x 0.25) = 3
    a.SetFEC(1, 12, 7);   // unchanged: R is ignored when automatic
    a.SetFEC(0, 20, 30);  // fixed K held to 16, fixed R to 16
    a.SetFEC(1, 0, 0);    // back to the adaptation's own K and R
    a.SetFEC(0, 0, 0);    // manual without fixed K: the adaptation's K with fixed R 0
    std::vector<Announce> want = {{8, 2, 1000}, {12, 3, 1000}, {16, 16, 1000}, {8, 2, 1000}, {8, 0, 1000}};
    EXPECT_EQ(notify.got, want);
    EXPECT_EQ(a.GetK(), 8);
    EXPECT_EQ(a.GetR(), 2);
}

TEST(QosSettingsFile, AFileCutInsideACharacterLeavesTheDefaultsAndIsNotReadPast) {
    qostest::TempHome home;
    std::filesystem::create_directories(home.Documents());
    std::ofstream(home.Documents() + "/QosCfg.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                                       "<root><ALostDuration>160</ALostDuration><x>\xE2";
    zarivuvetest::TiXmlParseWatch watch;
    CParamConfig::LoadParam();
    EXPECT_EQ(watch.Parses(), 1);
    EXPECT_EQ(watch.Unpadded(), 0);
    QosClientSParam p;
    CParamConfig::ReadQosClientSParam(p);
    EXPECT_EQ(p.ALostDuration, 80u);
}

TEST(QosSettingsFile, DefaultsSaveAndLoad) {
    qostest::TempHome home;
    CParamConfig::LoadParam();
    QosClientSParam p;
    CParamConfig::ReadQosClientSParam(p);
    EXPECT_EQ(p.ALostDuration, 80u);
    EXPECT_EQ(p.VLostDuration, 80u);
    EXPECT_DOUBLE_EQ(p.ARScale, 0.75);
    EXPECT_DOUBLE_EQ(p.VRScale, 0.25);
    CParamConfig::SaveParam();
    std::string text = ReadFile(home.Documents() + "/QosCfg.xml");
    EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"), std::string::npos) << text;
    const char* order[] = {"<ALostDuration>80</ALostDuration>", "<VLostDuration>80</VLostDuration>",
                           "<ARScale>0.750</ARScale>", "<VRScale>0.250</VRScale>"};
    size_t at = 0;
    for (const char* e : order) {
        size_t found = text.find(e, at);
        ASSERT_NE(found, std::string::npos) << e << " in\n" << text;
        at = found;
    }
    // An outside tool agrees the file is well-formed XML.
    std::string cmd = "xmllint --noout " + home.Documents() + "/QosCfg.xml 2>&1";
    if (system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    CParamConfig::WriteMediaParam(2, 240, 0.5);
    CParamConfig::WriteMediaParam(1, 120, 0.875);
    CParamConfig::LoadParam();
    CParamConfig::ReadQosClientSParam(p);
    EXPECT_EQ(p.ALostDuration, 120u);
    EXPECT_EQ(p.VLostDuration, 240u);
    EXPECT_DOUBLE_EQ(p.ARScale, 0.875);
    EXPECT_DOUBLE_EQ(p.VRScale, 0.5);
}

TEST(QosSettingsFile, PartialAndOddFiles) {
    struct Row {
        const char* name;
        const char* text;
        QosClientSParam want;
    } rows[] = {
        {"missing elements keep defaults",
         "<root><VLostDuration>300</VLostDuration></root>",
         {80, 0.75, 300, 0.25}},
        {"no root", "<other><ARScale>0.1</ARScale></other>", {80, 0.75, 80, 0.25}},
        {"not XML", "garbage", {80, 0.75, 80, 0.25}},
        {"text reads as 0",
         "<root><ARScale>abc</ARScale><ALostDuration>x</ALostDuration></root>",
         {0, 0.0, 80, 0.25}},
        {"scales held to their ceilings",
         "<root><ARScale>3.5</ARScale><VRScale>0.9</VRScale></root>",
         {80, 1.0, 80, 0.75}},
        {"negative or non-finite scales ignored",
         "<root><ARScale>-1</ARScale><VRScale>nan</VRScale></root>",
         {80, 0.75, 80, 0.25}},
    };
    for (auto& r : rows) {
        qostest::TempHome home;
        std::string docs = home.Documents();
        system(("mkdir -p " + docs).c_str());
        std::ofstream(docs + "/QosCfg.xml") << r.text;
        CParamConfig::LoadParam();
        QosClientSParam p;
        CParamConfig::ReadQosClientSParam(p);
        EXPECT_EQ(p.ALostDuration, r.want.ALostDuration) << r.name;
        EXPECT_EQ(p.VLostDuration, r.want.VLostDuration) << r.name;
        EXPECT_DOUBLE_EQ(p.ARScale, r.want.ARScale) << r.name;
        EXPECT_DOUBLE_EQ(p.VRScale, r.want.VRScale) << r.name;
    }
    qostest::TempHome clean;
    CParamConfig::LoadParam();
}

TEST_F(Adapt, ReleaseWritesWhatWasLearnt) {
    CFECAdjust a;
    a.Init(&notify, 2);
    a.OnSample(500, 0);
    AVQosState s = Report(20, 1, 0);
    a.OnState(s, 2);
    a.Release();
    std::string text = ReadFile(home.Documents() + "/QosCfg.xml");
    EXPECT_NE(text.find("<VRScale>0.312</VRScale>"), std::string::npos) << text;
    EXPECT_NE(text.find("<ARScale>0.750</ARScale>"), std::string::npos) << text;
}
