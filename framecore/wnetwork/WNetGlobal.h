// Process-wide state of the network library: configuration, log, pools, the
// library's timer, the current proxy setting, and the notification routine.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/wnetwork/WNetDefs.h"
#include "framecore/zarivuve/SimpleMsgQueue.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WLog.h"
#include "framecore/zarivuve/WMemoryAllocator.h"
#include "framecore/zarivuve/WNotify.h"
#include "framecore/zarivuve/WTimerManager.h"

namespace WNET_NETWORK {

class ITcpManager;
class IListenManager;
class IUdpManager;
class CPing;

// Static members only; no instance is made.
class CGlobalConfig {
public:
    // Log, memory pool, event pool, timer manager and a cleared proxy
    // setting. Succeeds at once when already initialised. 1 when a step
    // failed (what was made is released again).
    static int Init(signed char smallLog, wchar_t const* logPath);
    static void Release();

    // The proxy setting is read by connects on any thread while the owner
    // may change it: both go through the lock.
    static void GetProxy(WNET_PROXY& out);
    static void SetProxy(WNET_PROXY const& proxy);
    static void SetProxyType(uint32_t type);
    static uint32_t GetProxyType();

    static std::atomic<bool> m_bInitialized;
    // Stays false: every send of the library suppresses the broken-pipe
    // signal itself (MSG_NOSIGNAL), so the process-wide disposition is left
    // to the application.
    static bool m_bWSAIntialized;
    static ZARIVUVE::WMemoryAllocator* m_pMemoryAllocator;
    static ZARIVUVE::WElementAllocator<WNET_EVENT2>* m_pEventAllocator;
    static ZARIVUVE::WTimerManager* m_pTimerManager;
    static WNET_PROXY m_Proxy;
    // Period of the TCP and UDP managers' socket checks, read when a
    // manager starts.
    static uint32_t m_dwCheckIntervalMs;

private:
    static ZARIVUVE::WLock m_ProxyLock;
};

// The library log "Network"; null while the library is not started.
extern ZARIVUVE::WLog* g_pNetLog;

extern ITcpManager* g_pTcpManager;
extern IListenManager* g_pListenManager;
extern IUdpManager* g_pUdpManager;
extern CPing* g_ping;

// Announces `eventType` about `socketId` to `target`; true when delivered.
// A failed delivery to a non-null target is logged.
signed char WNET_Notify(uint32_t socketId, int eventType, WBASE_NOTIFY* target);

// A cleared event record from the process-wide pool; null when the library
// is not started or memory is short.
WNET_EVENT2* AllocEvent();
// Releases the event's data buffer and returns the record; null is ignored.
void FreeEvent(WNET_EVENT* event);

// Takes `n` off a socket's count of bytes waiting to be pulled, never below 0: a pull that raced
// the socket's close comes after the close reset the count, and a count run below 0 would keep the
// socket's next connection from ever reading.
inline void TakePendingBytes(std::atomic<uint32_t>& count, uint32_t n) {
    uint32_t v = count.load();
    while (!count.compare_exchange_weak(v, v > n ? v - n : 0)) {
    }
}

// Dotted text of an address, for log lines.
struct IPText {
    explicit IPText(uint32_t ip);
    char text[16];
    char const* c_str() const { return text; }
};

// A socket's bounded event queue. `capacity` events are taken in general;
// one further slot is kept for the socket's close event, so a close can
// always be queued however full the queue is.
class CNetEventQueue {
public:
    explicit CNetEventQueue(uint32_t capacity);

    CNetEventQueue(const CNetEventQueue&) = delete;
    CNetEventQueue& operator=(const CNetEventQueue&) = delete;

    // False when stopped or holding `capacity` events.
    bool Push(WNET_EVENT2* event);
    // For the close event only: may use the reserved slot. Nothing is queued behind it until the
    // queue is started again.
    bool PushClose(WNET_EVENT2* event);
    // Null when stopped or empty.
    WNET_EVENT2* Pop();
    // As Pop, and null as well unless the queue was started for `owner`.
    WNET_EVENT2* Pop(uint32_t owner);
    uint32_t Count() const { return m_dwCount.load(); }
    uint32_t Capacity() const { return m_dwCapacity; }
    // Count at least 80 % of the capacity: the socket stops reading and
    // sending until the owner pulls.
    bool IsAlmostFull() const { return Count() >= m_dwCapacity * 8 / 10; }
    bool IsFull() const { return Count() >= m_dwCapacity; }
    void Stop() { m_bStopped.store(true); }
    // Started for the socket id whose events it now holds.
    void Start(uint32_t owner = 0) {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        m_dwOwner = owner;
        m_bCloseQueued = false;
        m_bStopped.store(false);
    }
    bool IsStopped() const { return m_bStopped.load(); }

private:
    bool PushLocked(WNET_EVENT2* event, bool close);

    const uint32_t m_dwCapacity;
    ZARIVUVE::SimpleMsgQueue<WNET_EVENT> m_Queue;
    ZARIVUVE::WLock m_Lock;
    std::atomic<uint32_t> m_dwCount{0};
    std::atomic<bool> m_bStopped{true};
    uint32_t m_dwOwner QV_GUARDED_BY(m_Lock) = 0;
    bool m_bCloseQueued QV_GUARDED_BY(m_Lock) = false;
};

}  // namespace WNET_NETWORK

// Every message of the library is written at level 2.
#define WNET_LOG(...)                                                                     \
    do {                                                                                  \
        if (::WNET_NETWORK::g_pNetLog) ::WNET_NETWORK::g_pNetLog->Print2(2, __VA_ARGS__); \
    } while (0)
