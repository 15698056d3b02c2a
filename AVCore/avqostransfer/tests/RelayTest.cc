// The relay-side endpoint: per-receiver parity, summaries for the sender and the bounded engine.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "AVCore/avqostransfer/AVQosManager.h"
#include "AVCore/avqostransfer/AVQosMsgParser.h"
#include "AVCore/avqostransfer/AVQosServer.h"
#include "AVCore/avqostransfer/FECFrame.h"
#include "AVCore/avqostransfer/WFecEncoder.h"
#include "AVCore/avqostransfer/tests/TestSupport.h"

using namespace AVQOS_TRANSFER;
using Bytes = std::vector<uint8_t>;

namespace {

struct Unit {
    Bytes bytes;
    uint32_t p1, p2;
};

class Wire : public IAVQosMsgCallback {
public:
    void OnQosData(uint8_t* d, uint32_t len, uint32_t p1, uint32_t p2) override {
        qos.push_back({Bytes(d, d + len), p1, p2});
    }
    void OnDataUnit(int, uint8_t* d, uint32_t len, uint32_t p1, uint32_t p2) override {
        data[p1].push_back({Bytes(d, d + len), p1, p2});
    }
    std::map<uint32_t, std::vector<Unit>> data;  // by toID
    std::vector<Unit> qos;
};

// Builds the sender's data units for a K, R stream of small frames: one FEC frame per unit.
class Sender : public IAVQosMsgCallback {
public:
    Sender(int K, int R, int len) : len_(len) {
        enc.AdjustFECParam(K, R, len, R);
        parser.SetCallback(this);
        K_ = K;
        R_ = R;
    }
    std::vector<Bytes> Frame(uint32_t n) {
        units.clear();
        Bytes f = qostest::Bytes(len_, n);
        Bytes out(enc.GetOutBufferSize());
        int count = 0, flen = 0;
        enc.Encode(f.data(), len_, out.data(), count, flen);
        for (int c = 0; c < count; c++)
            parser.WriteDataUnit(2, K_, R_, seq++, out.data() + c * flen, 1, flen, 1, 2);
        return units;
    }
    void OnQosData(uint8_t*, uint32_t, uint32_t, uint32_t) override {}
    void OnDataUnit(int, uint8_t* d, uint32_t len, uint32_t, uint32_t) override {
        units.emplace_back(d, d + len);
    }

    WFecEncoder enc;
    CAVQosMsgParser parser;
    std::vector<Bytes> units;
    uint16_t seq = 0;
    int len_, K_, R_;
};

struct FrameInfo {
    unsigned group, index;
    bool last;
};

std::vector<FrameInfo> Frames(const std::vector<Unit>& units) {
    std::vector<FrameInfo> v;
    for (auto& u : units) {
        int n = u.bytes[0] >> 4;
        size_t flen = (u.bytes.size() - 4) / n;
        for (int i = 0; i < n; i++) {
            const uint8_t* f = &u.bytes[4 + i * flen];
            v.push_back({WFECFrame_GetSeqnum(AsFecFrame(f)), WFECFrame_GetSubSeqnum(AsFecFrame(f)),
                         WFECFrame_IsLastSubSeqnum(AsFecFrame(f))});
        }
    }
    return v;
}

Bytes StateUnit(uint8_t plr, uint8_t fplr, uint16_t seq, uint16_t bc = 0, uint8_t bplr = 0) {
    return {0x02,
            plr,
            1,
            fplr,
            0,
            bplr,
            0,
            0,
            static_cast<uint8_t>(bc),
            static_cast<uint8_t>(bc >> 8),
            100,
            0,
            static_cast<uint8_t>(seq),
            static_cast<uint8_t>(seq >> 8)};
}

class RelayFixture : public ::testing::Test {
protected:
    void SetUp() override { relay.SetCallback(&wire); }
    void SendFrames(Sender& s, uint32_t from, uint32_t to) {
        for (uint32_t n = from; n < to; n++)
            for (auto& u : s.Frame(n)) relay.WriteDataUnit(u.data(), static_cast<uint32_t>(u.size()), 1, 2);
    }
    // A receiver's report, a feedback period after the last, as a receiving
    // client sends it.
    void State(uint32_t toID, Bytes unit) {
        clock.Advance(5000);
        Raw(toID, unit);
    }
    void Raw(uint32_t toID, Bytes unit) {
        relay.WriteQosData(unit.data(), static_cast<uint32_t>(unit.size()), toID, 0);
    }
    // The feedback the sender gets at the next tick, with traffic enough
    // for one.
    AVQosState Summary(Sender& s) {
        SendFrames(s, sent, sent + 40);
        sent += 40;
        clock.Advance(5000);
        relay.OnTimer();
        AVQosState sum{};
        relay.GetSenderQosState(&sum);
        return sum;
    }
    qostest::FakeClock clock{10000};
    uint32_t sent = 1000;  // frames Summary sent
    CAVQosServer relay{QOS_MEDIA_VIDEO};
    Wire wire;
};

}  // namespace

