// Server streams encoded by an independent generator (Python's zlib, cjpeg)
// decode to the frames the generator drew, whether they arrive whole, a
// byte at a time, or cut into sharing frames of any size.
#include <gtest/gtest.h>

#include <random>

#include "appshare/WVncMP/VncMPMsgProcessor.h"
#include "appshare/WVncMP/testing/FakeVncSession.h"
#include "appshare/WVncMP/testing/RfbFixtures.h"
#include "appshare/WVncMP/testing/ViewerPipeline.h"
#include "appshare/rfb/util.h"

namespace {

using vnctest::RfbFixture;
using vnctest::ViewerPipeline;

class DecoderFixtureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rfb::setStderrLines(false);
        // Loaded once and shared by both tests, which only read them. `s_why` receives the reason
        // when there are none.
        s_fixtures = vnctest::LoadRfbFixtures(&s_why);
    }
    static void TearDownTestSuite() { rfb::setStderrLines(true); }

    // With an empty list both tests would loop over nothing and pass, so it is made a failure
    // here.
    void SetUp() override {
        // Every tool the generator needs is one scripts/install-deps installs.
        if (s_fixtures.empty()) GTEST_FAIL() << s_why;
    }

    // Lossless streams must match byte for byte; the others are compared by colour component
    // within the fixture's tolerance.
    static void ExpectFrame(const RfbFixture& f, vnctest::PipelineHandler& h) {
        std::vector<uint8_t> got = h.bytes();
        ASSERT_EQ(got.size(), f.frame.size());
        if (f.tolerance == 0) {
            size_t diff = 0;
            while (diff < got.size() && got[diff] == f.frame[diff]) diff++;
            // `diff` stops at the first byte that differs and equals the size when there is none,
            // so the message can name the place.
            EXPECT_EQ(diff, got.size())
                << "first difference at byte " << diff << " (pixel " << diff / (f.pf.bpp / 8) << ")";
            return;
        }
        const int bytes = f.pf.bpp / 8;
        const int maxes[3] = {f.pf.redMax, f.pf.greenMax, f.pf.blueMax};
        const int shifts[3] = {f.pf.redShift, f.pf.greenShift, f.pf.blueShift};
        int worst = 0;
        for (size_t i = 0; i < got.size(); i += bytes) {
            uint32_t a = 0, b = 0;
            for (int k = 0; k < bytes; k++) {
                // Bytes are taken from the most significant down: in order for big-endian, from
                // the last to the first for little-endian.
                int at = f.pf.bigEndian ? k : bytes - 1 - k;
                a = (a << 8) | got[i + at];
                b = (b << 8) | f.frame[i + at];
            }
            for (int c = 0; c < 3; c++) {
                // Components are scaled to 0-255 so that one tolerance serves all widths: 16 of 31
                // becomes 131.
                int ca = static_cast<int>((a >> shifts[c]) & maxes[c]) * 255 / maxes[c];
                int cb = static_cast<int>((b >> shifts[c]) & maxes[c]) * 255 / maxes[c];
                worst = std::max(worst, std::abs(ca - cb));
            }
        }
        EXPECT_LE(worst, f.tolerance);
    }

    static std::vector<RfbFixture> s_fixtures;
    static std::string s_why;
};

std::vector<RfbFixture> DecoderFixtureTest::s_fixtures;
std::string DecoderFixtureTest::s_why;

TEST_F(DecoderFixtureTest, StreamsDecodeToTheirFramesInPiecesOfAnySize) {
    for (const RfbFixture& f : s_fixtures) {
        // Whole, single bytes, an odd size that drifts across unit boundaries, and a larger block.
        for (size_t piece : {f.stream.size(), size_t{1}, size_t{7}, size_t{4096}}) {
            SCOPED_TRACE(f.name + " in pieces of " + std::to_string(piece));
            ViewerPipeline p;
            p.feed(f.stream, piece);
            EXPECT_EQ(p.pending(), 0);
            EXPECT_EQ(p.handler.updatesEnded, f.updates);
            EXPECT_EQ(p.handler.cp.width, f.width);
            ExpectFrame(f, p.handler);
        }
    }
}

TEST_F(DecoderFixtureTest, StreamsCarriedInSharingFramesDecodeToTheirFrames) {
    // A fixed seed, so a failure comes back with the same cuts.
    std::mt19937 rnd(17);
    for (const RfbFixture& f : s_fixtures) {
        SCOPED_TRACE(f.name);
        // The sender cuts the stream into messages of random sizes, up to
        // several fragments each.
        vnctest::FakeVncSession sendSession;
        vnctest::TestAllocator allocator;
        // Init takes a reader, but nothing is received on the sending side.
        ViewerPipeline unused;
        CVncMPMsgProcessor sender;
        ASSERT_TRUE(sender.Init(&sendSession, &allocator, &unused, 1, 0));
        for (size_t at = 0; at < f.stream.size();) {
            // The 1 added keeps `n` above zero, so the loop moves on; the largest message fills
            // exactly three payloads.
            size_t n = std::min<size_t>(f.stream.size() - at, 1 + rnd() % (3 * kVncDataMaxPayload));
            std::vector<uint8_t> message(f.stream.begin() + at, f.stream.begin() + at + n);
            sender.WriteData(message.data(), static_cast<uint32_t>(n));
            at += n;
        }

        vnctest::FakeVncSession recvSession;
        ViewerPipeline p;
        CVncMPMsgProcessor receiver;
        // Unlike the sender, this side is given the reassembly size, as it must join fragments
        // before the pipeline sees a message.
        ASSERT_TRUE(receiver.Init(&recvSession, &allocator, &p, 1, kVncViewerReassemblySize));
        // Packets are handed over in the order they were sent; decoding depends on it.
        for (auto& packet : sendSession.accepted())
            receiver.ProcessMsg(packet.data(), static_cast<uint32_t>(packet.size()));
        EXPECT_EQ(p.pending(), 0);
        EXPECT_EQ(p.handler.updatesEnded, f.updates);
        ExpectFrame(f, p.handler);
    }
}

}  // namespace
