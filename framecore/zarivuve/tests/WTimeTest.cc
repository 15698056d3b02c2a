/*
 * Checks the millisecond tick count and Sleep against the standard steady clock. The wrap test
 * shifts the count through a shared offset, which the fixture sets back to zero after each of its
 * tests.
 */
#include "framecore/zarivuve/WTime.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ZARIVUVE;

namespace {

class TickOffset : public ::testing::Test {
protected:
    void TearDown() override { SetTickCountOffset(0); }
};

}  // namespace

TEST_F(TickOffset, CountsMillisecondsAndNeverGoesBack) {
    uint32_t start = GetTickCount();
    // Taken just after start, so real can come out slightly shorter than elapsed; the 5 ms
    // allowance below covers that and rounding.
    auto t0 = std::chrono::steady_clock::now();
    uint32_t last = start;
    for (int i = 0; i < 10000; ++i) {
        uint32_t now = GetTickCount();
        ASSERT_GE(now, last);
        last = now;
    }
    Sleep(50);
    uint32_t elapsed = GetTickCount() - start;
    auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_GE(elapsed, 50u);
    // Milliseconds, not some other unit.
    EXPECT_LE(elapsed, static_cast<uint32_t>(real.count()) + 5);
    EXPECT_NE(start, 0u);
    // Reading timeGetTime between two GetTickCount calls shows that both report the same count.
    uint32_t a = GetTickCount(), b = timeGetTime(), c = GetTickCount();
    EXPECT_LE(a, b);
    EXPECT_LE(b, c);
}

TEST_F(TickOffset, WrapsAtTwoToThe32) {
    // Put the count 30 ms before the wrap and wait until it has wrapped.
    SetTickCountOffset(0);
    // The offset must be zero while the current count is read, or the sum would miss its target of
    // 0xFFFFFFE1.
    SetTickCountOffset(0xFFFFFFFFu - 30u - GetTickCount());
    uint32_t before = GetTickCount();
    EXPECT_GE(before, 0xFFFFFF00u);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    uint32_t after = before;
    // The deadline keeps a count that never wraps from hanging the test.
    while (after >= before && std::chrono::steady_clock::now() < deadline) {
        Sleep(5);
        after = GetTickCount();
    }
    ASSERT_LT(after, before) << "never wrapped";
    // Unsigned differences stay right across the wrap.
    uint32_t elapsed = after - before;
    // For example, from 0xFFFFFFE1 to 4 the unsigned difference is 35.
    EXPECT_GE(elapsed, 1u);
    EXPECT_LT(elapsed, 10000u);
}

TEST(WSleep, SleepsAtLeastTheTimeAsked) {
    for (uint32_t ms : {0u, 1u, 20u}) {
        auto t0 = std::chrono::steady_clock::now();
        Sleep(ms);
        auto slept = std::chrono::steady_clock::now() - t0;
        EXPECT_GE(slept, std::chrono::milliseconds(ms));
    }
}