TEST_F(RelayFixture, ForwardsOnlyTheParityEachReceiverNeeds) {
    relay.AddReceiver(10, 100);  // video RScale 0.25: R = 1 at K = 4
    Sender s(4, 3, 20);
    SendFrames(s, 0, 4 * 6);
    EXPECT_EQ(relay.GetReceiverR(10), 1);
    auto frames = Frames(wire.data[10]);
    std::map<unsigned, std::vector<FrameInfo>> byGroup;
    for (auto& f : frames) byGroup[f.group].push_back(f);
    for (unsigned g = 0; g < 4; g++) {
        ASSERT_EQ(byGroup[g].size(), 5u) << "group " << g;
        for (int i = 0; i < 5; i++) EXPECT_EQ(byGroup[g][i].last, i == 4) << "group " << g << " frame " << i;
        EXPECT_EQ(byGroup[g][4].index, 4u);
    }
    // Units to the receiver carry K 4, its own R 1 and its own sequence numbers.
    ASSERT_FALSE(wire.data[10].empty());
    EXPECT_EQ(wire.data[10][0].bytes[1], 0x03);
    for (size_t i = 0; i < wire.data[10].size(); i++) EXPECT_EQ(wire.data[10][i].bytes[2], i & 0xFF);
    EXPECT_EQ(wire.data[10][0].p2, 100u);
}

TEST_F(RelayFixture, RegeneratesWhatTheSenderLost) {
    relay.AddReceiver(10, 0);
    Sender s(4, 2, 20);
    // Group 1 loses data frames 1 and 2 on the way to the relay; its two parity frames restore them.
    for (uint32_t n = 0; n < 16; n++) {
        auto units = s.Frame(n);
        for (auto& u : units) {
            const uint8_t* f = &u[4];
            if (WFECFrame_GetSeqnum(AsFecFrame(f)) == 1 &&
                (WFECFrame_GetSubSeqnum(AsFecFrame(f)) == 1 || WFECFrame_GetSubSeqnum(AsFecFrame(f)) == 2))
                continue;
            relay.WriteDataUnit(u.data(), static_cast<uint32_t>(u.size()), 1, 2);
        }
    }
    std::map<unsigned, std::map<unsigned, int>> seen;
    for (auto& f : Frames(wire.data[10])) seen[f.group][f.index]++;
    EXPECT_EQ(seen[1][1], 1);
    EXPECT_EQ(seen[1][2], 1);
    EXPECT_EQ(seen[1].size(), 5u);  // K + R of this receiver
    uint32_t lost = 0;
    const_cast<WFECServer&>(relay.Engine()).GetFECPacketLostRate(lost);
    EXPECT_EQ(lost, 0u);
}

TEST_F(RelayFixture, PausedReceiverGetsNothingButKeepsItsScale) {
    relay.AddReceiver(10, 0);
    Sender s(4, 3, 20);
    SendFrames(s, 0, 4);
    for (uint16_t q = 2; q < 12; q += 2) State(10, StateUnit(20, 0, q));
    const int r = relay.GetReceiverR(10);
    EXPECT_GT(r, 1);
    relay.PauseReceiver(10, 0, 1);
    size_t before = wire.data[10].size();
    SendFrames(s, 4, 16);
    EXPECT_EQ(wire.data[10].size(), before);
    relay.PauseReceiver(10, 0, 0);
    SendFrames(s, 16, 20);
    EXPECT_GT(wire.data[10].size(), before);
    EXPECT_EQ(relay.GetReceiverR(10), r);
}

