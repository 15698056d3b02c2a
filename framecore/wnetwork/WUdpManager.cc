/*
 * Keeps UDP sockets under ids and puts a lock around the calls that use them. Create reserves an
 * id, opens the socket, enters it in the table and hands it to a worker; Close and Stop undo this,
 * taking the worker off first. The other calls look up the id and pass the request to the socket,
 * under the manager's lock except for pulling events. A timer set up by Start has the sockets
 * repeat close announcements that failed.
 */
#include "framecore/wnetwork/WUdpManager.h"

namespace WNET_NETWORK {

template <class TSock>
CUdpManagerImp<TSock>::CUdpManagerImp() = default;

template <class TSock>
CUdpManagerImp<TSock>::~CUdpManagerImp() = default;

template <class TSock>
int CUdpManagerImp<TSock>::Start(ZARIVUVE::WMemoryAllocator* pool, ZARIVUVE::ITimerManager* timers,
                                 uint32_t maxCount) {
    if (!pool || !timers || maxCount == 0) return WNET_ERR_INVALID_ARG;
    {
        // A second Start while running returns 0 and changes nothing, so the pool and timers of
        // the first call stay in use.
        ZARIVUVE::WAutoLock lock(&m_Lock);
        if (m_bStarted.load()) return 0;
        m_Socks.Start(maxCount);
        m_pMemoryAllocator = pool;
        m_PackAllocator.SetMemoryAllocator(pool);
        m_pTimerManager = timers;
        InternalStart();
        m_bStarted.store(true);
    }
    m_dwTimerID = timers->AddTimer(this, CGlobalConfig::m_dwCheckIntervalMs);
    WNET_LOG("Start udp manager success.\n");
    return 0;
}

template <class TSock>
int CUdpManagerImp<TSock>::Stop() {
    // The timer goes before the lock is taken: OnTimer needs the same lock, so flushing while
    // holding it would wait for a check that cannot finish. With the stored id at 0, a check that
    // starts late returns at its id comparison.
    const uint32_t timerId = m_dwTimerID.exchange(0);
    if (timerId && m_pTimerManager) {
        m_pTimerManager->RemoveTimer(timerId);
        // A check that is running now finishes before the sockets go.
        if (auto* wheel = dynamic_cast<ZARIVUVE::WTimerWheel*>(m_pTimerManager)) wheel->Flush(5000);
    }
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!m_bStarted.load()) return 0;
    // The worker lets go of the socket before Close gives up its descriptor, and the object
    // returns to the allocator last.
    m_Socks.RemoveEach([this](TSock* sock) {
        InternalCloseSock(sock);
        sock->Close();
        m_SockAllocator.Free(sock);
    });
    WNET_LOG("CUdpManagerImp::Stop,freed sock.\n");
    m_Socks.Stop();
    WNET_LOG("CUdpManagerImp::Stop,freed sockid.\n");
    InternalStop();
    WNET_LOG("CUdpManagerImp::Stop,internalstoped.\n");
    m_SockAllocator.Clear();
    WNET_LOG("CUdpManagerImp::Stop,cleared udp sock allocator.\n");
    m_PackAllocator.Clear();
    WNET_LOG("CUdpManagerImp::Stop,cleared udp pack allocator.\n");
    m_pTimerManager = nullptr;
    m_bStarted.store(false);
    return 0;
}

