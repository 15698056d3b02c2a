/*
 * Checks a thread class that owns a bounded message queue fed by a pool of message elements. Posts
 * take an element and queue it; the body takes messages with WaitForThreadMsg or PeekMessage,
 * which return the element to the pool. StopThread raises a stop flag, tries to queue a quit
 * message, joins the body and empties the queue, so the pool's made and free counts must agree
 * afterwards. IdleThread tests queue and pool without running a body, while RecordingThread runs a
 * usual worker loop behind a gate that a test can hold shut.
 */
#include "framecore/zarivuve/WThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "framecore/zarivuve/WBaseDefs.h"

using ZARIVUVE::WThread;

namespace {
using Clock = std::chrono::steady_clock;

// Every thread's queue holds 10,000 messages and its pool grows by 10.
constexpr uint32_t kQueueHolds = 10000;
constexpr uint32_t kPoolGrowsBy = 10;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits up to a generous bound for a condition set by another thread.
template <typename F>
bool Eventually(F done, int ms = 5000) {
    // The condition runs on the calling thread while another thread changes its data, so it must
    // read an atomic or take a lock. When the time is up the result is false and the caller's
    // assertion reports it.
    const auto start = Clock::now();
    while (!done()) {
        if (MsSince(start) > ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A thread whose body is never run: its queue only fills.
class IdleThread : public WThread {
public:
    uint32_t Made() { return m_MsgAllocator.GetAllocCount(); }
    uint32_t Free() { return m_MsgAllocator.GetFreeCount(); }
    // Posts get their elements through this pointer, so clearing it makes each later post fail,
    // the quit message included.
    void DropPool() { m_pMsgAllocator = nullptr; }
    // Raises the flag alone: no quit message, no join and no emptying of the queue, unlike
    // StopThread.
    void RequestStop() { m_bStop = true; }
};

// The conventional worker loop, recording every message it handles.
class RecordingThread : public WThread {
public:
    explicit RecordingThread(bool open = true) : m_bOpen(open) {}
    uint32_t ThreadProcEx() override {
        // With the gate shut the body waits here before it reads its queue, so a test can arrange
        // messages and a stop first.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Gate.wait(lock, [this] { return m_bOpen; });
        lock.unlock();
        for (;;) {
            WBASE_MSG msg{};
            const uint32_t r = WaitForThreadMsg(m_dwPeriod, &msg);
            // WaitForThreadMsg gives 0 for a stop, 1 for a message and 2 when the time ran out.
            if (r == 0) break;
            if (r == 2) {
                ++m_nTimeouts;
                continue;
            }
            // One message ends the wait; the rest of the queue is then drained without waiting
            // before the loop waits again.
            Record(msg);
            while (PeekMessage(&msg)) Record(msg);
        }
        return 77;
    }
    void Open() {
        // The flag changes under the mutex the waiter holds while testing it, so the wake-up
        // cannot fall between that test and its sleep.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bOpen = true;
        m_Gate.notify_all();
    }
    // Returns a copy made under the lock, because the body may still be appending.
    std::vector<WBASE_MSG> Received() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Received;
    }
    size_t ReceivedCount() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Received.size();
    }
    bool StopSeen() const { return IsStopping(); }
    uint32_t Made() { return m_MsgAllocator.GetAllocCount(); }
    uint32_t Free() { return m_MsgAllocator.GetFreeCount(); }

    uint32_t m_dwPeriod = WAIT_INFINITE;
    std::atomic<int> m_nTimeouts{0};

private:
    void Record(const WBASE_MSG& msg) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Received.push_back(msg);
    }
    std::mutex m_Mutex;
    std::condition_variable m_Gate;
    bool m_bOpen;
    std::vector<WBASE_MSG> m_Received;
};
}  // namespace

TEST(WThread, QueueRefusesTheMessagePastItsCapacity) {
    IdleThread t;
    for (uint32_t i = 0; i < kQueueHolds; ++i) ASSERT_TRUE(WThread::PostThreadMessage(&t, 1000, i, 0)) << i;
    EXPECT_FALSE(WThread::PostThreadMessage(&t, 1000, 10000, 0));
    const uint32_t made = t.Made();
    EXPECT_EQ(made % kPoolGrowsBy, 0u);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(WThread::PostThreadMessage(&t, 1000, 10000, 0));
    EXPECT_EQ(t.Made(), made) << "refused posts give their element back";
    // The elements not in the queue must all be free: with 10,010 made and 10,000 queued, 10 are
    // free.
    EXPECT_EQ(t.Free(), made - kQueueHolds);

    WBASE_MSG msg{};
    ASSERT_TRUE(t.PeekMessage(&msg));
    EXPECT_EQ(msg.message, 1000u);
    EXPECT_EQ(msg.wParam, 0u) << "oldest first";
    // The message just read freed one place, so this post fits and the next is refused again.
    EXPECT_TRUE(WThread::PostThreadMessage(&t, 1001, 1, -1));
    EXPECT_FALSE(WThread::PostThreadMessage(&t, 1002, 2, -2));
    t.StopThread();
}

