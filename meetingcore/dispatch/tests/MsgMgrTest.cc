/*
 * Checks three ways a message travels: the broadcast to registered handlers on the main thread, a
 * bridge that delivers to one receiver, and private threads with handlers of their own. Posting to
 * the main thread only queues, so a test can register, post and then compare the log after Drain
 * has run the loop. MsgMgr is a singleton that outlives the tests, while the handlers sit on a
 * test's stack; each test therefore removes what it registered for the broadcast, and the fixture
 * checks that all records are back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "meetingcore/dispatch/MainThreadBridge.h"
#include "meetingcore/dispatch/MsgMgr.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"
#include "tests/support/ThreadState.h"

namespace rl = platform::runloop;
using namespace std::chrono_literals;

namespace {

// Ids no handler of the core acts on.
constexpr uint32_t kProbeMsg = 5001;
constexpr uint32_t kProbeMsg2 = 5002;

void Drain() {
    rl::runUntilIdle();
}

// A receiver that notes "name:id" and may act during its call.
class ProbeHandler : public MsgHandler {
public:
    // The log is kept by reference and must outlive the handler. Handlers of one test share it,
    // which is what shows their order relative to each other. It has no lock, so it suits main
    // thread delivery only.
    ProbeHandler(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log) {}
    bool handleMsg(void* p) override {
        auto* msg = static_cast<HandlerMsg*>(p);
        m_Log.push_back(m_Name + ":" + std::to_string(msg->message));
        // The entry is written before the action runs, so a handler that unregisters itself in the
        // action has still noted this message.
        if (action) action(*msg);
        return true;
    }
    std::function<void(HandlerMsg&)> action;

private:
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

class MsgMgrTest : public ::testing::Test {
protected:
    void SetUp() override { Drain(); }
    void TearDown() override {
        Drain();
        EXPECT_EQ(MsgMgr::getInstance()->recordsInUse(), 0u) << "every record goes back to the pool";
    }
};

// Eight posters, 10,000 messages each: every message is handled on the main
// thread, each poster's messages in the order posted.
TEST_F(MsgMgrTest, StressPostsFromEightThreadsArriveOnMainThreadInPerThreadOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10000;
    struct Counter : MsgHandler {
        // Holds for each poster the number expected next: wParam names the poster, lParam counts
        // its messages. The counters need no lock as long as delivery stays on the main thread,
        // which offMain checks.
        std::vector<int64_t> next = std::vector<int64_t>(kThreads, 0);
        int total = 0;
        int offMain = 0;
        int outOfOrder = 0;
        bool handleMsg(void* p) override {
            auto* msg = static_cast<HandlerMsg*>(p);
            if (msg->message != kProbeMsg) return false;
            if (!rl::isMainThread()) ++offMain;
            const auto t = static_cast<size_t>(msg->wParam);
            if (t >= next.size() || msg->lParam != next[t]) ++outOfOrder;
            // Taken from what arrived, not simply counted up, so one gap is one error: if 5
            // follows 3, outOfOrder grows by one and 6 is expected next.
            if (t < next.size()) next[t] = msg->lParam + 1;
            ++total;
            return true;
        }
    } counter;
    MsgMgr* mgr = MsgMgr::getInstance();
    mgr->addMsgHandler(&counter);

    // The posters count themselves in and then spin on go, so that all eight post at the same time
    // instead of the first finishing while the last is still being created.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // The poster's number is captured by value, because the loop variable changes while the
        // thread runs.
        posters.emplace_back([&, t] {
            ++ready;
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) mgr->sendMsg(kProbeMsg, t, i, 0);
        });
    }
    while (ready.load() < kThreads) std::this_thread::yield();
    go = true;
    // The main loop drains while the posters are still posting.
    const bool done = rl::runUntil([&] { return counter.total == kThreads * kPerThread; }, 60s);
    // When the 60 seconds ran out, posters may still be posting. Joining them first means the last
    // Drain sees everything that was sent, and no post follows the removal of the counter.
    for (auto& p : posters) p.join();
    Drain();
    mgr->removeMsgHandler(&counter);

    EXPECT_TRUE(done);
    EXPECT_EQ(counter.total, kThreads * kPerThread);
    EXPECT_EQ(counter.offMain, 0);
    EXPECT_EQ(counter.outOfOrder, 0);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counter.next[t], kPerThread) << "poster " << t;
}

TEST_F(MsgMgrTest, PostFromMainThreadIsNotHandledBeforeSendReturns) {
    std::vector<std::string> log;
    ProbeHandler probe("P", log);
    bool returned = false;
    bool handledBeforeReturn = false;
    // The flag is set only after sendMsg has returned, so a handler called inside sendMsg would
    // find it still false.
    probe.action = [&](HandlerMsg&) { handledBeforeReturn = !returned; };
    MsgMgr::getInstance()->addMsgHandler(&probe);
    MsgMgr::getInstance()->sendMsg(kProbeMsg, 0, 0, 0);
    EXPECT_TRUE(log.empty());
    returned = true;
    Drain();
    MsgMgr::getInstance()->removeMsgHandler(&probe);
    EXPECT_EQ(log, std::vector<std::string>({"P:5001"}));
    EXPECT_FALSE(handledBeforeReturn);
}

TEST_F(MsgMgrTest, RecordCarriesAllFourFields) {
    HandlerMsg seen{};
    std::vector<std::string> log;
    ProbeHandler probe("P", log);
    // The record is copied here, since it goes back to the pool after the dispatch.
    probe.action = [&](HandlerMsg& m) { seen = m; };
    MsgMgr::getInstance()->addMsgHandler(&probe);
    // Values that do not survive narrowing: INT64_MIN cut to 32 bits would be 0, and -5 passed
    // through an unsigned 32-bit field would come back as 4294967291.
    MsgMgr::getInstance()->sendMsg(kProbeMsg, 0xFFFFFFFFFFFFFFFFull, -5, INT64_MIN);
    Drain();
    MsgMgr::getInstance()->removeMsgHandler(&probe);
    EXPECT_EQ(seen.message, kProbeMsg);
    EXPECT_EQ(seen.wParam, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(seen.lParam, -5);
    EXPECT_EQ(seen.extra, INT64_MIN);
}

// The broadcast's snapshot rules, and the bridge that drops its queue once
// its receiver is cleared, as one table.
struct DispatchCase {
    const char* name;
    // Handlers A, B, C are made for every case; `arrange` registers them and
    // sets their actions.
    std::function<void(MsgMgr*, ProbeHandler&, ProbeHandler&, ProbeHandler&)> arrange;
    // Post goes through MsgMgr to the registered handlers. PostOnTestBridge goes to a separate
    // bridge whose only receiver is A, registered or not, and ClearTestBridge destroys that bridge
    // and ignores the step's other fields.
    enum StepKind { Post, PostOnTestBridge, ClearTestBridge };
    struct Step {
        StepKind kind;
        uint32_t msg;
        uint64_t wParam;
    };
    std::vector<Step> steps;
    std::vector<std::string> expected;
};
void PrintTo(const DispatchCase& c, std::ostream* os) {
    *os << c.name;
}

class DispatchTable : public MsgMgrTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTable, Dispatch) {
    const DispatchCase& c = GetParam();
    MsgMgr* mgr = MsgMgr::getInstance();
    std::vector<std::string> log;
    ProbeHandler a("A", log), b("B", log), cc("C", log);
    c.arrange(mgr, a, b, cc);
    // A bridge of its own, delivering straight to A.
    auto bridge = std::make_unique<MsgCppToUIWrap>(static_cast<MsgHandler*>(&a));
    // The test bridge is given a bare pointer to a record that did not come from the pool, so the
    // test must keep it alive until the queue has drained. Each record has its own allocation, so
    // growing the vector does not move it.
    std::vector<std::unique_ptr<HandlerMsg>> own;
    for (const auto& s : c.steps) {
        switch (s.kind) {
            case DispatchCase::Post:
                mgr->sendMsg(s.msg, s.wParam, 0, 0);
                break;
            case DispatchCase::PostOnTestBridge:
                own.push_back(std::make_unique<HandlerMsg>(HandlerMsg{s.msg, s.wParam, 0, 0}));
                EXPECT_TRUE(bridge->sendMsgToMainThread(own.back().get()));
                break;
            case DispatchCase::ClearTestBridge:
                // Runs before the Drain below, so the records posted earlier are still queued when
                // the bridge goes away.
                bridge.reset();
                break;
        }
    }
    Drain();
    // All three are removed, although many rows never register C; removing a handler that is not
    // registered must change nothing.
    for (MsgHandler* h :
         {static_cast<MsgHandler*>(&a), static_cast<MsgHandler*>(&b), static_cast<MsgHandler*>(&cc)})
        mgr->removeMsgHandler(h);
    EXPECT_EQ(log, c.expected) << c.name;
}

using S = DispatchCase::Step;
// All steps of a row are carried out before the loop runs. Where a row posts twice, the second
// message shows what the registrations look like after the first dispatch has changed them.
const DispatchCase kDispatchCases[] = {
    {"every registered handler sees every message, in registration order",
     [](MsgMgr* m, ProbeHandler& a, ProbeHandler& b, ProbeHandler&) {
         m->addMsgHandler(&a);
         m->addMsgHandler(&b);
     },
     {S{DispatchCase::Post, kProbeMsg, 0}, S{DispatchCase::Post, MSGID_WB_NOTIFY, 0}},
     {"A:5001", "B:5001", "A:204", "B:204"}},
    {"a handler removed by an earlier one of the same dispatch is skipped",
     [](MsgMgr* m, ProbeHandler& a, ProbeHandler& b, ProbeHandler&) {
         // B is registered when the dispatch of 5001 starts, but A removes it before its turn. The
         // dispatch therefore has to look again before each call, not just walk the list it
         // started with.
         a.action = [m, &b](HandlerMsg&) { m->removeMsgHandler(&b); };
         m->addMsgHandler(&a);
         m->addMsgHandler(&b);
     },
     {S{DispatchCase::Post, kProbeMsg, 0}, S{DispatchCase::Post, kProbeMsg2, 0}},
     {"A:5001", "A:5002"}},
    {"a handler that removes itself does not stop the later ones",
     [](MsgMgr* m, ProbeHandler& a, ProbeHandler& b, ProbeHandler&) {
         // Taking A out shifts B to the front of the list. A dispatch that walked the live list by
         // index would go on at position 1 and miss B.
         a.action = [m, &a](HandlerMsg&) { m->removeMsgHandler(&a); };
         m->addMsgHandler(&a);
         m->addMsgHandler(&b);
     },
     {S{DispatchCase::Post, kProbeMsg, 0}, S{DispatchCase::Post, kProbeMsg2, 0}},
     {"A:5001", "B:5001", "B:5002"}},
    {"a handler added during a dispatch first sees the next message",
     [](MsgMgr* m, ProbeHandler& a, ProbeHandler& b, ProbeHandler& c) {
         a.action = [m, &a, &c](HandlerMsg&) {
             // 5002 is already queued when C is added, and C still receives it: what counts is the
             // list at the start of each message's dispatch, not at the time of posting.
             m->addMsgHandler(&c);
             a.action = nullptr;
         };
         m->addMsgHandler(&a);
         m->addMsgHandler(&b);
     },
     {S{DispatchCase::Post, kProbeMsg, 0}, S{DispatchCase::Post, kProbeMsg2, 0}},
     {"A:5001", "B:5001", "A:5002", "B:5002", "C:5002"}},
    {"a handler registered twice is called twice",
     [](MsgMgr* m, ProbeHandler& a, ProbeHandler& b, ProbeHandler&) {
         m->addMsgHandler(&a);
         m->addMsgHandler(&b);
         m->addMsgHandler(&a);
     },
     {S{DispatchCase::Post, kProbeMsg, 0}},
     {"A:5001", "B:5001", "A:5001"}},
    {"removal takes every occurrence of a double registration",
     [](MsgMgr* m, ProbeHandler& a, ProbeHandler& b, ProbeHandler&) {
         m->addMsgHandler(&a);
         m->addMsgHandler(&a);
         m->addMsgHandler(&b);
         m->removeMsgHandler(&a);
     },
     {S{DispatchCase::Post, kProbeMsg, 0}},
     {"B:5001"}},
    {"1126 with wParam 0 reaches no handler and only returns its record",
     [](MsgMgr* m, ProbeHandler& a, ProbeHandler&, ProbeHandler&) { m->addMsgHandler(&a); },
     {S{DispatchCase::Post, MSGID_DELETE_MSGTHREAD, 0}, S{DispatchCase::Post, kProbeMsg, 0}},
     {"A:5001"}},
    {"a bridge delivers to its own receiver, in order",
     [](MsgMgr*, ProbeHandler&, ProbeHandler&, ProbeHandler&) {},
     {S{DispatchCase::PostOnTestBridge, 7, 0}, S{DispatchCase::PostOnTestBridge, 8, 0}},
     {"A:7", "A:8"}},
    {"a cleared bridge drops what is still queued without a call",
     [](MsgMgr*, ProbeHandler&, ProbeHandler&, ProbeHandler&) {},
     {S{DispatchCase::PostOnTestBridge, 7, 0}, S{DispatchCase::PostOnTestBridge, 8, 0},
      S{DispatchCase::ClearTestBridge, 0, 0}},
     {}},
};

INSTANTIATE_TEST_SUITE_P(MsgMgr, DispatchTable, ::testing::ValuesIn(kDispatchCases),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(MsgMgrTest, AnotherThreadRegisteringWaitsForTheDispatchInProgress) {
    std::vector<std::string> log;
    ProbeHandler a("A", log), late("L", log);
    MsgMgr* mgr = MsgMgr::getInstance();
    std::atomic<bool> adderStarted{false};
    std::atomic<pid_t> adderTid{0};
    std::atomic<bool> added{false};
    // Starts as true, so the check at the end passes only if the action really took its sample
    // during the dispatch.
    bool addedDuringDispatch = true;
    std::thread adder;
    a.action = [&](HandlerMsg& m) {
        // Starting a second thread into adder while the first is still joinable would end the
        // process, so only the probe message may get past here.
        if (m.message != kProbeMsg) return;
        adder = std::thread([&] {
            // Stored before adderStarted is set, so whoever sees the flag also sees a valid thread
            // id.
            adderTid = gettid();
            adderStarted = true;
            mgr->addMsgHandler(&late);
            added = true;
        });
        while (!adderStarted.load()) std::this_thread::yield();
        // Asleep: the registration came as far as it can while this dispatch runs.
        EXPECT_TRUE(qvtest::Asleep(adderTid));
        addedDuringDispatch = added.load();
    };
    mgr->addMsgHandler(&a);
    mgr->sendMsg(kProbeMsg, 0, 0, 0);
    Drain();
    // Joined only after the dispatch is over. Inside the action this would hang, because the adder
    // waits for that dispatch while the dispatch would wait for the adder.
    adder.join();
    EXPECT_FALSE(addedDuringDispatch);
    EXPECT_TRUE(added.load());
    mgr->removeMsgHandler(&a);
    mgr->removeMsgHandler(&late);
}

// ---- private message threads ----

class ThreadProbe : public MsgHandler {
public:
    bool handleMsg(void* p) override {
        auto* msg = static_cast<HandlerMsg*>(p);
        // The handler runs on the private thread while the test polls Count from the main thread,
        // so both take the lock.
        std::lock_guard<std::mutex> lock(mutex);
        if (rl::isMainThread()) ++onMain;
        seen.push_back(msg->lParam);
        return true;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
    std::mutex mutex;
    std::vector<int64_t> seen;
    int onMain = 0;
};

TEST_F(MsgMgrTest, PrivateThreadDeliversABurstInOrderOnItsOwnThread) {
    MsgMgr* mgr = MsgMgr::getInstance();
    const uint32_t id = mgr->createMsgThread();
    ASSERT_NE(id, 0u);
    ThreadProbe probe;
    // Added before the first post, so the burst cannot start without a receiver.
    mgr->addMsgHandlerToThread(&probe, id);
    // More than the thread's wake-up count can hold at once.
    constexpr int kBurst = 500;
    for (int i = 0; i < kBurst; ++i) mgr->sendMsgToThread(kProbeMsg, 0, i, 0, id);
    // Drain does not drive the private thread, so the test polls, for at most 10 seconds. If
    // messages are lost, the loop ends at the deadline and the count check fails instead of the
    // test hanging.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (probe.Count() < kBurst && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    mgr->destroyMsgThread(id);
    // The thread object is deleted on the main thread.
    Drain();
    // An ASSERT, because the loop after it indexes seen up to kBurst - 1 and must not run on a
    // shorter vector.
    ASSERT_EQ(probe.Count(), static_cast<size_t>(kBurst));
    for (int i = 0; i < kBurst; ++i) EXPECT_EQ(probe.seen[i], i);
    EXPECT_EQ(probe.onMain, 0);
}

TEST_F(MsgMgrTest, PrivateThreadOperationsOnUnknownOrDestroyedIdsChangeNothing) {
    MsgMgr* mgr = MsgMgr::getInstance();
    ThreadProbe probe;
    // An id that no createMsgThread call here has returned; destroying, sending and adding a
    // handler with it must all be ignored.
    mgr->destroyMsgThread(0xFFFF0000u);
    mgr->sendMsgToThread(kProbeMsg, 0, 1, 0, 0xFFFF0000u);
    mgr->addMsgHandlerToThread(&probe, 0xFFFF0000u);
    const uint32_t id = mgr->createMsgThread();
    ASSERT_NE(id, 0u);
    mgr->addMsgHandlerToThread(&probe, id);
    mgr->removeMsgHandlerFromThread(&probe, id);
    // The thread is alive but its only handler was just removed, so this message is received by
    // nobody. The next send and the second destroy use the same id after the thread is gone.
    mgr->sendMsgToThread(kProbeMsg, 0, 2, 0, id);
    mgr->destroyMsgThread(id);
    mgr->sendMsgToThread(kProbeMsg, 0, 3, 0, id);
    mgr->destroyMsgThread(id);
    Drain();
    EXPECT_EQ(probe.Count(), 0u);
    // Made right after the old thread is destroyed, when a scheme that hands out freed ids would
    // return the same one. A caller still holding the old id must not reach the new thread.
    const uint32_t next = mgr->createMsgThread();
    EXPECT_NE(next, id) << "ids are not reused";
    mgr->destroyMsgThread(next);
    Drain();
}

}  // namespace
