// The bit-rate-to-quality table with its corrections, and the frame-rate limiter.
#include <gtest/gtest.h>

#include "AVCore/WVideo/FrameRateControl.h"
#include "AVCore/WVideo/VideoCode/ABRRateControl.h"

using WVideo::ABRInputParam;
using WVideo::CABRRateControl;
using WVideo::X264QPRefItem;

namespace {

// Each row is checked twice: against a value worked out here from the same table, and against a
// literal. The literals catch a mistake that the formula in the test and the one in Init might
// share.
TEST(ABRRateControl, StartingQualityFromTheNormalisedBitRate) {
    struct Row {
        int w, h, bitRate, fps;
        uint32_t normalized, quality;
    } rows[] = {
        {320, 240, 256000, 15, 256000, 60},    // a table row
        {640, 480, 256000, 15, 64000, 35},     // normalises to a row
        {320, 240, 20000, 15, 20000, 10},      // lowest row
        {320, 240, 10000, 15, 10000, 10},      // below the table
        {320, 240, 9000000, 15, 9000000, 95},  // above the table
        {320, 240, 192000, 15, 192000, 55},    // (192000-128000)*10/128000 + 50
        {320, 240, 1000, 15, 1000, 10},
        {1280, 720, 1500000, 30, 62500, 34},  // 1500000 * 1152000 / 27648000
    };
    for (const Row& r : rows) {
        CABRRateControl rc;
        EXPECT_EQ(rc.GetQP(), 80u) << "quality before Init";
        ABRInputParam in{r.w, r.h, r.bitRate, r.fps};
        ASSERT_TRUE(rc.Init(X264QPRefItem, 7, in));
        // The rate is scaled to 320x240 at 15 frames/s, whose product is 1152000. 640x480 has four
        // times the pixels, so 256000 becomes 64000. The cast drops any fraction.
        uint32_t expectNorm = static_cast<uint32_t>(r.bitRate * (1152000.0 / (double(r.w) * r.h * r.fps)));
        EXPECT_EQ(rc.GetNormalizedBitrate(), expectNorm);
        // Linear interpolation between the rows that enclose it, as integers.
        uint32_t q;
        const auto* t = X264QPRefItem;
        int lo = 0, hi = 6;
        // lo ends on the last row at or below the rate and hi on the first row at or above it. An
        // exact hit makes them equal. Below the table both stay 0, and above it both are 6, so the
        // end rows act as limits.
        for (int i = 0; i < 7; ++i) {
            if (t[i].nBitrate <= int(expectNorm)) lo = i;
            if (t[i].nBitrate >= int(expectNorm)) {
                hi = i;
                break;
            }
        }
        // Equal indexes must take the row directly, since the interpolation would divide by a
        // difference of zero.
        q = lo == hi ? t[hi].nQuality
                     : (int(expectNorm) - t[lo].nBitrate) * (t[hi].nQuality - t[lo].nQuality) /
                               (t[hi].nBitrate - t[lo].nBitrate) +
                           t[lo].nQuality;
        EXPECT_EQ(rc.GetQP(), q) << r.w << "x" << r.h << "@" << r.bitRate;
        EXPECT_EQ(rc.GetNormalizedBitrate(), r.normalized);
        EXPECT_EQ(rc.GetQP(), r.quality) << r.bitRate;
    }
}

TEST(ABRRateControl, RefusesWhatWouldDivideByZero) {
    CABRRateControl rc;
    // Width, height and frame rate are multiplied to form the divisor of the normalisation, so a
    // zero in one of them must be refused before it is used.
    ABRInputParam zero{0, 240, 256000, 15}, noFps{320, 240, 256000, 0};
    EXPECT_FALSE(rc.Init(X264QPRefItem, 7, zero));
    EXPECT_FALSE(rc.Init(X264QPRefItem, 7, noFps));
    ABRInputParam ok{320, 240, 256000, 15};
    EXPECT_FALSE(rc.Init(nullptr, 7, ok));
    // Starts as true so that the check below proves OnFrame clears it, even when no Init has
    // succeeded.
    bool adjust = true;
    rc.OnFrame(1000, adjust);
    EXPECT_FALSE(adjust);
}

// Target 256000 bit/s at 15 frames/s: a window is 15 frames.
TEST(ABRRateControl, SkipsTheRestOfAWindowPastTwiceTheTarget) {
    CABRRateControl rc;
    ABRInputParam in{320, 240, 256000, 15};
    ASSERT_TRUE(rc.Init(X264QPRefItem, 7, in));
    bool adjust = false;
    rc.OnFrame(40000, adjust);  // 320000 bits: over 1.5x, not 2x
    EXPECT_FALSE(rc.IsSkip());
    // OnFrame counts bytes: 40000 + 30000 is 560000 bits, past the 512000 that is twice the
    // target. The flag rises at once, without waiting for the window to end.
    rc.OnFrame(30000, adjust);  // 560000 bits: over 2x
    EXPECT_TRUE(rc.IsSkip());
    rc.OnFrame(0, adjust);  // skipped frames keep the flags
    EXPECT_TRUE(rc.IsSkip());
    // Three frames are already counted, so these twelve complete the fifteen of the window, and
    // the last of them clears the skip flag.
    for (int i = 3; i < 15; ++i) rc.OnFrame(0, adjust);
    EXPECT_FALSE(rc.IsSkip()) << "a new window starts clear";
    EXPECT_FALSE(adjust) << "one window over is not yet a trend";
}

TEST(ABRRateControl, TwoWindowsOverLowerTheRateByTheOvershootShare) {
    CABRRateControl rc;
    ABRInputParam in{320, 240, 256000, 15};
    ASSERT_TRUE(rc.Init(X264QPRefItem, 7, in));
    bool adjust = false;
    // Each window: 14 small frames, then one that ends it above 1.5x the target.
    auto window = [&] {
        // The small frames come to 14 * 100 * 8 = 11200 bits, so only the closing frame of each
        // window is an overshoot frame.
        for (int i = 0; i < 14; ++i) rc.OnFrame(100, adjust);
        rc.OnFrame(50000, adjust);  // 11200 + 400000 bits > 384000
    };
    window();
    EXPECT_FALSE(adjust);
    EXPECT_EQ(rc.GetNormalizedBitrate(), 256000u);
    window();
    EXPECT_TRUE(adjust);
    // Overshoot frames 2 over two windows: 256000 * (1 - 2 / 30).
    EXPECT_EQ(rc.GetNormalizedBitrate(), static_cast<uint32_t>(256000 * (1 - 2.0 / 30)));
    // 256000 * 28 / 30 is cut to 238933. Then 110933 * 10 / 128000 is 8 in integers, which gives a
    // quality of 58.
    EXPECT_EQ(rc.GetQP(), static_cast<uint32_t>((238933 - 128000) * 10 / 128000 + 50));

    // Never below 20000.
    CABRRateControl low;
    // The floor has to act here: even two overshoot frames in thirty would give 21000 * 28 / 30 =
    // 19600, which is below 20000.
    ABRInputParam lowIn{320, 240, 21000, 15};
    ASSERT_TRUE(low.Init(X264QPRefItem, 7, lowIn));
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 15; ++i) low.OnFrame(5000, adjust);
    EXPECT_TRUE(adjust);
    EXPECT_EQ(low.GetNormalizedBitrate(), 20000u);
}

