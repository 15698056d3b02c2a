/*
 * Exercises the run loop through its public calls. Tasks and timers may be handed over from any
 * thread, and a pass of dispatch() on the loop's main thread runs them, whether a test calls it
 * directly or goes through run(), runFor(), runUntil() or runUntilIdle(). A loop built in a test
 * takes the test thread as its main thread, so that thread must keep dispatching while helper
 * threads post or wait. Callbacks write to locals by reference, which is why helpers are joined
 * before a test ends. The last tests use the process-wide loop and a backend that does the waiting
 * itself.
 */
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/runloop/Backend.h"
#include "platform/runloop/MainThread.h"

using namespace platform::runloop;
using namespace std::chrono_literals;

namespace {

// Bounded wait for something another thread does.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds bound = 10s) {
    // The predicate is checked before the clock, so a condition that comes true during the last
    // sleep still counts, even past the bound. It runs on the calling thread, so what it reads
    // must be atomic or locked.
    const auto end = Clock::now() + bound;
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(RunLoop, PostsFromManyThreadsArriveOnMainThreadInPerThreadOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10000;
    RunLoop loop;
    const auto mainId = std::this_thread::get_id();
    // Plain ints are enough for these counters: the tasks that write them and the checks that read
    // them share the test thread. The posters only queue work.
    std::vector<int> next(kThreads, 0);
    int delivered = 0;
    int outOfOrder = 0;
    int offMain = 0;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // A failed ASSERT here leaves only this poster's lambda; the test then fails at
                // the runUntil() bound, because the count is never reached.
                ASSERT_TRUE(loop.post([&, t, i] {
                    if (std::this_thread::get_id() != mainId || !loop.isMainThread()) ++offMain;
                    // next[t] is the number expected from poster t. It follows whatever arrives,
                    // so a swap is counted several times: 5, 4, 6 with 4 expected gives three
                    // mismatches.
                    if (next[t] != i) ++outOfOrder;
                    next[t] = i + 1;
                    ++delivered;
                }));
            }
        });
    }
    // The posters are joined only afterwards, so that posting and dispatching overlap.
    EXPECT_TRUE(loop.runUntil([&] { return delivered == kThreads * kPerThread; }, 60s));
    for (auto& p : posters) p.join();
    // runUntil() stops at the expected count. Draining what is left would push delivered past
    // 80000 if a task had been queued twice.
    loop.runUntilIdle();
    EXPECT_EQ(delivered, kThreads * kPerThread);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(offMain, 0);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPerThread) << "thread " << t;
}

TEST(RunLoop, PostFromMainThreadRunsOnlyOnLaterPass) {
    RunLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
        // Not inline: the nested post has not run when post() returns.
        EXPECT_EQ(order, std::vector<int>({1}));
    });
    loop.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty()) << "post ran inline";

    // The first pass takes the two tasks queued before it. The nested one joins the queue during
    // that pass and has to wait for the second.
    loop.dispatch();
    EXPECT_EQ(order, std::vector<int>({1, 2}));
    loop.dispatch();
    EXPECT_EQ(order, std::vector<int>({1, 2, 3}));
    // With no task queued and no timer set there is no next due time, which dispatch() reports as
    // time_point::max().
    EXPECT_EQ(loop.dispatch(), Clock::time_point::max());
}

TEST(RunLoop, EmptyTaskIsRefused) {
    RunLoop loop;
    EXPECT_FALSE(loop.post(Task()));
    EXPECT_FALSE(loop.postAndWait(Task()));
    // 0 is the id of a refused timer, so a real timer must never get it.
    EXPECT_EQ(loop.addTimer(1ms, Task()), 0u);
    EXPECT_EQ(loop.pendingTasks(), 0u);
}

