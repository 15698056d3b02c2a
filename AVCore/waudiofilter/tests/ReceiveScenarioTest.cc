// Sender to speaker over a simulated network, on a hand-driven clock: the
// capture chain makes a packet every 40 ms, the network delays, reorders and
// loses them, and the play side reads the mixer every 10 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "AVCore/waudiofilter/AudioGroup.h"
#include "AVCore/waudiofilter/AudioProcesser.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"

namespace {

using audiotest::Packet;
using audiotest::Samples;
using namespace WAUDIOFILTER;

class TimedClock : public IPlaySyncTime {
public:
    explicit TimedClock(const audiotest::ManualClock& c) : clock_(c) {}
    HRESULT SetTimeStamp(uint32_t ts) override {
        sets.push_back({ts, clock_.Now()});
        return 0;
    }
    uint32_t GetTimeStamp() override { return sets.empty() ? 0 : sets.back().first; }
    HRESULT SetPlayRate(double) override { return 0; }
    double GetPlayRate() override { return 1.0; }
    uint32_t GetLastSyncTime() override { return sets.empty() ? 0 : sets.back().second; }
    HRESULT ResetTimeStamp() override { return 0; }
    std::vector<std::pair<uint32_t, uint32_t>> sets;  // (time stamp, local time)

private:
    const audiotest::ManualClock& clock_;
};

struct Network {
    uint32_t baseDelay = 30;
    uint32_t jitter = 0;       // extra delay drawn from [0, jitter)
    uint32_t lossPercent = 0;  // of packets dropped
    uint32_t swapEvery = 0;    // every n-th packet overtakes the one before it by 10 ms
    uint32_t seed = 1;
};

struct Outcome {
    std::vector<Packet> sent;
    std::vector<uint32_t> deliveredTs;
    uint32_t firstSoundAt = 0;     // local time of the first non-zero sample read
    uint32_t secondArrivalAt = 0;  // local time the second packet arrived
    uint32_t maxBuffered = 0;
    uint32_t minStartDelay = 1000, maxStartDelay = 0;
    Samples played;
};

Outcome RunCall(const Samples& speech, const Network& net, audiotest::ManualClock& clock,
                TimedClock& playClock) {
    Outcome out;
    CAudioProcesser chain;
    chain.Start(audiotest::Pcm16k());
    chain.SetCode(6);
    CAudioGroup mixer;
    mixer.Start(audiotest::Pcm16k());
    const uint32_t id = mixer.AddSource();
    mixer.SetSyncTime(id, &playClock);
    AudioSource* source = mixer.FindSource(id);

    audiotest::Lcg rng(net.seed);
    std::multimap<uint32_t, Packet> inFlight;  // arrival time -> packet
    const uint32_t start = clock.Now();
    std::vector<uint8_t> block(1280), packet(512), piece(320);
    size_t pos = 0;
    uint32_t arrivals = 0;
    for (uint32_t t = 0; t < speech.size() / 16 + 1000; t += 10) {
        clock.Set(start + t);
        // The sender captures 40 ms and sends one packet.
        if (t % 40 == 0 && pos + 640 <= speech.size()) {
            std::memcpy(block.data(), &speech[pos], 1280);
            pos += 640;
            AudioStreamPacket p{block.data(), 1280, 0, packet.data(), 512, 0};
            EXPECT_TRUE(chain.Process(p));
            Packet sent(packet.begin(), packet.begin() + p.nOutputLen);
            out.sent.push_back(sent);
            const size_t n = out.sent.size();
            if (rng.Next() % 100 >= net.lossPercent) {
                uint32_t delay = net.baseDelay + (net.jitter ? rng.Next() % net.jitter : 0);
                if (net.swapEvery && n % net.swapEvery == 0)
                    delay = net.baseDelay - 50;  // overtakes its predecessor
                inFlight.emplace(clock.Now() + delay, sent);
                out.deliveredTs.push_back(audiotest::PacketTimeStamp(sent));
            }
        }
        // Everything due arrives, in arrival order.
        while (!inFlight.empty() && inFlight.begin()->first <= clock.Now()) {
            const Packet& p = inFlight.begin()->second;
            mixer.WriteSource(id, p.data(), static_cast<uint32_t>(p.size()));
            if (++arrivals == 2) out.secondArrivalAt = clock.Now();
            inFlight.erase(inFlight.begin());
        }
        // The speaker takes 10 ms.
        mixer.ReadData(piece.data(), 320);
        const Samples s = audiotest::ToSamples(piece);
        if (out.firstSoundAt == 0 && std::any_of(s.begin(), s.end(), [](int16_t v) { return v != 0; })) {
            out.firstSoundAt = clock.Now();
        }
        out.played.insert(out.played.end(), s.begin(), s.end());
        out.maxBuffered = std::max(out.maxBuffered, source->BufferedDuration());
        out.minStartDelay = std::min(out.minStartDelay, source->StartDelay());
        out.maxStartDelay = std::max(out.maxStartDelay, source->StartDelay());
    }
    std::sort(out.deliveredTs.begin(), out.deliveredTs.end());
    return out;
}

class ReceiveScenario : public testing::Test {
protected:
    audiotest::ManualClock clock{400000};
    audiotest::LogCapture log;
    TimedClock playClock{clock};
    const Samples speech = audiotest::SpeechLike(16000 * 8, 12000);
};

// Reordered packets are put back in order: the speaker plays exactly the
// decoded stream, and the play clock moves with the packets' time stamps at
// a fixed latency.
TEST_F(ReceiveScenario, ReorderedPacketsPlayInOrderAndTheClockFollows) {
    Network net;
    net.baseDelay = 60;
    net.swapEvery = 5;
    Outcome o = RunCall(speech, net, clock, playClock);
    ASSERT_EQ(o.deliveredTs.size(), o.sent.size());
    ASSERT_EQ(playClock.sets.size(), o.sent.size());
    for (size_t i = 0; i < o.sent.size(); ++i) {
        ASSERT_EQ(playClock.sets[i].first, audiotest::PacketTimeStamp(o.sent[i])) << i;
    }
    const int32_t latency = static_cast<int32_t>(playClock.sets[0].second - playClock.sets[0].first);
    for (const auto& [ts, at] : playClock.sets) EXPECT_EQ(static_cast<int32_t>(at - ts), latency);
    EXPECT_EQ(log.Count("Play Stop"), 1);  // only when the call ends
    // Sound starts when the second packet brings 80 ms into the buffer.
    EXPECT_EQ(o.firstSoundAt, o.secondArrivalAt);
    // What is played is the sender's stream decoded in order.
    void* dec = AudioDec_Create(6);
    Samples reference;
    for (const Packet& p : o.sent) {
        for (size_t off = 6; off < p.size(); off += 60) {
            int16_t pcm[320];
            AudioStreamPacket d{const_cast<uint8_t*>(p.data() + off), 60,  0,
                                reinterpret_cast<uint8_t*>(pcm),      640, 0};
            ASSERT_TRUE(AudioDec_Decode(dec, d, 0));
            reference.insert(reference.end(), pcm, pcm + 320);
        }
    }
    AudioDec_Close(dec);
    const size_t lead = (o.firstSoundAt - 400000) / 10 * 160;
    ASSERT_GE(o.played.size(), lead + reference.size());
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), o.played.begin() + lead));
}