TEST(ABRRateControl, ThreeHundredWindowsUnderRaiseTheRate) {
    CABRRateControl rc;
    ABRInputParam in{320, 240, 256000, 15};
    ASSERT_TRUE(rc.Init(X264QPRefItem, 7, in));
    bool adjust = false;
    int adjustments = 0;
    for (int w = 0; w < 300; ++w) {
        for (int i = 0; i < 15; ++i) {
            rc.OnFrame(1000, adjust);  // 120000 bits a window
            // Summing the flag after every frame, not just at the end of a window, also catches an
            // adjustment in the middle of one.
            adjustments += adjust;
        }
        if (w < 299) {
            EXPECT_EQ(adjustments, 0) << w;
        }
    }
    EXPECT_EQ(adjustments, 1);
    // min(1.5, 256000 / 120000) = 1.5.
    EXPECT_EQ(rc.GetNormalizedBitrate(), 384000u);
    EXPECT_EQ(rc.GetQP(), 65u);
}

TEST(FrameRateControl, FirstFrameDroppedThenAverageRateHeld) {
    WVideo::CFrameRateControl rc([] { return 0u; });
    EXPECT_EQ(rc.GetFrameRate(), 15);
    EXPECT_FALSE(rc.RateControlAt(1000)) << "the first frame starts the window";
    EXPECT_FALSE(rc.RateControlAt(1000)) << "no time has passed";
    // 1000 / 66 is 15.15 and is cut to 15, so the frame passes a little before the exact interval
    // of 66.7 ms. One millisecond later a second frame would make 29.
    EXPECT_TRUE(rc.RateControlAt(1066)) << "1 frame in 66 ms is 15 frames/s";
    EXPECT_FALSE(rc.RateControlAt(1067)) << "2 frames in 67 ms is too many";
}

