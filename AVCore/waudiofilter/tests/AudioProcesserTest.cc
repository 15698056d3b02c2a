/*
 * Feeds 16-bit PCM blocks through CAudioProcesser and checks the packets that come out: sizes,
 * header bytes, time stamps, silence suppression, level and parameters. The tests first call Start
 * with a format and then SetCode, since Process fails while no codec is chosen. In the fixture,
 * RunBlock refills the shared input and output buffers and leaves the result of Process in `ok`,
 * so a test looks at both before the next block. Time comes from a hand-set clock, except in one
 * test that uses the base library's tick, and the last test takes the same path through the handle
 * functions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AVCore/waudiofilter/AudioProcesser.h"
#include "AVCore/waudiofilter/WAudioFilter.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"
#include "framecore/zarivuve/WTime.h"

namespace {

using audiotest::Samples;
using namespace WAUDIOFILTER;

// Only the two fields that depend on the rate change; at two bytes per sample, 8,000 Hz gives
// 16,000 bytes per second.
tWAVEFORMATEX Pcm(uint32_t rate) {
    tWAVEFORMATEX f = audiotest::Pcm16k();
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = rate * 2;
    return f;
}

// Member order matters: `clock` and `log` are built before `chain` and destroyed after it, so the
// chain never outlives the tick source and log sink set for it.
class CaptureChainTest : public testing::Test {
protected:
    // Runs one 40-ms block (1,280 bytes) through the chain.
    AudioStreamPacket RunBlock(const int16_t* pcm, uint32_t bytes = 1280, uint32_t capacity = 1024) {
        // The copy makes the fixture own the input, so the pointers in the returned packet stay
        // valid until the next RunBlock. `pcm` must hold at least `bytes` bytes.
        input.assign(reinterpret_cast<const uint8_t*>(pcm), reinterpret_cast<const uint8_t*>(pcm) + bytes);
        // Zeroing on each call keeps bytes of an earlier packet from passing for new output.
        output.assign(capacity, 0);
        AudioStreamPacket p;
        p.pInput = input.data();
        p.nInputLen = bytes;
        p.pOutput = output.data();
        p.nOutputSize = capacity;
        ok = chain.Process(p);
        return p;
    }

    audiotest::ManualClock clock{100000};
    audiotest::LogCapture log;
    CAudioProcesser chain;
    std::vector<uint8_t> input, output;
    bool ok = false;
};

TEST_F(CaptureChainTest, FortyMillisecondBlockBecomesOnePacketOfTwoFrames) {
    chain.Start(Pcm(16000));
    ASSERT_TRUE(chain.SetCode(6));
    // One frame is 20 ms: 320 samples of two bytes at 16 kHz.
    EXPECT_EQ(chain.GetInputBlockSize(), 640u);
    const Samples tone = audiotest::Tone(1000.0, 6000.0, 640);
    AudioStreamPacket p = RunBlock(tone.data());
    ASSERT_TRUE(ok);
    EXPECT_EQ(p.nInputUsed, 1280u);
    // Six header bytes plus two 60-byte frames make 126.
    ASSERT_EQ(p.nOutputLen, 126u);
    EXPECT_EQ(output[0], 6);
    EXPECT_EQ(output[1], 40);
    EXPECT_EQ(CheckAudioPacket(output.data(), 126), AudioPacketCheck::Ok);
    // Three frames of input with room for two: two frames, 1,280 bytes used.
    const Samples longer = audiotest::Tone(1000.0, 6000.0, 960);
    // The third frame's 640 bytes are not counted as used, so a caller has to offer them again.
    p = RunBlock(longer.data(), 1920, 6 + 2 * 60);
    ASSERT_TRUE(ok);
    EXPECT_EQ(p.nInputUsed, 1280u);
    EXPECT_EQ(p.nOutputLen, 126u);
}

TEST_F(CaptureChainTest, OutputTooSmallForHeaderAndFrameFails) {
    chain.Start(Pcm(16000));
    ASSERT_TRUE(chain.SetCode(6));
    const Samples pcm(640, 0);
    // Sixty bytes would hold the frame alone, but header and frame need 66. With exactly 66 the
    // chain encodes one frame and leaves the second 640 bytes of input unused.
    RunBlock(pcm.data(), 1280, 60);
    EXPECT_FALSE(ok);
    AudioStreamPacket p = RunBlock(pcm.data(), 1280, 66);
    EXPECT_TRUE(ok);
    EXPECT_EQ(p.nInputUsed, 640u);
    EXPECT_EQ(p.nOutputLen, 66u);
    RunBlock(pcm.data(), 639, 1024);  // shorter than one frame
    EXPECT_FALSE(ok);
}

TEST_F(CaptureChainTest, TimeStampsFollowTheRunningClockAndCatchUpAfterAStall) {
    chain.Start(Pcm(16000));
    ASSERT_TRUE(chain.SetCode(9));
    const Samples pcm = audiotest::SpeechLike(640 * 4);
    std::vector<uint32_t> stamps;
    const uint32_t times[] = {100000, 100040, 100080, 100240, 100280};
    for (uint32_t t : times) {
        // The clock is set before the block because the stamp depends on the tick at that time. At
        // 100240 the running stamp would be 100080, 120 ms behind now - 40, so the chain jumps to
        // 100200.
        clock.Set(t);
        RunBlock(pcm.data());
        ASSERT_TRUE(ok);
        stamps.push_back(audiotest::PacketTimeStamp(output));
    }
    // First packet: now - 40; then +40 each while capture keeps pace; after
    // the 120-ms stall the packet is stamped now - 40.
    const std::vector<uint32_t> want = {99960, 100000, 100040, 100200, 100240};
    EXPECT_EQ(stamps, want);
}

TEST_F(CaptureChainTest, ClockRuleHoldsAcrossTheTickWrap) {
    clock.Set(0xFFFFFFF0u);
    chain.Start(Pcm(16000));
    ASSERT_TRUE(chain.SetCode(5));
    const Samples pcm(640, 0);
    RunBlock(pcm.data());
    // 0xFFFFFFF0 - 40 is 0xFFFFFFC8. The next stamp, 0x18 - 40, wraps back to 0xFFFFFFF0, which is
    // also the first stamp plus 40, so the wrap must not look like a stall.
    EXPECT_EQ(audiotest::PacketTimeStamp(output), 0xFFFFFFC8u);
    clock.Set(0x18);  // 40 ms later, past the wrap
    RunBlock(pcm.data());
    EXPECT_EQ(audiotest::PacketTimeStamp(output), 0xFFFFFFF0u);
    clock.Set(0x18 + 200);  // a stall
    RunBlock(pcm.data());
    EXPECT_EQ(audiotest::PacketTimeStamp(output), 0x18u + 200 - 40);
}

// Without a hand-set clock the chain stamps from the base library's tick,
// its offset included.
TEST(CaptureChainClock, StampsFromTheBaseLibraryTick) {
    // The offset outlives the test, so a destructor puts it back; it runs even when a failed
    // ASSERT returns early.
    struct OffsetReset {
        ~OffsetReset() { ZARIVUVE::SetTickCountOffset(0); }
    } offsetReset;
    ZARIVUVE::SetTickCountOffset(0x80000000u);
    CAudioProcesser chain;
    chain.Start(Pcm(16000));
    ASSERT_TRUE(chain.SetCode(5));
    std::vector<uint8_t> input(1280, 0), output(1024, 0);
    AudioStreamPacket p;
    p.pInput = input.data();
    p.nInputLen = 1280;
    p.pOutput = output.data();
    p.nOutputSize = 1024;
    const uint32_t before = ZARIVUVE::timeGetTime();
    ASSERT_TRUE(chain.Process(p));
    const uint32_t after = ZARIVUVE::timeGetTime();
    // The first 40-ms packet is stamped now - 40.
    const uint32_t now = audiotest::PacketTimeStamp(output) + 40;
    // Unsigned differences check that `now` lies between `before` and `after` even if the tick
    // wraps in between. A stamp earlier than `before` turns into a huge difference and fails.
    EXPECT_LE(now - before, after - before);
}

TEST_F(CaptureChainTest, CodecSelection) {
    chain.Start(Pcm(16000));
    AudioStreamPacket p = RunBlock(Samples(640, 0).data());
    EXPECT_FALSE(ok);  // no codec yet
    ASSERT_TRUE(chain.SetCode(5));
    const void* encoder = chain.EncoderForTest();
    ASSERT_TRUE(chain.SetCode(5));
    EXPECT_EQ(chain.EncoderForTest(), encoder);  // opened once
    // A refused id does not keep the former codec: the encoder is gone, and Process fails until a
    // valid id is set.
    EXPECT_FALSE(chain.SetCode(3));
    EXPECT_EQ(chain.EncoderForTest(), nullptr);
    RunBlock(Samples(640, 0).data());
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.Count("AudioCodec_GetFormat failed,codecid = 3."), 1);
    ASSERT_TRUE(chain.SetCode(5));
    p = RunBlock(Samples(640, 0).data());
    EXPECT_TRUE(ok);
    EXPECT_EQ(p.nOutputLen, 66u);
    // The repeated call at the same id logs too, although it keeps the encoder: three calls with
    // 5, three lines.
    EXPECT_EQ(log.Count("SetCode,CodecID = 5."), 3);
}

TEST_F(CaptureChainTest, VoiceDetectionSuppressesOnlyBlocksDeepInSilence) {
    chain.Start(Pcm(16000));
    ASSERT_TRUE(chain.SetCode(6));
    chain.EnableVAD(true);
    const Samples silence(640, 0);
    std::vector<bool> produced;
    for (int block = 0; block < 30; ++block) {
        AudioStreamPacket p = RunBlock(silence.data());
        ASSERT_TRUE(ok);
        // A suppressed block still counts as success, so `ok` stays true and only an output length
        // of 0 shows it.
        produced.push_back(p.nOutputLen > 0);
    }
    // Frames 1 to 49 are not yet silent: blocks 1 to 25 carry packets (block
    // 25 holds frames 49 and 50); from block 26 on both frames are silent.
    for (int block = 0; block < 25; ++block) EXPECT_TRUE(produced[block]) << block;
    for (int block = 25; block < 30; ++block) EXPECT_FALSE(produced[block]) << block;
    // The clock went on through the suppressed blocks.
    const uint32_t before = chain.Clock();
    // The hand-set clock stands still in this test, so the step of 40 comes from the block's own
    // duration.
    RunBlock(silence.data());
    EXPECT_EQ(chain.Clock(), before + 40);
    // One speech frame restarts packets at once.
    Samples speech = audiotest::SpeechLike(640, 14000);
    const Samples loud = audiotest::SpeechLike(16000, 14000);
    // The copy replaces the whole block with 640 samples taken from 100 ms into the longer signal.
    std::copy(loud.begin() + 1600, loud.begin() + 1600 + 640, speech.begin());
    AudioStreamPacket p = RunBlock(speech.data());
    EXPECT_GT(p.nOutputLen, 0u);
    chain.EnableVAD(false);
    p = RunBlock(silence.data());
    EXPECT_EQ(p.nOutputLen, 126u);
    EXPECT_EQ(log.Count("Enable VAD 1."), 1);
}

TEST_F(CaptureChainTest, LevelCalculationStartsOnFirstQuery) {
    chain.Start(Pcm(16000));
    ASSERT_TRUE(chain.SetCode(6));
    // This query itself switches the calculation on, so it has no level to give yet; GetParam then
    // reads the switch as 1.
    EXPECT_EQ(chain.GetEnergy(), 0u);
    uint32_t on = 0;
    ASSERT_TRUE(chain.GetParam(AUDIO_PARAM_CALENERGY, &on, 4));
    EXPECT_EQ(on, 1u);
    const Samples loud(640, 1000);  // mean magnitude 1000 -> level 59
    // The blocks run at 0, 40 and 80 ms, and the clock ends at 120 ms. Passing time alone does not
    // close the window: the level appears only once the fourth block is processed.
    for (int i = 0; i < 3; ++i) {
        RunBlock(loud.data());
        clock.Advance(40);
    }
    EXPECT_EQ(chain.GetEnergy(), 0u);  // the first 100-ms window is still open
    RunBlock(loud.data());
    EXPECT_EQ(chain.GetEnergy(), 59u);
}

TEST_F(CaptureChainTest, ParametersByIdAndSize) {
    chain.Start(Pcm(16000));
    int32_t value = 9;
    EXPECT_TRUE(chain.SetParam(AUDIO_PARAM_CODEC, &value, 4));
    EXPECT_EQ(chain.CodecID(), 9);
    value = 0x103;  // the low byte: 3, not a codec
    EXPECT_FALSE(chain.SetParam(AUDIO_PARAM_CODEC, &value, 4));
    value = 1;
    EXPECT_TRUE(chain.SetParam(AUDIO_PARAM_VAD, &value, 4));
    EXPECT_TRUE(chain.SetParam(AUDIO_PARAM_CALENERGY, &value, 4));
    EXPECT_TRUE(chain.SetParam(AUDIO_PARAM_PITCH, &value, 4));
    EXPECT_FALSE(chain.SetParam(4100, &value, 4));
    EXPECT_FALSE(chain.SetParam(AUDIO_PARAM_VAD, &value, 2));
    EXPECT_FALSE(chain.SetParam(AUDIO_PARAM_VAD, nullptr, 4));
    uint32_t out = 0;
    ASSERT_TRUE(chain.GetParam(AUDIO_PARAM_VAD, &out, 4));
    EXPECT_EQ(out, 1u);
    ASSERT_TRUE(chain.GetParam(AUDIO_PARAM_CALENERGY, &out, 4));
    EXPECT_EQ(out, 1u);
    // The pitch parameter can be set but not read back.
    EXPECT_FALSE(chain.GetParam(AUDIO_PARAM_PITCH, &out, 4));
    // The size must match exactly; `out` has only four bytes, so filling eight would overrun it.
    EXPECT_FALSE(chain.GetParam(AUDIO_PARAM_VAD, &out, 8));
}

// Eight kilohertz input is resampled to the codec's 16 kHz: an input step of
// 320 bytes per frame, and the packets decode to the same tone at 16 kHz.
TEST_F(CaptureChainTest, ResamplesInputOfAnotherRate) {
    chain.Start(Pcm(8000));
    ASSERT_TRUE(chain.SetCode(7));
    EXPECT_EQ(chain.GetInputBlockSize(), 320u);
    const Samples in = audiotest::Tone(1000.0, 8000.0, 8000 * 2, 8000.0);
    void* dec = AudioDec_Create(7);
    Samples decoded;
    // Each step is 320 samples, or 640 bytes: 40 ms at 8 kHz, two input frames.
    for (size_t pos = 0; pos + 320 <= in.size(); pos += 320) {
        AudioStreamPacket p = RunBlock(&in[pos], 640);
        ASSERT_TRUE(ok);
        EXPECT_EQ(p.nInputUsed, 640u);
        // With resampling, a block can be used up entirely and still give no packet, which is no
        // failure.
        if (p.nOutputLen == 0) continue;
        ASSERT_EQ(CheckAudioPacket(output.data(), p.nOutputLen), AudioPacketCheck::Ok);
        // Codec 7 has 80-byte frames after the 6-byte header, each decoding to 320 samples.
        for (uint32_t off = 6; off < p.nOutputLen; off += 80) {
            int16_t pcm[320];
            AudioStreamPacket d{output.data() + off, 80, 0, reinterpret_cast<uint8_t*>(pcm), 640, 0};
            ASSERT_TRUE(AudioDec_Decode(dec, d, 0));
            decoded.insert(decoded.end(), pcm, pcm + 320);
        }
    }
    AudioDec_Close(dec);
    // Two seconds make 32,000 samples at 16 kHz; up to 1,280 of them, four frames, may be missing.
    EXPECT_GE(decoded.size(), 16000u * 2 - 1280);
    const Samples ref = audiotest::Tone(1000.0, 8000.0, 16000 * 2);
    // The tone repeats every 16 samples at 16 kHz, so a lag within one period can line both
    // signals up whatever delay resampling and coding add.
    const int lag = audiotest::BestLag(ref, decoded, 16, 3200, 28000);
    EXPECT_GT(audiotest::CorrelationAt(ref, decoded, lag, 3200, 28000), 0.98);
}

TEST_F(CaptureChainTest, HandleFunctionsAndEncoderList) {
    void* h = WAudio_Processer_Create(Pcm(16000));
    ASSERT_NE(h, nullptr);
    int32_t codec = 6;
    EXPECT_TRUE(WAudio_Processer_SetParam(h, AUDIO_PARAM_CODEC, &codec, 4));
    EXPECT_EQ(WAudio_Processer_GetInputBlockSize(h), 640u);
    const Samples pcm(640, 0);
    std::vector<uint8_t> out(200);
    AudioStreamPacket p{
        reinterpret_cast<uint8_t*>(const_cast<int16_t*>(pcm.data())), 1280, 0, out.data(), 200, 0};
    EXPECT_TRUE(WAudio_Processer_Process(h, p));
    EXPECT_EQ(p.nOutputLen, 126u);
    EXPECT_EQ(WAudio_Processer_GetEnergy(h), 0u);
    WAudio_Processer_Destroy(h);
    // Destroy clears the caller's handle, and the functions below answer a null handle with false
    // or 0.
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(WAudio_Processer_Process(nullptr, p));
    EXPECT_EQ(WAudio_Processer_GetInputBlockSize(nullptr), 0u);

    EXPECT_EQ(WAudio_GetEncoderCount(), 8);
    uint8_t id = 0;
    uint32_t bitrate = 0;
    wchar_t name[64];
    // The first argument is a position in the list, not a codec id: entry 7 is codec 11. The
    // result, 16, is the name's length without its terminator.
    EXPECT_EQ(WAudio_GetEncoderInfo(7, id, bitrate, name, 64), 16u);
    EXPECT_EQ(id, 11);
    EXPECT_STREQ(name, L"amr-wb 23.85kbps");
    tWAVEFORMATEX f;
    // A marker value that shows whether the call writes this field.
    f.nBlockAlign = 77;
    uint32_t pcmBytes = 0;
    ASSERT_TRUE(WAudio_GetEncoderParam(9, f, pcmBytes));
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 16000u);
    EXPECT_EQ(f.nAvgBytesPerSec, 32000u);
    EXPECT_EQ(f.nBlockAlign, 77);  // left as it was
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(pcmBytes, 640u);
    EXPECT_FALSE(WAudio_GetEncoderParam(2, f, pcmBytes));
}

}  // namespace
