// The TCP and UDP managers' socket checks run on a timer thread that starts
// firing while Start is still returning; the check must know its timer by
// then. A data race here shows under ThreadSanitizer.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/wnetwork/WTcpManager.h"
#include "framecore/wnetwork/WUdpManager.h"
#include "framecore/wnetwork/tests/NetTestSupport.h"

namespace {

// A fast timer manager that says when it fired a timer whose target took it.
class CountingTimers : public ZARIVUVE::WTimerManager {
public:
    CountingTimers() : WTimerManager(5, 5, nullptr) {}
    ~CountingTimers() override { StopWheel(); }

    bool WaitForFires(int count) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Cond.wait_for(lock, std::chrono::milliseconds(nettest::kWaitMs),
                               [&] { return m_nFires >= count; });
    }

protected:
    Fired Fire(uint32_t timerId, ZARIVUVE::WTimerTarget const& target) override {
        const Fired fired = WTimerManager::Fire(timerId, target);
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_nFires;
        m_Cond.notify_all();
        return fired;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    int m_nFires = 0;
};

// The library's check period and timer manager, put back after the test.
class ManagerTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_Pool.Init2(256, 0x20000, 10));
        ASSERT_TRUE(m_Timers.StartTimer(0));
        m_SavedInterval = WNET_NETWORK::CGlobalConfig::m_dwCheckIntervalMs;
        m_pSavedTimers = WNET_NETWORK::CGlobalConfig::m_pTimerManager;
        WNET_NETWORK::CGlobalConfig::m_dwCheckIntervalMs = 5;
        WNET_NETWORK::CGlobalConfig::m_pTimerManager = &m_Timers;
    }
    void TearDown() override {
        WNET_NETWORK::CGlobalConfig::m_dwCheckIntervalMs = m_SavedInterval;
        WNET_NETWORK::CGlobalConfig::m_pTimerManager = m_pSavedTimers;
        m_Timers.StopTimer();
        m_Pool.Clear();
    }

    ZARIVUVE::WMemoryAllocator m_Pool;
    CountingTimers m_Timers;
    uint32_t m_SavedInterval = 0;
    ZARIVUVE::WTimerManager* m_pSavedTimers = nullptr;
};

TEST_F(ManagerTimerTest, UdpCheckKnowsItsTimerWhenItFirstFires) {
    WNET_NETWORK::CEventUdpManager udp;
    ASSERT_EQ(udp.Start(&m_Pool, &m_Timers, 16), 0);
    EXPECT_NE(udp.GetTimerID(), 0u);
    EXPECT_TRUE(m_Timers.WaitForFires(3));
    EXPECT_EQ(udp.Stop(), 0);
    EXPECT_EQ(udp.GetTimerID(), 0u);
}

TEST_F(ManagerTimerTest, TcpCheckKnowsItsTimerWhenItFirstFires) {
    WNET_NETWORK::CEventTcpManager tcp;
    ASSERT_EQ(tcp.Start(&m_Pool, 16), 0);
    EXPECT_NE(tcp.GetTimerID(), 0u);
    EXPECT_TRUE(m_Timers.WaitForFires(3));
    EXPECT_EQ(tcp.Stop(), 0);
    EXPECT_EQ(tcp.GetTimerID(), 0u);
}

}  // namespace