// A receiver's share follows the stream's K (none before the first unit),
// its scale only what that receiver reported.
TEST_F(RelayFixture, AReceiversScaleMovesOnlyWithItsOwnReports) {
    relay.AddReceiver(10, 0);
    relay.AddReceiver(11, 0);
    EXPECT_EQ(relay.GetReceiverR(11), 0) << "no stream yet";
    EXPECT_DOUBLE_EQ(relay.GetReceiverRScale(10), 0.25);
    EXPECT_DOUBLE_EQ(relay.GetReceiverRScale(11), 0.25);
    EXPECT_DOUBLE_EQ(relay.GetReceiverRScale(99), -1.0);
    Sender s4(4, 1, 20);
    SendFrames(s4, 0, 4);
    EXPECT_EQ(relay.GetReceiverR(11), 1);
    State(10, StateUnit(10, 5, 2));
    State(11, StateUnit(0, 0, 2));
    EXPECT_GT(relay.GetReceiverRScale(10), 0.25);
    EXPECT_DOUBLE_EQ(relay.GetReceiverRScale(11), 0.25);
    Sender s8(8, 2, 20);
    SendFrames(s8, 4, 8);
    EXPECT_EQ(relay.GetReceiverR(11), 2) << "a larger K, a larger share";
    EXPECT_DOUBLE_EQ(relay.GetReceiverRScale(11), 0.25) << "at the same scale";
}

// The sender's K and codec serve every receiver: the summary carries, field
// by field, what the least troubled receiver reports, so that one receiver's
// loss (or what it claims) only raises its own parity share.
TEST_F(RelayFixture, SummarisesReceiversForTheSender) {
    relay.AddReceiver(10, 0);
    relay.AddReceiver(11, 0);
    Sender s(4, 1, 20);
    SendFrames(s, 0, 40);
    // Receiver 10 keeps reporting loss left after FEC until its scale reaches the ceiling: overload.
    for (uint16_t q = 2; q < 20; q++) State(10, StateUnit(10, 5, q));
    State(11, StateUnit(0, 0, 2));
    AVQosState r10{};
    ASSERT_EQ(relay.GetReceiverQosState(&r10, 10, 0), S_OK);
    EXPECT_EQ(r10.overload, 1);
    EXPECT_EQ(relay.GetReceiverQosState(&r10, 99, 0), E_FAIL);
    EXPECT_EQ(relay.GetReceiverQosState(nullptr, 10, 0), E_POINTER);
    AVQosState sum = Summary(s);
    EXPECT_EQ(sum.bc, 2u);
    EXPECT_EQ(sum.bovr, 0u);
    EXPECT_EQ(sum.bplr, 0u);
    EXPECT_GT(relay.GetReceiverR(10), relay.GetReceiverR(11)) << "receiver 10's own share grew";
    ASSERT_FALSE(wire.qos.empty());
    const Bytes& st = wire.qos[0].bytes;
    ASSERT_EQ(st.size(), 14u);
    EXPECT_EQ(st[8], 2);  // bc on the wire
    EXPECT_EQ(st[4], 0);  // bovr
    EXPECT_EQ(wire.qos[0].p1, 1u);
    EXPECT_EQ(wire.qos[0].p2, 2u);

    // Loss both receivers see is the sender's to answer.
    State(10, StateUnit(10, 5, 20));
    State(11, StateUnit(6, 3, 3));
    sum = Summary(s);
    EXPECT_EQ(sum.bc, 2u);
    EXPECT_EQ(sum.bplr, 6u);
    EXPECT_EQ(sum.bfplr, 3u);
    // A receiver silent for more than two feedback periods no longer counts.
    for (uint16_t q = 21; q < 24; q++) State(10, StateUnit(10, 5, q));
    sum = Summary(s);
    EXPECT_EQ(sum.bc, 1u);
    EXPECT_EQ(sum.bplr, 10u);
    EXPECT_EQ(sum.bovr, 100u);
}

TEST_F(RelayFixture, RelayBehindARelayCountsItsReceivers) {
    relay.AddReceiver(10, 0);
    relay.AddReceiver(11, 0);
    Sender s(4, 1, 20);
    SendFrames(s, 0, 40);
    State(10, StateUnit(0, 0, 2, 4, 10));  // a relay with four receivers behind it
    State(11, StateUnit(0, 0, 2));
    AVQosState sum = Summary(s);
    EXPECT_EQ(sum.bc, 6u);
    EXPECT_EQ(sum.bplr, 0u);
    // Behind the relay they suffer at least its summary.
    State(10, StateUnit(0, 0, 3, 4, 10));
    State(11, StateUnit(12, 0, 3));
    sum = Summary(s);
    EXPECT_EQ(sum.bc, 6u);
    EXPECT_EQ(sum.bplr, 10u);
}