TEST(WThread, PostingFailsWithoutAPoolOrThread) {
    IdleThread t;
    t.DropPool();
    EXPECT_FALSE(WThread::PostThreadMessage(&t, 1, 2, 3));
    EXPECT_FALSE(WThread::PostThreadMessage(nullptr, 1, 2, 3));
    EXPECT_FALSE(t.PeekMessage(nullptr));
}

TEST(WThread, MessagesFromManyThreadsArriveInEachPostersOrder) {
    RecordingThread t;
    ASSERT_TRUE(t.StartThread());
    constexpr int kPosters = 4;
    constexpr int kEach = 3000;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        // The poster's number is captured by value, because the loop variable changes while the
        // threads run.
        posters.emplace_back([&t, p] {
            // The 12,000 messages can exceed the 10,000 the queue holds, so a refused post is
            // tried again until the body has made room.
            for (int i = 0; i < kEach; ++i) {
                while (!WThread::PostThreadMessage(&t, 500 + p, i, -i)) std::this_thread::yield();
            }
        });
    }
    for (auto& p : posters) p.join();
    // Stopping before all have arrived would drop the messages still queued.
    ASSERT_TRUE(Eventually([&] { return t.ReceivedCount() == kPosters * kEach; }));
    t.StopThread();

    // Holds the next number due from each poster. Posters may interleave freely, but message 502
    // belongs to poster 2 and must carry that poster's numbers without gap or swap.
    std::vector<int> next(kPosters, 0);
    for (const WBASE_MSG& m : t.Received()) {
        const int p = static_cast<int>(m.message) - 500;
        ASSERT_TRUE(p >= 0 && p < kPosters);
        ASSERT_EQ(m.wParam, static_cast<uint64_t>(next[p]));
        ASSERT_EQ(m.lParam, -static_cast<int64_t>(next[p]));
        ++next[p];
    }
    EXPECT_EQ(t.Free(), t.Made()) << "every element is back in the pool";
}

TEST(WThread, StopEndsAnUnboundedWaitEvenWhenTheQuitMessageCannotBeQueued) {
    struct Case {
        const char* name;
        bool fill_queue;  // the quit message is refused by a full queue
        bool drop_pool;   // the quit message cannot even be made
    };
    for (Case c :
         {Case{"quit queued", false, false}, Case{"queue full", true, false}, Case{"no pool", false, true}}) {
        SCOPED_TRACE(c.name);
        class Waiter : public WThread {
        public:
            uint32_t ThreadProcEx() override {
                started = true;
                // With a full queue the body reads only once the stop is
                // requested: the message it then takes must not be delivered.
                while (wait_for_stop && !IsStopping()) std::this_thread::yield();
                result = WaitForThreadMsg(WAIT_INFINITE, nullptr);
                return 0;
            }
            void DropPool() { m_pMsgAllocator = nullptr; }
            std::atomic<bool> started{false};
            std::atomic<bool> wait_for_stop{false};
            // Starts at 99, so the 0 checked later must come from the wait itself.
            std::atomic<uint32_t> result{99};
        } t;
        // Must be set before the thread starts; otherwise the body could begin to empty the queue
        // while the test is still filling it.
        t.wait_for_stop = c.fill_queue;
        ASSERT_TRUE(t.StartThread());
        ASSERT_TRUE(Eventually([&] { return t.started.load(); }));
        if (c.fill_queue) {
            for (uint32_t i = 0; i < kQueueHolds; ++i) ASSERT_TRUE(WThread::PostThreadMessage(&t, 1, i, 0));
            // Confirms that a quit message finds no room, which leaves the stop flag as the way
            // out of the wait.
            ASSERT_FALSE(WThread::PostThreadMessage(&t, WBASE_MSG_QUIT, 0, 0));
        }
        if (c.drop_pool) t.DropPool();
        // Let the body settle into its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto start = Clock::now();
        t.StopThread();
        // The bound is far above the poll interval to allow for a busy machine, yet it still
        // catches a wait that misses the stop.
        EXPECT_LT(MsSince(start), 1000) << "the stop flag is polled every 50 ms";
        EXPECT_EQ(t.result.load(), 0u);
        EXPECT_FALSE(t.IsStarted());
        EXPECT_FALSE(t.PeekMessage(nullptr)) << "StopThread empties the queue";
    }
}