TEST(RunLoop, PostAndWaitOnMainThreadRunsInline) {
    RunLoop loop;
    int ran = 0;
    // Nothing has dispatched this loop yet, so a count of 1 shows that the call itself ran the
    // task.
    EXPECT_TRUE(loop.postAndWait([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    // Also from inside a task: the main thread never waits for itself.
    loop.post([&] {
        EXPECT_TRUE(loop.postAndWait([&] { ++ran; }));
        EXPECT_EQ(ran, 2);
    });
    loop.runUntilIdle();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(loop.pendingTasks(), 0u);
}

TEST(RunLoop, PostAndWaitFromOtherThreadReturnsAfterMainThreadRanIt) {
    RunLoop loop;
    const auto mainId = std::this_thread::get_id();
    std::vector<int> order;  // main thread only
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    bool result = false;
    std::thread worker([&] {
        loop.post([&] { order.push_back(1); });
        // Queued behind the post above by the same thread, so it must run second. The worker stays
        // blocked here until the main thread gets to it.
        result = loop.postAndWait([&] {
            ranOn = std::this_thread::get_id();
            order.push_back(2);
        });
        // Whatever the task wrote is visible once postAndWait returned.
        EXPECT_EQ(order, std::vector<int>({1, 2}));
        returned = true;
    });
    // Joining the worker before this would deadlock: it waits for a task that only this thread can
    // run.
    EXPECT_TRUE(loop.runUntil([&] { return returned.load(); }, 30s));
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(ranOn, mainId);
}

TEST(RunLoop, StopReleasesWaitersAndRefusesNewOnesUntilNextRun) {
    RunLoop loop;
    std::atomic<bool> ran{false};
    // -1 means the call has not returned yet, 0 that it was refused or released, 1 that its task
    // ran.
    std::atomic<int> result{-1};
    std::thread worker([&] { result = loop.postAndWait([&] { ran = true; }) ? 1 : 0; });
    // The worker must already be queued when stop() comes; otherwise this would test the refusal
    // of a new waiter, not the release of a waiting one.
    ASSERT_TRUE(waitFor([&] { return loop.pendingTasks() == 1; }));
    loop.stop();
    worker.join();
    EXPECT_EQ(result, 0);
    // The released waiter's task has left the queue too, so no later run can execute it.
    EXPECT_EQ(loop.pendingTasks(), 0u);

    // The stop also ends the next run at once; a waiter meanwhile is refused.
    loop.run();
    // This thread is joined without any dispatching, so the test would hang if the call were
    // queued instead of refused.
    std::thread late([&] { result = loop.postAndWait([&] { ran = true; }) ? 1 : 0; });
    late.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ran);

    // A run that begins accepts waiters again.
    std::thread again;
    // The waiter is started from inside a task because a call made before the run has begun would
    // still be refused.
    loop.post([&] { again = std::thread([&] { result = loop.postAndWait([&] { ran = true; }) ? 1 : 0; }); });
    EXPECT_TRUE(loop.runUntil([&] { return result.load() == 1; }, 30s));
    again.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(ran);
}

TEST(RunLoop, DestroyingTheLoopReleasesWaiters) {
    auto loop = std::make_unique<RunLoop>();
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    // The worker gets the raw pointer, so it does not read the unique_ptr while reset() is
    // changing it.
    std::thread worker([&, l = loop.get()] { result = l->postAndWait([&] { ran = true; }) ? 1 : 0; });
    ASSERT_TRUE(waitFor([&] { return loop->pendingTasks() == 1; }));
    loop.reset();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ran);
}

TEST(RunLoop, StopEndsRunAfterCurrentTaskAndKeepsTheRest) {
    RunLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.stop();
    });
    loop.post([&] { order.push_back(2); });
    // Both tasks were queued before the run, yet the stop takes effect between them. run() also
    // uses the stop up, so runUntilIdle() below is free to run the second task.
    loop.run();
    EXPECT_EQ(order, std::vector<int>({1}));
    EXPECT_EQ(loop.pendingTasks(), 1u);
    loop.runUntilIdle();
    EXPECT_EQ(order, std::vector<int>({1, 2}));
}

