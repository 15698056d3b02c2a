/*
 * Checks that work sent through a Receiver is dropped once it is invalidated or destroyed, while
 * work posted straight to the loop still runs. Each test builds its own RunLoop, so the test's
 * thread is the main thread and tasks run only while the test drives the loop. Most record what
 * ran in a vector or counter and compare it afterwards. The threaded tests use atomics and
 * waitFor() to reach a known state before invalidating.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/runloop/RunLoop.h"

using namespace platform::runloop;
using namespace std::chrono_literals;

namespace {

// Polls pred about every 1 ms and gives up with false once bound has passed, so a broken handshake
// between threads fails the test instead of hanging it.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds bound = 10s) {
    const auto end = Clock::now() + bound;
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(Receiver, PendingPostsAndTimersAreDroppedWhenItGoesAway) {
    RunLoop loop;
    std::vector<int> order;
    auto capture = std::make_shared<int>(0);
    {
        Receiver r(loop);
        loop.post([&] { order.push_back(1); });
        EXPECT_TRUE(r.post([&, capture] { order.push_back(100); }));
        loop.post([&] { order.push_back(2); });
        EXPECT_TRUE(r.post([&, capture] { order.push_back(101); }));
        EXPECT_NE(r.addTimer(0ms, [&, capture] { order.push_back(102); }), 0u);
        EXPECT_NE(r.addRepeatingTimer(1ms, [&, capture] { order.push_back(103); }), 0u);
        // One reference is the local and four belong to the receiver's callbacks: 1 + 4 = 5. The
        // two loop.post() lambdas don't use capture, so they add none.
        EXPECT_EQ(capture.use_count(), 5);
    }
    // The dropped work let go of what it held at once.
    EXPECT_EQ(capture.use_count(), 1);
    EXPECT_EQ(loop.pendingTasks(), 2u);
    // Long enough for the 0 ms and 1 ms timers to have come due, had they survived.
    loop.runFor(20ms);
    EXPECT_EQ(order, std::vector<int>({1, 2}));
}

TEST(Receiver, InvalidatedByEarlierTaskOfTheSamePass) {
    RunLoop loop;
    std::optional<Receiver> r;
    r.emplace(loop);
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        r.reset();
    });
    r->post([&] { order.push_back(2); });
    loop.post([&] { order.push_back(3); });
    // A single pass: all three tasks were queued before it began, so the second is dropped
    // although it already belonged to the running pass.
    loop.dispatch();
    EXPECT_EQ(order, std::vector<int>({1, 3}));
}

TEST(Receiver, InvalidateFromItsOwnTaskDropsTheRest) {
    RunLoop loop;
    Receiver r(loop);
    std::vector<int> order;
    r.post([&] {
        order.push_back(1);
        r.invalidate();  // On the main thread, inside its own task: must not wait for itself.
        EXPECT_FALSE(r.isValid());
    });
    r.post([&] { order.push_back(2); });
    loop.runUntilIdle();
    EXPECT_EQ(order, std::vector<int>({1}));
}

TEST(Receiver, InvalidReceiverRefusesNewWork) {
    RunLoop loop;
    Receiver r(loop);
    EXPECT_TRUE(r.isValid());
    r.invalidate();
    EXPECT_FALSE(r.isValid());
    int ran = 0;
    EXPECT_FALSE(r.post([&] { ++ran; }));
    EXPECT_FALSE(r.postAndWait([&] { ++ran; }));
    EXPECT_EQ(r.addTimer(0ms, [&] { ++ran; }), 0u);
    EXPECT_EQ(r.addRepeatingTimer(1ms, [&] { ++ran; }), 0u);
    loop.runFor(5ms);
    EXPECT_EQ(ran, 0);
}

TEST(Receiver, RepeatingTimerStopsWhenItsCallbackInvalidatesTheReceiver) {
    RunLoop loop;
    Receiver r(loop);
    int fired = 0;
    r.addRepeatingTimer(1ms, [&] {
        if (++fired == 2) r.invalidate();
    });
    // Two beats are needed: the first shows that the timer repeats, the second invalidates from
    // inside the callback.
    ASSERT_TRUE(loop.runUntil([&] { return fired >= 2; }, 30s));
    // A timer of the same beat on the loop itself: once it has fired a few
    // times, the receiver's would have fired again had it not stopped.
    int witness = 0;
    loop.addRepeatingTimer(1ms, [&] { ++witness; });
    ASSERT_TRUE(loop.runUntil([&] { return witness >= 5; }, 30s));
    EXPECT_EQ(fired, 2);
}

// The owner stops a worker on the main thread while the worker waits for the
// main thread: invalidating the receiver lets the worker go instead of
// deadlocking the join.
TEST(Receiver, InvalidateReleasesWaiterWhileMainThreadIsBlocked) {
    RunLoop loop;
    Receiver r(loop);
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    std::thread worker([&] { result = r.postAndWait([&] { ran = true; }) ? 1 : 0; });
    // Once the task is counted as queued, invalidate() has a waiter to release rather than a later
    // call to refuse.
    ASSERT_TRUE(waitFor([&] { return loop.pendingTasks() == 1; }));
    r.invalidate();
    // Nothing runs the loop here, so join() returns only because postAndWait() was released with
    // false.
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(loop.pendingTasks(), 0u);
    loop.runUntilIdle();
    EXPECT_FALSE(ran);
}

TEST(Receiver, InvalidateOffMainThreadWaitsForTaskInProgress) {
    RunLoop loop;
    Receiver r(loop);
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> finishedBeforeInvalidateReturned{false};
    r.post([&] {
        started = true;
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    std::thread owner([&] {
        // Holds invalidate() back until the task is in its 50 ms sleep, so the call overlaps a
        // running task.
        ASSERT_TRUE(waitFor([&] { return started.load(); }));
        r.invalidate();
        finishedBeforeInvalidateReturned = finished.load();
    });
    loop.runUntilIdle();
    owner.join();
    EXPECT_TRUE(finishedBeforeInvalidateReturned);
}

TEST(Receiver, OutlivingItsLoopIsHarmless) {
    auto loop = std::make_unique<RunLoop>();
    Receiver r(*loop);
    r.post([] {});
    loop.reset();
    EXPECT_FALSE(r.post([] {}));
    EXPECT_FALSE(r.postAndWait([] {}));
    EXPECT_EQ(r.addTimer(1ms, [] {}), 0u);
    r.invalidate();
    EXPECT_FALSE(r.isValid());
}

TEST(Receiver, PostsFromOtherThreadsAfterInvalidateNeverRun) {
    RunLoop loop;
    auto r = std::make_unique<Receiver>(loop);
    std::atomic<bool> go{true};
    std::atomic<int> ranAfter{0};
    std::atomic<bool> invalidated{false};
    std::thread poster([&] {
        while (go) {
            r->post([&] {
                if (invalidated) ++ranAfter;
            });
            std::this_thread::sleep_for(20us);
        }
    });
    loop.runFor(10ms);
    // Invalidated but not destroyed, because the poster thread keeps calling through r until it is
    // joined.
    r->invalidate();
    // Set on the thread that runs the tasks, after invalidate() returned, so any task that sees
    // true ran too late.
    invalidated = true;
    loop.runFor(10ms);
    go = false;
    poster.join();
    loop.runUntilIdle();
    EXPECT_EQ(ranAfter, 0);
}
