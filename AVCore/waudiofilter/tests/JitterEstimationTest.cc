#include <gtest/gtest.h>

#include "AVCore/waudiofilter/JitterEstimation.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"

namespace {

using WAUDIOFILTER::CJitterEstimation;

// Plays one measured run: the first packet at local time 0 with time stamp
// 0, then packets of 40 ms whose arrival is given relative to the start.
void PlayRun(CJitterEstimation& j, audiotest::ManualClock& clock,
             std::initializer_list<std::pair<uint32_t, uint32_t>> arrivals) {
    const uint32_t start = clock.Now();
    j.OnStartTimeStamp(5000, 40);
    for (auto [ts, at] : arrivals) {
        clock.Set(start + at);
        j.OnDataTimeStamp(5000 + ts, 40);
    }
}

TEST(JitterEstimation, StartDelayRisesToTheLargestLeadPlusMargin) {
    audiotest::ManualClock clock;
    audiotest::LogCapture log;
    struct Row {
        uint32_t leadMs;
        uint32_t startDelay;
    };
    for (const Row& row : {Row{100, 140}, Row{500, 300}, Row{20, 80}, Row{260, 300}}) {
        CJitterEstimation j;
        // A packet stamped 40 + lead ms after the first arrives 40 ms later.
        PlayRun(j, clock, {{40 + row.leadMs, 40}});
        EXPECT_EQ(j.MaxLead(), row.leadMs);
        j.OnEnd();
        EXPECT_EQ(j.GetStartDelay(), row.startDelay) << row.leadMs;
        EXPECT_EQ(j.MaxLead(), 0u);  // statistics cleared
        EXPECT_EQ(j.MinLead(), 0xFFFFFFFFu);
    }
    EXPECT_EQ(log.Count("Adjust Jitter Buffer Start Delay"), 3);  // the 20-ms run changes nothing
}

TEST(JitterEstimation, ShrinksByAQuarterOfTheExcessAfterFiveSecondsReceived) {
    audiotest::ManualClock clock;
    CJitterEstimation j;
    PlayRun(j, clock, {{40 + 200, 40}});
    j.OnEnd();
    ASSERT_EQ(j.GetStartDelay(), 240u);
    // Raise it to 200 exactly: lead 160.
    CJitterEstimation k;
    PlayRun(k, clock, {{40 + 160, 40}});
    k.OnEnd();
    ASSERT_EQ(k.GetStartDelay(), 200u);
    // A run with lead 20 (target 60) and 4,960 ms received: not yet.
    {
        const uint32_t start = clock.Now();
        k.OnStartTimeStamp(0, 40);
        for (uint32_t i = 1; i <= 124; ++i) {
            clock.Set(start + i * 40 - 20);
            k.OnDataTimeStamp(i * 40, 40);
        }
        EXPECT_EQ(k.ReceivedDuration(), 4960u);
        k.OnEnd();
        EXPECT_EQ(k.GetStartDelay(), 200u);
    }
    // The same with 5,000 ms: 200 - (200 - 60) / 4 = 165.
    {
        const uint32_t start = clock.Now();
        k.OnStartTimeStamp(0, 40);
        for (uint32_t i = 1; i <= 125; ++i) {
            clock.Set(start + i * 40 - 20);
            k.OnDataTimeStamp(i * 40, 40);
        }
        k.OnEnd();
        EXPECT_EQ(k.GetStartDelay(), 165u);
    }
    k.Reset();
    EXPECT_EQ(k.GetStartDelay(), 80u);
}

// A packet that arrives later than its schedule has a negative lead: it
// marks the minimum lead 0 and leaves the maximum alone, so the start delay
// does not jump to its ceiling.
TEST(JitterEstimation, LateArrivalIsANegativeLead) {
    audiotest::ManualClock clock;
    CJitterEstimation j;
    PlayRun(j, clock, {{40, 30}, {80, 200}, {120, 130}});
    EXPECT_EQ(j.MinLead(), 0u);
    EXPECT_EQ(j.MaxLead(), 10u);
    j.OnEnd();
    EXPECT_EQ(j.GetStartDelay(), 80u);  // target 50 is below the start delay
    // A packet stamped before the first one (reordered) is negative too.
    CJitterEstimation k;
    PlayRun(k, clock, {{static_cast<uint32_t>(-40), 10}});
    EXPECT_EQ(k.MaxLead(), 0u);
    EXPECT_EQ(k.MinLead(), 0u);
}

TEST(JitterEstimation, LeadHoldsAcrossTheWrapOfBothClocks) {
    audiotest::ManualClock clock(0xFFFFFFE0u);
    CJitterEstimation j;
    j.OnStartTimeStamp(0xFFFFFFF0u, 40);
    clock.Set(0x00000030u);              // 80 ms later, past the local wrap
    j.OnDataTimeStamp(0x00000088u, 40);  // 152 ms later, past the media wrap
    EXPECT_EQ(j.MaxLead(), 72u);
    j.OnEnd();
    EXPECT_EQ(j.GetStartDelay(), 112u);
}

TEST(JitterEstimation, MeasuresOnlyAfterStart) {
    audiotest::ManualClock clock;
    CJitterEstimation j;
    j.OnDataTimeStamp(1000, 40);
    EXPECT_EQ(j.ReceivedDuration(), 0u);
    j.OnStartTimeStamp(1000, 40);
    j.OnDataTimeStamp(1040, 40);
    EXPECT_EQ(j.ReceivedDuration(), 40u);
}

}  // namespace
