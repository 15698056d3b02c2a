#include "framecore/zarivuve/WTimerManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using ZARIVUVE::ITimer;
using ZARIVUVE::WTimerManager;

namespace {

// The wheel's clock in these tests: it moves only when a test moves it.
std::atomic<uint32_t> g_clock{0};
uint32_t FakeClock() {
    return g_clock.load();
}

// Records, per timer id, the clock value at each firing.
struct Recorder {
    std::mutex mutex;
    std::map<unsigned int, std::vector<uint32_t>> fires;
    void Note(unsigned int id) {
        std::lock_guard<std::mutex> lock(mutex);
        fires[id].push_back(g_clock.load());
    }
    std::vector<uint32_t> Of(unsigned int id) {
        std::lock_guard<std::mutex> lock(mutex);
        return fires[id];
    }
    size_t Count(unsigned int id) { return Of(id).size(); }
};

class RecordingTimer : public ITimer {
public:
    explicit RecordingTimer(Recorder& r, int result = 0) : m_r(r), m_nResult(result) {}
    int OnTimer(unsigned int id) override {
        m_r.Note(id);
        return m_nResult;
    }

private:
    Recorder& m_r;
    int m_nResult;
};

// A wheel of 10 ms ticks over 1,000 ms: levels of 10, 100 and 1,000 ms.
class WTimerManagerTest : public ::testing::Test {
protected:
    static constexpr uint32_t kTick = 10;

    void SetUp() override {
        g_clock = 5000;
        m_wheel.SetTickSource(&FakeClock);
        ASSERT_TRUE(m_wheel.StartTimer(0));
    }
    void TearDown() override { m_wheel.StopTimer(); }

    // Moves the clock tick by tick, letting the wheel run each one.
    void Run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += kTick) {
            g_clock += kTick;
            ASSERT_TRUE(m_wheel.Flush(10000));
        }
    }
    // Moves the clock at once, as a suspended process sees it.
    void Jump(uint32_t ms) {
        g_clock += ms;
        ASSERT_TRUE(m_wheel.Flush(10000));
    }
    std::vector<uint32_t> Since(std::vector<uint32_t> v, uint32_t base) {
        for (auto& x : v) x -= base;
        return v;
    }

    WTimerManager m_wheel{kTick, 1000, nullptr};
    Recorder m_rec;
};

TEST(WTimerManagerLevels, LevelCountAndChoiceFollowTheDecimalRule) {
    struct {
        uint32_t tick, range, levels;
    } counts[] = {{100, 10000, 3}, {10000, 10000, 1}, {1000, 10000, 2}, {100, 99, 0}, {0, 100, 0}};
    for (auto const& c : counts) {
        WTimerManager m(c.tick, c.range, nullptr);
        EXPECT_EQ(m.GetLevelCount(), c.levels) << c.tick << "/" << c.range;
        EXPECT_EQ(m.StartTimer(0), c.levels != 0);
        m.StopTimer();
    }
    // The framework's wheel: 100, 1,000 and 10,000 ms.
    WTimerManager m(100, 10000, nullptr);
    struct {
        uint32_t interval, level;
    } choices[] = {{50, 0},    {100, 0},   {250, 0},   {1500, 0},  {1000, 1},
                   {2000, 1},  {3000, 1},  {5000, 1},  {12000, 1}, {15000, 1},
                   {10000, 2}, {20000, 2}, {30000, 2}, {60000, 2}, {4294967295u, 2}};
    for (auto const& c : choices) EXPECT_EQ(m.ChooseLevel(c.interval), c.level) << c.interval;
}

TEST_F(WTimerManagerTest, FiresAtTheGranularityOfItsLevel) {
    struct Case {
        uint32_t interval;
        uint32_t period;  // the effective period on this wheel
    } cases[] = {
        {10, 10},      // level 0, every tick
        {25, 30},      // level 0: the tick after 25 ms
        {200, 200},    // level 1, a whole number of its passes
        {550, 600},    // level 1: the pass after 500 ms (within half a period)
        {5500, 6000},  // level 2: the pass after 5,000 ms
    };
    RecordingTimer timer(m_rec);
    const uint32_t base = g_clock;
    std::vector<unsigned int> ids;
    for (auto const& c : cases) ids.push_back(m_wheel.AddTimer(&timer, c.interval));
    Run(12000);
    for (size_t i = 0; i < ids.size(); ++i) {
        std::vector<uint32_t> expected;
        for (uint32_t t = cases[i].period; t <= 12000; t += cases[i].period) expected.push_back(t);
        EXPECT_EQ(Since(m_rec.Of(ids[i]), base), expected) << "interval " << cases[i].interval;
    }
}

