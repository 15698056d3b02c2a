// FEC groups: the encoder's interleaved stream and the decoder's window under loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AVCore/avqostransfer/FECFrame.h"
#include "AVCore/avqostransfer/WFecDecoder.h"
#include "AVCore/avqostransfer/WFecEncoder.h"
#include "AVCore/avqostransfer/tests/TestSupport.h"

using namespace AVQOS_TRANSFER;
using Bytes = std::vector<uint8_t>;

namespace {

struct Frame {
    unsigned group, index;
    bool last;
    Bytes bytes;  // header + payload
};

std::vector<Frame> EncodeOne(WFecEncoder& enc, const Bytes& payload) {
    Bytes out(enc.GetOutBufferSize() + 4, 0);
    int count = -1, flen = -1;
    enc.Encode(const_cast<uint8_t*>(payload.data()), static_cast<int>(payload.size()), out.data(), count,
               flen);
    std::vector<Frame> frames;
    for (int c = 0; c < count; c++) {
        const uint8_t* p = out.data() + c * flen;
        frames.push_back({WFECFrame_GetSeqnum(AsFecFrame(p)), WFECFrame_GetSubSeqnum(AsFecFrame(p)),
                          WFECFrame_IsLastSubSeqnum(AsFecFrame(p)), Bytes(p, p + flen)});
    }
    return frames;
}

std::string Label(const Frame& f) {
    return (f.index >= 4 ? "P" : "D") + std::to_string(f.group) + "." + std::to_string(f.index) +
           (f.last ? "L" : "");
}

Bytes Payload(unsigned n, size_t len) {
    return qostest::Bytes(len, n + 1);
}

struct Delivered {
    unsigned group, index;
    Bytes payload;
};

class Sink : public IFecDecoderCallback {
public:
    void OnFrameCallback(uint8_t* payload, uint32_t len, uint16_t group, uint8_t index) override {
        got.push_back({group, index, Bytes(payload, payload + len)});
    }
    std::vector<Delivered> got;
    std::string Order() const {
        std::string s;
        for (auto& d : got) s += std::to_string(d.group) + "." + std::to_string(d.index) + " ";
        return s;
    }
};

Bytes MakeFrame(unsigned group, unsigned index, bool last, const Bytes& payload) {
    Bytes f(2 + payload.size());
    WFECFrame_SetHeader(f.data(), group, index, last);
    std::copy(payload.begin(), payload.end(), f.begin() + 2);
    return f;
}

// A decoder fed hand-made frames of a K = 4, maxR = 4 stream with 8-byte payloads.
class DecoderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dec.SetCallback(&sink);
        ASSERT_TRUE(dec.SetFECParam(4, 2, 4, 8));
    }
    Bytes Data(unsigned g, unsigned i) { return Payload(g * 100 + i, 8); }
    // Parity as the sender computes it.
    Bytes Parity(unsigned g, unsigned i) {
        wfec_parms* c = wfec_new(4, 8);
        Bytes d[4];
        uint8_t* src[4];
        for (int j = 0; j < 4; j++) {
            d[j] = Data(g, j);
            src[j] = d[j].data();
        }
        Bytes out(8);
        wfec_encode(c, src, out.data(), static_cast<int>(i), 8);
        wfec_free(c);
        return out;
    }
    void Feed(unsigned g, unsigned i, bool last = false) {
        Bytes f = MakeFrame(g, i, last, i < 4 ? Data(g, i) : Parity(g, i));
        dec.Write(f.data(), static_cast<int>(f.size()));
    }
    void FeedGroup(unsigned g) {
        for (unsigned i = 0; i < 4; i++) Feed(g, i);
    }
    uint32_t Lost() {
        uint32_t lost = 0;
        dec.GetFECPacketLostRate(lost);
        return lost;
    }
    WFecDecoder dec;
    Sink sink;
};

}  // namespace

TEST(FecEncoder, InterleavesParityOfThePreviousGroup) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(4, 2, 8, 2));
    EXPECT_EQ(enc.GetOutBufferSize(), 20);
    std::string stream;
    std::map<std::pair<unsigned, unsigned>, Bytes> sent;
    for (unsigned n = 0; n < 12; n++) {
        for (auto& f : EncodeOne(enc, Payload(n, 8))) {
            stream += Label(f) + " ";
            sent[{f.group, f.index}] = Bytes(f.bytes.begin() + 2, f.bytes.end());
        }
        stream += "| ";
    }
    EXPECT_EQ(
        stream,
        "D0.0 | D0.1 | D0.2 | D0.3 | P0.4 D1.0 | P0.5L D1.1 | D1.2 | D1.3 | P1.4 D2.0 | P1.5L D2.1 | D2.2 | "
        "D2.3 | ");
    // Parity is the code's packet for that number over the group's four data frames.
    wfec_parms* c = wfec_new(4, 6);
    for (unsigned g = 0; g < 2; g++) {
        Bytes d[4];
        uint8_t* src[4];
        for (int j = 0; j < 4; j++) d[j] = Payload(g * 4 + j, 8), src[j] = d[j].data();
        for (int p = 4; p < 6; p++) {
            Bytes want(8);
            wfec_encode(c, src, want.data(), p, 8);
            EXPECT_EQ((sent[{g, static_cast<unsigned>(p)}]), want) << "P" << g << "." << p;
        }
    }
    wfec_free(c);
}