TEST(FrameRateControl, TargetIsCappedAndNonPositiveRatesIgnored) {
    WVideo::CFrameRateControl rc;
    rc.SetFrameRate(0);
    rc.SetFrameRate(-5);
    EXPECT_EQ(rc.GetFrameRate(), 15);
    rc.SetFrameRate(60);
    EXPECT_EQ(rc.GetFrameRate(), 30);
    rc.SetFrameRate(7);
    EXPECT_EQ(rc.GetFrameRate(), 7);
}

TEST(FrameRateControl, SourcesFasterThanTheTargetAreThinnedToIt) {
    struct Row {
        int target, sourceFps;
        // At a target of 15, ten seconds hold 150 frames. A measured 15.9 still counts as 15,
        // hence an upper bound of 160.
        int expectLow, expectHigh;  // frames passed in 10 s
    } rows[] = {
        // The rate test truncates, so up to one frame a second more than the
        // target gets through; never fewer than the target.
        {15, 30, 148, 160},                    // about every second frame
        {15, 60, 148, 160}, {15, 10, 99, 99},  // a slower source passes whole, bar the first frame
        {30, 30, 290, 300}, {5, 25, 49, 60},
    };
    for (const Row& r : rows) {
        WVideo::CFrameRateControl rc;
        rc.SetFrameRate(r.target);
        int passed = 0;
        for (int i = 0; i < r.sourceFps * 10; ++i) {
            // Each time is computed from the index, so the cut fractions of a 33.3 ms interval
            // don't add up over the run.
            uint32_t now = 5000 + static_cast<uint32_t>(i * 1000.0 / r.sourceFps);
            passed += rc.RateControlAt(now);
        }
        EXPECT_GE(passed, r.expectLow) << r.target << " from " << r.sourceFps;
        EXPECT_LE(passed, r.expectHigh) << r.target << " from " << r.sourceFps;
    }
}

TEST(FrameRateControl, SurvivesTheClockWrap) {
    WVideo::CFrameRateControl rc;
    rc.SetFrameRate(10);
    // The clock wraps between frames 125 and 126, where the time goes from 0xFFFFFFFF to 19. The
    // 300 frames span about 6 s, so a target of 10 should pass about 60 on both sides of the wrap
    // together.
    uint32_t start = 0xFFFFFFFFu - 2500;
    int passed = 0;
    for (int i = 0; i < 300; ++i) passed += rc.RateControlAt(start + static_cast<uint32_t>(i * 20));
    EXPECT_GE(passed, 58);
    EXPECT_LE(passed, 66);
}

}  // namespace
