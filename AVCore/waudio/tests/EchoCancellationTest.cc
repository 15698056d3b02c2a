#include <gtest/gtest.h>

#include <cmath>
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
    // One 10-ms period: a frame played, a frame captured, the clock on.
    void Period() {
        Play(frame);
        Capture(frame);
        clock.Advance(10);
    }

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

// The devices report `deviceMs` together (-1: nothing), half each way.
void SetLatencies(WAudio::IAECProcessor& p, int deviceMs) {
    p.SetPlayLatency(deviceMs < 0 ? -1 : deviceMs / 2);
    p.SetCaptureLatency(deviceMs < 0 ? -1 : deviceMs - deviceMs / 2);
}

// With the devices' delay known, pairing starts once that delay, less a
// frame's margin, is queued (at most 30 of the 40 frames); the canceller is
// told how much later than its captured frame the paired far frame is
// heard, less the margin. The pairing's rules stay: one far frame per
// captured frame from then on.
TEST_F(EchoCancellationTest, PairingStartsWhenTheDevicesDelayIsQueued) {
    struct Row {
        int deviceMs;
        uint32_t threshold;
        int reportedMs;  // the frame taken at pairing was queued threshold - 1 periods before
    };
    for (const Row& row : {Row{-1, 20, 40}, Row{0, 0, 0}, Row{9, 0, 0}, Row{25, 1, 15}, Row{65, 5, 15},
                           Row{80, 7, 10}, Row{1000, 30, 500}}) {
        SCOPED_TRACE(row.deviceMs);
        CWebRTCAECProcessor p;
        ASSERT_TRUE(p.Init(16000, 160));
        p.SetAEC(1);
        bool silent = false;
        Samples f(160, 0);
        SetLatencies(p, row.deviceMs);
        EXPECT_EQ(p.SyncThreshold(), row.threshold);
        p.ProcessCaptureData(f.data(), 160, silent);
        for (uint32_t i = 1; i <= std::max(row.threshold, 1u); ++i) {
            if (i <= row.threshold) {
                EXPECT_FALSE(p.IsSynchronised()) << i;
            }
            clock.Advance(10);
            p.ProcessSoundData(f.data(), 160);
            p.ProcessCaptureData(f.data(), 160, silent);
        }
        EXPECT_TRUE(p.IsSynchronised());
        EXPECT_EQ(p.ReportedDelayMs(), row.reportedMs);
        // The queue keeps its length, and so does what the canceller is told.
        const uint32_t queued = p.QueuedFarFrames();
        for (int i = 0; i < 20; ++i) {
            clock.Advance(10);
            p.ProcessSoundData(f.data(), 160);
            p.ProcessCaptureData(f.data(), 160, silent);
        }
        EXPECT_EQ(p.QueuedFarFrames(), queued);
        EXPECT_EQ(p.ReportedDelayMs(), row.reportedMs);
        p.Release();
    }
}

// What the canceller is told follows the devices while they run (averaged
// over about eight frames); a pairing made before their latencies were
// known, whose far frames are now heard before their captured frames began,
// is made anew as soon as the average says so; one made with them known,
// once that has held for a tenth of a second.
TEST_F(EchoCancellationTest, PairingFollowsTheDevicesLatencies) {
    aec.SetAEC(1);
    Capture(frame);
    for (int i = 0; i < 20; ++i) Period();
    ASSERT_TRUE(aec.IsSynchronised());
    EXPECT_EQ(aec.PairedMs(), 200u);
    EXPECT_EQ(aec.ReportedDelayMs(), 40);
    // The taken frames were queued 190 ms before they are taken.
    SetLatencies(aec, 260);
    for (int i = 0; i < 30; ++i) Period();
    EXPECT_EQ(aec.ReportedDelayMs(), 260 - 190 - 10);
    SetLatencies(aec, 65);
    int periods = 0;
    while (aec.IsSynchronised() && periods < 100) {
        Period();
        ++periods;
    }
    EXPECT_LE(periods, 15);
    EXPECT_EQ(log.Count("after their echo,reset."), 1);
    EXPECT_EQ(aec.QueuedFarFrames(), 0u);
    // Paired anew at the devices' delay: 5 frames.
    for (int i = 0; i <= 5; ++i) Period();
    EXPECT_TRUE(aec.IsSynchronised());
    EXPECT_EQ(aec.PairedMs(), 50u);
    EXPECT_EQ(log.Count("sound buffer count : 5,start synchronous."), 1);
    EXPECT_EQ(aec.ReportedDelayMs(), 65 - 40 - 10);
    // The devices' delay falls below the pairing: a tenth of a second later
    // pairing starts again.
    SetLatencies(aec, 20);
    periods = 0;
    while (aec.IsSynchronised() && periods < 100) {
        Period();
        ++periods;
    }
    EXPECT_GE(periods, static_cast<int>(WAudio::CAECProcessor::kTooLongFrames));
    EXPECT_LE(periods, static_cast<int>(WAudio::CAECProcessor::kTooLongFrames) + 15);
    EXPECT_EQ(log.Count("after their echo,reset."), 2);
}