TEST(FecEncoder, WithoutParityTheLastDataFrameIsFlagged) {
    struct Row {
        int K, R, maxR;
        std::string want;
    } rows[] = {
        {4, 0, 2, "D0.0 | D0.1 | D0.2 | D0.3L | D1.0 | D1.1 | D1.2 | D1.3L | "},
        {4, 0, 0, "D0.0 | D0.1 | D0.2 | D0.3L | D1.0 | D1.1 | D1.2 | D1.3L | "},
    };
    for (auto& r : rows) {
        WFecEncoder enc;
        ASSERT_TRUE(enc.AdjustFECParam(r.K, r.R, 8, r.maxR));
        std::string s;
        for (unsigned n = 0; n < 8 && n < static_cast<unsigned>(r.K * 2); n++) {
            for (auto& f : EncodeOne(enc, Payload(n, 8))) s += Label(f) + " ";
            s += "| ";
        }
        EXPECT_EQ(s, r.want);
    }
}

TEST(FecEncoder, ParameterChecks) {
    struct Row {
        int K, R, frameLen, maxR;
        bool ok;
    } rows[] = {
        {1, 0, 1, 0, true},   {16, 16, 1000, 16, true}, {0, 0, 10, 0, false}, {17, 0, 10, 0, false},
        {4, 3, 10, 2, false}, {4, -1, 10, 2, false},    {4, 0, 0, 2, false},  {4, 17, 10, 17, false},
        {4, 2, 10, 5, false},  // maxR above K would need three groups in flight
    };
    for (auto& r : rows) {
        WFecEncoder enc;
        EXPECT_EQ(enc.AdjustFECParam(r.K, r.R, r.frameLen, r.maxR), r.ok)
            << r.K << " " << r.R << " " << r.frameLen << " " << r.maxR;
    }
}

TEST(FecEncoder, ChangesOfRKeepGroupsAndOthersRestartThem) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(4, 1, 8, 3));
    for (unsigned n = 0; n < 6; n++) EncodeOne(enc, Payload(n, 8));
    ASSERT_TRUE(enc.AdjustFECParam(4, 3, 8, 3));
    auto f = EncodeOne(enc, Payload(6, 8));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(Label(f[0]), "P0.6L");  // group 0's last parity under the new count N = 7
    EXPECT_EQ(Label(f[1]), "D1.2");
    ASSERT_TRUE(enc.AdjustFECParam(4, 3, 10, 3));
    f = EncodeOne(enc, Payload(7, 10));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(Label(f[0]), "D0.0");
    // Wrong length: nothing written, count untouched.
    Bytes out(64);
    int count = 99, flen = 99;
    Bytes small(9);
    enc.Encode(small.data(), 9, out.data(), count, flen);
    EXPECT_EQ(count, 99);
    // A refused change that already dropped the old code leaves the encoder silent.
    EXPECT_FALSE(enc.AdjustFECParam(4, 0, 10, 9));
    Bytes ten(10);
    enc.Encode(ten.data(), 10, out.data(), count, flen);
    EXPECT_EQ(count, 99);
}

TEST(FecEncoder, GroupNumbersWrapAt1024) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(1, 1, 4, 1));
    std::vector<Frame> last;
    for (unsigned n = 0; n <= 1024; n++) last = EncodeOne(enc, Payload(n, 4));
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].group, 1023u);
    EXPECT_EQ(last[0].index, 1u);
    EXPECT_EQ(last[1].group, 0u);
    EXPECT_EQ(last[1].index, 0u);
}

