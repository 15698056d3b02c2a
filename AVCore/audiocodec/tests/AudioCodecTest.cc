/*
 * Checks the codec table, then runs audio through the encoder and decoder handles, and last calls
 * the G7221Fixed functions directly. EncodeDecode is the shared path: it cuts the input into
 * 320-sample frames, codes and at once decodes each one, and collects the coded frames, their
 * sizes and the decoded samples for a test to judge. One encoder and one decoder serve a whole
 * stream, because codec state runs on from frame to frame. Handles that tests keep from the layer
 * sit in EncPtr or DecPtr, while G7221Fixed handles are destroyed by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/audiocodec/G7221Fixed.h"
#include "tests/support/AudioSignals.h"

namespace {

using audiotest::Samples;

// unique_ptr skips its deleter for a null pointer, so a refused Create leaves nothing to close.
struct EncCloser {
    void operator()(void* h) const { AudioEnc_Close(h); }
};
struct DecCloser {
    void operator()(void* h) const { AudioDec_Close(h); }
};
using EncPtr = std::unique_ptr<void, EncCloser>;
using DecPtr = std::unique_ptr<void, DecCloser>;

TEST(AudioCodecTable, RowsAnswerByIdAndByIndex) {
    struct Row {
        uint8_t id;
        uint32_t bitrate;
        const wchar_t* name;
        uint32_t frameBytes;
    };
    // Frame sizes follow from 20 ms of the bitrate. For G7221, 24000 bit/s gives 480 bits, or 60
    // bytes. The amr-wb rows round up to whole bytes and add one: 12650 bit/s gives 253 bits, 32
    // bytes, so 33.
    const Row rows[] = {{4, 8000, L"G7221,8 kbps", 20},       {5, 12000, L"G7221,12 kbps", 30},
                        {6, 24000, L"G7221,24 kbps", 60},     {7, 32000, L"G7221,32 kbps", 80},
                        {8, 6600, L"amr-wb 6.6kbps", 18},     {9, 12650, L"amr-wb 12.65kbps", 33},
                        {10, 18250, L"amr-wb 18.25kbps", 47}, {11, 23850, L"amr-wb 23.85kbps", 61}};
    ASSERT_EQ(AudioCodec_GetCount(), 8u);
    for (uint8_t index = 0; index < 8; ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(int(row.id));
        EXPECT_EQ(AudioCodec_CodecIDToIndex(row.id), index);
        uint8_t id = 0;
        uint32_t bitrate = 0;
        wchar_t name[64] = L"";
        // With five arguments GetInfo takes a table index; with one, as below, it takes an id. The
        // result is the name's length without its terminator.
        EXPECT_EQ(AudioCodec_GetInfo(index, id, bitrate, name, 64), std::wcslen(row.name));
        EXPECT_EQ(id, row.id);
        EXPECT_EQ(bitrate, row.bitrate);
        EXPECT_STREQ(name, row.name);
        int rate = 0, bits = 0, channels = 0;
        uint32_t pcm = 0, enc = 0, ms = 0;
        ASSERT_TRUE(AudioCodec_GetFormat(row.id, rate, bits, channels, pcm, enc, ms));
        EXPECT_EQ(rate, 16000);
        EXPECT_EQ(bits, 16);
        EXPECT_EQ(channels, 1);
        // 20 ms at 16000 Hz is 320 samples of two bytes each.
        EXPECT_EQ(pcm, 640u);
        EXPECT_EQ(enc, row.frameBytes);
        EXPECT_EQ(ms, 20u);
        ASSERT_NE(AudioCodec_GetInfo(row.id), nullptr);
        EXPECT_EQ(AudioCodec_GetInfo(row.id)->nEncFrameBytes, row.frameBytes);
    }
}

TEST(AudioCodecTable, UnknownIdsAndIndicesAndShortNameBuffers) {
    // 3 and 12 lie directly outside the valid range 4 to 11.
    for (uint8_t id : {0, 3, 12, 15, 0xFF}) {
        EXPECT_EQ(AudioCodec_CodecIDToIndex(id), AUDIOCODEC_BAD_INDEX) << int(id);
        EXPECT_EQ(AudioCodec_GetInfo(id), nullptr);
        int r, b, c;
        uint32_t p, e, m;
        EXPECT_FALSE(AudioCodec_GetFormat(id, r, b, c, p, e, m));
        EXPECT_EQ(AudioEnc_Create(id, 16000, 16, 1), nullptr);
        EXPECT_EQ(AudioDec_Create(id), nullptr);
    }
    uint8_t id = 99;
    uint32_t bitrate = 99;
    wchar_t name[64] = L"untouched";
    // Index 8 is one past the last row: the result is 0, and id and name must keep the values set
    // above.
    EXPECT_EQ(AudioCodec_GetInfo(uint8_t(8), id, bitrate, name, 64), 0u);
    EXPECT_EQ(id, 99);
    EXPECT_STREQ(name, L"untouched");
    // "G7221,8 kbps" has 12 characters: a buffer of 12 is too small for it.
    EXPECT_EQ(AudioCodec_GetInfo(uint8_t(0), id, bitrate, name, 12), 12u);
    EXPECT_STREQ(name, L"untouched");
    // The id is filled in even though the name did not fit, so a caller detects the short buffer
    // by a returned length that is not below the buffer size.
    EXPECT_EQ(id, 4);
    // 13 is the smallest size that works: 12 characters and the terminator.
    EXPECT_EQ(AudioCodec_GetInfo(uint8_t(0), id, bitrate, name, 13), 12u);
    EXPECT_STREQ(name, L"G7221,8 kbps");
}

TEST(AudioCodecLayer, EncodersRequireTheRowFormat) {
    // The temporary EncPtr closes this encoder at the end of the statement. The calls below expect
    // null and so have nothing to close.
    EXPECT_NE(EncPtr(AudioEnc_Create(6, 16000, 16, 1)), nullptr);
    // Each of these three calls changes one part of the format: the rate, the sample width, then
    // the channel count.
    EXPECT_EQ(AudioEnc_Create(6, 8000, 16, 1), nullptr);
    EXPECT_EQ(AudioEnc_Create(6, 16000, 8, 1), nullptr);
    EXPECT_EQ(AudioEnc_Create(9, 16000, 16, 2), nullptr);
    AudioStreamPacket p;
    EXPECT_FALSE(AudioEnc_Encode(nullptr, p));
    EXPECT_FALSE(AudioDec_Decode(nullptr, p, 0));
    AudioEnc_Close(nullptr);
    AudioDec_Close(nullptr);
}

// Entry i of frameSizes and of frames belongs to the 320 decoded samples that start at i * 320.
struct CodedStream {
    Samples decoded;
    std::vector<uint32_t> frameSizes;
    std::vector<std::vector<uint8_t>> frames;
};

CodedStream EncodeDecode(uint8_t id, const Samples& input) {
    EncPtr enc(AudioEnc_Create(id, 16000, 16, 1));
    DecPtr dec(AudioDec_Create(id));
    // gtest's ASSERT macros need a function returning void, so failures in this helper are
    // recorded with EXPECT and the loop runs on.
    EXPECT_TRUE(enc && dec);
    CodedStream out;
    // A tail shorter than 320 samples is dropped: 16000 samples give exactly 50 frames.
    for (size_t pos = 0; pos + 320 <= input.size(); pos += 320) {
        std::vector<uint8_t> pcm(640);
        std::memcpy(pcm.data(), &input[pos], 640);
        // Room for the largest frame in the table, the 80 bytes of id 7.
        uint8_t frame[128];
        AudioStreamPacket ep{pcm.data(), 640, 0, frame, sizeof(frame), 0};
        EXPECT_TRUE(AudioEnc_Encode(enc.get(), ep));
        EXPECT_EQ(ep.nInputUsed, 640u);
        out.frameSizes.push_back(ep.nOutputLen);
        out.frames.emplace_back(frame, frame + ep.nOutputLen);
        int16_t decoded[320];
        AudioStreamPacket dp{frame, ep.nOutputLen, 0, reinterpret_cast<uint8_t*>(decoded), 640, 0};
        EXPECT_TRUE(AudioDec_Decode(dec.get(), dp, 0));
        EXPECT_EQ(dp.nOutputLen, 640u);
        out.decoded.insert(out.decoded.end(), decoded, decoded + 320);
    }
    return out;
}

// Every id codes a 1 kHz tone and speech-like audio at its exact frame size,
// and the decoded audio follows the input (after the codec's delay).
TEST(AudioCodecLayer, EveryIdCodesToneAndSpeechAtItsFrameSize) {
    struct Row {
        uint8_t id;
        double toneSnrDb;
        double speechCorrelation;
    };
    const Row rows[] = {{4, 12.0, 0.88}, {5, 14.0, 0.93}, {6, 28.0, 0.95},  {7, 38.0, 0.96},
                        {8, 11.0, 0.89}, {9, 17.0, 0.90}, {10, 17.0, 0.90}, {11, 17.0, 0.90}};
    const Samples tone = audiotest::Tone(1000.0, 8000.0, 16000 * 2);
    const Samples speech = audiotest::SpeechLike(16000 * 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.id));
        const uint32_t frameBytes = AudioCodec_GetInfo(row.id)->nEncFrameBytes;
        for (const Samples* input : {&tone, &speech}) {
            CodedStream cs = EncodeDecode(row.id, *input);
            for (uint32_t size : cs.frameSizes) ASSERT_EQ(size, frameBytes);
            // The first 3200 samples (200 ms) are left out so the codec's start does not count.
            // The 800 cut from the end equals the 800 handed to BestLag. The tone of 32000 samples
            // is thus judged from 3200 to 31200.
            const size_t from = 3200, to = cs.decoded.size() - 800;
            const int lag = audiotest::BestLag(*input, cs.decoded, 800, from, to);
            // The inputs are told apart by address: the tone is held to a signal-to-noise ratio,
            // speech to a correlation.
            if (input == &tone) {
                EXPECT_GT(audiotest::SnrAt(*input, cs.decoded, lag, from, to), row.toneSnrDb);
            } else {
                EXPECT_GT(audiotest::CorrelationAt(*input, cs.decoded, lag, from, to), row.speechCorrelation);
            }
        }
    }
}

TEST(G7221Glue, AcceptsOnlyWholeFramesOfItsRate) {
    void* enc = G7221Fixed_CreateEncoder(24000);
    void* dec = G7221Fixed_CreateDecoder(24000);
    ASSERT_TRUE(enc && dec);
    // One sample more than a frame, so the 641-byte call below still describes memory that exists
    // (642 bytes).
    std::vector<short> pcm(321, 0);
    uint8_t out[128];
    EXPECT_EQ(G7221Fixed_Encode(enc, pcm.data(), 639, out), 0);
    EXPECT_EQ(G7221Fixed_Encode(enc, pcm.data(), 641, out), 0);
    EXPECT_EQ(G7221Fixed_Encode(nullptr, pcm.data(), 640, out), 0);
    // Silence at 24 kbit/s: 60 bytes, decoding to 640 bytes of multiples of 4.
    ASSERT_EQ(G7221Fixed_Encode(enc, pcm.data(), 640, out), 60);
    uint8_t decoded[640];
    EXPECT_EQ(G7221Fixed_Decode(dec, reinterpret_cast<uint16_t*>(out), 59, decoded), 0);
    EXPECT_EQ(G7221Fixed_Decode(dec, reinterpret_cast<uint16_t*>(out), 61, decoded), 0);
    EXPECT_EQ(G7221Fixed_Decode(nullptr, reinterpret_cast<uint16_t*>(out), 60, decoded), 0);
    ASSERT_EQ(G7221Fixed_Decode(dec, reinterpret_cast<uint16_t*>(out), 60, decoded), 640);
    G7221Fixed_DestroyEncoder(enc);
    G7221Fixed_DestroyDecoder(dec);
    // 8100 bit/s over 50 frames a second gives 162 bits, which is not a whole number of bytes.
    EXPECT_EQ(G7221Fixed_CreateEncoder(8100), nullptr);  // 162 bits a frame
    EXPECT_EQ(G7221Fixed_CreateDecoder(0), nullptr);
}

TEST(G7221Glue, DecodedSamplesHaveTheTwoLowBitsCleared) {
    CodedStream cs = EncodeDecode(7, audiotest::SpeechLike(16000));
    bool anyNonZero = false;
    for (int16_t s : cs.decoded) {
        ASSERT_EQ(s & 3, 0);
        // Without this check an all-zero output would pass the low-bit test.
        anyNonZero |= s != 0;
    }
    EXPECT_TRUE(anyNonZero);
}

TEST(G7221Glue, WrongSizedFrameIsRefusedByTheDecoderClass) {
    DecPtr dec(AudioDec_Create(5));  // 30-byte frames
    // 31 bytes, so the longest length tried below stays inside the array.
    uint8_t frame[31] = {};
    int16_t out[320];
    for (uint32_t len : {0u, 1u, 29u, 31u}) {
        AudioStreamPacket p{frame, len, 0, reinterpret_cast<uint8_t*>(out), 640, 0};
        EXPECT_FALSE(AudioDec_Decode(dec.get(), p, 0)) << len;
        EXPECT_EQ(p.nOutputLen, 0u);
    }
    // Now the frame size is right, but the output area is one byte short of the 640 needed.
    AudioStreamPacket small{frame, 30, 0, reinterpret_cast<uint8_t*>(out), 639, 0};
    EXPECT_FALSE(AudioDec_Decode(dec.get(), small, 0));
}

TEST(G7221Glue, StreamStateCarriesFromFrameToFrame) {
    // The same frame decoded by a fresh decoder and by one that has decoded
    // the frames before it gives different audio: the overlap is kept.
    CodedStream cs = EncodeDecode(6, audiotest::Tone(700.0, 6000.0, 16000));
    DecPtr fresh(AudioDec_Create(6));
    int16_t out[320];
    // The output capacity is given as 0 and the call must still succeed, so 0 is not treated as a
    // short buffer the way 639 is in the test above.
    AudioStreamPacket p{cs.frames[20].data(), 60, 0, reinterpret_cast<uint8_t*>(out), 0, 0};
    ASSERT_TRUE(AudioDec_Decode(fresh.get(), p, 0));
    const Samples freshFrame(out, out + 320);
    // Samples 6400 to 6719 are what the running decoder made of frame 20.
    const Samples inStream(cs.decoded.begin() + 20 * 320, cs.decoded.begin() + 21 * 320);
    EXPECT_NE(freshFrame, inStream);
}

}  // namespace
