#include "framecore/wnetwork/WTcpManager.h"

#include <unistd.h>

#include "framecore/zarivuve/WTime.h"

namespace WNET_NETWORK {

template <class TSock>
CTcpManagerImp<TSock>::CTcpManagerImp() = default;

template <class TSock>
CTcpManagerImp<TSock>::~CTcpManagerImp() {
    // The concrete manager stops in its own destructor, while its hooks
    // still work.
}

template <class TSock>
TSock* CTcpManagerImp<TSock>::Alloc() {
    const uint32_t id = m_Socks.Reserve();
    if (!id) return nullptr;
    // Each slot keeps its object: a freed slot comes back with its object, under the slot's next id.
    TSock*& sock = m_IdObjects[m_Socks.SlotOf(id)];
    if (!sock) {
        sock = m_SockAllocator.Alloc();
        if (!sock) {
            m_Socks.Release(id);
            return nullptr;
        }
        sock->SetMemoryAllocator(m_pMemoryAllocator);
    }
    sock->SetSockID(id);
    return sock;
}

template <class TSock>
void CTcpManagerImp<TSock>::Free(TSock* sock) {
    if (sock) m_Socks.Release(sock->GetSockID());
}

template <class TSock>
int CTcpManagerImp<TSock>::Start(ZARIVUVE::WMemoryAllocator* pool, uint32_t maxCount) {
    if (!pool || maxCount == 0) return WNET_ERR_INVALID_ARG;
    {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        if (m_bStarted.load()) return 0;
        m_pMemoryAllocator = pool;
        m_Socks.Start(maxCount);
        m_IdObjects.assign(maxCount, nullptr);
        if (InternalStart() != 0) {
            m_Socks.Stop();
            m_IdObjects.clear();
            return WNET_ERR_FAILED;
        }
        m_bStarted.store(true);
    }
    // Outside the manager lock: timer callbacks take it.
    if (CGlobalConfig::m_pTimerManager)
        m_dwTimerID = CGlobalConfig::m_pTimerManager->AddTimer(this, CGlobalConfig::m_dwCheckIntervalMs);
    return 0;
}

template <class TSock>
int CTcpManagerImp<TSock>::Stop() {
    const uint32_t timerId = m_dwTimerID.exchange(0);
    if (timerId && CGlobalConfig::m_pTimerManager) {
        CGlobalConfig::m_pTimerManager->RemoveTimer(timerId);
        // A check that is running now finishes before the sockets go.
        CGlobalConfig::m_pTimerManager->Flush(5000);
    }
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!m_bStarted.load()) return 0;
    m_Socks.RemoveEach([this](TSock* sock) {
        InternalCloseSock(sock);
        sock->Close();
    });
    // Ids start at 256 again, every slot at its first generation.
    m_Socks.Stop();
    InternalStop();
    m_IdObjects.clear();
    m_SockAllocator.Clear();
    m_pMemoryAllocator = nullptr;
    m_bStarted.store(false);
    return 0;
}

template <class TSock>
uint32_t CTcpManagerImp<TSock>::Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                                        uint64_t user) {
    TSock* sock;
    {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        if (!m_bStarted.load()) return 0;
        sock = Alloc();
    }
    if (!sock) return 0;
    const uint32_t id = sock->GetSockID();
    WNET_LOG("start to create connecting sock, ip : %s, port = %d,sock = %d.\n", IPText(ip).c_str(), port,
             static_cast<int>(id));
    bool connectedNow = false;
    const int result = sock->Connect(ip, port, timeoutMs, notify, user, connectedNow);
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (result != 0 || !m_bStarted.load()) {
        WNET_LOG("failed to connect ip : %s, port = %d,sock = %d.\n", IPText(ip).c_str(), port,
                 static_cast<int>(id));
        sock->Close();
        if (m_bStarted.load()) Free(sock);
        return 0;
    }
    // In the table before the worker can raise an event for it, so that the
    // owner can always pull what it is told about.
    m_Socks.Put(id, sock);
    if (InternalConnecting(sock) != 0) {
        WNET_LOG("Sock %d cannot be served by its worker, connect failed.\n", static_cast<int>(id));
        m_Socks.Remove(id);
        sock->Close();
        Free(sock);
        return 0;
    }
    if (timeoutMs == 0 && connectedNow) sock->OnConnect();
    WNET_LOG("finish to create connecting sock, ip : %s, port = %d,sock = %d.\n", IPText(ip).c_str(), port,
             static_cast<int>(id));
    return id;
}

template <class TSock>
uint32_t CTcpManagerImp<TSock>::CreateSock(AcceptItem* item) {
    if (!item) return 0;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!m_bStarted.load()) return 0;
    TSock* sock = Alloc();
    if (!sock) return 0;
    const uint32_t id = sock->GetSockID();
    if (sock->Create(item) != 0) {
        // The caller closes the descriptor it still owns.
        sock->DetachSock();
        sock->Close();
        Free(sock);
        return 0;
    }
    m_Socks.Put(id, sock);
    if (InternalAccepting(sock) != 0) {
        WNET_LOG("Sock %d cannot be served by its worker, accept failed.\n", static_cast<int>(id));
        m_Socks.Remove(id);
        sock->DetachSock();
        sock->Close();
        Free(sock);
        return 0;
    }
    return id;
}

