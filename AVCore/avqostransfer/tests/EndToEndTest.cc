// Sending client -> lossy in-memory channel -> receiving client, directly and through the relay
// endpoint, on a simulated clock: what can be restored arrives intact and feedback adapts K and R.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "AVCore/avqostransfer/AVQosClientR.h"
#include "AVCore/avqostransfer/AVQosClientS.h"
#include "AVCore/avqostransfer/AVQosServer.h"
#include "AVCore/avqostransfer/FECFrame.h"
#include "AVCore/avqostransfer/ParamConfig.h"
#include "AVCore/avqostransfer/tests/TestSupport.h"

using namespace AVQOS_TRANSFER;
using Bytes = std::vector<uint8_t>;

namespace {

// Gilbert-Elliott: in the bad state every unit is lost; plus independent loss in the good state.
class LossModel {
public:
    LossModel(double uniform, double burstStart, double burstEnd, uint32_t seed)
        : u_(uniform), p_(burstStart), q_(burstEnd), rng_(seed) {}
    bool Lose() {
        std::uniform_real_distribution<double> x(0, 1);
        if (bad_) {
            if (x(rng_) < q_) bad_ = false;
        } else if (x(rng_) < p_) {
            bad_ = true;
        }
        return bad_ || x(rng_) < u_;
    }

private:
    double u_, p_, q_;
    bool bad_ = false;
    std::mt19937 rng_;
};

struct FrameRecord {
    int epoch;
    unsigned group, index;
    bool arrived;
    uint32_t sample;  // data frames of audio: the sample id in the payload
};

// Carries data units one way with loss and records every FEC frame it saw; the other way is clean.
class Link : public IAVQosMsgCallback {
public:
    Link(LossModel loss, std::function<void(uint8_t*, uint32_t)> data,
         std::function<void(uint8_t*, uint32_t)> qos)
        : loss_(loss), data_(std::move(data)), qos_(std::move(qos)) {}
    void OnDataUnit(int, uint8_t* d, uint32_t len, uint32_t, uint32_t) override {
        const bool lost = loss_.Lose();
        Record(d, len, !lost);
        units++;
        if (!lost) data_(d, len);
    }
    void OnQosData(uint8_t* d, uint32_t len, uint32_t, uint32_t) override { qos_(d, len); }

    void Record(const uint8_t* d, uint32_t len, bool arrived) {
        const int n = d[0] >> 4;
        const int K = (d[1] & 0x0F) + 1;
        lastR = (d[1] >> 4) + 1;
        if ((d[1] >> 4) == 0) lastR = 0;  // R of 0 and 1 look alike; 0 here means "no more than 1"
        const uint32_t flen = (len - 4) / n;
        if (K != lastK_ || flen != lastLen_) epoch_++;
        lastK_ = K;
        lastLen_ = flen;
        Ks.insert(K);
        for (int i = 0; i < n; i++) {
            const uint8_t* f = d + 4 + i * flen;
            FrameRecord r{epoch_, WFECFrame_GetSeqnum(AsFecFrame(f)), WFECFrame_GetSubSeqnum(AsFecFrame(f)),
                          arrived, 0};
            if (static_cast<int>(r.index) < K && flen >= 6)
                std::memcpy(&r.sample, f + 2, 4);
            else
                r.sample = UINT32_MAX;
            frames.push_back(r);
            if (static_cast<int>(r.index) >= K) parityFrames++;
        }
    }

