// Frame packing and reassembly: byte layouts, re-cutting, gaps and large samples.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "AVCore/avqostransfer/FramePacker.h"
#include "AVCore/avqostransfer/FrameUnPacket.h"
#include "AVCore/avqostransfer/tests/TestSupport.h"

using namespace AVQOS_TRANSFER;
using Bytes = std::vector<uint8_t>;

namespace {

class Frames : public IFramePacketCallback {
public:
    void OnFramePacket(uint8_t* frame, uint32_t len) override { got.emplace_back(frame, frame + len); }
    std::vector<Bytes> got;
};

struct Sample {
    bool key;
    Bytes data;
};

class Samples : public IFrameUnPackCallback {
public:
    void OnSample(signed char key, uint8_t* data, uint32_t len) override {
        got.push_back({key == 1, Bytes(data, data + len)});
    }
    std::vector<Sample> got;
};

uint16_t U16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t U32(const Bytes& b, size_t at) {
    return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}

// Segment heads of a frame as text: type/counter/length, start heads with their sample length.
std::string Heads(const Bytes& f) {
    std::string s;
    size_t off = 0;
    while (off + 4 < f.size() || (off < f.size() && f[off] == 4)) {
        if (f[off] == 4) {
            s += "end";
            break;
        }
        uint16_t len = U16(f, off + 2);
        s += std::to_string(f[off]) + "/" + std::to_string(f[off + 1]) + "/" + std::to_string(len);
        if (f[off] != 3) s += ":" + std::to_string(U32(f, off + 4));
        s += " ";
        off += len;
        if (len == 0) break;
    }
    return s;
}

}  // namespace

TEST(FramePacker, SamplesShareFramesAndContinue) {
    CFramePacker packer;
    Frames out;
    packer.SetCallback(&out);
    packer.SetFrameLen(1000);
    Bytes a = qostest::Bytes(300, 1), b = qostest::Bytes(700, 2);
    packer.WriteSample(1, a.data(), 300);
    EXPECT_TRUE(out.got.empty());  // a small sample waits for the frame to fill
    packer.WriteSample(0, b.data(), 700);
    ASSERT_EQ(out.got.size(), 1u);
    EXPECT_EQ(Heads(out.got[0]), "1/0/308:300 2/0/692:700 ");  // full: no end marker
    EXPECT_EQ(Bytes(out.got[0].begin() + 8, out.got[0].begin() + 308), a);
    EXPECT_EQ(Bytes(out.got[0].begin() + 316, out.got[0].end()), Bytes(b.begin(), b.begin() + 684));
    EXPECT_EQ(packer.GetUsed(), 20);  // continuation 1 of length 20 opens the next frame
}

TEST(FramePacker, EndMarkerAndExactFit) {
    struct Row {
        uint32_t len;
        std::string heads;
    } rows[] = {
        {992, "1/0/1000:992 "},    // F - 8 fills the frame exactly
        {985, "1/0/993:985 end"},  // 7 bytes left: the frame goes out with an end marker
        {984, "1/0/992:984 end"},  // 8 bytes cannot hold a start head and a byte
        {983, ""},                 // 9 bytes left: it waits for the next sample
        {1500, "1/0/1000:1500 "},
    };
    for (auto& r : rows) {
        CFramePacker packer;
        Frames out;
        packer.SetCallback(&out);
        packer.SetFrameLen(1000);
        Bytes s = qostest::Bytes(r.len, 3);
        packer.WriteSample(1, s.data(), r.len);
        if (r.heads.empty()) {
            EXPECT_TRUE(out.got.empty());
        } else {
            ASSERT_FALSE(out.got.empty()) << r.len;
            EXPECT_EQ(Heads(out.got[0]), r.heads) << r.len;
            EXPECT_EQ(out.got[0].size(), 1000u);
        }
    }
}

TEST(FramePacker, RecutsAfterTheFrameLengthShrinks) {
    CFramePacker packer;
    Frames out;
    packer.SetCallback(&out);
    packer.SetFrameLen(1000);
    Bytes big = qostest::Bytes(592, 4);
    packer.WriteSample(1, big.data(), 592);
    packer.SetFrameLen(232);
    Bytes next = qostest::Bytes(50, 5);
    packer.WriteSample(0, next.data(), 50);
    ASSERT_EQ(out.got.size(), 2u);
    EXPECT_EQ(Heads(out.got[0]), "1/0/232:592 ");
    EXPECT_EQ(Heads(out.got[1]), "3/1/232 ");
    // The rest stays buffered as continuation 2 of length 144, followed by the new sample.
    EXPECT_EQ(packer.GetUsed(), 144 + 58);
    CFrameUnPacket unpack;
    Samples got;
    unpack.SetCallback(&got);
    for (auto& f : out.got) unpack.WriteFrame(f.data(), static_cast<uint32_t>(f.size()));
    Bytes more = qostest::Bytes(400, 6);
    packer.WriteSample(1, more.data(), 400);
    for (size_t i = 2; i < out.got.size(); i++) unpack.WriteFrame(out.got[i].data(), 232);
    ASSERT_GE(got.got.size(), 2u);
    EXPECT_EQ(got.got[0].data, big);
    EXPECT_EQ(got.got[1].data, next);
    EXPECT_FALSE(got.got[1].key);
}

