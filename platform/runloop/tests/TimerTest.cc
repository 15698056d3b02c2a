/*
 * Checks when timers of a run loop fire: in due order, not before their time, once or repeatedly,
 * and no more after a cancel. The test thread owns each loop, so callbacks run only while it is
 * inside dispatch() or one of the run calls. Time limits on waits are generous and end early on
 * success, so a slow machine costs time but not a failure.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/runloop/RunLoop.h"
#include "tests/support/ThreadState.h"

using namespace platform::runloop;
using namespace std::chrono_literals;

TEST(Timer, FiresInDueOrderAndNeverEarly) {
    RunLoop loop;
    struct Case {
        int delayMs;
        int tag;
    } cases[] = {{80, 4}, {40, 2}, {60, 3}, {0, 0}, {40, 21}, {20, 1}};
    std::vector<int> order;
    int early = 0;
    for (const Case& c : cases) {
        // Taken before addTimer() reads the clock, so it is no later than the timer's real due
        // time, and a callback that runs before it is certainly early.
        const auto due = Clock::now() + std::chrono::milliseconds(c.delayMs);
        EXPECT_NE(loop.addTimer(std::chrono::milliseconds(c.delayMs),
                                [&, c, due] {
                                    if (Clock::now() < due) ++early;
                                    order.push_back(c.tag);
                                }),
                  0u);
    }
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == std::size(cases); }, 30s));
    // Equal delays keep the order in which they were made.
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 21, 3, 4}));
    EXPECT_EQ(early, 0);
}

TEST(Timer, ZeroDelayTimerMadeDuringAPassFiresOnALaterOne) {
    RunLoop loop;
    bool fired = false;
    loop.post([&] { loop.addTimer(0ms, [&] { fired = true; }); });
    // This pass runs the post, which makes a timer that is due at once. Firing it in the same pass
    // would let timers that re-create themselves keep a pass from ending.
    loop.dispatch();
    EXPECT_FALSE(fired);
    loop.dispatch();
    EXPECT_TRUE(fired);
}

TEST(Timer, CancelBeforeDueKeepsItFromFiring) {
    RunLoop loop;
    bool fired = false;
    const TimerId id = loop.addTimer(5ms, [&] { fired = true; });
    EXPECT_TRUE(loop.cancelTimer(id));
    EXPECT_FALSE(loop.cancelTimer(id));
    EXPECT_FALSE(loop.cancelTimer(0));
    loop.runFor(20ms);
    EXPECT_FALSE(fired);
    // A one-shot timer that fired is gone.
    const TimerId once = loop.addTimer(0ms, [] {});
    loop.runUntilIdle();
    EXPECT_FALSE(loop.cancelTimer(once));
}

TEST(Timer, RepeatingTimerRepeatsUntilCancelledFromItsCallback) {
    RunLoop loop;
    int fired = 0;
    TimerId id = 0;
    const auto start = Clock::now();
    Clock::time_point third;
    // The callback captures id by reference because the value is assigned only after the lambda is
    // made. It is set by the first beat, which needs a running loop.
    id = loop.addRepeatingTimer(5ms, [&] {
        if (++fired == 3) {
            third = Clock::now();
            EXPECT_TRUE(loop.cancelTimer(id));
        }
    });
    EXPECT_TRUE(loop.runUntil([&] { return fired >= 3; }, 30s));
    loop.runFor(30ms);
    EXPECT_EQ(fired, 3);
    // Beats fall at 5, 10 and 15 ms at the earliest, so the third cannot come before 15 ms.
    EXPECT_GE(third - start, 15ms);
    EXPECT_FALSE(loop.cancelTimer(id));
}

TEST(Timer, RepeatingTimerCancelledFromAnotherThread) {
    RunLoop loop;
    std::atomic<int> fired{0};
    const TimerId id = loop.addRepeatingTimer(1ms, [&] { ++fired; });
    EXPECT_TRUE(loop.runUntil([&] { return fired.load() >= 2; }, 30s));
    bool cancelled = false;
    std::thread([&] { cancelled = loop.cancelTimer(id); }).join();
    EXPECT_TRUE(cancelled);
    const int seen = fired;
    loop.runFor(20ms);
    EXPECT_EQ(fired, seen);
}

TEST(Timer, RepeatingTimerSkipsBeatsMissedWhileMainThreadWasBusy) {
    RunLoop loop;
    int fired = 0;
    loop.addRepeatingTimer(10ms, [&] { ++fired; });
    // The sleep passes the beats at 10, 20, 30, 40 and 50 ms, and a single callback has to stand
    // for all five.
    loop.post([] { std::this_thread::sleep_for(55ms); });
    loop.dispatch();  // The busy task; the timer is overdue by several beats.
    loop.dispatch();
    EXPECT_EQ(fired, 1) << "missed beats must not fire in a burst";
    // The next beat is at most one interval away.
    EXPECT_LE(loop.dispatch(), Clock::now() + 10ms);
}

TEST(Timer, TimerFromAnotherThreadWakesAWaitingRun) {
    RunLoop loop;
    std::atomic<bool> fired{false};
    // Read here because gettid() inside the helper would name the helper and not the thread that
    // runs the loop.
    const std::atomic<pid_t> runner{gettid()};
    std::thread adder([&] {
        EXPECT_TRUE(qvtest::Asleep(runner));
        loop.addTimer(0ms, [&] { fired = true; });
    });
    EXPECT_TRUE(loop.runUntil([&] { return fired.load(); }, 30s));
    adder.join();
}