TEST_F(WTimerManagerTest, OnlyAResultOfOneEndsTheTimer) {
    struct {
        int result;
        size_t fires;
    } cases[] = {{0, 5}, {1, 1}, {2, 5}, {-1, 5}};
    std::vector<std::unique_ptr<RecordingTimer>> timers;
    std::vector<unsigned int> ids;
    for (auto const& c : cases) {
        timers.push_back(std::make_unique<RecordingTimer>(m_rec, c.result));
        ids.push_back(m_wheel.AddTimer(timers.back().get(), 10));
    }
    Run(50);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(m_rec.Count(ids[i]), cases[i].fires) << cases[i].result;
}

struct RemovalContext {
    WTimerManager* wheel;
    Recorder* rec;
    unsigned int victim = 0;  // removed by the first firing
};

int RemoveVictim(unsigned int id, unsigned long long user) {
    auto* ctx = reinterpret_cast<RemovalContext*>(user);
    ctx->rec->Note(id);
    ctx->wheel->RemoveTimer(ctx->victim);
    return 0;
}

TEST_F(WTimerManagerTest, RemovalFromInsideACallback) {
    // Its own timer: it never fires again, although the callback returns 0.
    RemovalContext self{&m_wheel, &m_rec};
    const unsigned int selfId = m_wheel.AddTimer(&RemoveVictim, reinterpret_cast<uint64_t>(&self), 10);
    self.victim = selfId;
    // Another timer of the same level, added first so that it comes after
    // the remover in the walk: it never fires.
    RemovalContext other{&m_wheel, &m_rec};
    RecordingTimer plain(m_rec);
    other.victim = m_wheel.AddTimer(&plain, 10);
    const unsigned int otherId = m_wheel.AddTimer(&RemoveVictim, reinterpret_cast<uint64_t>(&other), 10);
    Run(100);
    EXPECT_EQ(m_rec.Count(selfId), 1u);
    EXPECT_EQ(m_rec.Count(other.victim), 0u);
    EXPECT_EQ(m_rec.Count(otherId), 10u);
    // A removed timer's id names nothing any more.
    m_wheel.RemoveTimer(selfId);
    Run(10);
    EXPECT_EQ(m_rec.Count(otherId), 11u);
}

// Ten timers use up the first batch of pool nodes. The newest removes timer
// 5 from its callback (a removal message is queued); the walk then frees 5's
// node, and timer 4's callback gets that node, and with it id 5, for a new
// timer. The queued message must not remove the new timer.
struct ReuseContext {
    WTimerManager* wheel;
    Recorder* rec;
    ITimer* plain;
    unsigned int reused = 0;
    bool removed = false;
};

int RemoveFive(unsigned int id, unsigned long long user) {
    auto* ctx = reinterpret_cast<ReuseContext*>(user);
    ctx->rec->Note(id);
    if (!ctx->removed) ctx->wheel->RemoveTimer(5);
    ctx->removed = true;
    return 0;
}

int AddOne(unsigned int id, unsigned long long user) {
    auto* ctx = reinterpret_cast<ReuseContext*>(user);
    ctx->rec->Note(id);
    ctx->reused = ctx->wheel->AddTimer(ctx->plain, 10);
    return 1;
}

TEST_F(WTimerManagerTest, ARemovalAppliesOnlyToTheTimerItWasAskedFor) {
    RecordingTimer plain(m_rec);
    ReuseContext ctx{&m_wheel, &m_rec, &plain};
    std::vector<unsigned int> ids;
    for (int i = 1; i <= 10; ++i) {
        if (i == 4)
            ids.push_back(m_wheel.AddTimer(&AddOne, reinterpret_cast<uint64_t>(&ctx), 10));
        else if (i == 10)
            ids.push_back(m_wheel.AddTimer(&RemoveFive, reinterpret_cast<uint64_t>(&ctx), 10));
        else
            ids.push_back(m_wheel.AddTimer(&plain, 10));
    }
    ASSERT_EQ(ids.back(), 10u);
    Run(10);
    ASSERT_EQ(ctx.reused, 5u);  // the freed node came back with its id
    EXPECT_EQ(m_rec.Count(5), 0u);
    Run(30);
    EXPECT_EQ(m_rec.Count(5), 3u);
    EXPECT_EQ(m_wheel.GetTimerCount(), 9u);  // 1-3, 6-10 and the new 5
}

TEST_F(WTimerManagerTest, CatchUpAfterASuspensionWalksEachLevelOnce) {
    RecordingTimer timer(m_rec);
    const unsigned int fast = m_wheel.AddTimer(&timer, 1);     // level 0, due at every pass
    const unsigned int mid = m_wheel.AddTimer(&timer, 500);    // level 1
    const unsigned int slow = m_wheel.AddTimer(&timer, 5000);  // level 2
    Jump(1000000);                                             // 100,000 ticks at once
    EXPECT_EQ(m_wheel.GetPassCount(0), 1u);
    EXPECT_EQ(m_wheel.GetPassCount(1), 1u);
    EXPECT_EQ(m_wheel.GetPassCount(2), 1u);
    EXPECT_EQ(m_rec.Count(fast), 1u);
    EXPECT_EQ(m_rec.Count(mid), 1u);
    EXPECT_EQ(m_rec.Count(slow), 1u);
    // The levels keep their cadence afterwards: 15 ticks carry once into
    // level 1 and not into level 2.
    Jump(150);
    EXPECT_EQ(m_wheel.GetPassCount(0), 2u);
    EXPECT_EQ(m_wheel.GetPassCount(1), 2u);
    EXPECT_EQ(m_wheel.GetPassCount(2), 1u);
    Run(100);
    EXPECT_EQ(m_wheel.GetPassCount(0), 12u);
    EXPECT_EQ(m_rec.Count(fast), 12u);
}