    std::vector<FrameRecord> frames;
    std::set<int> Ks;
    int lastR = 0;
    long units = 0;
    long parityFrames = 0;

private:
    LossModel loss_;
    std::function<void(uint8_t*, uint32_t)> data_, qos_;
    int epoch_ = 0;
    int lastK_ = 0;
    uint32_t lastLen_ = 0;
};

class Collect : public IAVQosSampleCallback {
public:
    void OnAudioSample(uint8_t* d, uint32_t len, uint32_t, uint32_t) override {
        got.emplace_back(d, d + len);
    }
    void OnVideoSample(uint8_t* d, uint32_t len, uint32_t, uint32_t) override {
        got.emplace_back(d, d + len);
    }
    std::vector<Bytes> got;
};

class SenderState : public IAVQosStateCallback {
public:
    void OnQosState(AVQosState* s, uint32_t, uint32_t) override { states.push_back(*s); }
    void OnVideoWndSize(uint16_t, uint16_t, uint32_t, uint32_t) override {}
    std::vector<AVQosState> states;
};

Bytes AudioSample(uint32_t id) {
    Bytes s = qostest::Bytes(60, id * 7 + 1);
    std::memcpy(s.data(), &id, 4);
    return s;
}

Bytes VideoSample(uint32_t id, bool key, std::mt19937& rng) {
    size_t len = key ? 4000 + rng() % 4000 : 300 + rng() % 1700;
    Bytes s = qostest::Bytes(len, id * 13 + 5);
    std::memcpy(s.data(), &id, 4);
    return s;
}

uint32_t IdOf(const Bytes& b) {
    uint32_t id;
    std::memcpy(&id, b.data(), 4);
    return id;
}

// Checks that deliveries are exact copies, in order, without repeats; returns the ids delivered.
std::vector<uint32_t> CheckDelivered(const std::vector<Bytes>& got, const std::map<uint32_t, Bytes>& sent) {
    std::vector<uint32_t> ids;
    long prev = -1;
    for (auto& g : got) {
        EXPECT_GE(g.size(), 4u);
        if (g.size() < 4) continue;
        uint32_t id = IdOf(g);
        auto it = sent.find(id);
        EXPECT_NE(it, sent.end()) << "delivered a sample that was never sent";
        if (it == sent.end()) continue;
        EXPECT_EQ(g, it->second) << "sample " << id << " corrupted";
        EXPECT_GT(static_cast<long>(id), prev) << "out of order or repeated";
        prev = id;
        ids.push_back(id);
    }
    return ids;
}

// Audio samples the FEC can give back: the sample's own frame arrived, or K frames of its group did.
// Groups near a change of parameters or the end of the run are left out: the last ones of a
// parameter set never get their parity, and the receiver restarts its window with the first frame
// that arrives after a change (frames of that group before it count as passed).
std::set<uint32_t> RestorableAudio(const Link& link, uint32_t lastId) {
    std::map<std::pair<int, unsigned>, int> arrived;
    std::map<int, unsigned> lastGroup;
    std::map<int, int> epochK;
    for (auto& f : link.frames) {
        if (f.arrived) arrived[{f.epoch, f.group}]++;
        lastGroup[f.epoch] = std::max(lastGroup[f.epoch], f.group);
    }
    std::set<uint32_t> ids;
    // K per epoch: the data indexes seen.
    std::map<int, unsigned> maxData;
    for (auto& f : link.frames)
        if (f.sample != UINT32_MAX) maxData[f.epoch] = std::max(maxData[f.epoch], f.index);
    for (auto& f : link.frames) {
        if (f.sample == UINT32_MAX || f.sample + 40 > lastId) continue;
        if (f.group + 2 > lastGroup[f.epoch] || f.group == 0) continue;
        const int K = static_cast<int>(maxData[f.epoch]) + 1;
        if (f.arrived || arrived[{f.epoch, f.group}] >= K) ids.insert(f.sample);
    }
    return ids;
}

struct LossRow {
    const char* name;
    double uniform, burstStart, burstEnd;
};

const LossRow kLossRows[] = {
    {"0%", 0, 0, 1},
    {"5% random", 0.05, 0, 1},
    {"15% random", 0.15, 0, 1},
    {"bursty", 0.0, 0.02, 0.3},
};

class EndToEnd : public ::testing::TestWithParam<LossRow> {
protected:
    void SetUp() override { CParamConfig::LoadParam(); }
    qostest::TempHome home;
    qostest::FakeClock clock{777000};
};

}  // namespace