TEST_F(DecoderFixture, RestoresAGroupFromParity) {
    FeedGroup(9);
    Lost();
    sink.got.clear();
    Feed(10, 0);
    EXPECT_EQ(sink.Order(), "10.0 ");
    Feed(10, 2);
    Feed(10, 3);
    EXPECT_EQ(sink.Order(), "10.0 ");
    Feed(10, 4);
    EXPECT_EQ(sink.Order(), "10.0 10.1 10.2 10.3 ");
    EXPECT_EQ(sink.got[1].payload, Data(10, 1));
    EXPECT_EQ(sink.got[2].payload, Data(10, 2));
    EXPECT_EQ(sink.got[3].payload, Data(10, 3));
    EXPECT_EQ(Lost(), 0u);
}

TEST_F(DecoderFixture, GivesUpGroupsTheStreamHasPassed) {
    FeedGroup(20);
    Lost();
    sink.got.clear();
    Feed(21, 0);
    Feed(21, 2);
    // Nothing else of 21 or 22 arrives; the first frame of 23 gives both up.
    Feed(23, 0);
    EXPECT_EQ(sink.Order(), "21.0 21.2 23.0 ");
    uint32_t lost = 0;
    EXPECT_EQ(dec.GetFECPacketLostRate(lost), 75u);  // 6 of 8 accounted
    EXPECT_EQ(lost, 6u);
}

TEST_F(DecoderFixture, LastFlagClosesAGroupThatCannotComplete) {
    FeedGroup(0);
    Lost();
    sink.got.clear();
    Feed(1, 1);
    Feed(1, 5, true);  // the sender's last frame for group 1: nothing more will come
    EXPECT_EQ(sink.Order(), "1.1 ");
    EXPECT_EQ(Lost(), 3u);
}

TEST_F(DecoderFixture, FirstFrameOpensTheWindowWhateverItsIndex) {
    Feed(7, 2);
    EXPECT_EQ(sink.Order(), "7.2 ");
    EXPECT_EQ(dec.GetLastPushed(), 6);
    Feed(6, 0);  // stale
    Feed(7, 3);
    Feed(7, 0);  // late: held but already passed
    EXPECT_EQ(sink.Order(), "7.2 7.3 ");
    FeedGroup(8);
    EXPECT_EQ(sink.Order(), "7.2 7.3 8.0 8.1 8.2 8.3 ");
    // Joining mid-group is not loss.
    EXPECT_EQ(Lost(), 0u);
}

TEST_F(DecoderFixture, JumpsOverGroupsThatNeverCame) {
    FeedGroup(10);
    Lost();
    Feed(100, 0);
    EXPECT_EQ(sink.got.back().group, 100u);
    EXPECT_EQ(dec.GetLastPushed(), 99);
    uint32_t lost = 0;
    dec.GetFECPacketLostRate(lost);
    EXPECT_EQ(lost, 89u * 4);
}

TEST_F(DecoderFixture, GroupNumbersPassFrom1023To0) {
    FeedGroup(1022);
    Feed(1023, 0);
    Feed(1023, 2);
    Feed(1023, 3);
    sink.got.clear();
    Feed(1023, 4);  // parity of 1023 rides with the data of group 0
    Feed(0, 0);
    Feed(0, 1);
    Feed(0, 2);
    Feed(0, 3);
    EXPECT_EQ(sink.Order(), "1023.1 1023.2 1023.3 0.0 0.1 0.2 0.3 ");
    EXPECT_EQ(Lost(), 0u);
}

TEST_F(DecoderFixture, DropsStaleDuplicateAndMalformedFrames) {
    qostest::LogCapture log;
    FeedGroup(3);
    sink.got.clear();
    Feed(3, 1);  // stale: group 3 was pushed
    Feed(4, 0);
    Feed(4, 0);                                      // duplicate
    Bytes bad = MakeFrame(4, 8, false, Data(4, 1));  // index beyond N = 8
    dec.Write(bad.data(), static_cast<int>(bad.size()));
    Bytes shortf = MakeFrame(4, 1, false, Bytes(7));
    dec.Write(shortf.data(), static_cast<int>(shortf.size()));
    dec.Write(nullptr, 10);
    EXPECT_EQ(sink.Order(), "4.0 ");
    EXPECT_TRUE(log.Contains("FecDecoder Invalid subseqnum 8.\n"));
}

TEST_F(DecoderFixture, LossRateIsWholePercent) {
    // 40 frames accounted, 3 lost: 7 percent, the fraction dropped.
    FeedGroup(0);
    Lost();
    for (unsigned g = 1; g <= 10; g++) {
        if (g == 5) {
            Feed(g, 3);
            Feed(g, 7, true);
        } else {
            FeedGroup(g);
        }
    }
    Feed(11, 0);
    uint32_t lost = 0;
    EXPECT_EQ(dec.GetFECPacketLostRate(lost), 7u);
    EXPECT_EQ(lost, 3u);
    EXPECT_EQ(dec.GetFECPacketLostRate(lost), 0u);
    EXPECT_EQ(lost, 0u);
}