// A receiver's state units are taken as a receiving client sends them: one
// a feedback period, numbered one after the other, rates in percent. What
// else comes (a flood, forged or random units) is dropped and logged once.
TEST_F(RelayFixture, TakesOnlyWhatAWellBehavedReceiverSends) {
    qostest::LogCapture log;
    relay.AddReceiver(10, 0);
    relay.AddReceiver(11, 0);
    Sender s(4, 1, 20);
    SendFrames(s, 0, 40);
    auto plr = [&](uint32_t id) {
        AVQosState st{};
        relay.GetReceiverQosState(&st, id, 0);
        return st.plr;
    };
    State(10, StateUnit(20, 30, 100));
    const int r = relay.GetReceiverR(10);
    // Forty reports in two seconds: none of them is taken.
    for (uint16_t q = 101; q < 141; q++) {
        clock.Advance(50);
        Raw(10, StateUnit(static_cast<uint8_t>(q % 90), 30, q));
    }
    EXPECT_EQ(plr(10), 20u);
    EXPECT_EQ(relay.GetReceiverR(10), r);
    EXPECT_TRUE(log.Contains("Receiver state dropped,mediatype = 2,fromid = 1,toid = 10,seqnum = 101,"));
    EXPECT_FALSE(log.Contains("seqnum = 102,plr"));
    // Rates above 100, and a sequence number far ahead, are dropped too;
    // numbering goes on from the jump.
    const struct {
        Bytes unit;
        bool taken;
        uint32_t plr;
    } rows[] = {
        {StateUnit(101, 0, 141), false, 20},        // plr above 100
        {StateUnit(5, 200, 141), false, 20},        // fplr above 100
        {StateUnit(5, 0, 141, 0, 150), false, 20},  // bplr above 100
        {StateUnit(7, 0, 160), false, 20},          // 19 ahead: a jump
        {StateUnit(8, 0, 160), false, 20},          // a repeat
        {StateUnit(9, 0, 163), true, 9},            // two lost on the way
        {StateUnit(3, 0, 120), false, 9},           // behind
    };
    for (auto const& row : rows) {
        State(10, row.unit);
        EXPECT_EQ(plr(10), row.plr) << "plr " << int(row.unit[1]) << " seq "
                                    << (row.unit[12] | row.unit[13] << 8);
    }
    EXPECT_TRUE(log.Contains("Receiver states dropped before this one,toid = 10,count = 45.\n"));
    // Of two hundred random units of the right size in two seconds, one at
    // most is taken.
    log.Clear();
    std::mt19937 rng(7);
    for (int i = 0; i < 200; i++) {
        Bytes unit(14);
        for (auto& b : unit) b = static_cast<uint8_t>(rng());
        unit[0] = 0x02;
        clock.Advance(10);
        Raw(11, unit);
    }
    const std::string text = log.Text();
    size_t taken = 0;
    for (size_t at = 0; (at = text.find("Receiver recv state,", at)) != std::string::npos; ++at) ++taken;
    EXPECT_LE(taken, 1u);
}

TEST_F(RelayFixture, LargestWindowGoesToTheSenderAtTheNextTick) {
    relay.AddReceiver(10, 0);
    relay.AddReceiver(11, 0);
    Bytes w1 = {0x13, 0x07, 0x00, 0x40, 0x01, 0xF0, 0x00};  // 320 x 240
    Bytes w2 = {0x13, 0x07, 0x00, 0x80, 0x02, 0xE0, 0x01};  // 640 x 480
    relay.WriteQosData(w1.data(), 7, 10, 0);
    relay.WriteQosData(w2.data(), 7, 11, 0);
    relay.WriteQosData(w2.data(), 7, 99, 0);  // not a receiver: ignored
    EXPECT_TRUE(wire.qos.empty());
    relay.OnTimer();
    ASSERT_EQ(wire.qos.size(), 1u);
    EXPECT_EQ(wire.qos[0].bytes, w2);
    relay.OnTimer();
    EXPECT_EQ(wire.qos.size(), 1u);
}

TEST_F(RelayFixture, DropsInvalidFrameLengths) {
    qostest::LogCapture log;
    relay.AddReceiver(10, 0);
    Bytes unit(4 + 1003, 0);
    unit[0] = 0x11;
    relay.WriteDataUnit(unit.data(), static_cast<uint32_t>(unit.size()), 3, 4);
    EXPECT_TRUE(log.Contains(
        "ERROR: QosServer Recieved Invalid FrameLen = 1003,Frames = 1,FromID = 3,FromParam = 4.\n"));
    EXPECT_EQ(relay.WriteDataUnit(nullptr, 5, 0, 0), E_POINTER);
    EXPECT_TRUE(wire.data[10].empty());
}

