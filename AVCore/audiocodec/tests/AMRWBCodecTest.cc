/*
 * Checks the AMR-WB codecs mostly through the handle functions that callers use. Code is the
 * shared helper: it sends a signal through one encoder and one decoder and keeps both the coded
 * frames and the decoded sound. The tests compare those frames with sizes computed from the
 * standard's bit counts, probe the argument limits, compare damaged frames with an explicit lost
 * frame, and let FFmpeg decode the same stream for comparison. That last test is skipped where
 * ffmpeg cannot be run.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AVCore/audiocodec/AMRWBCodec.h"
#include "AVCore/audiocodec/AudioCodec.h"
#include "tests/support/AudioSignals.h"

namespace {

using audiotest::Samples;

// Speech bits per frame of the AMR-WB modes, RFC 4867 section 5.3 (from the
// 3GPP bit allocation), independent of the code under test.
constexpr int kSpeechBits[9] = {132, 177, 253, 285, 317, 365, 397, 461, 477};
uint32_t Rfc4867StorageSize(int mode) {
    // Adding 7 rounds up to whole bytes and the 1 is the header: mode 0 gives (132 + 7) / 8 + 1 =
    // 18, mode 8 gives (477 + 7) / 8 + 1 = 61.
    return (kSpeechBits[mode] + 7) / 8 + 1;
}

struct Stream {
    std::vector<std::vector<uint8_t>> frames;
    Samples decoded;  // by our decoder
};

// One encoder and one decoder serve the whole signal, because both carry history between frames.
// Samples after the last full block of 320 are dropped.
Stream Code(uint8_t id, const Samples& input) {
    void* enc = AudioEnc_Create(id, 16000, 16, 1);
    void* dec = AudioDec_Create(id);
    EXPECT_TRUE(enc && dec);
    Stream s;
    for (size_t pos = 0; pos + 320 <= input.size(); pos += 320) {
        uint8_t frame[64];
        AudioStreamPacket ep{
            reinterpret_cast<uint8_t*>(const_cast<int16_t*>(&input[pos])), 640, 0, frame, 64, 0};
        EXPECT_TRUE(AudioEnc_Encode(enc, ep));
        // Only the bytes produced are kept; the buffer of 64 has room for the largest frame, 61
        // bytes.
        s.frames.emplace_back(frame, frame + ep.nOutputLen);
        int16_t pcm[320];
        AudioStreamPacket dp{frame, ep.nOutputLen, 0, reinterpret_cast<uint8_t*>(pcm), 640, 0};
        EXPECT_TRUE(AudioDec_Decode(dec, dp, 0));
        s.decoded.insert(s.decoded.end(), pcm, pcm + 320);
    }
    AudioEnc_Close(enc);
    AudioDec_Close(dec);
    return s;
}

TEST(AMRWBCodec, FramesAreStorageFramesOfTheirMode) {
    const struct {
        uint8_t id;
        int mode;
    } rows[] = {{8, 0}, {9, 2}, {10, 5}, {11, 8}};
    const Samples speech = audiotest::SpeechLike(16000);
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.id));
        Stream s = Code(row.id, speech);
        // 16000 samples / 320 per frame = 50 frames.
        ASSERT_EQ(s.frames.size(), 50u);
        for (const auto& f : s.frames) {
            ASSERT_EQ(f.size(), Rfc4867StorageSize(row.mode));
            EXPECT_EQ((f[0] >> 3) & 0x0F, row.mode);  // frame type
            EXPECT_EQ(f[0] & 0x04, 0x04);             // quality bit: good
            // 0x83 selects bit 7 and the two lowest bits, those that belong to neither frame type
            // nor quality.
            EXPECT_EQ(f[0] & 0x83, 0);                // padding bits are zero
        }
        EXPECT_EQ(AMRWB_StorageFrameSize(row.mode), Rfc4867StorageSize(row.mode));
    }
    // Mode 8 with the quality bit set: (8 << 3) | 0x04 = 0x44.
    EXPECT_EQ(Code(11, speech).frames[0][0], 0x44);
}

TEST(AMRWBCodec, OnlyTheFourTableRatesOpen) {
    // The table is const, so the test alters a copy of a row.
    AudioCodecInfo info = *AudioCodec_GetInfo(8);
    WAUDIOFILTER::CAMRWBEncoder enc;
    for (uint32_t rate : {6600u, 12650u, 18250u, 23850u}) {
        info.nBitrate = rate;
        // The same object is opened again and again; Open has to release the previous instance
        // itself.
        EXPECT_TRUE(enc.Open(info)) << rate;
    }
    // The first five are real AMR-WB rates that the codec table does not offer.
    for (uint32_t rate : {8850u, 14250u, 15850u, 19850u, 23050u, 0u}) {
        info.nBitrate = rate;
        EXPECT_FALSE(enc.Open(info)) << rate;
    }
    // The rate is put back to a valid one, so only the sample rate can cause the refusal.
    info.nBitrate = 6600;
    info.nSampleRate = 8000;
    EXPECT_FALSE(enc.Open(info));
}

TEST(AMRWBCodec, EncoderAndDecoderRefuseBadArguments) {
    void* enc = AudioEnc_Create(9, 16000, 16, 1);
    void* dec = AudioDec_Create(9);
    std::vector<uint8_t> pcm(640), frame(64);
    // One byte less than a full PCM frame.
    AudioStreamPacket shortIn{pcm.data(), 639, 0, frame.data(), 64, 0};
    EXPECT_FALSE(AudioEnc_Encode(enc, shortIn));
    AudioStreamPacket noOut{pcm.data(), 640, 0, nullptr, 64, 0};
    EXPECT_FALSE(AudioEnc_Encode(enc, noOut));
    // Id 9 produces 33 bytes, so 32 is the largest capacity that must be refused.
    AudioStreamPacket smallOut{pcm.data(), 640, 0, frame.data(), 32, 0};
    EXPECT_FALSE(AudioEnc_Encode(enc, smallOut));
    AudioStreamPacket ok{pcm.data(), 640, 0, frame.data(), 64, 0};
    ASSERT_TRUE(AudioEnc_Encode(enc, ok));
    ASSERT_EQ(ok.nOutputLen, 33u);
    // 639 tests the edge, one byte short of the 640 that a decoded frame takes.
    for (uint32_t capacity : {1u, 320u, 639u}) {
        AudioStreamPacket d{frame.data(), 33, 0, pcm.data(), capacity, 0};
        EXPECT_FALSE(AudioDec_Decode(dec, d, 0)) << capacity;
    }
    AudioStreamPacket noIn{nullptr, 33, 0, pcm.data(), 640, 0};
    EXPECT_FALSE(AudioDec_Decode(dec, noIn, 0));
    AudioStreamPacket unbounded{frame.data(), 33, 0, pcm.data(), 0, 0};  // caller guarantees room
    EXPECT_TRUE(AudioDec_Decode(dec, unbounded, 0));
    EXPECT_EQ(unbounded.nOutputLen, 640u);
    EXPECT_EQ(unbounded.nInputUsed, 33u);
    AudioEnc_Close(enc);
    AudioDec_Close(dec);
}

// A frame whose type announces more bytes than the slot it came in (a mode-8
// header in an 18-byte mode-0 slot) is concealed as a lost frame, exactly as
// an explicit lost frame would be, and never read past its end.
TEST(AMRWBCodec, FrameTypeOtherThanTheModeIsABadFrame) {
    // 8000 samples give 25 frames, enough for the indexes up to 11 used below.
    Stream s = Code(8, audiotest::SpeechLike(8000));
    void* a = AudioDec_Create(8);
    void* b = AudioDec_Create(8);
    int16_t outA[320], outB[320];
    // Concealment builds on earlier frames, so both decoders first get the same ten; only then can
    // their outputs be compared byte for byte.
    for (size_t i = 0; i < 10; ++i) {
        AudioStreamPacket pa{s.frames[i].data(), 18, 0, reinterpret_cast<uint8_t*>(outA), 640, 0};
        AudioStreamPacket pb{s.frames[i].data(), 18, 0, reinterpret_cast<uint8_t*>(outB), 640, 0};
        ASSERT_TRUE(AudioDec_Decode(a, pa, 0));
        ASSERT_TRUE(AudioDec_Decode(b, pb, 0));
    }
    // Exactly 18 bytes on the heap, so an over-read shows under a sanitizer.
    auto forged = std::make_unique<uint8_t[]>(18);
    std::memcpy(forged.get(), s.frames[10].data(), 18);
    forged[0] = 0x44;  // mode 8, 61 bytes
    AudioStreamPacket pa{forged.get(), 18, 0, reinterpret_cast<uint8_t*>(outA), 640, 0};
    ASSERT_TRUE(AudioDec_Decode(a, pa, 0));
    EXPECT_EQ(pa.nOutputLen, 640u);
    uint8_t lost = 14 << 3;
    AudioStreamPacket pb{&lost, 1, 0, reinterpret_cast<uint8_t*>(outB), 640, 0};
    ASSERT_TRUE(AudioDec_Decode(b, pb, 0));
    // Equal output shows that the forged frame's speech bytes had no influence at all.
    EXPECT_EQ(std::memcmp(outA, outB, 640), 0);
    // A frame of the right type but cut short is a bad frame as well.
    AudioStreamPacket cut{s.frames[11].data(), 17, 0, reinterpret_cast<uint8_t*>(outA), 640, 0};
    EXPECT_TRUE(AudioDec_Decode(a, cut, 0));
    // With length 0 even the header must not be read, although the pointer is valid.
    AudioStreamPacket empty{s.frames[11].data(), 0, 0, reinterpret_cast<uint8_t*>(outA), 640, 0};
    EXPECT_TRUE(AudioDec_Decode(a, empty, 0));
    AudioDec_Close(a);
    AudioDec_Close(b);
}

std::string TempDir() {
    char tmpl[] = "/tmp/qv-amrwb-XXXXXX";
    // mkdtemp replaces the X characters in place, so the template must be a writable array. The
    // result points into that array and is copied into the returned string.
    const char* dir = mkdtemp(tmpl);
    return dir ? dir : "";
}

bool HaveFfmpeg() {
    return std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
}

// FFmpeg's own AMR-WB decoder, written apart from the library we decode
// with, reads our frames as a valid storage file (RFC 4867 section 5) and
// hears the same audio.
TEST(AMRWBCodec, IndependentDecoderReadsOurStorageFile) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    const std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    const Samples speech = audiotest::SpeechLike(16000 * 2);
    for (uint8_t id : {8, 9, 10, 11}) {
        SCOPED_TRACE(int(id));
        Stream s = Code(id, speech);
        const std::string awb = dir + "/in.awb", raw = dir + "/out.raw";
        {
            // The inner scope closes the file, so all frames are on disk before ffmpeg opens it.
            std::ofstream f(awb, std::ios::binary);
            // This magic line opens a single-channel AMR-WB storage file; the frames follow it
            // directly.
            f << "#!AMR-WB\n";
            for (const auto& frame : s.frames)
                f.write(reinterpret_cast<const char*>(frame.data()), frame.size());
        }
        // The codec option stands before -i and so selects the decoder for the input. The output
        // is raw 16-bit little-endian mono, read back below without a header.
        const std::string cmd =
            "ffmpeg -v error -y -c:a amrwb -i " + awb + " -f s16le -ac 1 -ar 16000 " + raw;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(raw, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Samples theirs(bytes.size() / 2);
        std::memcpy(theirs.data(), bytes.data(), theirs.size() * 2);
        // The other decoder may deliver up to one frame less.
        ASSERT_GE(theirs.size(), s.decoded.size() - 320);
        // Leaving out 1600 samples (100 ms) at both ends skips the start and end of the signal and
        // leaves room for shifts of up to 40 samples.
        const size_t from = 1600, to = s.decoded.size() - 1600;
        // The decoders may differ in delay, so the best shift is found first; without it, equal
        // sound could correlate poorly.
        const int lag = audiotest::BestLag(s.decoded, theirs, 40, from, to);
        EXPECT_GT(audiotest::CorrelationAt(s.decoded, theirs, lag, from, to), 0.95);
        std::remove(awb.c_str());
        std::remove(raw.c_str());
    }
    // rmdir removes only an empty directory, which is why both files are deleted in the loop.
    rmdir(dir.c_str());
}

}  // namespace
