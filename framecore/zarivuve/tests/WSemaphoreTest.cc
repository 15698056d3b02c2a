#include "framecore/zarivuve/WSemaphore.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <ostream>
#include <thread>
#include <vector>

#include "framecore/zarivuve/WBaseDefs.h"
#include "tests/support/ThreadState.h"

using qvtest::Asleep;
using ZARIVUVE::WSemaphore;

namespace {
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Counts the units by taking them all without waiting.
int Drain(WSemaphore& s) {
    int n = 0;
    while (s.WaitSemaphore(0) == 0) ++n;
    return n;
}
}  // namespace

struct CountCase {
    int32_t initial;
    int32_t maximum;
    int32_t release;
    int expected;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << "initial " << c.initial << " max " << c.maximum << " release " << c.release;
}

class WSemaphoreCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(WSemaphoreCount, ReleaseAddsUpToTheMaximum) {
    const CountCase& c = GetParam();
    WSemaphore s(c.initial, c.maximum);
    EXPECT_TRUE(s.ReleaseSemaphore(c.release));
    EXPECT_EQ(Drain(s), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WSemaphoreCount,
                         ::testing::Values(CountCase{2, 4, 5, 4},  // the surplus is dropped
                                           CountCase{2, 4, 2, 4}, CountCase{2, 4, 1, 3},
                                           CountCase{0, 3, 0, 0},    // 0 does nothing
                                           CountCase{1, 3, -2, 1},   // negative does nothing
                                           CountCase{0, 0, 3, 0},    // a maximum of 0 holds nothing
                                           CountCase{7, 4, 0, 4}));  // the initial count is clamped

TEST(WSemaphore, ZeroWaitAtZeroTimesOutAtOnce) {
    WSemaphore s(0, 4);
    const auto start = Clock::now();
    EXPECT_EQ(s.WaitSemaphore(0), WAIT_TIMEOUT_CODE);
    EXPECT_LT(MsSince(start), 1000);
}

TEST(WSemaphore, TimedWaitRunsItsFullTime) {
    WSemaphore s(0, 1);
    const auto start = Clock::now();
    EXPECT_EQ(s.WaitSemaphore(100), WAIT_TIMEOUT_CODE);
    EXPECT_GE(MsSince(start), 100);
}

TEST(WSemaphore, WaitersWakeOnRelease) {
    struct Case {
        uint32_t ms;
    };
    for (Case c : {Case{WAIT_INFINITE}, Case{5000}}) {
        WSemaphore s(0, 2);
        uint32_t result = 1234;
        std::atomic<pid_t> tid{0};
        std::thread waiter([&] {
            tid = gettid();
            result = s.WaitSemaphore(c.ms);
        });
        EXPECT_TRUE(Asleep(tid)) << "ms=" << c.ms;
        s.ReleaseSemaphore(1);
        waiter.join();
        EXPECT_EQ(result, 0u) << "ms=" << c.ms;
        EXPECT_EQ(Drain(s), 0) << "the waiter took the unit";
    }
}

// Units released one by one, in a burst, to waiters already asleep or still arriving, each reach a
// waiter at once: none is left lying while a waiter sleeps on.
TEST(WSemaphore, EveryReleasedUnitReachesOneWaiter) {
    for (const bool asleepFirst : {false, true}) {
        WSemaphore s(0, 100);
        std::atomic<int> taken{0};
        std::vector<std::thread> waiters;
        std::atomic<pid_t> tids[6] = {};
        const auto start = Clock::now();
        for (int i = 0; i < 6; ++i) {
            waiters.emplace_back([&, i] {
                tids[i] = gettid();
                if (s.WaitSemaphore(10000) == 0) ++taken;
            });
        }
        if (asleepFirst) {
            for (const auto& tid : tids) EXPECT_TRUE(Asleep(tid));
        }
        for (int i = 0; i < 6; ++i) s.ReleaseSemaphore(1);
        for (auto& t : waiters) t.join();
        EXPECT_EQ(taken.load(), 6) << "asleep first: " << asleepFirst;
        // A unit left lying with a waiter asleep would wait for the waiter's 10 s time-out.
        EXPECT_LT(MsSince(start), 5000) << "asleep first: " << asleepFirst;
        EXPECT_EQ(Drain(s), 0);
    }
}

TEST(WSemaphore, LockExposesTheInnerMutex) {
    WSemaphore s(0, 1);
    ASSERT_EQ(s.Lock(), 0);
    // A release from another thread must wait for the mutex.
    std::atomic<bool> released{false};
    std::atomic<pid_t> tid{0};
    std::thread t([&] {
        tid = gettid();
        s.ReleaseSemaphore(1);
        released = true;
    });
    // Asleep on the mutex: the release has come as far as it can.
    EXPECT_TRUE(Asleep(tid));
    EXPECT_FALSE(released.load());
    ASSERT_EQ(s.UnLock(), 0);
    t.join();
    EXPECT_EQ(Drain(s), 1);
}

// A thread that waited for a unit may destroy the semaphore the moment its
// wait returns (a start gate, a done signal): the release must not touch the
// object after handing the unit over. Sanitizer builds report any access.
TEST(WSemaphore, TheWaiterMayDestroyItAsSoonAsItsWaitReturns) {
    for (int i = 0; i < 2000; ++i) {
        auto* s = new WSemaphore(0, 1);
        std::atomic<bool> ready{false};
        std::thread waiter([&] {
            ready = true;
            EXPECT_EQ(s->WaitSemaphore(10000), 0u);
            delete s;
        });
        while (!ready.load()) std::this_thread::yield();
        s->ReleaseSemaphore(1);
        waiter.join();
    }
}

// A wait sleeps at once, however short the waits before it were: a waiting thread must leave its
// processor to the threads it waits for, which on a busy machine need it. Its CPU time shows any
// spin (one of 125 us before each of 400 waits would cost 50 ms).
TEST(WSemaphore, WaitingCostsNoProcessorTime) {
    WSemaphore ping(0, 1), pong(0, 1);
    constexpr int kRounds = 400;
    std::atomic<int64_t> waiterCpuUs{0};
    std::thread waiter([&] {
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_EQ(ping.WaitSemaphore(WAIT_INFINITE), 0u);
            pong.ReleaseSemaphore(1);
        }
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        waiterCpuUs = static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    });
    for (int i = 0; i < kRounds; ++i) {
        // Each release comes a while after the wait began, as the next message of a quiet
        // stream does.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        ping.ReleaseSemaphore(1);
        ASSERT_EQ(pong.WaitSemaphore(WAIT_INFINITE), 0u);
    }
    waiter.join();
    // The system calls of 400 waits and releases take a few milliseconds at most, even on a loaded
    // machine.
    EXPECT_LT(waiterCpuUs.load(), 20000) << "the waiter spent " << waiterCpuUs.load() << " us of CPU";
}
