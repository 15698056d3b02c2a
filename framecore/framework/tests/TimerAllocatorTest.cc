/*
 * Checks the timer service by moving a clock by hand and comparing what fired with what should
 * have. Most tests share one path: the fixture starts a wheel on the fake clock, Run moves that
 * clock and flushes, and callbacks pass through Note into a shared list, which FiresOf and CountOf
 * read back by timer id. The list and the clock are globals, so the fixture resets both before
 * each test. The last test leaves the fixture aside and lets the service run in real time, reached
 * through a factory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "framecore/framework/CTimerAllocator.h"
#include "framecore/framework/tests/LogTestFactory.h"

namespace {

// Atomic because timer callbacks and the tick source may read it off the test's thread while Run
// moves it.
std::atomic<uint32_t> g_clock{0};
uint32_t FakeClock() {
    return g_clock.load();
}

std::mutex g_mutex;
std::vector<std::pair<uint32_t, uint32_t>> g_fires;  // (timer id, clock)

void Note(uint32_t id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fires.emplace_back(id, g_clock.load());
}

// Times are given relative to `base`, so expectations can be written as milliseconds since a
// test's start rather than as raw clock values.
std::vector<uint32_t> FiresOf(uint32_t id, uint32_t base) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<uint32_t> times;
    for (auto const& f : g_fires)
        if (f.first == id) times.push_back(f.second - base);
    return times;
}

// Takes g_mutex through FiresOf. The mutex is not recursive, so a caller must not already hold it.
size_t CountOf(uint32_t id) {
    return FiresOf(id, 0).size();
}

class Target : public IWTimer {
public:
    explicit Target(uint32_t result = 0) : m_dwResult(result) {}
    uint32_t OnTimer(uint32_t id) override {
        Note(id);
        return m_dwResult;
    }

private:
    uint32_t m_dwResult;
};

int Callback(uint32_t id, uint64_t result) {
    Note(id);
    return static_cast<int>(result);
}

// The framework's wheel (100 ms ticks, 10,000 ms range) on a clock the test
// moves.
class TimerAllocatorTest : public ::testing::Test {
protected:
    // The clock gets its value and is installed before StartTimer, so the wheel starts on fake
    // time. The start value is a whole number of ticks and of seconds, which keeps the expected
    // pass times round.
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_fires.clear();
        }
        g_clock = 1000000;
        m_timer.SetTickSource(&FakeClock);
        ASSERT_EQ(m_timer.StartTimer(0), 1);
    }
    void TearDown() override { m_timer.StopTimer(); }

    // Moves time one tick at a time with a flush after each, so a callback notes the tick it was
    // due at. A single large jump would run each level just once, as the suspension test shows. A
    // span that is not a multiple of 100 is rounded up: Run(50) moves the clock by 100.
    void Run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 100) {
            g_clock += 100;
            ASSERT_TRUE(m_timer.Flush(10000));
        }
    }
    // Taking the record by value lets callers pass the temporary from MakeTimerNotify, whose
    // address they could not take themselves.
    uint32_t Add(uint32_t interval, WBASE_NOTIFY notify) { return m_timer.AddTimer(interval, &notify); }

    CTimerAllocator m_timer{nullptr};
};

// Level 1 passes come every 1,000 ms here, so a 2,000 ms timer fires at the first pass with at
// least 1,500 ms behind it. Added at 600, it has waited 1,400 ms at 2,000 and 2,400 ms at 3,000,
// so it fires at 3,000 and then 2,000 ms later.
TEST_F(TimerAllocatorTest, TwoSecondTimerFiresOnLevelOnePassesAfterMoreThanHalfTheWay) {
    ASSERT_EQ(m_timer.GetLevelCount(), 3u);
    ASSERT_EQ(m_timer.ChooseLevel(2000), 1u);
    struct {
        uint32_t addedAt;
        std::vector<uint32_t> fires;  // since the start
    } cases[] = {
        {0, {2000, 4000, 6000}},
        {300, {2000, 4000, 6000}},  // 1,700 ms at the pass of 2,000: within half a level period
        {600, {3000, 5000}},        // 1,400 ms at 2,000: not yet
    };
    Target target;
    const uint32_t base = g_clock;
    std::vector<uint32_t> ids(std::size(cases));
    uint32_t now = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Unsigned subtraction: the cases must stay in ascending order of addedAt, or the span
        // wraps to a huge value.
        Run(cases[i].addedAt - now);
        now = cases[i].addedAt;
        ids[i] = Add(2000, MakeTimerNotify(&target));
        ASSERT_NE(ids[i], 0u);
    }
    // Ending at 6,500 takes in the fires at 6,000 and stops short of the third case's next one at
    // 7,000.
    Run(6500 - now);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(FiresOf(ids[i], base), cases[i].fires) << "added at " << cases[i].addedAt;
}

TEST_F(TimerAllocatorTest, AnyNonZeroResultEndsTheTimer) {
    struct {
        uint64_t result;
        size_t fires;
    } cases[] = {{0, 3}, {1, 1}, {2, 1}, {0xFFFFFFFFu, 1}};
    std::vector<uint32_t> ids;
    // Callback narrows the result to int, so 0xFFFFFFFF comes back as -1: a negative value ends a
    // timer just as 1 does.
    for (auto const& c : cases) ids.push_back(Add(100, MakeTimerNotify(&Callback, c.result)));
    Target keep(0), end(0x80004005u);
    const uint32_t kept = Add(100, MakeTimerNotify(&keep));
    const uint32_t ended = Add(100, MakeTimerNotify(&end));
    Run(300);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(CountOf(ids[i]), cases[i].fires) << cases[i].result;
    EXPECT_EQ(CountOf(kept), 3u);
    EXPECT_EQ(CountOf(ended), 1u);
    // Left are the callback returning 0 and `keep`; the other four ended at their first fire.
    EXPECT_EQ(m_timer.GetTimerCount(), 2u);
}

class SelfRemover : public IWTimer {
public:
    explicit SelfRemover(ITimerAllocator* timers) : m_pTimers(timers) {}
    // Returns 0, which by itself would keep the timer alive, so only the removal can explain its
    // end. m_hrRemove starts as a failure, so S_OK also proves that the callback ran.
    uint32_t OnTimer(uint32_t id) override {
        Note(id);
        m_hrRemove = m_pTimers->RemoveTimer(id);
        return 0;
    }
    HRESULT m_hrRemove = E_FAIL;

private:
    ITimerAllocator* m_pTimers;
};

TEST_F(TimerAllocatorTest, ATimerRemovedFromItsOwnCallbackNeverFiresAgain) {
    SelfRemover remover(&m_timer);
    const uint32_t id = Add(100, MakeTimerNotify(&remover));
    Run(500);
    EXPECT_EQ(CountOf(id), 1u);
    EXPECT_EQ(remover.m_hrRemove, S_OK);
    EXPECT_EQ(m_timer.GetTimerCount(), 0u);
}

TEST_F(TimerAllocatorTest, RecordsWithoutAUsableTargetCallNothing) {
    WBASE_NOTIFY other{};
    other.nNotifyType = 6;  // no timer kind: ends at its first due pass
    const uint32_t ended = Add(200, other);
    const uint32_t noObject = Add(100, MakeTimerNotify(static_cast<IWTimer*>(nullptr)));
    // The casts give the bare nullptr a type, which picks the object or the function form of
    // MakeTimerNotify.
    const uint32_t noFunction = Add(100, MakeTimerNotify(static_cast<WTIMER_NOTIFY_PROC>(nullptr), 0));
    EXPECT_NE(ended, 0u);
    EXPECT_NE(noObject, 0u);
    EXPECT_NE(noFunction, 0u);
    Run(100);
    EXPECT_EQ(m_timer.GetTimerCount(), 3u);  // not due yet
    Run(100);
    // The kind-6 timer is gone; the two without a target stay, never firing.
    EXPECT_EQ(m_timer.GetTimerCount(), 2u);
    Run(1000);
    EXPECT_EQ(m_timer.GetTimerCount(), 2u);
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_TRUE(g_fires.empty());
}

// A refused null record uses up no id, since the next timer still gets 1, and removing timer 1
// does not free its number. An unknown id is accepted while the service runs, but any removal
// after a stop is an error.
TEST_F(TimerAllocatorTest, IdsCountUpAndStartAgainAfterAStop) {
    Target target;
    EXPECT_EQ(m_timer.AddTimer(100, nullptr), 0u);
    EXPECT_EQ(Add(100, MakeTimerNotify(&target)), 1u);
    EXPECT_EQ(Add(100, MakeTimerNotify(&target)), 2u);
    EXPECT_EQ(m_timer.RemoveTimer(1), S_OK);
    EXPECT_EQ(m_timer.RemoveTimer(77), S_OK);  // unknown: nothing to do
    EXPECT_EQ(Add(100, MakeTimerNotify(&target)), 3u);
    m_timer.StopTimer();
    EXPECT_EQ(Add(100, MakeTimerNotify(&target)), 0u);
    EXPECT_EQ(m_timer.RemoveTimer(2), E_UNEXPECTED);
    EXPECT_EQ(m_timer.GetTimerCount(), 0u);
    ASSERT_EQ(m_timer.StartTimer(0), 1);
    EXPECT_EQ(Add(100, MakeTimerNotify(&target)), 1u);
}

TEST_F(TimerAllocatorTest, CatchUpAfterASuspensionRunsEachLevelOnce) {
    Target target;
    const uint32_t fast = Add(50, MakeTimerNotify(&target));      // level 0, due at every pass
    const uint32_t second = Add(2000, MakeTimerNotify(&target));  // level 1
    const uint32_t slow = Add(30000, MakeTimerNotify(&target));   // level 2
    // One jump and one flush: the 2,000 ms timer misses 1,800 intervals yet fires once, because
    // missed passes are not replayed.
    g_clock += 3600000;                                           // an hour asleep: 36,000 ticks
    ASSERT_TRUE(m_timer.Flush(10000));
    for (uint32_t level = 0; level < 3; ++level) EXPECT_EQ(m_timer.GetPassCount(level), 1u) << level;
    EXPECT_EQ(CountOf(fast), 1u);
    EXPECT_EQ(CountOf(second), 1u);
    EXPECT_EQ(CountOf(slow), 1u);
}

TEST(TimerAllocatorService, ComesFromTheFactoryAndRunsOnTheRealClock) {
    LogTestFactory factory;
    ASSERT_EQ(factory.m_Timer.StartTimer(0), 1);
    const uint32_t references = factory.References();
    ITimerAllocator* timers = nullptr;
    ASSERT_EQ(factory.QueryInterface(IID_ITimerAllocator, reinterpret_cast<void**>(&timers)), S_OK);
    EXPECT_EQ(factory.References(), references + 1);  // counts on the framework object

    // Static so that the lambda can use it without a capture and still convert to a plain function
    // pointer. It is set to 0 separately because a static keeps its value if the test is repeated
    // in one process.
    static std::atomic<int> fired{0};
    fired = 0;
    WBASE_NOTIFY notify = MakeTimerNotify([](uint32_t, uint64_t) -> int { return ++fired >= 3 ? 1 : 0; }, 0);
    ASSERT_NE(timers->AddTimer(200, &notify), 0u);
    const auto start = std::chrono::steady_clock::now();
    // The deadline only bounds a failing run. The third call returns 1 and ends the timer, so the
    // count stays at exactly 3.
    while (fired < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fired.load(), 3);
    timers->Release();
    EXPECT_EQ(factory.References(), references);
    factory.m_Timer.StopTimer();
}

}  // namespace
