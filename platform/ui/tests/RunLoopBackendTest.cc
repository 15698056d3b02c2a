/*
 * Checks that the platform run loop works on top of Qt's event loop: posts, waits, timers and
 * nested runs are served whether Qt is in a modal loop, a plain run or a single round of event
 * processing. Runs on the main thread are ended by a callback that the loop itself delivers, so a
 * lost post would leave most of these tests hanging.
 */
#include "platform/ui/QtRunLoopBackend.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Modal.h"
#include "platform/ui/testing/UiTesting.h"

namespace platform::ui {
namespace {

namespace rl = platform::runloop;

class RunLoopBackendTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureApplication(); }
};

TEST_F(RunLoopBackendTest, PostsFromAnotherThreadDrainInsideAModalLoop) {
    QWidget window;
    window.resize(200, 100);
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        rl::post([&] {
            ran = true;
            stopModalWithCode(77);
        });
    });
    const int code = runModalForWindow(&window);
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 77);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(RunLoopBackendTest, PostAndWaitFromAWorkerIsServedByQtsLoop) {
    std::atomic<int> value{0};
    std::thread worker([&] {
        EXPECT_TRUE(rl::postAndWait([&] { value = 5; }));
        // Queued once postAndWait() has returned, so the value is set before the loop is told to
        // stop.
        rl::post([] { rl::stop(); });
    });
    rl::run();
    // Joining before run() would deadlock: the worker waits until this thread's loop has served
    // its call.
    worker.join();
    EXPECT_EQ(value, 5);
}

TEST_F(RunLoopBackendTest, RunLoopTimersFireAndQtEventsStillFlow) {
    bool qtTimerFired = false, loopTimerFired = false;
    QTimer::singleShot(5, [&] { qtTimerFired = true; });
    rl::addTimer(std::chrono::milliseconds(20), [&] {
        loopTimerFired = true;
        rl::stop();
    });
    // Five seconds is an upper limit; the 20 ms timer normally ends the run, well after Qt's 5 ms
    // timer.
    rl::runFor(std::chrono::seconds(5));
    EXPECT_TRUE(loopTimerFired);
    EXPECT_TRUE(qtTimerFired);
}

TEST_F(RunLoopBackendTest, NestedRunsReturnInnermostFirst) {
    std::string log;
    rl::post([&] {
        log += "outer ";
        rl::post([&] {
            log += "inner ";
            rl::stop();
        });
        // Starts a second loop inside the callback. The post above runs there and its stop() ends
        // this inner loop alone; the stop() further down then ends the outer one.
        rl::run();
        log += "back ";
        rl::stop();
    });
    rl::run();
    EXPECT_EQ(log, "outer inner back ");
}

TEST_F(RunLoopBackendTest, PostsDrainUnderPlainProcessEventsToo) {
    bool ran = false;
    rl::post([&] { ran = true; });
    testing::processEvents(20);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace platform::ui
