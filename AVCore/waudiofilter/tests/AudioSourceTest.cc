#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AVCore/waudiofilter/AudioSource.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"

namespace {

using audiotest::Packet;
using audiotest::Samples;
using namespace WAUDIOFILTER;

class AudioSourceTest : public testing::Test {
protected:
    void SetUp() override {
        source.Start(audiotest::Pcm16k(), &allocator);
        source.SetSyncTime(&playClock);
    }
    bool Write(const Packet& p) { return source.Write(p.data(), static_cast<uint32_t>(p.size())); }
    std::vector<uint8_t> Read(uint32_t bytes) {
        std::vector<uint8_t> out(bytes, 0xAA);
        EXPECT_EQ(source.Read(out.data(), bytes), bytes);
        return out;
    }
    static bool AllZero(const std::vector<uint8_t>& b, size_t from = 0) {
        return std::all_of(b.begin() + from, b.end(), [](uint8_t v) { return v == 0; });
    }

    audiotest::ManualClock clock{200000};
    audiotest::LogCapture log;
    audiotest::RecordingClock playClock;
    ZARIVUVE::WElementAllocator<ZARIVUVE::WFlexBuffer> allocator{5};
    AudioSource source;
    const Samples tone = audiotest::Tone(600.0, 9000.0, 16000 * 4);
    const std::vector<Packet> packets = audiotest::MakePackets(6, tone, 1000);
};

TEST_F(AudioSourceTest, StartsPlayingWhenTheStartDelayIsBuffered) {
    EXPECT_EQ(source.StartDelay(), 80u);
    ASSERT_TRUE(Write(packets[0]));
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(AllZero(Read(640)));  // idle: silence, nothing taken
    EXPECT_TRUE(playClock.stamps.empty());
    ASSERT_TRUE(Write(packets[1]));
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(source.BufferedDuration(), 80u);
}

TEST_F(AudioSourceTest, DecodesLazilyOnePacketAtATime) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Write(packets[i]));
    // Four reads of 320 bytes come from the first packet's 1,280 bytes.
    for (int i = 0; i < 4; ++i) {
        Read(320);
        EXPECT_EQ(playClock.stamps, std::vector<uint32_t>{1000});
    }
    EXPECT_EQ(source.BufferedDuration(), 80u);
    Read(320);
    EXPECT_EQ(playClock.stamps, (std::vector<uint32_t>{1000, 1040}));
    EXPECT_EQ(source.BufferedDuration(), 40u);
}

TEST_F(AudioSourceTest, UnderrunPlaysWhatThereIsThenSilenceAndRebuffers) {
    ASSERT_TRUE(Write(packets[0]));
    ASSERT_TRUE(Write(packets[1]));
    std::vector<uint8_t> first = Read(2000);
    EXPECT_FALSE(AllZero(first, 1000));
    std::vector<uint8_t> second = Read(1000);  // 560 bytes left
    EXPECT_FALSE(AllZero(std::vector<uint8_t>(second.begin() + 400, second.begin() + 560)));
    EXPECT_TRUE(AllZero(second, 560));
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(log.Count("Play Stop"), 1);
    EXPECT_EQ(source.StartDelay(), 80u);
    ASSERT_TRUE(Write(packets[2]));
    EXPECT_FALSE(source.IsPlaying());
    ASSERT_TRUE(Write(packets[3]));
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_FALSE(AllZero(Read(1280)));
}

TEST_F(AudioSourceTest, OverflowAtArrivalTrimsToTheStartDelay) {
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(Write(packets[i]));
    EXPECT_EQ(source.BufferedDuration(), 2000u);
    EXPECT_EQ(log.Count("Buffer Overflow"), 0);
    ASSERT_TRUE(Write(packets[50]));
    EXPECT_EQ(log.Count("Buffer Overflow,BufferDelay = 2000,MaxDelay = 2000."), 1);
    EXPECT_EQ(source.BufferedDuration(), 120u);
    EXPECT_EQ(source.QueuedPackets(), 3u);
    Read(320);
    EXPECT_EQ(playClock.stamps.front(), audiotest::PacketTimeStamp(packets[48]));
}

