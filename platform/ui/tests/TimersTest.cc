/*
 * Checks timers on a hand-driven clock and on Qt's loop, and the switch that decides which factory
 * makes them. With the manual factory nothing fires until the test advances the time, so order and
 * due times can be checked exactly. The Qt test can't control time and waits for a number of calls
 * instead.
 */
#include "platform/ui/Timers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <string>

#include "platform/ui/testing/UiTesting.h"

namespace platform::ui {
namespace {

using std::chrono::milliseconds;

TEST(ManualTimers, FireInTimeOrderOnlyWhenTimeIsAdvanced) {
    ManualTimerFactory f;
    std::string log;
    auto a = f.createTimer(), b = f.createTimer(), c = f.createTimer();
    a->start(milliseconds(300), false, [&] { log += "a"; });
    b->start(milliseconds(100), true, [&] { log += "b"; });
    c->start(milliseconds(250), false, [&] { log += "c"; });
    EXPECT_EQ(f.pendingCount(), 3u);
    // One millisecond short of the first due time.
    f.advance(milliseconds(99));
    EXPECT_EQ(log, "");
    // Passes through each due time in turn: b at 100 and 200, c at 250, then a and b, both due at
    // 300.
    f.advance(milliseconds(201));  // now 300
    // At 300 the one-shot started first runs before the repeat re-armed at 200.
    EXPECT_EQ(log, "bbcab");
    EXPECT_FALSE(a->isActive());
    EXPECT_TRUE(b->isActive());
    b->stop();
    // The one-shots a and c are finished and b was stopped, so nothing is left to fire.
    EXPECT_EQ(f.pendingCount(), 0u);
    EXPECT_FALSE(f.fireNext());
}

TEST(ManualTimers, ATimerRestartedFromItsCallbackCountsFromItsDueTime) {
    ManualTimerFactory f;
    auto t = f.createTimer();
    std::vector<long> fired;
    // Captured by reference in its own body so that it can pass itself on again; it has to stay
    // alive until advance() is done.
    std::function<void()> step = [&] {
        fired.push_back(long(f.now().count()));
        if (fired.size() < 3) t->start(milliseconds(100), false, step);
    };
    t->start(milliseconds(100), false, step);
    // One big step still gives 100, 200 and 300: the clock stands at the due time during each
    // callback, not at the end of the step.
    f.advance(milliseconds(1000));
    EXPECT_EQ(fired, (std::vector<long>{100, 200, 300}));
}

TEST(ManualTimers, ADestroyedTimerNeverFires) {
    ManualTimerFactory f;
    bool fired = false;
    {
        auto t = f.createTimer();
        t->start(milliseconds(10), false, [&] { fired = true; });
    }
    f.advance(milliseconds(100));
    EXPECT_FALSE(fired);
}

TEST(QtTimers, FireOnTheQtLoop) {
    testing::ensureApplication();
    auto t = timerFactory().createTimer();
    int count = 0;
    t->start(milliseconds(5), true, [&] {
        // Stops the timer from within its own callback.
        if (++count == 3) t->stop();
    });
    QElapsedTimer clock;
    clock.start();
    while (count < 3 && clock.elapsed() < 5000) testing::processEvents(5);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(t->isActive());
}

TEST(TimerFactorySeam, InstalledFactoryMakesTheTimers) {
    auto manual = std::make_shared<ManualTimerFactory>();
    setTimerFactory(manual);
    auto t = timerFactory().createTimer();
    t->start(milliseconds(50), false, [] {});
    EXPECT_EQ(manual->pendingCount(), 1u);
    // The factory is shared by the whole process, so it has to be put back for later tests. manual
    // keeps the old one alive, which keeps the address comparison meaningful.
    setTimerFactory(nullptr);
    EXPECT_NE(&timerFactory(), manual.get());
}

}  // namespace
}  // namespace platform::ui