// Arbitrary frames never make the engine write past its output table.
TEST(FecServer, OutputTableStaysBounded) {
    std::mt19937 rng(42);
    for (int round = 0; round < 200; round++) {
        WFECServer engine;
        const int K = 1 + static_cast<int>(rng() % 16);
        ASSERT_TRUE(engine.SetFECParam(K, K, 10));
        unsigned base = rng() % 1024;
        for (int u = 0; u < 60; u++) {
            Bytes frames(15 * 12);
            for (int c = 0; c < 15; c++) {
                WFECFrame_SetHeader(&frames[c * 12], base + rng() % 4, rng() % (2 * K), rng() % 8 == 0);
                if (rng() % 50 == 0) base += 1 + rng() % 5;
            }
            uint8_t** out = nullptr;
            uint8_t* ord = nullptr;
            int outLen = 0, outCount = 0;
            engine.Write(frames.data(), 12, 15, out, outLen, outCount, ord);
            ASSERT_LE(outCount, FEC_SERVER_MAX_OUT);
            for (int c = 0; c < outCount; c++) ASSERT_LT(WFECFrame_GetSubSeqnum(AsFecFrame(out[c])), 2 * K);
        }
    }
}

TEST(FecServer, ParameterChecks) {
    qostest::LogCapture log;
    WFECServer engine;
    EXPECT_FALSE(engine.SetFECParam(0, 0, 10));
    EXPECT_TRUE(log.Contains("failed to create fec server,invalid param,k = 0,maxr = 0,framelen = 10.\n"));
    EXPECT_FALSE(engine.SetFECParam(2, 5, 10));
    EXPECT_TRUE(log.Contains("failed to create fec server,group overflow,k = 2,r = 5.\n"));
    EXPECT_TRUE(engine.SetFECParam(8, 8, 100));
    EXPECT_TRUE(log.Contains("Set fec server param,k = 8,maxr = 8,framedatalen = 100.\n"));
}

// Receiver items are the manager's pooled elements: they go back to the pool when a receiver or
// the endpoint goes, and a reused item carries nothing of its last receiver.
TEST_F(RelayFixture, ReceiverItemsComeFromThePoolAndStartFresh) {
    auto& pool = CAVQosManager::ReceiverAllocator();
    auto inUse = [&] { return pool.GetAllocCount() - pool.GetFreeCount(); };
    const uint32_t before = inUse();
    relay.AddReceiver(10, 0);
    relay.AddReceiver(11, 0);
    relay.AddReceiver(10, 5);  // a known receiver takes no second item
    EXPECT_EQ(inUse(), before + 2);
    Sender s(4, 3, 20);
    SendFrames(s, 0, 4);
    relay.PauseReceiver(10, 0, 1);
    State(10, StateUnit(40, 9, 5));
    ASSERT_GT(relay.GetReceiverR(10), 1);

    // Hold every other free item, so that the next receiver gets the one receiver 10 leaves.
    std::vector<ReceiverItem*> held;
    while (pool.GetFreeCount() > 0) held.push_back(pool.Alloc());
    relay.RemoveReceiver(10, 0);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    relay.AddReceiver(12, 0);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    for (ReceiverItem* item : held) pool.Free(item);

    AVQosState st{};
    st.plr = 99;
    ASSERT_EQ(relay.GetReceiverQosState(&st, 12, 0), S_OK);
    EXPECT_EQ(st.plr, 0u);
    EXPECT_EQ(relay.GetReceiverR(12), 1);  // K 4 at the starting RScale 0.25
    SendFrames(s, 4, 8);
    EXPECT_EQ(Frames(wire.data[12]).size(), 5u) << "not paused, one group's worth";

    {
        CAVQosServer other(QOS_MEDIA_AUDIO);
        other.AddReceiver(1, 0);
        other.AddReceiver(2, 0);
        EXPECT_EQ(inUse(), before + 4);
    }
    EXPECT_EQ(inUse(), before + 2);
    relay.RemoveReceiver(11, 0);
    relay.RemoveReceiver(12, 0);
    EXPECT_EQ(inUse(), before);
}