// The play side stalls for 300 ms and skips them (as a device that fell
// behind does): its later frames are heard 300 ms later than the queue
// would say. The canceller is told what the frames' stamps say and keeps
// the echo out after the stall.
TEST_F(EchoCancellationTest, FollowsThePlaySideThroughAStall) {
    const int r = 16000, n = r * 10;
    const Samples talk = audiotest::SpeechLike(n, 12000, 3);
    const int stallFrom = 400, stallFrames = 30, echo = 80 * r / 1000;
    // What was played at each moment, and which far frame each play call gave.
    Samples played(n, 0);
    std::vector<int> given(n / 160, -1);
    for (int k = 0, next = 0; k < n / 160; ++k) {
        if (k >= stallFrom && k < stallFrom + stallFrames) continue;
        given[k] = next;
        std::copy(talk.begin() + next * 160, talk.begin() + (next + 1) * 160, played.begin() + k * 160);
        ++next;
    }
    Samples mic(n), out(n);
    for (int i = 0; i < n; ++i) mic[i] = audiotest::ClampSample(i >= echo ? 0.5 * played[i - echo] : 0.0);
    CWebRTCAECProcessor p;
    ASSERT_TRUE(p.Init(16000, 160));
    p.SetAEC(1);
    SetLatencies(p, 20);
    bool silent = false;
    Samples f(160);
    for (int k = 0; k < n / 160; ++k) {
        if (k > 0 && given[k] >= 0) p.ProcessSoundData(&talk[given[k] * 160], 160);
        std::copy(mic.begin() + k * 160, mic.begin() + (k + 1) * 160, f.begin());
        p.ProcessCaptureData(f.data(), 160, silent);
        std::copy(f.begin(), f.end(), out.begin() + k * 160);
        clock.Advance(10);
    }
    // From half a second after the stall on.
    const size_t from = size_t(stallFrom + stallFrames + 50) * 160, to = n;
    EXPECT_GT(
        audiotest::Db(audiotest::Energy(mic, from, to) / std::max(1.0, audiotest::Energy(out, from, to))),
        18.0);
    p.Release();
}