// Audio held up upstream (an FEC group waiting for its parity) arrives in
// one burst after the speaker ran dry, and playback restarts on the whole
// burst; or a backlog builds while playback goes on. Packets then come and
// go at the same pace, so nothing shrinks what is queued: it stays as
// standing delay, and the remote user's play clock (which the pictures
// follow) lags by as much for good. A standing backlog drains back to the
// start delay instead, a half at a time, long before 15 s.
TEST_F(AudioSourceTest, AStandingBacklogDrainsToTheStartDelay) {
    struct Case {
        char const* what;
        int held;     // packets held upstream while the speaker runs dry
        int backlog;  // packets queued at once while playing
    } cases[] = {{"a burst of 480 ms after the speaker ran dry", 12, 0}, {"a backlog of 1,600 ms", 0, 40}};
    const std::vector<Packet> many = audiotest::MakePackets(4, Samples(16000 * 30, 0), 1000);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        source.Stop();
        const int drained = log.Count("Standing delay drained");
        size_t next = 0;
        // How long before it plays a packet written now was captured.
        auto lag = [&] { return audiotest::PacketTimeStamp(many[next - 1]) - playClock.stamps.back() + 40; };
        auto steady = [&](int packets) {
            for (int i = 0; i < packets; ++i) {
                clock.Advance(40);
                ASSERT_TRUE(Write(many[next++]));
                Read(1280);
            }
        };
        ASSERT_TRUE(Write(many[next++]));
        steady(100);
        EXPECT_LE(lag(), 120u);
        for (int i = 0; i < c.held; ++i) {
            clock.Advance(40);
            Read(1280);
        }
        for (int i = 0; i < c.held + c.backlog; ++i) ASSERT_TRUE(Write(many[next++]));
        steady(1);
        EXPECT_GE(lag(), 40u * static_cast<uint32_t>(c.held + c.backlog)) << "the burst plays late at first";
        steady(250);  // ten seconds
        EXPECT_LE(lag(), source.StartDelay() + 80) << "start delay " << source.StartDelay();
        EXPECT_GT(log.Count("Standing delay drained"), drained);
        EXPECT_TRUE(source.IsPlaying());
    }
}

TEST_F(AudioSourceTest, CodecChangeReplacesTheDecoderWithoutRebuffering) {
    const std::vector<Packet> amr = audiotest::MakePackets(9, tone, 1000 + 40 * 10);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Write(packets[i]));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Write(amr[i]));
    for (int i = 0; i < 9; ++i) Read(1280);
    EXPECT_EQ(source.CodecID(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(AllZero(Read(1280)));
        EXPECT_TRUE(source.IsPlaying());
    }
    EXPECT_EQ(source.CodecID(), 9);
    EXPECT_EQ(log.Count("Play Stop"), 0);
}

TEST_F(AudioSourceTest, VolumeScalesAndSaturates) {
    const Samples loud = audiotest::Tone(500.0, 30000.0, 16000);
    const std::vector<Packet> lp = audiotest::MakePackets(7, loud, 1000);
    auto play = [&](int volume) {
        AudioSource s;
        s.Start(audiotest::Pcm16k(), &allocator);
        s.SetVolume(volume);
        for (int i = 0; i < 10; ++i) s.Write(lp[i].data(), static_cast<uint32_t>(lp[i].size()));
        std::vector<uint8_t> out(1280 * 8);
        s.Read(out.data(), static_cast<uint32_t>(out.size()));
        return audiotest::ToSamples(out);
    };
    const Samples unity = play(80), doubled = play(160), halved = play(40);
    int clipped = 0;
    for (size_t i = 0; i < unity.size(); ++i) {
        const int want = std::clamp(2 * int(unity[i]), -32767, 32767);
        ASSERT_EQ(doubled[i], want) << i;
        clipped += want != 2 * int(unity[i]);
        ASSERT_EQ(halved[i], int(unity[i]) / 2) << i;  // toward zero
    }
    EXPECT_GT(clipped, 100);  // loud samples clip instead of wrapping
    AudioSource s;
    EXPECT_EQ(s.GetVolume(), 80);
}

TEST_F(AudioSourceTest, PacketsNotHoldingTheirDeclaredFramesAreRefused) {
    Packet p = packets[0];
    EXPECT_FALSE(source.Write(nullptr, 7));
    EXPECT_FALSE(source.Write(p.data(), 6));
    Packet partial(p.begin(), p.end() - 1);
    EXPECT_FALSE(Write(partial));
    Packet unknown = p;
    unknown[0] = 3;
    EXPECT_FALSE(Write(unknown));
    Packet zeroDuration = p;
    zeroDuration[1] = 0;
    Packet overDeclared = p;
    overDeclared[1] = 200;
    EXPECT_FALSE(Write(overDeclared));
    // A flood of packets declaring no duration never grows the queue.
    for (int i = 0; i < 10000; ++i) ASSERT_FALSE(Write(zeroDuration));
    EXPECT_EQ(source.QueuedPackets(), 0u);
    EXPECT_LE(allocator.GetAllocCount(), 5u);
    EXPECT_GT(log.Count("Audio packet refused (duration does not match frames)"), 0);
    AudioSource noAllocator;
    EXPECT_FALSE(noAllocator.Write(p.data(), static_cast<uint32_t>(p.size())));
}