TEST(WThread, QueuedMessagesAreNotDeliveredOnceStopIsRequested) {
    RecordingThread t(/*open=*/false);
    ASSERT_TRUE(t.StartThread());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(WThread::PostThreadMessage(&t, 8, i, 0));
    // StopThread joins, so it runs beside the test until the body is let go.
    std::thread stopper([&] { t.StopThread(); });
    // The gate may open only after the flag is up; opened earlier, the body could take some of the
    // five messages as normal ones.
    ASSERT_TRUE(Eventually([&] { return t.StopSeen(); }));
    t.Open();
    stopper.join();
    EXPECT_EQ(t.ReceivedCount(), 0u);
    EXPECT_EQ(t.Free(), t.Made()) << "undelivered messages went back to the pool";
}

TEST(WThread, WaitForThreadMsgOnItsOwnQueue) {
    // No thread is started: the wait runs on the test's own thread against the object's queue. A
    // queued message must win even with a wait of 0, giving 1 and not 2.
    struct Case {
        uint32_t ms;
        bool queued;
        uint32_t expected;
        long long at_least_ms;
    };
    for (Case c : {Case{0, false, 2, 0}, Case{100, false, 2, 100}, Case{30, false, 2, 30},
                   Case{0, true, 1, 0}, Case{WAIT_INFINITE, true, 1, 0}, Case{100, true, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << "ms=" << c.ms << " queued=" << c.queued);
        IdleThread t;
        if (c.queued) {
            ASSERT_TRUE(WThread::PostThreadMessage(&t, 321, 0xABCDEF0123ull, -77));
        }
        WBASE_MSG msg{};
        const auto start = Clock::now();
        EXPECT_EQ(t.WaitForThreadMsg(c.ms, &msg), c.expected);
        const long long took = MsSince(start);
        EXPECT_GE(took, c.at_least_ms);
        // WAIT_INFINITE has no meaningful upper bound to compare with.
        if (c.ms != WAIT_INFINITE) {
            EXPECT_LT(took, static_cast<long long>(c.ms) + 2000);
        }
        if (c.queued) {
            EXPECT_EQ(msg.message, 321u);
            // The value needs more than 32 bits and lParam is negative, so a cut to 32 bits or a
            // lost sign would show.
            EXPECT_EQ(msg.wParam, 0xABCDEF0123ull);
            EXPECT_EQ(msg.lParam, -77);
            EXPECT_EQ(t.Free(), t.Made());
        }
    }
    IdleThread stopping;
    ASSERT_TRUE(WThread::PostThreadMessage(&stopping, 1, 0, 0));
    // A message is already queued when the flag goes up; the stop takes precedence and the wait
    // returns 0.
    stopping.RequestStop();
    EXPECT_EQ(stopping.WaitForThreadMsg(1000, nullptr), 0u);
    EXPECT_EQ(stopping.Free(), stopping.Made()) << "the message taken with the stop goes back";
}

TEST(WThread, StopOnANeverStartedThreadEmptiesItsQueue) {
    IdleThread t;
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(WThread::PostThreadMessage(&t, 7, i, i));
    EXPECT_FALSE(t.IsStarted());
    t.StopThread();
    EXPECT_FALSE(t.PeekMessage(nullptr));
    // The pool grows in tens, so 25 queued messages need 30 elements, and all 30 are free once the
    // queue is emptied.
    EXPECT_EQ(t.Made(), 30u);
    EXPECT_EQ(t.Free(), 30u);
    EXPECT_FALSE(t.IsStarted());
}

TEST(WThread, LifecycleAndExitCode) {
    RecordingThread t;
    EXPECT_FALSE(t.IsStarted());
    EXPECT_EQ(t.GetThreadID(), pthread_t{});
    ASSERT_TRUE(t.StartThread());
    const pthread_t id = t.GetThreadID();
    EXPECT_NE(id, pthread_t{});
    // The second start reports success but creates no new thread: the id stays the same.
    EXPECT_TRUE(t.StartThread()) << "a started thread goes on";
    EXPECT_TRUE(pthread_equal(t.GetThreadID(), id));
    EXPECT_EQ(t.Suspend(), 0);
    EXPECT_EQ(t.Resume(), 0);
    EXPECT_EQ(t.SetPriority(5), 0);
    t.StopThread();
    uint32_t code = 0;
    EXPECT_TRUE(t.GetExitCode(&code));
    // The 77 is what ThreadProcEx returned, still readable after the join.
    EXPECT_EQ(code, 77u);
    EXPECT_TRUE(t.GetExitCode(nullptr));
    EXPECT_FALSE(t.IsStarted());

    // A stopped thread starts again with its stop flag cleared.
    ASSERT_TRUE(t.StartThread());
    EXPECT_FALSE(t.StopSeen());
    ASSERT_TRUE(WThread::PostThreadMessage(&t, 9, 9, 9));
    // The first run recorded nothing, so a count of 1 is the message posted after the restart.
    ASSERT_TRUE(Eventually([&] { return t.ReceivedCount() == 1; }));
    t.StopThread();
}

TEST(WThread, StaysStartedAfterItsBodyReturnsUntilStopped) {
    WThread plain;  // the base body returns at once
    ASSERT_TRUE(plain.StartThread());
    // Gives the base body time to return; IsStarted must still hold, as it is StopThread that ends
    // the started state, not the end of the body.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(plain.IsStarted());
    plain.StopThread();
    EXPECT_FALSE(plain.IsStarted());
}

TEST(WThread, AutoDeleteThreadDeletesItselfAfterItsBody) {
    // Static because a local class cannot use its function's automatic variables, and because the
    // flag must outlive the object whose destructor sets it.
    static std::atomic<bool> destroyed{false};
    class Once : public WThread {
    public:
        ~Once() override { destroyed = true; }
        uint32_t ThreadProcEx() override { return 3; }
    };
    // A static keeps its value when the test is repeated in one process, so it is reset here.
    destroyed = false;
    // Created with new because the thread deletes itself. After a successful start the pointer may
    // dangle at any moment, so the test neither uses nor deletes it.
    auto* t = new Once;
    t->SetAutoDelete(1);
    ASSERT_TRUE(t->StartThread());
    EXPECT_TRUE(Eventually([] { return destroyed.load(); }));
}

TEST(WThread, StopFromItsOwnBodyOnlyRaisesTheFlag) {
    class SelfStopper : public WThread {
    public:
        uint32_t ThreadProcEx() override {
            StopThread();  // must not try to join itself
            // The flag raised just before makes the wait return 0, so the exit code is 11; 12
            // would mean that the stop was not seen.
            return WaitForThreadMsg(WAIT_INFINITE, nullptr) == 0 ? 11 : 12;
        }
    } t;
    ASSERT_TRUE(t.StartThread());
    // Called from outside, this joins the thread, so the exit code below is final.
    t.StopThread();
    uint32_t code = 0;
    t.GetExitCode(&code);
    EXPECT_EQ(code, 11u);
}

TEST(WThread, WaitForThreadExit) {
    IdleThread t;
    auto start = Clock::now();
    // The result is 2 when the time runs out and 0 when a stop was requested, the same meaning
    // WaitForThreadMsg gives these numbers.
    EXPECT_EQ(t.WaitForThreadExit(0), 2u);
    EXPECT_EQ(t.WaitForThreadExit(60), 2u);
    EXPECT_GE(MsSince(start), 60);

    class Sleeper : public WThread {
    public:
        // The result of the wait becomes the exit code, which is how the test reads it after the
        // stop.
        uint32_t ThreadProcEx() override { return WaitForThreadExit(WAIT_INFINITE); }
    } s;
    // The object lives on the stack, so it must not delete itself when its body ends.
    s.SetAutoDelete(0);
    ASSERT_TRUE(s.StartThread());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    start = Clock::now();
    s.StopThread();
    EXPECT_LT(MsSince(start), 1000) << "the stop flag is polled every 10 ms";
    uint32_t code = 99;
    s.GetExitCode(&code);
    EXPECT_EQ(code, 0u);

    t.RequestStop();
    // The flag is already up, so the wait reports the stop instead of running out its 5 seconds.
    EXPECT_EQ(t.WaitForThreadExit(5000), 0u);
}

TEST(WThread, NotifyTargetPostsIntoTheThreadQueue) {
    IdleThread t;
    WBASE_NOTIFY n{};
    t.GetThreadMsgNotify(n, 4242);
    EXPECT_EQ(n.nNotifyType, WBASE_NOTIFY_TYPE_CALLBACK);
    EXPECT_EQ(n.dwNotifyMsg, 4242u);
    // The event arrives as wParam and the object as lParam of a message numbered 4242, the number
    // given to GetThreadMsgNotify.
    ASSERT_TRUE(ZARIVUVE::DeliverNotify(n, 0x1004, 17));
    WBASE_MSG msg{};
    ASSERT_TRUE(t.PeekMessage(&msg));
    EXPECT_EQ(msg.message, 4242u);
    EXPECT_EQ(msg.wParam, 0x1004u);
    EXPECT_EQ(msg.lParam, 17);

    // A full queue turns into a refused notification.
    for (uint32_t i = 0; i < kQueueHolds; ++i) ASSERT_TRUE(ZARIVUVE::DeliverNotify(n, 1, i));
    // The queue was empty after the read above, so exactly 10,000 deliveries fit and this one is
    // refused.
    EXPECT_FALSE(ZARIVUVE::DeliverNotify(n, 1, 0));
    // A zero context has no thread to post to, so the callback answers 0, which DeliverNotify
    // reports as not delivered.
    EXPECT_EQ(WThread::ThreadMsgCallback(1, 2, 3, 0, 0), 0) << "no thread in the context";
}