template <class TSock>
void CTcpManagerImp<TSock>::Accept(uint32_t socketId, signed char accept) {
    if (!accept) {
        CloseSock(socketId);
        return;
    }
    ZARIVUVE::WAutoLock lock(&m_Lock);
    TSock* sock;
    if (m_Socks.Find(socketId, sock) != 0) return;
    sock->Accepted();
}

template <class TSock>
int CTcpManagerImp<TSock>::CloseSock(uint32_t id) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    TSock* sock;
    if (int r = m_Socks.Find(id, sock)) return r;
    InternalCloseSock(sock);
    sock->Close();
    m_Socks.Remove(id);
    Free(sock);
    WNET_LOG("close sock : %d.\n", static_cast<int>(id));
    return 0;
}

template <class TSock>
int CTcpManagerImp<TSock>::Send(uint32_t id, char* data, int length) {
    // Without the manager lock, as PopupMsg: a send on one socket never waits for the system calls of
    // another. The socket's own send lock orders it against its close (which closes the descriptor
    // under that lock), and socket objects live until stop.
    if (!m_bStarted.load()) return WNET_ERR_FAILED;
    if (!m_Socks.InRange(id)) return WNET_ERR_INVALID_SOCK;
    TSock* sock = m_Socks.Peek(id);
    if (!sock) return WNET_ERR_FAILED;
    // The slot may have been given out again since the look: the socket checks the id itself.
    return sock->Send(id, data, length);
}

template <class TSock>
WNET_EVENT* CTcpManagerImp<TSock>::PopupMsg(uint32_t id, uint32_t wait) {
    if (!m_bStarted.load()) return nullptr;
    // Without the manager lock: the owner pulls while workers report. The
    // table never shrinks while started, and socket objects live until stop.
    if (!m_Socks.InRange(id)) return nullptr;
    TSock* sock = m_Socks.Peek(id);
    if (!sock) {
        WNET_LOG("PopupMsg Failed,Not Found Sock %d.\n", static_cast<int>(id));
        return nullptr;
    }
    // A pull that follows a notification left from the slot's earlier socket gets none of the
    // events of the socket that has the slot now: the socket checks the id under its queue's lock.
    return sock->PopupMsg(id, wait);
}

template <class TSock>
int CTcpManagerImp<TSock>::SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) { return sock->SetNotify(notify); });
}

template <class TSock>
int CTcpManagerImp<TSock>::SetUserData(uint32_t id, uint64_t user) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) {
        sock->SetUserData(user);
        return 0;
    });
}

template <class TSock>
int CTcpManagerImp<TSock>::PauseRead(uint32_t id, signed char pause) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) {
        sock->PauseRead(pause);
        return 0;
    });
}

template <class TSock>
int CTcpManagerImp<TSock>::SetParam(uint32_t id, int code, void* value, int* size) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) { return sock->SetParam(code, value, size); });
}

template <class TSock>
int CTcpManagerImp<TSock>::GetParam(uint32_t id, int code, void* value, int* size) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Socks.With(id, [&](TSock* sock) { return sock->GetParam(code, value, size); });
}

template <class TSock>
int CTcpManagerImp<TSock>::OnTimer(unsigned int timerId) {
    if (timerId != m_dwTimerID.load()) return 0;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!m_bStarted.load()) return 0;
    const uint32_t now = ZARIVUVE::GetTickCount();
    m_Socks.ForEach([this, now](TSock* sock) {
        if (sock->RetryCloseAnnouncement()) return;
        const uint32_t timeout = sock->GetTimeout();
        if (timeout == WNET_TIMEOUT_INFINITE || now - sock->GetLastActivity() < timeout) return;
        WNET_LOG("sock timeout,sock = %d.\n", static_cast<int>(sock->GetSockID()));
        // Out of its worker first, so the worker cannot close it as well.
        InternalCloseSock(sock);
        sock->OnClose();
    });
    return 0;
}

template class CTcpManagerImp<CEventTcpSock>;

CEventTcpManager::~CEventTcpManager() {
    Stop();
}

int CEventTcpManager::InternalConnecting(CEventTcpSock* sock) {
    return m_Workers.Add(sock);
}

int CEventTcpManager::InternalAccepting(CEventTcpSock* sock) {
    return m_Workers.Add(sock);
}

int CEventTcpManager::InternalCloseSock(CEventTcpSock* sock) {
    m_Workers.Remove(sock);
    return 0;
}

int CEventTcpManager::InternalStart() {
    m_Workers.Start(m_Socks.GetMaxCount());
    return 0;
}

int CEventTcpManager::InternalStop() {
    m_Workers.Stop();
    return 0;
}

}  // namespace WNET_NETWORK