template <class TSock>
uint32_t CUdpManagerImp<TSock>::Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) {
    if (!m_bStarted.load()) {
        WNET_LOG("Created udp sock failed,udp manager uninitialized.\n");
        return 0;
    }
    WNET_LOG("Starting create udp sock.\n");
    TSock* sock = nullptr;
    uint32_t id = 0;
    {
        // The id and the object are taken under the lock, but the socket is opened outside it:
        // setting up a proxy relay can take time, and calls for other sockets would wait
        // meanwhile.
        ZARIVUVE::WAutoLock lock(&m_Lock);
        if (m_bStarted.load()) {
            id = m_Socks.Reserve();
            if (id) {
                sock = m_SockAllocator.Alloc();
                if (sock)
                    sock->SetSockID(id);
                else
                    m_Socks.Release(id);
            }
        }
    }
    int result = sock ? 0 : WNET_ERR_FAILED;
    if (sock) {
        sock->Init(&m_PackAllocator);
        result = sock->Create(ip, port, notify, user);
    }
    if (result == 0) {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        // Entered before the worker gets it: once the worker serves the socket, its events can be
        // announced, and the owner's pull must then find the id.
        m_Socks.Put(id, sock);
        if (InternalCreateSock(sock) != 0) {
            WNET_LOG("Udp sock %d cannot be served by its worker.\n", static_cast<int>(id));
            m_Socks.Remove(id);
            result = WNET_ERR_FAILED;
        }
    }
    if (result != 0) {
        WNET_LOG("Created udp sock failed.\n");
        // Without an object there is nothing to undo: either no id was reserved, or it was
        // released above.
        if (sock) {
            sock->Close();
            ZARIVUVE::WAutoLock lock(&m_Lock);
            m_Socks.Release(id);
            m_SockAllocator.Free(sock);
        }
        WNET_LOG("Created udp sock %d.\n", 0);
        return 0;
    }
    WNET_LOG("Created udp sock %d.\n", static_cast<int>(id));
    return id;
}

template <class TSock>
int CUdpManagerImp<TSock>::Close(uint32_t id) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    TSock* sock;
    // Find gives a nonzero code for an id it does not know, and that code goes back to the caller.
    if (int r = m_Socks.Find(id, sock)) return r;
    InternalCloseSock(sock);
    sock->Close();
    m_Socks.Remove(id);
    m_Socks.Release(id);
    m_SockAllocator.Free(sock);
    return 0;
}

template <class TSock>
int CUdpManagerImp<TSock>::Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) {
    // Held for the whole send, so that Close cannot free the object in the middle of it.
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) { return sock->Send(data, length, ip, port); });
}

template <class TSock>
WNET_EVENT* CUdpManagerImp<TSock>::PopupMsg(uint32_t id, uint32_t wait) {
    if (!m_bStarted.load()) return nullptr;
    TSock* sock = m_Socks.Peek(id);
    // The object may have gone to another id since the look: the socket checks it under its queue's
    // lock.
    return sock ? sock->PopupMsg(id, wait) : nullptr;
}

template <class TSock>
int CUdpManagerImp<TSock>::SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) { return sock->SetNotify(notify); });
}

template <class TSock>
int CUdpManagerImp<TSock>::SetUserData(uint32_t id, uint64_t user) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) {
        sock->SetUserData(user);
        return 0;
    });
}

template <class TSock>
int CUdpManagerImp<TSock>::JoinGroup(uint32_t id, uint32_t group) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) { return sock->JoinGroup(group); });
}

template <class TSock>
int CUdpManagerImp<TSock>::LeaveGroup(uint32_t id, uint32_t group) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) { return sock->LeaveGroup(group); });
}

template <class TSock>
int CUdpManagerImp<TSock>::SetParam(uint32_t id, int code, void* value, int* size) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) { return sock->SetParam(code, value, size); });
}

template <class TSock>
int CUdpManagerImp<TSock>::GetParam(uint32_t id, int code, void* value, int* size) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) { return sock->GetParam(code, value, size); });
}

template <class TSock>
int CUdpManagerImp<TSock>::OnTimer(unsigned int timerId) {
    if (timerId != m_dwTimerID.load()) return 0;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!m_bStarted.load()) return 0;
    m_Socks.ForEach([](TSock* sock) { sock->RetryCloseAnnouncement(); });
    return 0;
}

// The member definitions are in this source file, so the linker finds them for the socket types
// instantiated here. Another socket type needs its own line.
template class CUdpManagerImp<CEventUdpSock>;

// Stop runs here and not in the base destructor, because it calls the virtual Internal methods and
// they use m_Workers, which is gone by then.
CEventUdpManager::~CEventUdpManager() {
    Stop();
}

int CEventUdpManager::InternalCreateSock(CEventUdpSock* sock) {
    return m_Workers.Add(sock);
}

int CEventUdpManager::InternalCloseSock(CEventUdpSock* sock) {
    m_Workers.Remove(sock);
    return 0;
}

int CEventUdpManager::InternalStart() {
    // Relies on Start having sized m_Socks first, as the maximum count is read from there.
    m_Workers.Start(m_Socks.GetMaxCount());
    return 0;
}

int CEventUdpManager::InternalStop() {
    m_Workers.Stop();
    return 0;
}

}  // namespace WNET_NETWORK