TEST_F(AudioSourceTest, QueueIsBoundedWhateverArrives) {
    // Shortest packets (one 20-ms frame) as fast as they come, never read.
    const std::vector<Packet> small = audiotest::MakePackets(4, Samples(16000 * 6, 0), 1000, 1);
    for (const Packet& p : small) {
        Write(p);
        ASSERT_LE(source.QueuedPackets(), AudioSource::kMaxBufferedMs / 20 + 1);
        ASSERT_LE(source.BufferedDuration(), AudioSource::kMaxBufferedMs + 20);
    }
    EXPECT_LE(allocator.GetAllocCount(), AudioSource::kMaxBufferedMs / 20 + 10);
    // Largest packets (twelve 80-byte frames, 240 ms).
    const std::vector<Packet> big = audiotest::MakePackets(7, Samples(16000 * 12, 0), 500000, 12);
    for (const Packet& p : big) {
        ASSERT_TRUE(Write(p));
        ASSERT_LE(source.BufferedDuration(), AudioSource::kMaxBufferedMs + 240);
    }
}

TEST_F(AudioSourceTest, LargestPacketDecodesWhole) {
    const std::vector<Packet> big = audiotest::MakePackets(7, tone, 1000, 12);
    ASSERT_TRUE(Write(big[0]));
    ASSERT_TRUE(source.IsPlaying());
    std::vector<uint8_t> out = Read(12 * 640);
    EXPECT_FALSE(AllZero(std::vector<uint8_t>(out.end() - 640, out.end())));
    EXPECT_EQ(log.Count("Play Stop"), 0);
}

TEST_F(AudioSourceTest, OutOfOrderPacketsPlayInTimeStampOrder) {
    const int order[] = {0, 2, 1, 3, 5, 4, 6, 7};
    for (int i : order) ASSERT_TRUE(Write(packets[i]));
    EXPECT_FALSE(Write(packets[4]));  // a copy
    for (int i = 0; i < 8; ++i) Read(1280);
    std::vector<uint32_t> want;
    for (int i = 0; i < 8; ++i) want.push_back(audiotest::PacketTimeStamp(packets[i]));
    EXPECT_EQ(playClock.stamps, want);
    // A packet older than the last one played comes too late.
    EXPECT_FALSE(Write(packets[3]));
    EXPECT_EQ(log.Count("Late audio packet dropped"), 1);
    EXPECT_EQ(log.Count("Duplicate audio packet dropped"), 1);
    // A stream whose clock starts over far away is accepted as a new run.
    const std::vector<Packet> restarted = audiotest::MakePackets(6, tone, 0x90000000u);
    EXPECT_TRUE(Write(restarted[0]));
}

TEST_F(AudioSourceTest, AmrFrameOfAnotherTypeIsConcealedNotTrusted) {
    std::vector<Packet> amr = audiotest::MakePackets(8, tone, 1000);
    amr[1][6 + 18] = 0x44;  // second frame claims mode 8 (61 bytes) in an 18-byte slot
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Write(amr[i]));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(AllZero(Read(1280)));
    EXPECT_EQ(log.Count("Play Stop"), 0);
}

TEST_F(AudioSourceTest, StopEmptiesTheQueue) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Write(packets[i]));
    source.Stop();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(source.BufferedDuration(), 0u);
    EXPECT_EQ(source.QueuedPackets(), 0u);
    source.SetBufferDelay(0);
    ASSERT_TRUE(Write(packets[0]));
    ASSERT_TRUE(Write(packets[1]));
    source.SetBufferDelay(40);
    EXPECT_EQ(source.BufferedDuration(), 40u);
}

TEST_F(AudioSourceTest, LevelOfWhatIsPlayed) {
    EXPECT_EQ(source.GetEnergy(), 0u);  // creates the meter
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Write(packets[i]));
    for (int i = 0; i < 4; ++i) {
        Read(1280);
        clock.Advance(40);
    }
    EXPECT_GT(source.GetEnergy(), 60u);
    source.EnableCalEnergy(false);
    EXPECT_EQ(source.GetEnergy(), 0u);
}

}  // namespace