TEST_P(EndToEnd, AudioArrivesWhereverItCanBeRestored) {
    const LossRow& row = GetParam();
    CAVQosClientS sender(QOS_MEDIA_AUDIO, 0, 0);
    CAVQosClientR receiver(QOS_MEDIA_AUDIO, 5, 6);
    Collect got;
    SenderState feedback;
    Link toReceiver(
        LossModel(row.uniform, row.burstStart, row.burstEnd, 17),
        [&](uint8_t* d, uint32_t len) { receiver.WriteDataUnit(d, len); }, [](uint8_t*, uint32_t) {});
    Link toSender(
        LossModel(0, 0, 1, 1), [](uint8_t*, uint32_t) {},
        [&](uint8_t* d, uint32_t len) { sender.WriteQosData(d, len, 0, 0); });
    sender.SetCallback(&toReceiver, &feedback);
    receiver.SetCallback(&toSender, &got);

    std::map<uint32_t, Bytes> sent;
    const uint32_t samples = 3000;  // two minutes of 40-ms packets
    for (uint32_t id = 0; id < samples; id++) {
        Bytes s = AudioSample(id);
        sent[id] = s;
        ASSERT_EQ(sender.WriteAudioSample(s.data(), 60, 40), S_OK);
        clock.Advance(40);
        if (id % 25 == 24) receiver.OnTimer();
    }
    auto ids = CheckDelivered(got.got, sent);
    std::set<uint32_t> delivered(ids.begin(), ids.end());
    auto restorable = RestorableAudio(toReceiver, samples - 1);
    int missing = 0;
    for (uint32_t id : restorable)
        if (!delivered.count(id)) missing++;
    EXPECT_EQ(missing, 0) << row.name << ": restorable samples not delivered";
    // Under loss some of them came back only through parity.
    int byParity = 0;
    for (auto& f : toReceiver.frames)
        if (f.sample != UINT32_MAX && !f.arrived && delivered.count(f.sample)) byParity++;
    if (row.uniform > 0 || row.burstStart > 0) {
        EXPECT_GT(byParity, 20) << row.name;
    }
    if (row.uniform == 0 && row.burstStart == 0) {
        EXPECT_GE(ids.size(), samples - 40);
    }

    // Feedback arrived every five seconds and followed the loss.
    ASSERT_GE(feedback.states.size(), 20u);
    const AVQosState& last = feedback.states.back();
    if (row.uniform >= 0.15) {
        EXPECT_GE(last.plr, 8u);
        EXPECT_LT(last.fplr, last.plr);
    }
    if (row.uniform == 0 && row.burstStart == 0) {
        EXPECT_EQ(last.plr, 0u);
    }
}