TEST(FramePacker, IgnoresUnusableFrameLengths) {
    CFramePacker packer;
    packer.SetFrameLen(1001);
    EXPECT_EQ(packer.GetFrameLen(), 0);
    packer.SetFrameLen(488);
    packer.SetFrameLen(8);
    packer.SetFrameLen(-5);
    EXPECT_EQ(packer.GetFrameLen(), 488);
}

TEST(FrameUnPacket, FirstSampleIsAKeySample) {
    CFramePacker packer;
    Frames out;
    packer.SetCallback(&out);
    packer.SetFrameLen(232);
    for (int i = 0; i < 3; i++) {
        Bytes s = qostest::Bytes(300, 10 + i);
        packer.WriteSample(i == 2 ? 1 : 0, s.data(), 300);
    }
    Bytes flush = qostest::Bytes(600, 20);
    packer.WriteSample(0, flush.data(), 600);
    CFrameUnPacket unpack;
    Samples got;
    unpack.SetCallback(&got);
    for (auto& f : out.got) unpack.WriteFrame(f.data(), 232);
    ASSERT_GE(got.got.size(), 1u);
    EXPECT_TRUE(got.got[0].key);
    EXPECT_EQ(got.got[0].data, qostest::Bytes(300, 12));
}

TEST(FrameUnPacket, GapDropsToTheNextKeySample) {
    CFramePacker packer;
    Frames out;
    packer.SetCallback(&out);
    packer.SetFrameLen(232);
    // key A (spanning two frames), B, C, key D, E
    std::vector<Sample> sent = {{true, qostest::Bytes(300, 1)},  {false, qostest::Bytes(150, 2)},
                                {false, qostest::Bytes(100, 3)}, {true, qostest::Bytes(260, 4)},
                                {false, qostest::Bytes(90, 5)},  {false, qostest::Bytes(400, 6)}};
    std::vector<size_t> firstFrameOf;
    for (auto& s : sent) {
        firstFrameOf.push_back(out.got.size());
        packer.WriteSample(s.key, s.data.data(), static_cast<uint32_t>(s.data.size()));
    }
    // Frame 1 holds the end of A and the start of B: lose it.
    ASSERT_EQ(Heads(out.got[1]).substr(0, 6), "3/1/80");
    CFrameUnPacket unpack;
    Samples got;
    unpack.SetCallback(&got);
    for (size_t i = 0; i < out.got.size(); i++)
        if (i != 1) unpack.WriteFrame(out.got[i].data(), 232);
    ASSERT_EQ(got.got.size(), 2u);
    EXPECT_EQ(got.got[0].data, sent[3].data);
    EXPECT_TRUE(got.got[0].key);
    EXPECT_EQ(got.got[1].data, sent[4].data);
}

TEST(FrameUnPacket, LargeKeySamplesSurviveTheCounterWrap) {
    // 300 KB at F = 1,000 needs more than 255 continuations; the counter wraps at the sender.
    CFramePacker packer;
    Frames out;
    packer.SetCallback(&out);
    packer.SetFrameLen(1000);
    Bytes big = qostest::Bytes(300000, 7);
    packer.WriteSample(1, big.data(), static_cast<uint32_t>(big.size()));
    Bytes tail = qostest::Bytes(2000, 8);
    packer.WriteSample(0, tail.data(), 2000);
    ASSERT_GT(out.got.size(), 300u);
    CFrameUnPacket unpack;
    Samples got;
    unpack.SetCallback(&got);
    for (auto& f : out.got) unpack.WriteFrame(f.data(), 1000);
    ASSERT_GE(got.got.size(), 1u);
    EXPECT_EQ(got.got[0].data, big);
    EXPECT_GE(unpack.GetCapacity(), 300000u);
    EXPECT_EQ(unpack.GetCapacity() % 256, 0u);
}