TEST(RunLoop, StopFromOtherThreadEndsAWaitingRun) {
    RunLoop loop;
    std::atomic<bool> entered{false};
    loop.post([&] { entered = true; });
    std::thread stopper([&] {
        // A stop that came before the run had started would end it at once, perhaps before the
        // task had set entered.
        ASSERT_TRUE(waitFor([&] { return entered.load(); }));
        loop.stop();
    });
    loop.run();  // Returns only through the stop.
    stopper.join();
    EXPECT_TRUE(entered);
}

TEST(RunLoop, RunForReturnsAfterAboutItsTime) {
    RunLoop loop;
    const auto start = Clock::now();
    loop.runFor(50ms);
    const auto took = Clock::now() - start;
    // The lower bound is exact; the upper one is loose so that a busy machine does not fail the
    // test.
    EXPECT_GE(took, 50ms);
    EXPECT_LT(took, 5s);
}

TEST(RunLoop, SelfRepostingTaskStarvesNeitherTimersNorRunFor) {
    RunLoop loop;
    long passes = 0;
    // Each run queues the next, so the queue is never empty. A loop that drained it before looking
    // at timers or its deadline would never get to either.
    std::function<void()> again = [&] {
        ++passes;
        loop.post(again);
    };
    loop.post(again);
    bool timerFired = false;
    loop.addTimer(10ms, [&] { timerFired = true; });
    const auto start = Clock::now();
    loop.runFor(60ms);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_TRUE(timerFired);
    EXPECT_GT(passes, 1);
}

TEST(RunLoop, RunUntilIdleDoesNotWaitForLaterTimers) {
    RunLoop loop;
    bool fired = false;
    loop.addTimer(1h, [&] { fired = true; });
    int ran = 0;
    loop.post([&] { loop.post([&] { ++ran; }); });
    const auto start = Clock::now();
    // Idle takes in tasks posted by tasks, hence the nested post, but not a timer that is still an
    // hour away.
    loop.runUntilIdle();
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(fired);
}

TEST(RunLoop, RunUntilReportsTimeoutAndSuccess) {
    RunLoop loop;
    EXPECT_FALSE(loop.runUntil([] { return false; }, 20ms));
    int n = 0;
    for (int i = 0; i < 3; ++i) loop.post([&] { ++n; });
    EXPECT_TRUE(loop.runUntil([&] { return n == 3; }, 30s));
}

TEST(RunLoop, ThrowingTaskLeavesLoopUsable) {
    RunLoop loop;
    loop.post([] { throw std::runtime_error("task failed"); });
    int after = 0;
    loop.post([&] { ++after; });
    // The exception passes through the loop to the caller. The task behind the throwing one must
    // then run exactly once, neither lost nor repeated.
    EXPECT_THROW(loop.runUntilIdle(), std::runtime_error);
    loop.runUntilIdle();
    EXPECT_EQ(after, 1);

    std::atomic<bool> done{false};
    // A wait from another thread shows that the loop still accepts and releases waiters after the
    // throw.
    std::thread worker([&] { done = loop.postAndWait([] {}); });
    EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, 30s));
    worker.join();
}

TEST(RunLoop, MainThreadIsTheConstructingThreadUnlessSet) {
    RunLoop loop;
    EXPECT_TRUE(loop.isMainThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = loop.isMainThread(); }).join();
    EXPECT_FALSE(elsewhere);

    // Another thread takes the loop over and drains it.
    int ran = 0;
    loop.post([&] { ++ran; });
    bool ownsIt = false;
    std::thread([&] {
        // This has to precede runUntilIdle(), since dispatching from a thread that is not the
        // loop's main thread aborts.
        loop.setMainThread();
        ownsIt = loop.isMainThread();
        loop.runUntilIdle();
    }).join();
    EXPECT_TRUE(ownsIt);
    EXPECT_EQ(ran, 1);
    // Ownership moved for good: it does not return to the constructing thread when the other one
    // ends.
    EXPECT_FALSE(loop.isMainThread());
}

TEST(RunLoopDeathTest, DispatchOffMainThreadAborts) {
    // The threadsafe style runs the test binary afresh for the death statement instead of only
    // forking, which suits a statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RunLoop loop;
    EXPECT_DEATH(std::thread([&] { loop.runUntilIdle(); }).join(), "off the loop's main thread");
}