// The play thread runs late at 3 s: captured frames find no far frame
// queued. Each is cleaned all the same; far frames that come by the next
// captured frame are made up for, so the pairing and what the canceller is
// told stay. When the play thread stays a frame late (its device plays on
// time, so it reports a frame less of latency from then on), the pairing is
// a frame longer and the canceller is told a frame less, though the
// devices' part of it goes below nothing.
TEST_F(EchoCancellationTest, ALatePlayThreadNeitherLetsTheEchoThroughNorMovesThePairing) {
    struct Row {
        const char* name;
        std::vector<int> handed;  // far frames handed before each captured frame from 3 s on
        int longerBy;             // frames the pairing grows: the play latency drops by as many
    };
    const Row rows[] = {
        {"a frame late", {0, 2}, 0},
        {"three frames late", {0, 0, 0, 4}, 0},
        {"late for good", {0, 1}, 1},
    };
    const int r = 16000, n = r * 6, from = 300;
    const Samples talk = audiotest::SpeechLike(n, 12000, 3);
    const int echo = (100 + 14) * r / 1000;
    Samples mic(n);
    for (int i = 0; i < n; ++i) mic[i] = audiotest::ClampSample(i >= echo ? 0.5 * talk[i - echo] : 0.0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CWebRTCAECProcessor p;
        ASSERT_TRUE(p.Init(16000, 160));
        p.SetAEC(1);
        p.SetPlayLatency(12);
        p.SetCaptureLatency(2);
        bool silent = false;
        Samples f(160), out(n);
        int played = 0, restBefore = -1, toldBefore = -1;
        for (int k = 0; k < n / 160; ++k) {
            const int step = k - from;
            const int hand = k == 0 ? 0
                             : step < 0 || step >= static_cast<int>(row.handed.size())
                                 ? 1
                                 : row.handed[static_cast<size_t>(step)];
            if (step == 0) {
                restBefore = p.DevicesRestMs();
                toldBefore = p.CancellerDelayMs();
            }
            if (step == 1) p.SetPlayLatency(12 - 10 * row.longerBy);
            for (int h = 0; h < hand; ++h, ++played) p.ProcessSoundData(&talk[played * 160], 160);
            std::copy(mic.begin() + k * 160, mic.begin() + (k + 1) * 160, f.begin());
            p.ProcessCaptureData(f.data(), 160, silent);
            std::copy(f.begin(), f.end(), out.begin() + k * 160);
            clock.Advance(10);
        }
        EXPECT_EQ(p.DevicesRestMs(), restBefore - 10 * row.longerBy);
        EXPECT_EQ(p.CancellerDelayMs(), toldBefore - 10 * row.longerBy);
        EXPECT_EQ(p.OwedFarFrames(), 0u);
        // The echo stays out from the frame the thread was late on, over
        // every half second.
        for (int s = from * 160; s + r / 2 <= n; s += r / 2) {
            const double erle = audiotest::Db(audiotest::Energy(mic, s, s + r / 2) /
                                              std::max(1.0, audiotest::Energy(out, s, s + r / 2)));
            EXPECT_GT(erle, row.longerBy ? 15.0 : 20.0) << "from " << s / 16 << " ms";
        }
        p.Release();
    }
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

// An echo room: whatever is handed to the speaker is heard again `echoMs`
// later (the devices' delay and the room's), times `attenuation`; the
// devices report `deviceMs` (-1: nothing). The far end talks for 6 s; a near
// talker (a voice of its own) talks either alone after it or during it.
struct EchoRoom {
    static constexpr int kRate = 16000;
    Samples far, nearSpeech, mic, out;
};

enum class Near { kAfter, kDuring };

EchoRoom RunEchoRoom(CWebRTCAECProcessor& aec, audiotest::ManualClock& clock, double attenuation, int echoMs,
                     int deviceMs, Near near = Near::kAfter) {
    EchoRoom room;
    const int r = EchoRoom::kRate;
    const int n = r * 10;
    const int echo = echoMs * r / 1000;
    room.far.assign(n, 0);
    const Samples talk = audiotest::SpeechLike(r * 6, 12000, 3);
    std::copy(talk.begin(), talk.end(), room.far.begin());
    room.nearSpeech.assign(n, 0);
    if (near == Near::kAfter) {
        const Samples nearTalk = audiotest::SpeechLike(r * 3, 6000, 11, r, 210.0);
        std::copy(nearTalk.begin(), nearTalk.end(), room.nearSpeech.begin() + r * 13 / 2);
    } else {
        const Samples nearTalk = audiotest::SpeechLike(r * 2, 12000, 11, r, 210.0);
        std::copy(nearTalk.begin(), nearTalk.end(), room.nearSpeech.begin() + r * 7 / 2);
    }
    room.mic.resize(n);
    for (int i = 0; i < n; ++i) {
        const double heard = i >= echo ? attenuation * room.far[i - echo] : 0.0;
        room.mic[i] = audiotest::ClampSample(heard + room.nearSpeech[i]);
    }
    room.out.resize(n);
    bool silent = false;
    Samples f(160);
    SetLatencies(aec, deviceMs);
    for (int k = 0; k < n / 160; ++k) {
        if (k > 0) aec.ProcessSoundData(&room.far[k * 160], 160);
        std::copy(room.mic.begin() + k * 160, room.mic.begin() + (k + 1) * 160, f.begin());
        aec.ProcessCaptureData(f.data(), 160, silent);
        std::copy(f.begin(), f.end(), room.out.begin() + k * 160);
        clock.Advance(10);
    }
    return room;
}

// Echo-return-loss enhancement from 2 s after the echo began to the end of
// the far talk.
double Erle(const EchoRoom& room, int echoMs) {
    const size_t from = EchoRoom::kRate * (2000 + echoMs) / 1000, to = EchoRoom::kRate * 6;
    return audiotest::Db(audiotest::Energy(room.mic, from, to) /
                         std::max(1.0, audiotest::Energy(room.out, from, to)));
}

// The near talker's level in the output against its level at the
// microphone (after its first 100 ms, at the canceller's own small lag).
double NearLevel(const EchoRoom& room, size_t from, size_t to) {
    from += EchoRoom::kRate / 10;
    const int lag = audiotest::BestLag(room.nearSpeech, room.out, 400, from, to);
    double num = 0, den = 0;
    for (size_t i = from; i < to; ++i) {
        num += double(room.nearSpeech[i]) * room.out[i + lag];
        den += double(room.nearSpeech[i]) * room.nearSpeech[i];
    }
    return 20.0 * std::log10(std::max(num / den, 1e-6));
}

// The echo comes back after the devices' delay and the room's; the far end
// is paired from the devices' delay and the canceller is told the rest and
// what its own estimate finds, at every delay of a room. Without a delay
// from the devices the pairing is the fixed one, which a 240-ms echo fits.
TEST_F(EchoCancellationTest, CancelsTheEchoAtEveryDelayAndKeepsTheNearTalker) {
    const int r = EchoRoom::kRate;
    struct Row {
        int aecOn;
        double attenuation;
        int echoMs, deviceMs;
        double minErleDb, maxErleDb;
    };
    const Row rows[] = {
        {1, 0.5, 240, -1, 18.0, 100.0}, {1, 0.1, 240, -1, 18.0, 100.0}, {1, 0.5, 40, 20, 18.0, 100.0},
        {1, 0.5, 80, 20, 18.0, 100.0},  {1, 0.1, 80, 20, 18.0, 100.0},  {1, 0.5, 170, 20, 18.0, 100.0},
        {1, 0.5, 320, 20, 18.0, 100.0}, {1, 0.1, 320, 20, 18.0, 100.0}, {1, 0.1, 125, 65, 18.0, 100.0},
        {1, 0.5, 65, 65, 18.0, 100.0},  {0, 0.5, 80, 20, -1.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "aec " << row.aecOn << ", gain " << row.attenuation << ", echo "
                                        << row.echoMs << " ms, devices " << row.deviceMs << " ms");
        CWebRTCAECProcessor p;
        ASSERT_TRUE(p.Init(16000, 160));
        p.SetAEC(row.aecOn);
        EchoRoom room = RunEchoRoom(p, clock, row.attenuation, row.echoMs, row.deviceMs);
        const double erle = Erle(room, row.echoMs);
        EXPECT_GT(erle, row.minErleDb);
        EXPECT_LT(erle, row.maxErleDb);
        // The near talker alone comes through whole.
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

// A near talker during the far talker's speech keeps its level.
TEST_F(EchoCancellationTest, DoubleTalkComesThrough) {
    const int r = EchoRoom::kRate;
    for (const double attenuation : {0.5, 0.1}) {
        for (const int echoMs : {40, 170, 320}) {
            SCOPED_TRACE(testing::Message() << "gain " << attenuation << ", echo " << echoMs << " ms");
            CWebRTCAECProcessor p;
            ASSERT_TRUE(p.Init(16000, 160));
            p.SetAEC(1);
            const EchoRoom room = RunEchoRoom(p, clock, attenuation, echoMs, 20, Near::kDuring);
            EXPECT_GT(NearLevel(room, r * 7 / 2, r * 11 / 2), -3.0);
            p.Release();
        }
    }
}

// The devices' reports wander as pipewire-pulse's do (a drift of up to 7 ms
// either side that snaps back every 3 s, a saw as the server asks for data),
// and at 6 s they step, while the echo stays put or moves with them: the
// canceller is told the same delay through the wander and a step of the
// reports alone, follows a shift of the streams' buffers, and keeps the echo
// out over every half second.
TEST_F(EchoCancellationTest, TheDevicesReportsWanderAndStepWhileTheEchoStaysOrMoves) {
    struct Row {
        const char* name;
        int reportStepMs;  // the reports' step at 6 s
        int echoStepMs;    // the echo's
        int toldStepMs;    // what the canceller is told from 1.5 s after it
    };
    const Row rows[] = {
        {"the reports step by 8 ms, the echo stays", -8, 0, 0},
        {"both move by 30 ms", 30, 30, 30},
        // PipeWire's graph moved every stream so; the canceller's filter
        // follows that on its own.
        {"both move by 5 ms", -5, -5, 0},
    };
    const int r = 16000, n = r * 12, stepFrame = 600;
    const Samples talk = audiotest::SpeechLike(n, 12000, 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The devices' delay is 60 ms, the room adds 40.
        Samples mic(n), out(n);
        for (int i = 0; i < n; ++i) {
            const int echo = (100 + (i >= stepFrame * 160 ? row.echoStepMs : 0)) * r / 1000;
            mic[i] = audiotest::ClampSample(i >= echo ? 0.5 * talk[i - echo] : 0.0);
        }
        CWebRTCAECProcessor p;
        ASSERT_TRUE(p.Init(16000, 160));
        p.SetAEC(1);
        bool silent = false;
        Samples f(160);
        std::vector<int> told(n / 160);
        for (int k = 0; k < n / 160; ++k) {
            const int drift = -7 + 14 * (k % 300) / 300, saw = 2 - (k % 8) / 2;
            SetLatencies(p, 60 + drift + saw + (k >= stepFrame ? row.reportStepMs : 0));
            if (k > 0) p.ProcessSoundData(&talk[k * 160], 160);
            std::copy(mic.begin() + k * 160, mic.begin() + (k + 1) * 160, f.begin());
            p.ProcessCaptureData(f.data(), 160, silent);
            std::copy(f.begin(), f.end(), out.begin() + k * 160);
            told[k] = p.CancellerDelayMs();
            clock.Advance(10);
        }
        // Told the same from 2.5 s to the step, and from 1.5 s after it on
        // (a followed shift as the reports have it, their wander with it).
        for (int k = 250; k < stepFrame; ++k) ASSERT_EQ(told[k], told[250]) << k * 10 << " ms";
        const int after = stepFrame + 150;
        if (row.toldStepMs == 0)
            EXPECT_EQ(told[after], told[250]);
        else
            EXPECT_NEAR(told[after], told[250] + row.toldStepMs, 7);
        for (int k = after; k < n / 160; ++k) ASSERT_EQ(told[k], told[after]) << k * 10 << " ms";
        // The echo stays out over every half second from 2.5 s on, but for
        // the two seconds a moved echo may take to be cancelled again.
        for (int s = r * 5 / 2; s + r / 2 <= n; s += r / 2) {
            if (row.echoStepMs != 0 && s + r / 2 > stepFrame * 160 && s < stepFrame * 160 + r * 2) continue;
            const double erle = audiotest::Db(audiotest::Energy(mic, s, s + r / 2) /
                                              std::max(1.0, audiotest::Energy(out, s, s + r / 2)));
            EXPECT_GT(erle, 18.0) << "from " << s / 16 << " ms";
        }
        p.Release();
    }
}

// The fixed pairing of 20 frames and 40 ms, whatever the devices report,
// cancels next to nothing of an echo that comes after 80 ms.
TEST_F(EchoCancellationTest, TheFixedPairingMissesAShortEcho) {
    WAudio::SetEchoDelayMode(WAudio::EchoDelayMode::kFixed);
    CWebRTCAECProcessor p;
    WAudio::SetEchoDelayMode(WAudio::EchoDelayMode::kMeasured);
    ASSERT_TRUE(p.Init(16000, 160));
    p.SetAEC(1);
    const EchoRoom room = RunEchoRoom(p, clock, 0.5, 80, 20);
    EXPECT_EQ(p.SyncThreshold(), 20u);
    EXPECT_EQ(p.CancellerDelayMs(), 40);
    EXPECT_LT(Erle(room, 80), 8.0);
    p.Release();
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
