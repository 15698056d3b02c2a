/*
 * Tests the mixers and the source group, both directly and through the handle functions. The
 * fixture runs on a hand-driven clock, so time passes only when a test advances it. Mixing is
 * checked against reference groups that each play one of the sources alone, which avoids stored
 * sample data. The last test gives up exact output and instead runs writers, a reader and a setter
 * concurrently on one group.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "AVCore/waudiofilter/AudioGroup.h"
#include "AVCore/waudiofilter/WAudioFilter.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"

namespace {

using audiotest::Packet;
using audiotest::Samples;
using namespace WAUDIOFILTER;

// Each row goes through both the three-buffer and the in-place mixer, which must agree. The row
// -32768 + 0 shows that the lower bound applies even when the addition itself does not overflow.
TEST(AudioMix, SixteenBitMixSaturatesSymmetrically) {
    const struct {
        short a, b, want;
    } rows[] = {{20000, 20000, 32767},
                {-20000, -20000, -32767},
                {-32768, -1, -32767},
                {32767, 1, 32767},
                {1000, -3000, -2000},
                {-32768, 0, -32767},
                {0, 0, 0},
                {12345, 20422, 32767}};
    for (const auto& row : rows) {
        short out = 0;
        WAudio_Mix16_2(&row.a, &row.b, &out, 1);
        EXPECT_EQ(out, row.want) << row.a << "+" << row.b;
        short dst = row.a;
        WAudio_Mix16(&dst, &row.b, 1);
        EXPECT_EQ(dst, row.want);
    }
    WAudio_Mix16(nullptr, nullptr, 4);  // no effect
}

// As signed bytes, 0x80 + 0xFF is -128 - 1 = -129, which saturates to -127, or 0x81; 5 + 0xFD is 5
// - 3 = 2.
TEST(AudioMix, EightBitMixSaturatesAsSignedBytes) {
    const struct {
        uint8_t a, b, want;
    } rows[] = {{100, 100, 127}, {0x9C, 0x9C, 0x81}, {0x80, 0xFF, 0x81}, {5, 0xFD, 2}, {0, 0, 0}};
    for (const auto& row : rows) {
        uint8_t dst = row.a;
        WAudio_Mix8(&dst, &row.b, 1);
        EXPECT_EQ(dst, row.want) << int(row.a) << "+" << int(row.b);
    }
}

class AudioGroupTest : public testing::Test {
protected:
    // Declared before the group, and so destroyed after it: the clock and the log capture outlast
    // the object under test.
    audiotest::ManualClock clock{300000};
    audiotest::LogCapture log;
    CAudioGroup group;
};

TEST_F(AudioGroupTest, RefusesFormatsOtherThanSixteenBitMono) {
    tWAVEFORMATEX stereo = audiotest::Pcm16k();
    stereo.nChannels = 2;
    stereo.nBlockAlign = 4;
    tWAVEFORMATEX eight = audiotest::Pcm16k();
    eight.wBitsPerSample = 8;
    eight.nBlockAlign = 1;
    tWAVEFORMATEX notPcm = audiotest::Pcm16k();
    notPcm.wFormatTag = 3;
    // Each format differs from the accepted one in its tag, width or channel count. A refused
    // group must also hand out no source ids, and the handle function must return null rather than
    // an unusable group.
    for (const tWAVEFORMATEX& f : {stereo, eight, notPcm}) {
        CAudioGroup g;
        EXPECT_FALSE(g.Start(f));
        EXPECT_EQ(g.AddSource(), 0u);
        EXPECT_EQ(WAudio_SourceGroup_Create(f), nullptr);
    }
    EXPECT_EQ(group.AddSource(), 0u);  // not started
}

TEST_F(AudioGroupTest, SourceIdsStartAtOneAndSkipZeroAndIdsInUse) {
    ASSERT_TRUE(group.Start(audiotest::Pcm16k()));
    EXPECT_EQ(group.AddSource(), 1u);
    EXPECT_EQ(group.AddSource(), 2u);
    // Jumps to the largest id so that the next increment wraps. The search then has to pass 0,
    // which means failure, and the ids 1 and 2 still in use, and so lands on 3.
    group.SetNextIdForTest(0xFFFFFFFFu);
    EXPECT_EQ(group.AddSource(), 0xFFFFFFFFu);
    EXPECT_EQ(group.AddSource(), 3u);  // wraps to 1; 1 and 2 are taken
    EXPECT_TRUE(group.SourceIsExist(2));
    EXPECT_TRUE(group.RemoveSource(2));
    EXPECT_FALSE(group.SourceIsExist(2));
    EXPECT_FALSE(group.RemoveSource(2));
    group.Close();
    EXPECT_FALSE(group.SourceIsExist(1));
    // Closing drops the sources and also returns the group to its unstarted state, in which
    // AddSource fails.
    EXPECT_EQ(group.AddSource(), 0u);
}

TEST_F(AudioGroupTest, AbsentIdsAnswerNothing) {
    ASSERT_TRUE(group.Start(audiotest::Pcm16k()));
    uint8_t buf[64];
    audiotest::RecordingClock rc;
    EXPECT_EQ(group.ReadSource(7, buf, 64), 0u);
    EXPECT_FALSE(group.WriteSource(7, buf, 64));
    EXPECT_FALSE(group.SetSyncTime(7, &rc));
    EXPECT_EQ(group.GetSourceVolume(7), 0);
    EXPECT_EQ(group.GetSourceEnergy(7), 0u);
    group.SetSourceVolume(7, 100);
    group.EnableCalSourceEnergy(7, true);
    // With no source the mix is silence of the asked length.
    std::fill(buf, buf + 64, 0x55);
    // The buffer was filled with 0x55 beforehand, so zeros prove that ReadData wrote the silence
    // and did not merely report a length.
    EXPECT_EQ(group.ReadData(buf, 64), 64u);
    EXPECT_TRUE(std::all_of(buf, buf + 64, [](uint8_t b) { return b == 0; }));
    // An existing source takes the write even when it refuses the packet.
    const uint32_t id = group.AddSource();
    EXPECT_TRUE(group.WriteSource(id, buf, 3));
    // 80 is the volume a new source starts with; the absent id above answered 0 instead.
    EXPECT_EQ(group.GetSourceVolume(id), 80);
}

// Reads `ms` of audio from a group in 10-ms pieces.
Samples Play(CAudioGroup& g, int ms) {
    std::vector<uint8_t> out;
    // 320 bytes hold 160 samples of 16 bits, which is 10 ms of mono audio at 16 kHz.
    std::vector<uint8_t> piece(320);
    for (int t = 0; t < ms; t += 10) {
        g.ReadData(piece.data(), 320);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return audiotest::ToSamples(out);
}

TEST_F(AudioGroupTest, TwoSourcesMixToTheSaturatedSumOfEach) {
    const std::vector<Packet> a = audiotest::MakePackets(7, audiotest::Tone(440.0, 22000.0, 16000), 5000);
    const std::vector<Packet> b = audiotest::MakePackets(10, audiotest::SpeechLike(16000, 20000), 90000);
    auto feed = [](CAudioGroup& g, uint32_t id, const std::vector<Packet>& ps) {
        for (const Packet& p : ps) g.WriteSource(id, p.data(), static_cast<uint32_t>(p.size()));
    };
    // Each reference group gets the same packets as its counterpart in the mixed group, so all
    // three decode alike and the mix can be compared sample by sample.
    CAudioGroup onlyA, onlyB;
    ASSERT_TRUE(onlyA.Start(audiotest::Pcm16k()));
    ASSERT_TRUE(onlyB.Start(audiotest::Pcm16k()));
    feed(onlyA, onlyA.AddSource(), a);
    feed(onlyB, onlyB.AddSource(), b);
    ASSERT_TRUE(group.Start(audiotest::Pcm16k()));
    const uint32_t ia = group.AddSource(), ib = group.AddSource();
    feed(group, ia, a);
    feed(group, ib, b);
    const Samples sa = Play(onlyA, 900), sb = Play(onlyB, 900), mix = Play(group, 900);
    ASSERT_EQ(mix.size(), sa.size());
    int saturated = 0;
    for (size_t i = 0; i < mix.size(); ++i) {
        const int sum = int(sa[i]) + int(sb[i]);
        ASSERT_EQ(mix[i], std::clamp(sum, -32767, 32767)) << i;
        saturated += sum > 32767 || sum < -32767;
    }
    // Without at least one clipped sample the comparison above would pass with a mixer that never
    // saturates.
    EXPECT_GT(saturated, 0);
    EXPECT_GT(audiotest::Rms(sa), 5000.0);
    EXPECT_GT(audiotest::Rms(sb), 1000.0);
    // Removing one source leaves exactly the other one's audio.
    ASSERT_TRUE(group.RemoveSource(ia));
    // Both groups have played 900 ms by now, so the remaining source stands at the same position
    // in each and the next 40 ms must match exactly.
    EXPECT_EQ(Play(group, 40), Play(onlyB, 40));
}

TEST_F(AudioGroupTest, MixLevelAndSourceVolumeThroughTheHandle) {
    void* h = WAudio_SourceGroup_Create(audiotest::Pcm16k());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WAudio_SourceGroup_GetEnergy(h), 0u);  // switches level calculation on
    const uint32_t id = WAudio_SourceGroup_AddSource(h);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(WAudio_SourceGroup_SourceIsExist(h, id));
    WAudio_SourceGroup_SetSourceVolume(h, id, 40);
    EXPECT_EQ(WAudio_SourceGroup_GetSourceVolume(h, id), 40);
    audiotest::RecordingClock rc;
    EXPECT_TRUE(WAudio_SourceGroup_SetSyncTime(h, id, &rc));
    for (const Packet& p : audiotest::MakePackets(6, audiotest::Tone(800.0, 16000.0, 16000), 100)) {
        EXPECT_TRUE(WAudio_SourceGroup_WriteSource(h, id, p.data(), static_cast<uint32_t>(p.size())));
    }
    // Enabled before the first read, so that the source's level covers the same audio as the level
    // of the mix it is compared with.
    WAudio_SourceGroup_EnableSourceCalEnergy(h, id, true);
    std::vector<uint8_t> buf(320);
    // Each read takes 10 ms of audio and the clock moves 10 ms with it. The 200 ms in total are
    // longer than one 100-ms level window.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(WAudio_SourceGroup_ReadData(h, buf.data(), 320), 320u);
        clock.Advance(10);
    }
    const uint32_t mixLevel = WAudio_SourceGroup_GetEnergy(h);
    EXPECT_GT(mixLevel, 50u);
    EXPECT_EQ(WAudio_SourceGroup_GetSourceEnergy(h, id), mixLevel);  // one source: the mix is that source
    // The first time handed to the play clock is that of the first packet, 100, not a local time.
    EXPECT_EQ(rc.stamps.front(), 100u);
    EXPECT_EQ(WAudio_SourceGroup_ReadSource(h, id, buf.data(), 320), 320u);
    EXPECT_TRUE(WAudio_SourceGroup_RemoveSource(h, id));
    WAudio_SourceGroup_Destroy(h);
    EXPECT_EQ(h, nullptr);
    // The first call set h to null, so this one must do nothing.
    WAudio_SourceGroup_Destroy(h);
    EXPECT_EQ(WAudio_SourceGroup_AddSource(nullptr), 0u);
    EXPECT_EQ(WAudio_SourceGroup_ReadData(nullptr, buf.data(), 320), 0u);
    EXPECT_FALSE(WAudio_SourceGroup_WriteSource(nullptr, 1, buf.data(), 320));
}

// Receiving threads write while the play thread mixes and the user
// interface changes volumes: the locks keep every source consistent (run
// under ThreadSanitizer to see the races it would have).
TEST(AudioGroupThreads, WritersReaderAndSettersRunTogether) {
    CAudioGroup group;
    // Asserted before any thread exists: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable would terminate the process.
    ASSERT_TRUE(group.Start(audiotest::Pcm16k()));
    const uint32_t a = group.AddSource(), b = group.AddSource();
    const std::vector<Packet> pa = audiotest::MakePackets(6, audiotest::Tone(300.0, 8000.0, 16000 * 4), 1000);
    const std::vector<Packet> pb = audiotest::MakePackets(9, audiotest::SpeechLike(16000 * 4), 7000);
    std::atomic<bool> done{false};
    auto writer = [&](uint32_t id, const std::vector<Packet>& ps) {
        for (const Packet& p : ps) group.WriteSource(id, p.data(), static_cast<uint32_t>(p.size()));
    };
    // std::thread copies its arguments, so std::cref passes the packet vectors by reference; they
    // stay valid because both writers are joined before the test ends.
    std::thread wa(writer, a, std::cref(pa)), wb(writer, b, std::cref(pb));
    std::thread reader([&] {
        std::vector<uint8_t> buf(320);
        while (!done.load()) group.ReadData(buf.data(), 320);
    });
    std::thread setter([&] {
        for (int i = 0; i < 2000; ++i) {
            // Sweeps the volume through 40 to 119 while the same source is being written and
            // mixed.
            group.SetSourceVolume(a, 40 + i % 80);
            group.GetSourceEnergy(b);
            group.GetEnergy();
        }
    });
    wa.join();
    wb.join();
    setter.join();
    // Set only after the writers and the setter have finished, so the reader overlaps all of their
    // work. It is joined before Close, and no thread touches the group while it shuts down.
    done = true;
    reader.join();
    EXPECT_TRUE(group.SourceIsExist(a));
    // However fast the writer ran, the source may hold no more than its cap plus 40 ms.
    EXPECT_LE(group.FindSource(a)->BufferedDuration(), AudioSource::kMaxBufferedMs + 40);
    group.Close();
}

}  // namespace
