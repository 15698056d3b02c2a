#include <gtest/gtest.h>

#include <vector>

#include "AVCore/waudio/WebRTCAECProcessor.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"

namespace {

using audiotest::Samples;
using WAudio::CWebRTCAECProcessor;

class EchoCancellationTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(aec.Init(16000, 160)); }
    void TearDown() override { aec.Release(); }

    bool Capture(Samples& frame) {
        bool silent = false;
        aec.ProcessCaptureData(frame.data(), 160, silent);
        return silent;
    }
    void Play(const Samples& frame) { aec.ProcessSoundData(frame.data(), 160); }

    audiotest::ManualClock clock;
    audiotest::LogCapture log;
    CWebRTCAECProcessor aec;
    Samples frame = Samples(160, 0);
};

TEST_F(EchoCancellationTest, PairsCapturedWithPlayedFramesOnceTwentyAreQueued) {
    aec.SetAEC(1);
    Play(frame);  // before the first capture the far end is not taken
    EXPECT_EQ(aec.QueuedFarFrames(), 0u);
    Capture(frame);
    EXPECT_TRUE(aec.IsFarEndActive());
    for (int i = 0; i < 19; ++i) {
        Play(frame);
        Capture(frame);
        ASSERT_FALSE(aec.IsSynchronised());
    }
    EXPECT_EQ(aec.QueuedFarFrames(), 19u);
    Play(frame);
    Capture(frame);
    EXPECT_TRUE(aec.IsSynchronised());
    EXPECT_EQ(aec.QueuedFarFrames(), 19u);  // one consumed
    for (int i = 0; i < 50; ++i) {
        Play(frame);
        Capture(frame);
        ASSERT_EQ(aec.QueuedFarFrames(), 19u);
    }
    EXPECT_EQ(log.Count("sound buffer count : 20,start synchronous."), 1);
}

TEST_F(EchoCancellationTest, FullFarEndQueueResetsAndPairsAgain) {
    aec.SetAEC(1);
    Capture(frame);
    for (int i = 0; i < 40; ++i) Play(frame);
    EXPECT_EQ(aec.QueuedFarFrames(), 40u);
    Play(frame);
    EXPECT_EQ(log.Count("CAECProcessor::ProcessSoundData:buffer full,reset."), 1);
    EXPECT_EQ(aec.QueuedFarFrames(), 0u);
    EXPECT_FALSE(aec.IsFarEndActive());
    EXPECT_FALSE(aec.IsSynchronised());
    // Pairing starts again at the threshold, with the same queue delay.
    Capture(frame);
    for (int i = 0; i < 20; ++i) Play(frame);
    Capture(frame);
    EXPECT_TRUE(aec.IsSynchronised());
    EXPECT_EQ(aec.QueuedFarFrames(), 19u);
}

TEST_F(EchoCancellationTest, SwitchingOffClearsTheQueueAndPassesAudioThrough) {
    aec.SetAEC(1);
    Capture(frame);
    for (int i = 0; i < 25; ++i) Play(frame);
    Capture(frame);
    ASSERT_TRUE(aec.IsSynchronised());
    aec.SetAEC(0);
    EXPECT_EQ(aec.QueuedFarFrames(), 0u);
    EXPECT_EQ(aec.AECInstance(), nullptr);
    Play(frame);
    EXPECT_EQ(aec.QueuedFarFrames(), 0u);
    const Samples speech = audiotest::SpeechLike(1600);
    for (int i = 0; i < 10; ++i) {
        Samples f(speech.begin() + i * 160, speech.begin() + (i + 1) * 160);
        const Samples in = f;
        Capture(f);
        ASSERT_EQ(f, in);
    }
    EXPECT_EQ(log.Count("CAECProcessor::SetAEC 0."), 1);
    // Frames of another size pass untouched even with every module on.
    aec.SetAEC(1);
    aec.SetANS(1);
    aec.SetAGC(1);
    Samples odd = audiotest::SpeechLike(80);
    const Samples oddIn = odd;
    bool silent = false;
    aec.ProcessCaptureData(odd.data(), 80, silent);
    EXPECT_EQ(odd, oddIn);
}

