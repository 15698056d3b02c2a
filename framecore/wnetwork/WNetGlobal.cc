/*
 * Builds and tears down the state that the rest of the library shares, and holds the helpers for
 * events and notifications. CGlobalConfig::Init makes the log, the two pools and the timer before
 * a manager starts, and Release takes them away once the managers are gone. Event records travel
 * from AllocEvent through a CNetEventQueue to whoever pulls them, and come back through FreeEvent.
 * The proxy setting is separate from that path and is copied in and out under its own lock.
 */
#include "framecore/wnetwork/WNetGlobal.h"

#include <cerrno>
#include <cstring>

#include "framecore/zarivuve/WIPText.h"

namespace WNET_NETWORK {

std::atomic<bool> CGlobalConfig::m_bInitialized{false};
bool CGlobalConfig::m_bWSAIntialized = false;
ZARIVUVE::WMemoryAllocator* CGlobalConfig::m_pMemoryAllocator = nullptr;
ZARIVUVE::WElementAllocator<WNET_EVENT2>* CGlobalConfig::m_pEventAllocator = nullptr;
ZARIVUVE::WTimerManager* CGlobalConfig::m_pTimerManager = nullptr;
WNET_PROXY CGlobalConfig::m_Proxy = {WNET_PROXY_NONE, {}, 0, {}, {}};
uint32_t CGlobalConfig::m_dwCheckIntervalMs = 30000;
ZARIVUVE::WLock CGlobalConfig::m_ProxyLock;

ZARIVUVE::WLog* g_pNetLog = nullptr;
ITcpManager* g_pTcpManager = nullptr;
IListenManager* g_pListenManager = nullptr;
IUdpManager* g_pUdpManager = nullptr;
CPing* g_ping = nullptr;

namespace {

void ClearProxy() {
    WNET_PROXY none;
    // Zeroing the whole record first also wipes the old user name and password from the stored
    // setting.
    std::memset(&none, 0, sizeof none);
    none.dwType = WNET_PROXY_NONE;
    CGlobalConfig::SetProxy(none);
}

}  // namespace

int CGlobalConfig::Init(signed char smallLog, wchar_t const* logPath) {
    if (m_bInitialized.load()) return 0;
    // The log comes first because the later steps write to it.
    g_pNetLog = new ZARIVUVE::WLog(ZARIVUVE::WLOG_MODE_FILE, smallLog ? 2 : 3, "Network", 0, logPath);

    m_pMemoryAllocator = new ZARIVUVE::WMemoryAllocator();
    if (!m_pMemoryAllocator->Init2(256, 0x20000, 10)) {
        Release();
        // Release leaves the log alone while m_bInitialized is false, so a failed Init deletes it
        // here.
        delete g_pNetLog;
        g_pNetLog = nullptr;
        return 1;
    }
    WNET_LOG("CGlobalConfig::Initialized memory allocator.\n");

    m_pEventAllocator = new ZARIVUVE::WElementAllocator<WNET_EVENT2>(10);
    WNET_LOG("CGlobalConfig::Initialized net event allocator.\n");

    m_pTimerManager = new ZARIVUVE::WTimerManager(10000, 10000, nullptr);
    if (!m_pTimerManager->StartTimer(0)) {
        Release();
        delete g_pNetLog;
        g_pNetLog = nullptr;
        return 1;
    }
    WNET_LOG("CGlobalConfig::Started timer manager.\n");

    ClearProxy();
    m_bInitialized.store(true);
    return 0;
}

void CGlobalConfig::Release() {
    // Also tidies up after a failed Init, which has not set the flag.
    if (m_pMemoryAllocator) {
        m_pMemoryAllocator->Clear();
        delete m_pMemoryAllocator;
        m_pMemoryAllocator = nullptr;
        WNET_LOG("CGlobalConfig::Cleared memory allocator.\n");
    }
    if (m_pTimerManager) {
        m_pTimerManager->StopTimer();
        delete m_pTimerManager;
        m_pTimerManager = nullptr;
        WNET_LOG("CGlobalConfig::Stoped timer manager.\n");
    }
    if (m_pEventAllocator) {
        m_pEventAllocator->Clear();
        delete m_pEventAllocator;
        m_pEventAllocator = nullptr;
        WNET_LOG("CGlobalConfig::Cleared net event allocator.\n");
    }
    // The flag is unset after a failed Init, which deletes the log itself, and on a repeated
    // Release, where nothing is left to do.
    if (!m_bInitialized.load()) return;
    delete g_pNetLog;
    g_pNetLog = nullptr;
    ClearProxy();
    m_bInitialized.store(false);
}

void CGlobalConfig::GetProxy(WNET_PROXY& out) {
    ZARIVUVE::WAutoLock lock(&m_ProxyLock);
    out = m_Proxy;
}

void CGlobalConfig::SetProxy(WNET_PROXY const& proxy) {
    ZARIVUVE::WAutoLock lock(&m_ProxyLock);
    m_Proxy = proxy;
}

void CGlobalConfig::SetProxyType(uint32_t type) {
    ZARIVUVE::WAutoLock lock(&m_ProxyLock);
    m_Proxy.dwType = type;
}

uint32_t CGlobalConfig::GetProxyType() {
    ZARIVUVE::WAutoLock lock(&m_ProxyLock);
    return m_Proxy.dwType;
}

signed char WNET_Notify(uint32_t socketId, int eventType, WBASE_NOTIFY* target) {
    if (!target) return 0;
    // Cleared so that the logged error can't be one left over from an earlier call.
    errno = 0;
    if (ZARIVUVE::DeliverNotify(*target, static_cast<uint64_t>(eventType), socketId)) return 1;
    WNET_LOG("WNET_Notify:Failed to notify event,eventtype = %d,sock = %d,error = %d.\n", eventType,
             static_cast<int>(socketId), errno);
    return 0;
}

WNET_EVENT2* AllocEvent() {
    ZARIVUVE::WElementAllocator<WNET_EVENT2>* pool = CGlobalConfig::m_pEventAllocator;
    if (!pool) return nullptr;
    WNET_EVENT2* e = pool->Alloc();
    if (!e) return nullptr;
    // A pooled record may hold old values; with pBuffer null, FreeEvent won't release a buffer the
    // record doesn't own.
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    return e;
}

void FreeEvent(WNET_EVENT* event) {
    if (!event) return;
    // The downcast needs a record that came from AllocEvent; a plain WNET_EVENT has no pBuffer
    // behind it.
    WNET_EVENT2* e = static_cast<WNET_EVENT2*>(event);
    if (e->pBuffer) {
        e->pBuffer->Release();
        e->pBuffer = nullptr;
    }
    e->pData = nullptr;
    e->dwLength = 0;
    if (CGlobalConfig::m_pEventAllocator) CGlobalConfig::m_pEventAllocator->Free(e);
}

IPText::IPText(uint32_t ip) {
    ZARIVUVE::IPToString(ip, text);
}

CNetEventQueue::CNetEventQueue(uint32_t capacity) : m_dwCapacity(capacity), m_Queue(capacity + 1) {}

// Takes the lock itself, despite the name. On false the event is neither queued nor freed, so it
// stays with the caller.
bool CNetEventQueue::PushLocked(WNET_EVENT2* event, bool close) {
    if (!event || m_bStopped.load()) return false;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    // The close is a socket's last event: a send completing on another thread as the socket closed
    // would otherwise queue its event behind it.
    if (m_bCloseQueued) return false;
    // With capacity 1000, an ordinary event is refused once 1000 are held, while a close still
    // gets in at 1000 and makes 1001, the size m_Queue was built for.
    if (m_dwCount.load() >= (close ? m_dwCapacity + 1 : m_dwCapacity)) return false;
    if (!m_Queue.PushMsg(event, nullptr)) return false;
    m_dwCount.fetch_add(1);
    m_bCloseQueued = close;
    return true;
}

bool CNetEventQueue::Push(WNET_EVENT2* event) {
    return PushLocked(event, false);
}

bool CNetEventQueue::PushClose(WNET_EVENT2* event) {
    return PushLocked(event, true);
}

WNET_EVENT2* CNetEventQueue::Pop() {
    if (m_bStopped.load()) return nullptr;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    WNET_EVENT* e = m_Queue.PopMsg(0, nullptr);
    if (!e) return nullptr;
    m_dwCount.fetch_sub(1);
    return static_cast<WNET_EVENT2*>(e);
}

WNET_EVENT2* CNetEventQueue::Pop(uint32_t owner) {
    if (m_bStopped.load()) return nullptr;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    // Start writes m_dwOwner under the same lock, so an id left from a slot's earlier connection
    // can't take the events of the next one.
    if (owner != m_dwOwner) return nullptr;
    WNET_EVENT* e = m_Queue.PopMsg(0, nullptr);
    if (!e) return nullptr;
    m_dwCount.fetch_sub(1);
    return static_cast<WNET_EVENT2*>(e);
}

}  // namespace WNET_NETWORK