TEST(FecDecoder, ParameterChecksAndLogs) {
    qostest::LogCapture log;
    WFecDecoder dec;
    EXPECT_FALSE(dec.SetFECParam(0, 0, 0, 10));
    EXPECT_TRUE(
        log.Contains("failed to create fec decoder,invalid param,k = 0,r = 0,maxr = 0,framelen = 10.\n"));
    EXPECT_FALSE(dec.SetFECParam(4, 5, 4, 10));
    EXPECT_FALSE(dec.SetFECParam(4, 1, 9, 10));
    EXPECT_TRUE(log.Contains("failed to create fec decoder,group overflow,k = 4,r = 1.\n"));
    EXPECT_TRUE(dec.SetFECParam(4, 1, 4, 10));
    EXPECT_TRUE(log.Contains("Set fec decoder param,k = 4,r = 1,maxr = 4,framedatalen = 10.\n"));
    log.Clear();
    EXPECT_TRUE(dec.SetFECParam(4, 3, 4, 10));  // R alone changes nothing
    EXPECT_FALSE(log.Contains("Set fec decoder param"));
}

namespace {

// Gilbert-Elliott loss: p good->bad, q bad->good; every packet in the bad state is lost.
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

}  // namespace

// Encoder -> loss -> decoder: every group that kept K of its N frames is delivered whole and exact,
// delivery is in stream order, and what is counted lost is exactly what could not be restored.
TEST(FecGroups, StreamUnderLossPatterns) {
    struct Row {
        const char* name;
        int K, R, maxR, len;
        double uniform, burstStart, burstEnd;
    } rows[] = {
        {"clean", 8, 2, 6, 100, 0, 0, 1},          {"5% random", 8, 2, 6, 100, 0.05, 0, 1},
        {"15% random", 12, 9, 12, 62, 0.15, 0, 1}, {"bursts", 8, 6, 8, 200, 0.0, 0.03, 0.4},
        {"no parity", 4, 0, 3, 50, 0.05, 0, 1},    {"K=16,R=16", 16, 16, 16, 1000, 0.2, 0.01, 0.5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        WFecEncoder enc;
        ASSERT_TRUE(enc.AdjustFECParam(r.K, r.R, r.len, r.maxR));
        WFecDecoder dec;
        Sink sink;
        dec.SetCallback(&sink);
        LossModel loss(r.uniform, r.burstStart, r.burstEnd, 99);
        const int groups = 300;
        std::map<unsigned, int> arrived;  // stream group -> frames that arrived
        std::map<unsigned, std::set<unsigned>> arrivedData;
        for (int n = 0; n < groups * r.K; n++) {
            for (auto& f : EncodeOne(enc, Payload(n, r.len))) {
                // Group numbers wrap; the stream group is the encoder's counter.
                unsigned sg = (f.index >= static_cast<unsigned>(r.K)) ? n / r.K - 1 : n / r.K;
                if (loss.Lose()) continue;
                arrived[sg]++;
                if (f.index < static_cast<unsigned>(r.K)) arrivedData[sg].insert(f.index);
                ASSERT_TRUE(dec.SetFECParam(r.K, r.R, r.maxR, r.len));
                dec.Write(f.bytes.data(), static_cast<int>(f.bytes.size()));
            }
        }
        // Map deliveries back to stream positions and check order and content.
        std::map<unsigned, std::set<unsigned>> delivered;
        long prev = -1;
        unsigned base = 0;  // stream group of group number 0 in the current lap
        unsigned lastNum = 0;
        for (auto& d : sink.got) {
            if (d.group < lastNum && lastNum - d.group > 512) base += 1024;
            lastNum = d.group;
            unsigned sg = base + d.group;
            long pos = static_cast<long>(sg) * r.K + d.index;
            ASSERT_GT(pos, prev) << "out of order at group " << sg;
            prev = pos;
            ASSERT_EQ(d.payload, Payload(static_cast<unsigned>(pos), r.len))
                << "corrupt frame " << sg << "." << d.index;
            delivered[sg].insert(d.index);
        }
        int restored = 0;
        uint32_t expectLost = 0;
        for (unsigned g = 1; g + 2 < static_cast<unsigned>(groups); g++) {
            size_t got = delivered[g].size();
            if (arrived[g] >= r.K) {
                EXPECT_EQ(got, static_cast<size_t>(r.K)) << "group " << g << " was recoverable";
                if (arrivedData[g].size() < static_cast<size_t>(r.K)) restored++;
            } else {
                EXPECT_EQ(delivered[g], arrivedData[g]) << "group " << g;
            }
            expectLost += r.K - static_cast<uint32_t>(got);
        }
        uint32_t lost = 0;
        dec.GetFECPacketLostRate(lost);
        // Groups 0 and the last two are outside the checked range; allow their share.
        EXPECT_GE(lost + 3u * r.K, expectLost);
        EXPECT_LE(lost, expectLost + 3u * r.K);
        if (r.uniform > 0 && r.R > 0) {
            EXPECT_GT(restored, 0);
        }
        if (r.uniform == 0 && r.burstStart == 0) {
            EXPECT_EQ(lost, 0u);
        }
    }
}

namespace {

// Exact expectation and spread of the share of a group's K data frames that can be handed on when
// each of its N = K + R frames is lost independently with probability p: all K once K frames
// arrive, otherwise the data frames among those that did (hypergeometric).
struct ShareLaw {
    double mean = 0, sd = 0;
};

ShareLaw BinomialShare(int K, int R, double p) {
    const int N = K + R;
    double mean = 0, second = 0;
    for (int j = 0; j <= N; j++) {
        double c = 1;  // C(N, j)
        for (int t = 1; t <= j; t++) c = c * (N - j + t) / t;
        const double pj = c * std::pow(1 - p, j) * std::pow(p, N - j);
        if (j >= K) {
            mean += pj;
            second += pj;
        } else {
            // D data frames among j arrivals: E[D] = jK/N, E[D^2] = E[D](1 + (j-1)(K-1)/(N-1)).
            const double ed = static_cast<double>(j) * K / N;
            const double ed2 = N > 1 ? ed * (1 + static_cast<double>(j - 1) * (K - 1) / (N - 1)) : ed;
            mean += pj * ed / K;
            second += pj * ed2 / (static_cast<double>(K) * K);
        }
    }
    return {mean, std::sqrt(std::max(0.0, second - mean * mean))};
}

}  // namespace

// Over a long stream with independent loss, the decoder hands on the share of data frames that the
// code can restore, as the binomial law gives it for groups of K + R frames: a decoder or a window
// that gives up restorable groups falls below it.
TEST(FecGroups, DeliveredShareMatchesTheBinomialLaw) {
    struct Row {
        int K, R;
    } codes[] = {{8, 2}, {8, 6}, {4, 2}, {12, 9}, {16, 4}};
    const double losses[] = {0.01, 0.05, 0.10};
    const int groups = 6000;
    const int len = 8;  // the payload carries the frame's stream position
    for (const auto& c : codes) {
        for (double p : losses) {
            SCOPED_TRACE("K " + std::to_string(c.K) + ", R " + std::to_string(c.R) + ", loss " +
                         std::to_string(p));
            WFecEncoder enc;
            ASSERT_TRUE(enc.AdjustFECParam(c.K, c.R, len, c.R));
            WFecDecoder dec;
            ASSERT_TRUE(dec.SetFECParam(c.K, c.R, c.R, len));
            struct Count : IFecDecoderCallback {
                void OnFrameCallback(uint8_t* payload, uint32_t, uint16_t, uint8_t) override {
                    uint32_t pos;
                    std::memcpy(&pos, payload, 4);
                    handed.push_back(pos);
                }
                std::vector<uint32_t> handed;
            } sink;
            dec.SetCallback(&sink);
            std::mt19937 rng(c.K * 100 + c.R + static_cast<int>(p * 1000));
            std::bernoulli_distribution lose(p);
            // Two groups more than counted, so that the counted ones see all their parity.
            for (uint32_t n = 0; n < static_cast<uint32_t>((groups + 2) * c.K); n++) {
                Bytes payload(len, 0);
                std::memcpy(payload.data(), &n, 4);
                for (auto& f : EncodeOne(enc, payload))
                    if (!lose(rng)) dec.Write(f.bytes.data(), static_cast<int>(f.bytes.size()));
            }
            // The first group is left out: the first frame to arrive opens the window wherever it lies.
            std::set<uint32_t> counted;
            for (uint32_t pos : sink.handed) {
                if (pos < static_cast<uint32_t>(c.K) || pos >= static_cast<uint32_t>(groups * c.K)) continue;
                EXPECT_TRUE(counted.insert(pos).second) << "frame " << pos << " handed on twice";
            }
            const double share = static_cast<double>(counted.size()) / ((groups - 1) * c.K);
            const ShareLaw law = BinomialShare(c.K, c.R, p);
            const double tolerance = 4 * law.sd / std::sqrt(groups - 1.0);
            EXPECT_NEAR(share, law.mean, tolerance) << "binomial expectation " << law.mean;
        }
    }
}
