/*
 * Checks a mutex that its holder may not take again, its scoped lock and the condition that works
 * with both. Shared data sits beside its mutex in Counter and Flag, and the threads touch it only
 * under a WMutexLock. Waiting follows one pattern: test the flag in a loop, let Wait release the
 * mutex and take it back, then test again. The ownership and abort tests need the debug checks and
 * skip themselves without them.
 */
#include "framecore/zarivuve/WMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using ZARIVUVE::WCondition;
using ZARIVUVE::WMutex;
using ZARIVUVE::WMutexLock;

namespace {
// Constant-initialised: usable by static constructors of other files.
constinit WMutex g_StaticMutex;

// Tries from a new thread because the caller may hold the mutex, and a second attempt on the
// holding thread is not allowed. A mutex that was taken is released again, so the probe leaves no
// trace.
bool TryLockElsewhere(WMutex& mutex) {
    bool taken = false;
    std::thread t([&] {
        if (mutex.TryLock()) {
            taken = true;
            mutex.UnLock();
        }
    });
    t.join();
    return taken;
}

struct Counter {
    WMutex lock;
    // The annotation lets clang's thread safety analysis reject access to the field without the
    // lock.
    long value QV_GUARDED_BY(lock) = 0;
};

struct Flag {
    WMutex lock;
    WCondition changed;
    bool set QV_GUARDED_BY(lock) = false;
    int waiters QV_GUARDED_BY(lock) = 0;
};
}  // namespace

TEST(WMutex, ExcludesOtherThreads) {
    Counter counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                WMutexLock hold(counter.lock);
                ++counter.value;
            }
        });
    }
    for (auto& t : threads) t.join();
    // The threads are finished, but value is still declared as guarded, so it is read under the
    // lock.
    WMutexLock hold(counter.lock);
    EXPECT_EQ(counter.value, 8 * 20000);
}

TEST(WMutexLock, LetsGoAndTakesAgainInsideItsScope) {
    WMutex mutex;
    {
        WMutexLock hold(mutex);
        EXPECT_TRUE(hold.Held());
        EXPECT_FALSE(TryLockElsewhere(mutex));
        hold.UnLock();
        EXPECT_FALSE(hold.Held());
        EXPECT_TRUE(TryLockElsewhere(mutex));
        // Taken again by hand, so the destructor has to release it at the end of this scope.
        hold.Lock();
        EXPECT_FALSE(TryLockElsewhere(mutex));
    }
    EXPECT_TRUE(TryLockElsewhere(mutex));
    {
        WMutexLock hold(mutex);
        hold.UnLock();
    }  // the destructor does not unlock a second time
    EXPECT_TRUE(TryLockElsewhere(mutex));
    WMutexLock global(g_StaticMutex);
    EXPECT_FALSE(TryLockElsewhere(g_StaticMutex));
}

TEST(WMutex, KnowsWhetherTheCallingThreadHoldsIt) {
    if (!QV_DCHECK_IS_ON) GTEST_SKIP() << "debug checks are off in this build";
    WMutex mutex;
    EXPECT_FALSE(mutex.HeldByCurrentThread());
    {
        WMutexLock hold(mutex);
        EXPECT_TRUE(mutex.HeldByCurrentThread());
        // Starts as true, so a false result proves that the other thread really answered.
        bool elsewhere = true;
        std::thread([&] { elsewhere = mutex.HeldByCurrentThread(); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(mutex.HeldByCurrentThread());
    if (mutex.TryLock()) {
        EXPECT_TRUE(mutex.HeldByCurrentThread());
        mutex.UnLock();
    } else {
        ADD_FAILURE() << "TryLock failed on a free mutex";
    }
    EXPECT_FALSE(mutex.HeldByCurrentThread());
}

TEST(WCondition, WakesAWaiterWhoseConditionCameTrue) {
    Flag flag;
    std::thread waiter([&] {
        WMutexLock hold(flag.lock);
        // Announces the waiter under the mutex. The main thread can see the count only after Wait
        // has let the mutex go, so the flag is set while the waiter is waiting.
        ++flag.waiters;
        flag.changed.NotifyAll();
        while (!flag.set) flag.changed.Wait(hold);
        // Back from the wait with the mutex held.
        EXPECT_TRUE(flag.lock.HeldByCurrentThread());
    });
    {
        WMutexLock hold(flag.lock);
        // The waiter's wait lets the mutex go: otherwise this would hang.
        while (flag.waiters == 0) flag.changed.Wait(hold);
        // Changed under the mutex, so the waiter cannot test the old value and then miss the
        // notification before it starts to wait.
        flag.set = true;
        flag.changed.NotifyAll();
    }
    waiter.join();
}

TEST(WCondition, TimedWaitTellsATimeoutFromAWakeUp) {
    Flag flag;
    WMutexLock hold(flag.lock);
    const auto start = WCondition::Clock::now();
    // A wake-up without cause returns true and the loop waits again; only a timeout ends it, since
    // nobody sets the flag yet.
    bool woken = true;
    while (!flag.set && woken) woken = flag.changed.WaitFor(hold, std::chrono::milliseconds(30));
    EXPECT_FALSE(woken);
    EXPECT_GE(WCondition::Clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_TRUE(flag.lock.HeldByCurrentThread());

    // This thread blocks on the mutex, which hold still owns, until WaitUntil below releases it.
    std::thread setter([&] {
        WMutexLock other(flag.lock);
        flag.set = true;
        flag.changed.NotifyAll();
    });
    const auto deadline = WCondition::Clock::now() + std::chrono::minutes(2);
    // An absolute deadline keeps repeated wake-ups from extending the total wait, as a fresh
    // duration each time would.
    while (!flag.set && flag.changed.WaitUntil(hold, deadline)) {
    }
    EXPECT_TRUE(flag.set) << "woken by the setter long before the deadline";
    // Released before the join: had the wait timed out, the setter could still need the mutex and
    // the join would hang.
    hold.UnLock();
    setter.join();
}

// The second lock below is the fault under test, which the analysis flags.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif
TEST(WMutexDeathTest, TakingItAgainOnTheHoldingThreadAborts) {
    if (!QV_DCHECK_IS_ON) GTEST_SKIP() << "debug checks are off in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WMutex mutex;
    EXPECT_DEATH(mutex.AssertHeld(), "check failed: HeldByCurrentThread");
    // The second lock must end the process through a debug check. Without that check the thread
    // would wait for itself, which is why the test is skipped in other builds.
    EXPECT_DEATH(
        {
            WMutexLock hold(mutex);
            WMutexLock again(mutex);
        },
        "check failed");
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