TEST_F(WTimerManagerTest, KeepsTimeAcrossTheWrapOfTheTickClock) {
    m_wheel.StopTimer();
    g_clock = 0xFFFFFFFFu - 95;
    ASSERT_TRUE(m_wheel.StartTimer(0));
    RecordingTimer timer(m_rec);
    const uint32_t base = g_clock;
    const unsigned int id = m_wheel.AddTimer(&timer, 30);
    Run(300);
    std::vector<uint32_t> expected;
    for (uint32_t t = 30; t <= 300; t += 30) expected.push_back(t);
    EXPECT_EQ(Since(m_rec.Of(id), base), expected);
}

TEST_F(WTimerManagerTest, RefusesWhatItCannotRunAndRestartsIdsAtOne) {
    RecordingTimer timer(m_rec);
    EXPECT_EQ(m_wheel.AddTimer(static_cast<ITimer*>(nullptr), 10), 0u);
    EXPECT_EQ(m_wheel.AddTimer(static_cast<ZARIVUVE::WTIMER_CALLBACK>(nullptr), 0, 10), 0u);
    EXPECT_EQ(m_wheel.AddTimer(&timer, 10), 1u);
    EXPECT_EQ(m_wheel.AddTimer(&timer, 10), 2u);
    m_wheel.StopTimer();
    EXPECT_EQ(m_wheel.AddTimer(&timer, 10), 0u);
    m_wheel.RemoveTimer(1);  // ignored while stopped
    ASSERT_TRUE(m_wheel.StartTimer(0));
    const unsigned int id = m_wheel.AddTimer(&timer, 10);
    EXPECT_EQ(id, 1u);
    Run(30);
    EXPECT_EQ(m_rec.Count(id), 3u);  // only the new timer: the old ones are gone
}

int StopFromCallback(unsigned int, unsigned long long user) {
    auto* ctx = reinterpret_cast<RemovalContext*>(user);
    ctx->rec->Note(1);
    ctx->wheel->StopTimer();
    return 0;
}

#ifdef NDEBUG
TEST_F(WTimerManagerTest, StopFromACallbackIsRefused) {
    RemovalContext ctx{&m_wheel, &m_rec};
    m_wheel.AddTimer(&StopFromCallback, reinterpret_cast<uint64_t>(&ctx), 10);
    Run(30);
    EXPECT_EQ(m_rec.Count(1), 3u);  // still running
}
#else
TEST_F(WTimerManagerTest, StopFromACallbackAssertsInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RemovalContext ctx{&m_wheel, &m_rec};
    EXPECT_DEATH(
        {
            m_wheel.AddTimer(&StopFromCallback, reinterpret_cast<uint64_t>(&ctx), 10);
            Run(30);
        },
        "must not stop its own timer service");
}
#endif

TEST_F(WTimerManagerTest, AddsAndRemovalsFromManyThreadsWhileRunning) {
    RecordingTimer timer(m_rec);
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done) {
            g_clock += kTick;
            m_wheel.Flush(10000);
        }
    });
    std::vector<std::thread> workers;
    std::vector<std::vector<unsigned int>> kept(4);
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                unsigned int a = m_wheel.AddTimer(&timer, 10 + (i % 3) * 100);
                unsigned int b = m_wheel.AddTimer(&timer, 10);
                m_wheel.RemoveTimer(a);
                kept[w].push_back(b);
                if (i % 2) {
                    m_wheel.RemoveTimer(b);
                    kept[w].pop_back();
                }
            }
        });
    for (auto& t : workers) t.join();
    // The kept timers hold level 0: the ticker's next tick walks it, even
    // when a loaded machine gave the ticker no turn while the workers ran.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_wheel.GetPassCount(0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto& k : kept)
        for (unsigned int id : k) m_wheel.RemoveTimer(id);
    done = true;
    ticker.join();
    // Every timer is gone: nothing fires any more.
    ASSERT_TRUE(m_wheel.Flush(10000));
    size_t before = 0;
    {
        std::lock_guard<std::mutex> lock(m_rec.mutex);
        for (auto& f : m_rec.fires) before += f.second.size();
    }
    Run(50);
    size_t after = 0;
    {
        std::lock_guard<std::mutex> lock(m_rec.mutex);
        for (auto& f : m_rec.fires) after += f.second.size();
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(m_wheel.GetPassCount(0) > 0, true);
}

}  // namespace