TEST_F(EchoCancellationTest, ModulesAreMadeOnlyOnChangeAndAfreshForANewValue) {
    aec.SetAGC(1);
    const void* first = aec.AGCInstance();
    ASSERT_NE(first, nullptr);
    aec.SetAGC(1);
    EXPECT_EQ(aec.AGCInstance(), first);
    aec.SetAGC(2);
    EXPECT_NE(aec.AGCInstance(), nullptr);
    EXPECT_NE(aec.AGCInstance(), first);
    aec.SetAGC(0);
    EXPECT_EQ(aec.AGCInstance(), nullptr);
    aec.SetANS(1);
    const void* ns = aec.NSInstance();
    aec.SetANS(1);
    EXPECT_EQ(aec.NSInstance(), ns);
    aec.SetVAD(1);
    EXPECT_NE(aec.VADInstance(), nullptr);
    aec.SetAEC(1);
    const void* canceller = aec.AECInstance();
    aec.SetAEC(2);
    EXPECT_NE(aec.AECInstance(), canceller);
    aec.Release();
    EXPECT_EQ(aec.AGCInstance(), nullptr);
    EXPECT_EQ(aec.NSInstance(), nullptr);
    EXPECT_EQ(aec.VADInstance(), nullptr);
    EXPECT_EQ(aec.AECInstance(), nullptr);
    ASSERT_TRUE(aec.Init(16000, 160));
}

TEST_F(EchoCancellationTest, SilentAfterThreeHundredNonSpeechFrames) {
    aec.SetVAD(1);
    Samples zero(160, 0);
    for (int i = 0; i < 299; ++i) {
        Samples f = zero;
        ASSERT_FALSE(Capture(f)) << i;
    }
    Samples f = zero;
    EXPECT_TRUE(Capture(f));
    f = zero;
    EXPECT_TRUE(Capture(f));
    const Samples speech = audiotest::SpeechLike(16000, 14000);
    bool sawSpeech = false;
    for (size_t pos = 1600; pos + 160 <= 4800 && !sawSpeech; pos += 160) {
        Samples s(speech.begin() + pos, speech.begin() + pos + 160);
        sawSpeech = !Capture(s);
    }
    EXPECT_TRUE(sawSpeech);
}

// An echo room: whatever is handed to the speaker is played 200 ms later
// (the output queue) and heard 40 ms after that at half amplitude. The far
// end talks for 6 s, then the near end talks alone.
struct EchoRoom {
    static constexpr int kRate = 16000;
    static constexpr int kEchoDelay = 240 * 16;
    Samples far, nearSpeech, mic, out;
};

EchoRoom RunEchoRoom(CWebRTCAECProcessor& aec, double attenuation) {
    EchoRoom room;
    const int n = EchoRoom::kRate * 10;
    room.far.assign(n, 0);
    const Samples talk = audiotest::SpeechLike(EchoRoom::kRate * 6, 12000, 3);
    std::copy(talk.begin(), talk.end(), room.far.begin());
    room.nearSpeech.assign(n, 0);
    const Samples nearTalk = audiotest::SpeechLike(EchoRoom::kRate * 3, 6000, 11);
    std::copy(nearTalk.begin(), nearTalk.end(), room.nearSpeech.begin() + EchoRoom::kRate * 13 / 2);
    room.mic.resize(n);
    for (int i = 0; i < n; ++i) {
        const double echo =
            i >= EchoRoom::kEchoDelay ? attenuation * room.far[i - EchoRoom::kEchoDelay] : 0.0;
        room.mic[i] = audiotest::ClampSample(echo + room.nearSpeech[i]);
    }
    room.out.resize(n);
    bool silent = false;
    Samples f(160);
    for (int k = 0; k < n / 160; ++k) {
        if (k > 0) aec.ProcessSoundData(&room.far[k * 160], 160);
        std::copy(room.mic.begin() + k * 160, room.mic.begin() + (k + 1) * 160, f.begin());
        aec.ProcessCaptureData(f.data(), 160, silent);
        std::copy(f.begin(), f.end(), room.out.begin() + k * 160);
    }
    return room;
}