TEST_P(EndToEnd, VideoArrivesIntactAndGapsWaitForAKeyFrame) {
    const LossRow& row = GetParam();
    CAVQosClientS sender(QOS_MEDIA_VIDEO, 0, 0);
    CAVQosClientR receiver(QOS_MEDIA_VIDEO, 5, 6);
    Collect got;
    SenderState feedback;
    Link toReceiver(
        LossModel(row.uniform, row.burstStart, row.burstEnd, 23),
        [&](uint8_t* d, uint32_t len) { receiver.WriteDataUnit(d, len); }, [](uint8_t*, uint32_t) {});
    Link toSender(
        LossModel(0, 0, 1, 1), [](uint8_t*, uint32_t) {},
        [&](uint8_t* d, uint32_t len) { sender.WriteQosData(d, len, 0, 0); });
    sender.SetCallback(&toReceiver, &feedback);
    receiver.SetCallback(&toSender, &got);

    std::mt19937 rng(5);
    std::map<uint32_t, Bytes> sent;
    std::set<uint32_t> keys;
    const uint32_t frames = 1500;  // 100 s at 15 frames/s
    for (uint32_t id = 0; id < frames; id++) {
        const bool key = id % 15 == 0;
        Bytes s = VideoSample(id, key, rng);
        sent[id] = s;
        if (key) keys.insert(id);
        ASSERT_EQ(sender.WriteVideoSample(s.data(), static_cast<uint32_t>(s.size()), key), S_OK);
        clock.Advance(66);
        if (id % 15 == 14) receiver.OnTimer();
    }
    auto ids = CheckDelivered(got.got, sent);
    ASSERT_FALSE(ids.empty());
    EXPECT_TRUE(keys.count(ids.front())) << "the first sample handed on is a key sample";
    for (size_t i = 1; i < ids.size(); i++) {
        if (keys.count(ids[i])) continue;
        EXPECT_EQ(ids[i - 1], ids[i] - 1) << row.name << ": non-key sample " << ids[i] << " after a gap";
    }
    if (row.uniform == 0 && row.burstStart == 0) {
        EXPECT_GE(ids.size(), frames - 5);
    }
    if (row.uniform == 0.05) {
        EXPECT_GE(ids.size(), frames * 7 / 10) << "5 % loss is mostly repaired";
    }
    ASSERT_GE(feedback.states.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Loss, EndToEnd, ::testing::ValuesIn(kLossRows),
                         [](const testing::TestParamInfo<LossRow>& i) {
                             std::string n = i.param.name;
                             for (auto& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// Parity follows the loss: a lossy path ends with more parity per group than a clean one.
TEST(EndToEndAdaptation, ParityFollowsReportedLoss) {
    qostest::TempHome home;
    CParamConfig::LoadParam();
    auto run = [](double loss) {
        qostest::FakeClock clock(5000);
        CAVQosClientS sender(QOS_MEDIA_VIDEO, 0, 0);
        CAVQosClientR receiver(QOS_MEDIA_VIDEO, 0, 0);
        Collect got;
        Link toReceiver(
            LossModel(loss, 0, 1, 3), [&](uint8_t* d, uint32_t len) { receiver.WriteDataUnit(d, len); },
            [](uint8_t*, uint32_t) {});
        Link toSender(
            LossModel(0, 0, 1, 1), [](uint8_t*, uint32_t) {},
            [&](uint8_t* d, uint32_t len) { sender.WriteQosData(d, len, 0, 0); });
        sender.SetCallback(&toReceiver, nullptr);
        receiver.SetCallback(&toSender, &got);
        std::mt19937 rng(9);
        for (uint32_t id = 0; id < 1500; id++) {
            Bytes s = VideoSample(id, id % 15 == 0, rng);
            sender.WriteVideoSample(s.data(), static_cast<uint32_t>(s.size()), id % 15 == 0);
            clock.Advance(66);
            if (id % 15 == 14) receiver.OnTimer();
        }
        return std::make_pair(toReceiver.lastR,
                              static_cast<double>(toReceiver.parityFrames) / toReceiver.units);
    };
    auto clean = run(0.0);
    auto lossy = run(0.15);
    EXPECT_GT(lossy.first, clean.first);
    EXPECT_GT(lossy.second, clean.second);
}

// Through the relay endpoint to three receivers with different loss: each gets the parity it needs,
// and the sender hears about all three.
TEST(EndToEndRelay, ThreeReceiversGetTheParityTheyNeed) {
    qostest::TempHome home;
    CParamConfig::LoadParam();
    qostest::FakeClock clock(90000);
    CAVQosClientS sender(QOS_MEDIA_AUDIO, 0, 0);
    CAVQosServer relay(QOS_MEDIA_AUDIO);
    SenderState feedback;
    const double loss[3] = {0.0, 0.05, 0.15};
    std::vector<std::unique_ptr<CAVQosClientR>> receivers;
    std::vector<std::unique_ptr<Collect>> got;
    std::vector<std::unique_ptr<Link>> down, up;
    for (int i = 0; i < 3; i++) {
        receivers.push_back(std::make_unique<CAVQosClientR>(QOS_MEDIA_AUDIO, 1, 2));
        got.push_back(std::make_unique<Collect>());
        CAVQosClientR* r = receivers.back().get();
        down.push_back(std::make_unique<Link>(
            LossModel(loss[i], 0, 1, 100 + i), [r](uint8_t* d, uint32_t len) { r->WriteDataUnit(d, len); },
            [](uint8_t*, uint32_t) {}));
        const uint32_t toID = 10 + i;
        up.push_back(std::make_unique<Link>(
            LossModel(0, 0, 1, 1), [](uint8_t*, uint32_t) {},
            [&relay, toID](uint8_t* d, uint32_t len) { relay.WriteQosData(d, len, toID, 0); }));
        r->SetCallback(up.back().get(), got.back().get());
        relay.AddReceiver(toID, 0);
    }
    // The relay's callback fans data units out by toID and sends summaries back to the sender.
    struct Fan : IAVQosMsgCallback {
        void OnDataUnit(int t, uint8_t* d, uint32_t len, uint32_t toID, uint32_t p2) override {
            (*down)[toID - 10]->OnDataUnit(t, d, len, toID, p2);
        }
        void OnQosData(uint8_t* d, uint32_t len, uint32_t, uint32_t) override {
            sender->WriteQosData(d, len, 0, 0);
        }
        std::vector<std::unique_ptr<Link>>* down;
        CAVQosClientS* sender;
    } fan;
    fan.down = &down;
    fan.sender = &sender;
    relay.SetCallback(&fan);
    Link toRelay(
        LossModel(0, 0, 1, 1), [&](uint8_t* d, uint32_t len) { relay.WriteDataUnit(d, len, 1, 2); },
        [](uint8_t*, uint32_t) {});
    sender.SetCallback(&toRelay, &feedback);

    std::map<uint32_t, Bytes> sent;
    const uint32_t samples = 3000;
    for (uint32_t id = 0; id < samples; id++) {
        Bytes s = AudioSample(id);
        sent[id] = s;
        sender.WriteAudioSample(s.data(), 60, 40);
        clock.Advance(40);
        if (id % 25 == 24) {
            relay.OnTimer();
            for (auto& r : receivers) r->OnTimer();
        }
    }
    std::vector<size_t> delivered;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        auto ids = CheckDelivered(got[i]->got, sent);
        delivered.push_back(ids.size());
        auto restorable = RestorableAudio(*down[i], samples - 1);
        std::set<uint32_t> have(ids.begin(), ids.end());
        int missing = 0;
        for (uint32_t id : restorable) missing += have.count(id) ? 0 : 1;
        EXPECT_EQ(missing, 0);
    }
    EXPECT_GE(delivered[0], samples - 40u);
    // Each receiver's R follows its own loss, and so does the parity it is sent.
    EXPECT_LT(relay.GetReceiverR(10), relay.GetReceiverR(12));
    EXPECT_LT(static_cast<double>(down[0]->parityFrames) / down[0]->frames.size(),
              static_cast<double>(down[2]->parityFrames) / down[2]->frames.size());
    ASSERT_FALSE(feedback.states.empty());
    EXPECT_EQ(feedback.states.back().bc, 3u);
    // Receiver 10 loses nothing: the others' loss stays in their own shares
    // and does not move the sender's K.
    EXPECT_EQ(feedback.states.back().bplr, 0u);
}

// Feedback arrives on the channel's thread while samples are written on another: parameter changes
// (R, K and the frame length) must reach the packer and the encoder together, between samples.
TEST(EndToEndThreads, FeedbackOnAnotherThreadNeverCorruptsSamples) {
    qostest::TempHome home;
    CParamConfig::LoadParam();
    qostest::FakeClock clock(1000);
    CAVQosClientS sender(QOS_MEDIA_VIDEO, 0, 0);
    CAVQosClientR receiver(QOS_MEDIA_VIDEO, 0, 0);
    Collect got;
    std::mutex wireLock;
    Link toReceiver(
        LossModel(0, 0, 1, 3),
        [&](uint8_t* d, uint32_t len) {
            std::lock_guard<std::mutex> guard(wireLock);
            receiver.WriteDataUnit(d, len);
        },
        [](uint8_t*, uint32_t) {});
    sender.SetCallback(&toReceiver, nullptr);
    receiver.SetCallback(nullptr, &got);
    std::atomic<bool> done{false};
    std::thread channel([&] {
        // Alternating heavy and calm reports, sequence numbers rising: R moves, K and F follow.
        for (uint16_t seq = 0; !done; seq++) {
            uint8_t plr = (seq / 8) % 2 ? 40 : 0;
            uint8_t pld = (seq / 8) % 2 ? 12 : 0;
            Bytes st = {0x02,
                        plr,
                        pld,
                        static_cast<uint8_t>(plr / 4),
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        200,
                        0,
                        static_cast<uint8_t>(seq),
                        static_cast<uint8_t>(seq >> 8)};
            sender.WriteQosData(st.data(), 14, 0, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::mt19937 rng(11);
    std::map<uint32_t, Bytes> sent;
    for (uint32_t id = 0; id < 3000; id++) {
        Bytes s = VideoSample(id, id % 15 == 0, rng);
        // Rate swings make the frame length move between 232, 488 and 1,000.
        if ((id / 300) % 2) s.resize(std::max<size_t>(8, s.size() / 8));
        sent[id] = s;
        sender.WriteVideoSample(s.data(), static_cast<uint32_t>(s.size()), id % 15 == 0);
        clock.Advance(66);
    }
    done = true;
    channel.join();
    std::lock_guard<std::mutex> guard(wireLock);
    auto ids = CheckDelivered(got.got, sent);
    EXPECT_GT(ids.size(), 2000u);
    EXPECT_GT(toReceiver.Ks.size(), 1u) << "K should have moved";
}
