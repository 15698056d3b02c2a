/*
 * Checks that a WThreadChecker binds to the first thread that asks it, stays bound until Detach,
 * and aborts a guarded method entered on another thread. Worker shows the intended use: each
 * method states its thread before it touches the guarded count. The tests skip when debug checks
 * are off.
 */
#include "framecore/zarivuve/WThreadChecker.h"

#include <gtest/gtest.h>

#include <thread>

using ZARIVUVE::WThreadChecker;

namespace {

// The join comes before the return, so the plain bool is read only after the other thread has
// written it.
bool IsCurrentElsewhere(WThreadChecker const& checker) {
    bool current = false;
    std::thread([&] { current = checker.IsCurrent(); }).join();
    return current;
}

// A worker object as the checker is meant for: its count belongs to the
// thread that first runs it.
class Worker {
public:
    void Step() {
        QV_DCHECK_RUN_ON(&m_Thread);
        ++m_Steps;
    }
    int Steps() {
        QV_DCHECK_RUN_ON(&m_Thread);
        return m_Steps;
    }

private:
    WThreadChecker m_Thread;
    int m_Steps QV_GUARDED_BY(m_Thread) = 0;
};

}  // namespace

TEST(WThreadChecker, BindsToTheFirstThreadThatAsks) {
    if (!QV_DCHECK_IS_ON) GTEST_SKIP() << "debug checks are off in this build";
    WThreadChecker checker;
    // Made here, first asked on another thread: that thread is the one.
    EXPECT_TRUE(IsCurrentElsewhere(checker));
    EXPECT_FALSE(checker.IsCurrent());
    EXPECT_FALSE(IsCurrentElsewhere(checker)) << "a third thread is not the bound one";
}

TEST(WThreadChecker, DetachLetsTheNextThreadBind) {
    if (!QV_DCHECK_IS_ON) GTEST_SKIP() << "debug checks are off in this build";
    WThreadChecker checker;
    // This question binds the checker to the test's own thread.
    EXPECT_TRUE(checker.IsCurrent());
    EXPECT_FALSE(IsCurrentElsewhere(checker));
    checker.Detach();
    EXPECT_TRUE(IsCurrentElsewhere(checker));
    EXPECT_FALSE(checker.IsCurrent());
}

TEST(WThreadCheckerDeathTest, AnEntryOffItsThreadAborts) {
    if (!QV_DCHECK_IS_ON) GTEST_SKIP() << "debug checks are off in this build";
    // This style runs the test binary afresh for the child process instead of continuing from a
    // plain fork, which suits a test that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Worker worker;
    std::thread([&] { worker.Step(); }).join();
    EXPECT_DEATH(worker.Step(), "check failed: \\(&m_Thread\\)->IsCurrent\\(\\)");
    EXPECT_DEATH(worker.Steps(), "check failed");
}
