/*
 * Pushes synthetic tones and speech-like audio through the codec routines and checks quality,
 * frame size, repeatability, argument checks, bit order and loss concealment. Code() does the full
 * round trip on fresh streams and returns both the decoded samples and the packed words of each
 * frame. The quality test measures those samples, while the concealment test feeds the saved words
 * to decoders of its own. Because a decoder carries state between frames, results can be compared
 * only between decoders given the same sequence of calls.
 */
#include "platform/g7221/G7221.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/AudioSignals.h"

namespace {

using audiotest::Samples;

// The stream types are only declared in the header, so a plain delete cannot destroy them here;
// the deleters hand them back to the codec's own destroy functions.
struct EncoderDeleter {
    void operator()(g7221::EncoderStream* s) const { g7221::DestroyEncoderStream(s); }
};
struct DecoderDeleter {
    void operator()(g7221::DecoderStream* s) const { g7221::DestroyDecoderStream(s); }
};
using EncoderPtr = std::unique_ptr<g7221::EncoderStream, EncoderDeleter>;
using DecoderPtr = std::unique_ptr<g7221::DecoderStream, DecoderDeleter>;

// Runs a signal through transform, encoder, bit reader, decoder and inverse
// transform frame by frame, as the codec glue does.
struct RoundTrip {
    Samples decoded;
    std::vector<std::vector<int16_t>> frames;
};

// Each call starts with new streams, so no history leaks from one signal or rate into the next.
// Samples after the last whole block of 320 are dropped.
RoundTrip Code(const Samples& input, int bits) {
    EncoderPtr enc(g7221::CreateEncoderStream());
    DecoderPtr dec(g7221::CreateDecoderStream());
    EXPECT_TRUE(enc && dec);
    RoundTrip out;
    int16_t oldIn[320] = {}, coefs[320], words[g7221::kMaxWordsPerFrame];
    int16_t decCoefs[320], oldCoefs[320] = {}, overlap[160] = {}, pcm[320];
    int16_t magShift = 0, oldMagShift = 0;
    for (size_t pos = 0; pos + 320 <= input.size(); pos += 320) {
        int16_t shift = g7221::samples_to_rmlt_coefs(&input[pos], oldIn, coefs, 320);
        EXPECT_TRUE(g7221::encoder(enc.get(), bits, g7221::kNumberOfRegions, coefs, shift, words));
        // The encoder overwrites words on the next pass, so the used part is copied: 480 bits give
        // 30 words.
        out.frames.emplace_back(words, words + bits / 16);
        // A code_bit_count of 0 makes the first get_next_bit load words[0] through the pointer, so
        // the value preset in current_word is never consumed.
        g7221::Bit_Obj bits_in{words, words[0], 0, static_cast<int16_t>(bits), 0};
        g7221::Rand_Obj rnd{1, 1, 1, 1};
        g7221::decoder(dec.get(), &bits_in, &rnd, g7221::kNumberOfRegions, decCoefs, &magShift, &oldMagShift,
                       oldCoefs, 0);
        g7221::rmlt_coefs_to_samples(decCoefs, overlap, pcm, 320, magShift);
        out.decoded.insert(out.decoded.end(), pcm, pcm + 320);
    }
    return out;
}

TEST(G7221StandIn, CodesEveryTableRateAtItsQualityBound) {
    // Frame size in bits and the SNR (dB) a voice codec of that rate reaches
    // on a steady tone and the correlation it keeps on speech-like audio.
    struct Row {
        int bits;
        double toneSnr;
        double speechCorrelation;
    };
    const Row rows[] = {{160, 12.0, 0.88}, {240, 14.0, 0.93}, {480, 28.0, 0.95}, {640, 38.0, 0.96}};
    const Samples tone = audiotest::Tone(1000.0, 8000.0, 16000 * 2);
    const Samples speech = audiotest::SpeechLike(16000 * 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bits);
        // Both signals run at each rate, but the tone is judged by signal-to-noise ratio and the
        // speech by correlation, a looser measure of waveform match.
        for (const Samples* sig : {&tone, &speech}) {
            RoundTrip rt = Code(*sig, row.bits);
            ASSERT_EQ(rt.decoded.size(), sig->size() / 320 * 320);
            // The first 3200 samples (10 frames) are left out so that start-up does not count. The
            // last 800 are left out too, the same number that is passed to BestLag. The codec
            // delays its output, so the lag must be found before the signals are compared.
            const size_t from = 3200, to = rt.decoded.size() - 800;
            const int lag = audiotest::BestLag(*sig, rt.decoded, 800, from, to);
            if (sig == &tone) {
                EXPECT_GT(audiotest::SnrAt(*sig, rt.decoded, lag, from, to), row.toneSnr);
            } else {
                EXPECT_GT(audiotest::CorrelationAt(*sig, rt.decoded, lag, from, to), row.speechCorrelation);
            }
        }
    }
}

TEST(G7221StandIn, EveryFrameIsExactlyTheBitCountAndDeterministic) {
    const Samples speech = audiotest::SpeechLike(16000);
    for (int bits : {160, 240, 480, 640}) {
        SCOPED_TRACE(bits);
        RoundTrip a = Code(speech, bits);
        RoundTrip b = Code(speech, bits);
        // 16000 samples in blocks of 320 make 50 frames.
        ASSERT_EQ(a.frames.size(), 50u);
        for (const auto& f : a.frames) EXPECT_EQ(f.size() * 16, size_t(bits));
        EXPECT_EQ(a.frames, b.frames);  // two fresh streams code alike
        EXPECT_EQ(a.decoded, b.decoded);
    }
}