TEST_F(EchoCancellationTest, CancelsAKnownEchoAndKeepsTheNearTalker) {
    const int r = EchoRoom::kRate;
    struct Row {
        int aecOn;
        double attenuation;
        double minErleDb, maxErleDb;
    };
    for (const Row& row : {Row{1, 0.5, 15.0, 100.0}, Row{1, 0.25, 15.0, 100.0}, Row{0, 0.5, -1.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << row.aecOn << "/" << row.attenuation);
        CWebRTCAECProcessor p;
        ASSERT_TRUE(p.Init(16000, 160));
        p.SetAEC(row.aecOn);
        EchoRoom room = RunEchoRoom(p, row.attenuation);
        // Echo-return-loss enhancement once converged (3 s to 6 s).
        const double erle = audiotest::Db(audiotest::Energy(room.mic, 3 * r, 6 * r) /
                                          std::max(1.0, audiotest::Energy(room.out, 3 * r, 6 * r)));
        EXPECT_GT(erle, row.minErleDb);
        EXPECT_LT(erle, row.maxErleDb);
        // The near talker alone comes through whole (after the canceller's
        // own few milliseconds of delay).
        const size_t from = r * 66 / 10, to = r * 95 / 10;
        const int lag = audiotest::BestLag(room.nearSpeech, room.out, 400, from, to);
        EXPECT_GT(audiotest::CorrelationAt(room.nearSpeech, room.out, lag, from, to), 0.95);
        const double level = audiotest::Db(audiotest::Energy(room.out, from + lag, to + lag) /
                                           audiotest::Energy(room.nearSpeech, from, to));
        EXPECT_GT(level, -2.0);
        EXPECT_LT(level, 2.0);
        p.Release();
    }
}

TEST_F(EchoCancellationTest, NoiseSuppressionLowersNoiseAndKeepsSpeech) {
    aec.SetANS(1);
    const int r = 16000;
    Samples speech(r * 4, 0);
    const Samples talk = audiotest::SpeechLike(r * 2, 10000);
    std::copy(talk.begin(), talk.end(), speech.begin() + r * 2);
    const Samples noise = audiotest::WhiteNoise(1500, r * 4, 9);
    Samples in(r * 4), out(r * 4);
    for (int i = 0; i < r * 4; ++i) in[i] = audiotest::ClampSample(speech[i] + noise[i]);
    Samples f(160);
    for (int k = 0; k < r * 4 / 160; ++k) {
        std::copy(in.begin() + k * 160, in.begin() + (k + 1) * 160, f.begin());
        Capture(f);
        std::copy(f.begin(), f.end(), out.begin() + k * 160);
    }
    const double noiseDrop =
        audiotest::Db(audiotest::Energy(in, r, 2 * r) / audiotest::Energy(out, r, 2 * r));
    EXPECT_GT(noiseDrop, 10.0);
    const double speechLevel = audiotest::Db(audiotest::Energy(out, 2 * r + r / 5, 4 * r) /
                                             audiotest::Energy(speech, 2 * r + r / 5, 4 * r));
    EXPECT_GT(speechLevel, -4.0);
    const int lag = audiotest::BestLag(speech, out, 400, 2 * r + r / 5, 4 * r);
    EXPECT_GT(audiotest::CorrelationAt(speech, out, lag, 2 * r + r / 5, 4 * r),
              audiotest::CorrelationAt(speech, in, 0, 2 * r + r / 5, 4 * r));
}

TEST_F(EchoCancellationTest, GainControlRaisesQuietSpeech) {
    aec.SetAGC(1);
    const Samples quiet = audiotest::SpeechLike(16000 * 4, 700);
    Samples out(quiet.size());
    Samples f(160);
    for (size_t k = 0; k < quiet.size() / 160; ++k) {
        std::copy(quiet.begin() + k * 160, quiet.begin() + (k + 1) * 160, f.begin());
        Capture(f);
        std::copy(f.begin(), f.end(), out.begin() + k * 160);
    }
    const double gain = audiotest::Db(audiotest::Energy(out, 32000) / audiotest::Energy(quiet, 32000));
    EXPECT_GT(gain, 3.0);
}

}  // namespace
