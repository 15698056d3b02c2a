/*
 * Checks that WLock can be taken repeatedly by its holder, shuts out other threads until it is
 * unlocked as often as locked, and knows its owner in debug builds. Since the holder's own TryLock
 * succeeds, whether the lock is free can only be seen from a second thread, which TryLockElsewhere
 * supplies. WAutoLock is tested on top of this as the scoped form.
 */
#include "framecore/zarivuve/WLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// These tests lock recursively, unlock by hand and lock across threads on
// purpose: what the analysis would flag in other code is what they check.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

using ZARIVUVE::WAutoLock;
using ZARIVUVE::WLock;

namespace {
// TryLock from a thread that does not hold the lock.
bool TryLockElsewhere(WLock& lock) {
    bool taken = false;
    // The join below orders the write to taken before the read in the return, so a plain bool is
    // enough.
    std::thread t([&] {
        taken = lock.TryLock();
        if (taken) lock.UnLock();
    });
    t.join();
    return taken;
}
}  // namespace

TEST(WLock, HolderReentersAndMustUnlockAsOften) {
    WLock lock;
    ASSERT_EQ(lock.Lock(), 0);
    ASSERT_EQ(lock.Lock(), 0);
    EXPECT_TRUE(lock.TryLock());  // a third level by the holder
    EXPECT_FALSE(TryLockElsewhere(lock));
    EXPECT_EQ(lock.UnLock(), 0);
    EXPECT_EQ(lock.UnLock(), 0);
    EXPECT_FALSE(TryLockElsewhere(lock)) << "still held once";
    EXPECT_EQ(lock.UnLock(), 0);
    EXPECT_TRUE(TryLockElsewhere(lock));
}

TEST(WAutoLock, HoldsForItsScopeAndAcceptsNull) {
    WLock lock;
    {
        WAutoLock hold(&lock);
        EXPECT_FALSE(TryLockElsewhere(lock));
        WAutoLock nested(&lock);
        // A null lock makes the guard do nothing, both here and on leaving the scope.
        WAutoLock none(nullptr);
    }
    EXPECT_TRUE(TryLockElsewhere(lock));
}

TEST(WAutoLock, ExcludesOtherThreads) {
    WLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                WAutoLock hold(&lock);
                WAutoLock again(&lock);
                // A plain long, so any gap in the exclusion can lose increments and leave the
                // total below 160000. The second guard nests on purpose: its release must not let
                // another thread in.
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8 * 20000);
}

TEST(WLock, KnowsWhetherTheCallingThreadHoldsIt) {
    if (!QV_DCHECK_IS_ON) GTEST_SKIP() << "debug checks are off in this build";
    WLock lock;
    EXPECT_FALSE(lock.HeldByCurrentThread());
    lock.Lock();
    lock.Lock();
    EXPECT_TRUE(lock.HeldByCurrentThread());
    // Starts as true, so the false expected below must come from the thread.
    bool elsewhere = true;
    std::thread([&] { elsewhere = lock.HeldByCurrentThread(); }).join();
    EXPECT_FALSE(elsewhere);
    lock.UnLock();
    EXPECT_TRUE(lock.HeldByCurrentThread()) << "still held once";
    lock.UnLock();
    EXPECT_FALSE(lock.HeldByCurrentThread());
    ASSERT_TRUE(lock.TryLock());
    EXPECT_TRUE(lock.HeldByCurrentThread());
    lock.UnLock();
    EXPECT_FALSE(lock.HeldByCurrentThread());
}

TEST(WLockDeathTest, AssertHeldAbortsUnlessTheCallerHoldsIt) {
    if (!QV_DCHECK_IS_ON) GTEST_SKIP() << "debug checks are off in this build";
    // The threadsafe style runs the death test in a freshly started process instead of a bare
    // fork, which matters because one of the statements starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WLock lock;
    EXPECT_DEATH(lock.AssertHeld(), "check failed: HeldByCurrentThread");
    lock.Lock();
    lock.AssertHeld();
    // Held, but by another thread.
    EXPECT_DEATH(std::thread([&] { lock.AssertHeld(); }).join(), "check failed");
    lock.UnLock();
}