TEST(G7221StandIn, RefusesFrameSizesItDoesNotCode) {
    EncoderPtr enc(g7221::CreateEncoderStream());
    int16_t coefs[320] = {}, words[g7221::kMaxWordsPerFrame];
    // 152, 0 and -160 lie below the minimum, 168 and 200 are in range but not multiples of 16, and
    // 656 is a multiple (41 x 16) above the maximum.
    for (int bits : {0, 152, 168, 200, 656, -160}) {
        EXPECT_FALSE(g7221::encoder(enc.get(), bits, 14, coefs, 0, words)) << bits;
    }
    // The bit count is valid here, so the null stream alone causes the refusal.
    EXPECT_FALSE(g7221::encoder(nullptr, 480, 14, coefs, 0, words));
    EXPECT_TRUE(g7221::IsValidBitsPerFrame(160));
    EXPECT_TRUE(g7221::IsValidBitsPerFrame(640));
    EXPECT_FALSE(g7221::IsValidBitsPerFrame(648));
}

TEST(G7221StandIn, BitReaderTakesWordsMostSignificantBitFirst) {
    const int16_t words[2] = {static_cast<int16_t>(0x8001), 0x4000};
    // The 18 bits span two words: 16 from 0x8001, then 0 and 1 from the top of 0x4000. The last
    // two of the 20 reads find the frame used up and load no third word.
    g7221::Bit_Obj r{words, words[0], 0, 18, 0};
    std::vector<int> got;
    for (int i = 0; i < 20; ++i) {
        g7221::get_next_bit(&r);
        got.push_back(r.next_bit);
    }
    const std::vector<int> want = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(got, want);  // bits past the frame read as 0
    EXPECT_EQ(r.number_of_bits_left, 0);
}

TEST(G7221StandIn, ConcealsLostAndGarbledFrames) {
    const Samples tone = audiotest::Tone(500.0, 8000.0, 16000);
    RoundTrip rt = Code(tone, 480);
    DecoderPtr dec(g7221::CreateDecoderStream());
    int16_t coefs[320], old[320], shift = 0, oldShift = 0;
    // Ten good frames give the decoder a history from which it can extend the tone.
    for (size_t i = 0; i < 10; ++i) {
        g7221::Bit_Obj r{rt.frames[i].data(), rt.frames[i][0], 0, 480, 0};
        g7221::decoder(dec.get(), &r, nullptr, 14, coefs, &shift, &oldShift, old, 0);
    }
    // A lost frame continues the tone instead of falling silent.
    g7221::decoder(dec.get(), nullptr, nullptr, 14, coefs, &shift, &oldShift, old, 1);
    // The error flag sends the decoder straight to concealment, so the null reader is not touched.
    // A fallback to zeroed output would give an RMS of 0 and fail here.
    EXPECT_GT(audiotest::Rms(Samples(coefs, coefs + 320)), 1000.0);
    // Random bytes in the frame never crash, and decode the same in two
    // decoders that saw the same frames (nothing undefined is read); after
    // them the tone comes back.
    DecoderPtr twin(g7221::CreateDecoderStream());
    int16_t twinCoefs[320], twinOld[320], twinShift = 0, twinOldShift = 0;
    for (size_t i = 0; i < 10; ++i) {
        g7221::Bit_Obj r{rt.frames[i].data(), rt.frames[i][0], 0, 480, 0};
        g7221::decoder(twin.get(), &r, nullptr, 14, twinCoefs, &twinShift, &twinOldShift, twinOld, 0);
    }
    // The twin must go through the same lost frame as well, or its state would differ from the
    // first decoder's before the junk starts.
    g7221::decoder(twin.get(), nullptr, nullptr, 14, twinCoefs, &twinShift, &twinOldShift, twinOld, 1);
    audiotest::Lcg rng(3);
    // 30 words are one frame of 480 bits.
    std::vector<int16_t> junk(30);
    for (int n = 0; n < 200; ++n) {
        for (auto& w : junk) w = static_cast<int16_t>(rng.Next());
        g7221::Bit_Obj r{junk.data(), junk[0], 0, 480, 0};
        g7221::decoder(dec.get(), &r, nullptr, 14, coefs, &shift, &oldShift, old, 0);
        // Decoding uses up a reader, so the twin gets its own over the same words.
        g7221::Bit_Obj t{junk.data(), junk[0], 0, 480, 0};
        g7221::decoder(twin.get(), &t, nullptr, 14, twinCoefs, &twinShift, &twinOldShift, twinOld, 0);
        ASSERT_EQ(std::vector<int16_t>(coefs, coefs + 320), std::vector<int16_t>(twinCoefs, twinCoefs + 320))
            << "junk frame " << n;
        ASSERT_EQ(shift, twinShift) << "junk frame " << n;
    }
    double rms = 0;
    // Starts at frame 10 because dec has already decoded frames 0 to 9. rms is overwritten on each
    // pass, so the check below judges the last frame, after 39 good ones have let the decoder
    // recover.
    for (size_t i = 10; i < rt.frames.size(); ++i) {
        g7221::Bit_Obj r{rt.frames[i].data(), rt.frames[i][0], 0, 480, 0};
        g7221::decoder(dec.get(), &r, nullptr, 14, coefs, &shift, &oldShift, old, 0);
        rms = audiotest::Rms(Samples(coefs, coefs + 320));
    }
    EXPECT_GT(rms, 1000.0) << "the tone after the junk";
}

}  // namespace
