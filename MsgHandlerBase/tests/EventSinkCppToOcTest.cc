#include "MsgHandlerBase/EventSinkCppToOc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "MsgHandlerBase/MsgHandler.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"

namespace rl = platform::runloop;
using namespace std::chrono_literals;

namespace {

// Notes every message it gets and on which thread.
class Recorder : public MsgHandler {
public:
    bool handleMsg(void* msg) override {
        if (!rl::isMainThread()) offMain = true;
        got.push_back(reinterpret_cast<intptr_t>(msg));
        return true;
    }
    std::vector<intptr_t> got;
    bool offMain = false;
};

void* Msg(intptr_t n) {
    return reinterpret_cast<void*>(n);
}

TEST(EventSinkCppToOc, BurstFromOneWorkerArrivesInOrderOnTheMainThread) {
    Recorder r;
    EventSinkCppToOcWarp bridge(static_cast<MsgHandler*>(&r));
    constexpr int kCount = 5000;
    std::thread worker([&] {
        for (intptr_t i = 1; i <= kCount; ++i) ASSERT_TRUE(bridge.sendMsgToMainMsg(Msg(i)));
    });
    worker.join();
    // Nothing runs inside the post, whatever the thread.
    EXPECT_TRUE(r.got.empty());
    rl::runUntilIdle();
    ASSERT_EQ(r.got.size(), static_cast<size_t>(kCount));
    for (intptr_t i = 0; i < kCount; ++i) ASSERT_EQ(r.got[i], i + 1);
    EXPECT_FALSE(r.offMain);
}

TEST(EventSinkCppToOc, QueuedBeforeTheWrapperGoesIsDroppedAndANewWrapperDelivers) {
    Recorder first, second;
    auto bridge = std::make_unique<EventSinkCppToOcWarp>(static_cast<MsgHandler*>(&first));
    bridge->sendMsgToMainMsg(Msg(1));
    bridge->sendMsgToMainMsg(Msg(2));
    bridge.reset();
    bridge = std::make_unique<EventSinkCppToOcWarp>(static_cast<MsgHandler*>(&second));
    bridge->sendMsgToMainMsg(Msg(3));
    rl::runUntilIdle();
    EXPECT_TRUE(first.got.empty());
    EXPECT_EQ(second.got, std::vector<intptr_t>{3});
}

TEST(EventSinkCppToOc, PostingNeverWaitsForABusyMainThread) {
    Recorder r;
    EventSinkCppToOcWarp bridge(static_cast<MsgHandler*>(&r));
    // The main thread is not running its loop: posts from a worker still
    // return at once.
    auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        for (intptr_t i = 0; i < 100; ++i) bridge.sendMsgToMainMsg(Msg(i));
    });
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    rl::runUntilIdle();
    EXPECT_EQ(r.got.size(), 100u);
}

// The owner stops on another thread while the main thread is inside its
// handler: the wrapper's deletion returns only after that call ended, so the
// owner may go right after.
TEST(EventSinkCppToOc, DeletingOffTheMainThreadWaitsForTheDeliveryInProgress) {
    struct Slow : MsgHandler {
        bool handleMsg(void*) override {
            inside = true;
            std::this_thread::sleep_for(200ms);
            inside = false;
            done = true;
            return true;
        }
        std::atomic<bool> inside{false}, done{false};
    } slow;
    auto bridge = std::make_unique<EventSinkCppToOcWarp>(static_cast<MsgHandler*>(&slow));
    bridge->sendMsgToMainMsg(Msg(1));
    std::atomic<bool> deleted{false};
    bool doneWhenDeleted = false;
    std::thread stopper([&] {
        while (!slow.inside) std::this_thread::sleep_for(1ms);
        bridge.reset();
        doneWhenDeleted = slow.done;
        deleted = true;
    });
    rl::runUntil([&] { return deleted.load(); }, 5s);
    stopper.join();
    EXPECT_TRUE(doneWhenDeleted);
}

}  // namespace
