// The play clock: positions, rates and its behaviour under a concurrent writer.
#include "AVCore/avqostransfer/AVPlaySyncTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AVCore/avqostransfer/tests/TestSupport.h"

using namespace AVQOS_TRANSFER;

TEST(PlayClock, PositionsAndRates) {
    qostest::FakeClock clock(123456);
    CAVPlaySyncTime c;
    EXPECT_EQ(c.GetTimeStamp(), 123456u);  // a new clock: 0 + now x 1.0
    c.SetTimeStamp(1000);
    clock.Advance(40);
    EXPECT_EQ(c.GetTimeStamp(), 1040u);

    CAVPlaySyncTime half;
    half.SetPlayRate(0.5);
    half.SetTimeStamp(1000);
    clock.Advance(40);
    EXPECT_EQ(half.GetTimeStamp(), 1020u);

    // The same rate again changes nothing, not even the anchor.
    uint32_t anchor = half.GetLastSyncTime();
    clock.Advance(10);
    half.SetPlayRate(0.5);
    EXPECT_EQ(half.GetLastSyncTime(), anchor);

    // A new rate keeps the position at that moment, then advances at the new rate.
    CAVPlaySyncTime fast;
    fast.SetTimeStamp(5000);
    clock.Advance(100);
    fast.SetPlayRate(2.0);
    EXPECT_EQ(fast.GetTimeStamp(), 5100u);
    clock.Advance(50);
    EXPECT_EQ(fast.GetTimeStamp(), 5200u);
    EXPECT_DOUBLE_EQ(fast.GetPlayRate(), 2.0);
    fast.ResetTimeStamp();
    EXPECT_DOUBLE_EQ(fast.GetPlayRate(), 1.0);
    EXPECT_EQ(fast.GetLastSyncTime(), 0u);
}

// A rate change re-anchors through the interface, so a clock built on this one sees the calls.
TEST(PlayClock, RateChangeReanchorsThroughTheInterface) {
    class Watched : public CAVPlaySyncTime {
    public:
        HRESULT SetTimeStamp(uint32_t ts) override {
            sets.push_back(ts);
            return CAVPlaySyncTime::SetTimeStamp(ts);
        }
        uint32_t GetTimeStamp() override {
            gets++;
            return CAVPlaySyncTime::GetTimeStamp();
        }
        std::vector<uint32_t> sets;
        int gets = 0;
    };
    qostest::FakeClock clock(5000);
    Watched w;
    IPlaySyncTime* clockIf = &w;
    clockIf->SetTimeStamp(300);
    clock.Advance(20);
    EXPECT_EQ(clockIf->SetPlayRate(2.0), S_OK);
    EXPECT_EQ(w.sets, (std::vector<uint32_t>{300, 320}));
    EXPECT_EQ(w.gets, 1);
    clockIf->SetPlayRate(2.0);  // the same rate: no re-anchoring
    EXPECT_EQ(w.sets.size(), 2u);
    EXPECT_EQ(w.gets, 1);
}

TEST(PlayClock, TickWrapAndExtremeRates) {
    qostest::FakeClock clock(0xFFFFFFF0u);
    CAVPlaySyncTime c;
    c.SetTimeStamp(700);
    clock.Advance(0x20);  // the tick wraps past 2^32
    EXPECT_EQ(c.GetTimeStamp(), 732u);
    c.SetPlayRate(1.5);
    clock.Advance(100);
    EXPECT_EQ(c.GetTimeStamp(), 882u);
    c.SetPlayRate(1e300);  // no undefined conversion, whatever the rate
    clock.Advance(1);
    (void)c.GetTimeStamp();
    c.SetPlayRate(-3.0);
    c.SetTimeStamp(10);
    clock.Advance(5);
    EXPECT_EQ(c.GetTimeStamp(), static_cast<uint32_t>(-5));
}

// A writer re-anchoring while a reader runs at a rate other than 1 must never make the position
// leap by about 2^32 x rate.
TEST(PlayClock, ConcurrentSetNeverJumps) {
    CAVPlaySyncTime c;
    c.SetPlayRate(1.5);
    c.SetTimeStamp(1000);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (uint32_t i = 0; i < 200000 && !stop; i++) c.SetTimeStamp(1000 + (i % 1000));
    });
    uint32_t worst = 0;
    for (int i = 0; i < 200000; i++) worst = std::max(worst, c.GetTimeStamp());
    stop = true;
    writer.join();
    EXPECT_LT(worst, 1000000u);
}