// Jitter, reordering and loss: packets are still taken strictly in time
// stamp order, the buffer stays within its bounds and the start delay adapts
// within 80 to 300 ms.
TEST_F(ReceiveScenario, JitterAndLossStayInOrderAndWithinBounds) {
    Network net;
    net.baseDelay = 50;
    net.jitter = 120;
    net.lossPercent = 5;
    net.seed = 11;
    Outcome o = RunCall(speech, net, clock, playClock);
    ASSERT_GT(playClock.sets.size(), o.sent.size() * 8 / 10);
    for (size_t i = 1; i < playClock.sets.size(); ++i) {
        ASSERT_GT(static_cast<int32_t>(playClock.sets[i].first - playClock.sets[i - 1].first), 0) << i;
    }
    for (const auto& [ts, at] : playClock.sets) {
        ASSERT_TRUE(std::binary_search(o.deliveredTs.begin(), o.deliveredTs.end(), ts));
    }
    EXPECT_GE(o.minStartDelay, 80u);
    EXPECT_LE(o.maxStartDelay, 300u);
    EXPECT_GT(o.maxStartDelay, 80u);  // the jitter made it grow
    EXPECT_LE(o.maxBuffered, AudioSource::kMaxBufferedMs + 40);
    EXPECT_GT(log.Count("Adjust Jitter Buffer Start Delay"), 0);
    // Most of the call is heard.
    size_t loud = 0;
    for (size_t i = 0; i + 160 <= o.played.size(); i += 160) {
        loud += audiotest::Rms(o.played, i, i + 160) > 0;
    }
    EXPECT_GT(loud * 160, speech.size() * 6 / 10);
}

}  // namespace
