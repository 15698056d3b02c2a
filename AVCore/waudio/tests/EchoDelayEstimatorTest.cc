// The estimate of the echo's delay behind its paired far frame, from the
// library's delay estimator: found within a frame, held through pauses and
// double talk, and moved only by a new delay that holds.
#include "AVCore/waudio/EchoDelayEstimator.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/AudioSignals.h"

namespace {

using audiotest::Samples;
using WAudio::CEchoDelayEstimator;

constexpr int kRate = 16000;

// Feeds `far` and the echo of it `delayMs` later (negative: earlier) at
// `gain`, plus `near`, from frame `from` to `to`; the frame at which the
// estimate changed last, -1 if it did not.
int Feed(CEchoDelayEstimator& e, const Samples& far, int delayMs, double gain, const Samples& near, int from,
         int to) {
    const int delay = delayMs * kRate / 1000;
    int changed = -1;
    Samples mic(160);
    for (int k = from; k < to; ++k) {
        for (int i = 0; i < 160; ++i) {
            const long at = long(k) * 160 + i;
            const long heard = at - delay;
            const double echo = heard >= 0 && heard < long(far.size()) ? gain * far[heard] : 0.0;
            mic[i] = audiotest::ClampSample(echo + (at < long(near.size()) ? near[at] : 0));
        }
        if (e.Process(&far[size_t(k) * 160], mic.data())) changed = k;
    }
    return changed;
}

TEST(EchoDelayEstimator, FindsTheEchosDelayWithinAFrame) {
    const Samples far = audiotest::SpeechLike(kRate * 4, 12000, 3);
    const Samples none;
    for (const int delayMs : {0, 30, 100, 245, 400, 600, -10}) {
        for (const double gain : {0.5, 0.1}) {
            SCOPED_TRACE(testing::Message() << delayMs << " ms at " << gain);
            CEchoDelayEstimator e;
            ASSERT_TRUE(e.Create(160, 10));
            const int found = Feed(e, far, delayMs, gain, none, 0, 400);
            ASSERT_TRUE(e.Known());
            EXPECT_NEAR(e.DelayMs(), delayMs, 10);
            // Within a second of the echo's start.
            EXPECT_LT(found * 10, std::max(delayMs, 0) + 1000);
            EXPECT_GE(found, CEchoDelayEstimator::kFirstFrames);
        }
    }
}

TEST(EchoDelayEstimator, NothingWhileTheFarEndIsSilent) {
    const Samples silence(kRate * 3, 0);
    const Samples noise = audiotest::WhiteNoise(300, kRate * 3, 5);
    CEchoDelayEstimator e;
    ASSERT_TRUE(e.Create(160, 10));
    EXPECT_EQ(Feed(e, silence, 100, 0.5, noise, 0, 300), -1);
    EXPECT_FALSE(e.Known());
}

TEST(EchoDelayEstimator, HoldsThroughDoubleTalkAndMovesOnlyForADelayThatHolds) {
    const Samples far = audiotest::SpeechLike(kRate * 20, 12000, 3);
    Samples near(kRate * 20, 0);
    const Samples talk = audiotest::SpeechLike(kRate * 2, 12000, 11, kRate, 210.0);
    std::copy(talk.begin(), talk.end(), near.begin() + kRate * 2);
    CEchoDelayEstimator e;
    ASSERT_TRUE(e.Create(160, 10));
    Feed(e, far, 150, 0.3, near, 0, 500);
    ASSERT_TRUE(e.Known());
    EXPECT_NEAR(e.DelayMs(), 150, 10);
    // The room changes: the new delay counts once it held for a second
    // (the library's estimator itself is slow to let go of a delay).
    const int moved = Feed(e, far, 60, 0.3, {}, 500, 2000);
    EXPECT_NEAR(e.DelayMs(), 60, 10);
    EXPECT_GE(moved, 500 + CEchoDelayEstimator::kChangeFrames);
    // A reset forgets it.
    e.Reset();
    EXPECT_FALSE(e.Known());
}

}  // namespace