TEST(MainThreadDeathTest, AssertAbortsOffTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passing here shows that the abort below comes from the thread and not from the macro itself.
    QV_ASSERT_MAIN_THREAD();  // The test body runs on the process's initial thread.
    EXPECT_DEATH(std::thread([] { QV_ASSERT_MAIN_THREAD(); }).join(), "must run on the main thread");
}

TEST(MainLoop, FreeFunctionsServeTheProcessInitialThread) {
    EXPECT_TRUE(isMainThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = isMainThread(); }).join();
    EXPECT_FALSE(elsewhere);

    std::vector<int> order;
    std::atomic<bool> waited{false};
    std::thread worker([&] {
        post([&] { order.push_back(1); });
        waited = postAndWait([&] { order.push_back(2); });
    });
    EXPECT_TRUE(runUntil([&] { return waited.load(); }, 30s));
    worker.join();
    post([&] { order.push_back(3); });
    // The process-wide loop outlives this test, so the task that refers to order must run before
    // the test returns.
    runUntilIdle();
    EXPECT_EQ(order, std::vector<int>({1, 2, 3}));
}

namespace {

// Stands in for a toolkit backend: it never blocks in run() on its own
// condition; tests call dispatch() themselves, as a toolkit's event handler
// would, and look at the wake-ups.
class RecordingBackend : public Backend {
public:
    void wakeUp() override { wakeUps.fetch_add(1); }
    // One pass, then the check for an end, then a nap until a wake-up or the next due time.
    // Wake-ups are counted, so one that arrives between the pass and the nap ends the nap at once
    // instead of being lost.
    void run(RunLoop& loop) override {
        runs.fetch_add(1);
        for (;;) {
            const Clock::time_point next = loop.dispatch();
            if (loop.shouldReturn()) return;
            while (wakeUps.exchange(0) == 0 && Clock::now() < next) std::this_thread::sleep_for(1ms);
        }
    }
    std::atomic<int> wakeUps{0};
    std::atomic<int> runs{0};
};

}  // namespace

TEST(RunLoopBackend, InstalledBackendIsWokenAndDrivesDispatch) {
    RunLoop loop;
    loop.post([] {});
    auto backend = std::make_shared<RecordingBackend>();
    loop.installBackend(backend);
    // Work queued before the install is announced to the new backend.
    EXPECT_GE(backend->wakeUps.exchange(0), 1);
    loop.dispatch();

    int ran = 0;
    std::thread([&] { loop.post([&] { ++ran; }); }).join();
    // Posting only wakes the backend; the task itself waits for the dispatch() below. exchange(0)
    // also clears the count, so the next check sees new wake-ups only.
    EXPECT_GE(backend->wakeUps.exchange(0), 1);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(loop.dispatch(), Clock::time_point::max());
    EXPECT_EQ(ran, 1);

    // A timer earlier than any other wakes the backend; dispatch() asks to
    // be called again by its due time.
    const auto before = Clock::now();
    std::thread([&] { loop.addTimer(1h, [] {}); }).join();
    EXPECT_GE(backend->wakeUps.exchange(0), 1);
    const auto next = loop.dispatch();
    // The timer was made between before and now, so its due time must lie between those two plus
    // one hour.
    EXPECT_GE(next, before + 1h);
    EXPECT_LE(next, Clock::now() + 1h);

    // stop() wakes it too, and the run calls go through it.
    bool fired = false;
    loop.addTimer(5ms, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 30s));
    EXPECT_EQ(backend->runs, 1);
    backend->wakeUps = 0;
    loop.stop();
    EXPECT_GE(backend->wakeUps.load(), 1);
    loop.run();  // Consumes the stop.

    loop.installBackend(nullptr);
    int later = 0;
    loop.post([&] { ++later; });
    loop.runFor(1ms);
    EXPECT_EQ(later, 1);
    // Still 1: neither the run() that only used up the stop nor the runFor() after the removal
    // entered the backend.
    EXPECT_EQ(backend->runs, 1);
}