TEST(FrameUnPacket, RefusesImpossibleSegments) {
    struct Row {
        const char* name;
        Bytes frame;
    } rows[] = {
        {"3 MB announced", {1, 0, 12, 0, 0x00, 0xC0, 0x2D, 0x00, 1, 2, 3, 4}},
        {"sample shorter than segment", {1, 0, 12, 0, 2, 0, 0, 0, 1, 2, 3, 4}},
        {"segment past the frame", {1, 0, 200, 0, 4, 0, 0, 0, 1, 2, 3, 4}},
        {"segment length 4", {1, 0, 4, 0, 4, 0, 0, 0, 1, 2, 3, 4}},
        {"continuation without a sample", {3, 1, 8, 0, 1, 2, 3, 4}},
    };
    for (auto& r : rows) {
        CFrameUnPacket unpack;
        Samples got;
        unpack.SetCallback(&got);
        unpack.WriteFrame(r.frame.data(), static_cast<uint32_t>(r.frame.size()));
        EXPECT_TRUE(got.got.empty()) << r.name;
    }
    // A whole sample in one frame is taken.
    Bytes ok = {1, 0, 12, 0, 4, 0, 0, 0, 1, 2, 3, 4, 4, 0xAA};
    CFrameUnPacket unpack;
    Samples got;
    unpack.SetCallback(&got);
    unpack.WriteFrame(ok.data(), static_cast<uint32_t>(ok.size()));
    ASSERT_EQ(got.got.size(), 1u);
    EXPECT_EQ(got.got[0].data, (Bytes{1, 2, 3, 4}));
}

// Random samples and frame lengths: without loss every sample arrives in order and intact; with
// lost frames whatever arrives is intact, and nothing follows a gap before a key sample.
TEST(FramePacking, RandomStreams) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 20; round++) {
        const bool lossy = round % 2 == 1;
        CFramePacker packer;
        Frames out;
        packer.SetCallback(&out);
        const int lens[] = {1000, 488, 232};
        packer.SetFrameLen(lens[round % 3]);
        std::vector<Sample> sent;
        for (int i = 0; i < 200; i++) {
            std::uniform_int_distribution<int> pick(0, 9);
            uint32_t len = pick(rng) == 0 ? 1 + rng() % 60000 : 1 + rng() % 3000;
            Sample s{i % 15 == 0, qostest::Bytes(len, rng())};
            if (i == 100) packer.SetFrameLen(lens[(round + 1) % 3]);
            packer.WriteSample(s.key, s.data.data(), len);
            sent.push_back(std::move(s));
        }
        CFrameUnPacket unpack;
        Samples got;
        unpack.SetCallback(&got);
        for (auto& f : out.got) {
            if (lossy && rng() % 20 == 0) continue;
            unpack.WriteFrame(f.data(), static_cast<uint32_t>(f.size()));
        }
        size_t cursor = 0;
        bool sawKey = false;
        for (auto& g : got.got) {
            while (cursor < sent.size() && sent[cursor].data != g.data) cursor++;
            ASSERT_LT(cursor, sent.size()) << "delivered a sample that was never sent, round " << round;
            EXPECT_EQ(g.key, sent[cursor].key);
            if (!sawKey) {
                EXPECT_TRUE(g.key);
                sawKey = true;
            }
            cursor++;
        }
        if (!lossy) {
            // All but the samples still held in the packer's last frame arrive.
            EXPECT_GE(got.got.size() + 3, sent.size()) << "round " << round;
            EXPECT_EQ(got.got.front().data, sent.front().data);
        }
    }
}

// Garbage frames hand on only what a reader may: nothing before a key
// sample, nothing longer than 2,097,151 bytes. And after them, a clean
// stream that starts with a key sample comes through whole and in order.
TEST(FrameUnPacket, SurvivesGarbage) {
    std::mt19937 rng(77);
    CFrameUnPacket unpack;
    Samples got;
    unpack.SetCallback(&got);
    for (int i = 0; i < 20000; i++) {
        Bytes f = qostest::Bytes(1 + rng() % 1000, rng());
        if (i % 3 == 0) f[0] = static_cast<uint8_t>(1 + rng() % 3);
        unpack.WriteFrame(f.data(), static_cast<uint32_t>(f.size()));
    }
    if (!got.got.empty()) {
        EXPECT_TRUE(got.got.front().key) << "the first sample handed on is a key sample";
    }
    for (auto const& s : got.got) ASSERT_LE(s.data.size(), 2097151u);
    got.got.clear();

    Frames frames;
    CFramePacker pack;
    pack.SetCallback(&frames);
    pack.SetFrameLen(232);
    std::vector<Sample> sent;
    for (uint32_t n = 0; n < 60; n++) {
        Bytes data = qostest::Bytes(1 + (n * 97) % 3000, n);
        const bool key = n % 20 == 0;
        pack.WriteSample(key ? 1 : 0, data.data(), static_cast<uint32_t>(data.size()));
        sent.push_back({key, data});
    }
    for (auto& f : frames.got) unpack.WriteFrame(f.data(), static_cast<uint32_t>(f.size()));
    // The packer still holds the tail of the last sample.
    ASSERT_GE(got.got.size(), 50u);
    for (size_t i = 0; i < got.got.size(); i++) {
        EXPECT_EQ(got.got[i].data, sent[i].data) << "sample " << i;
        EXPECT_EQ(got.got[i].key, sent[i].key) << "sample " << i;
    }
}
