#include "WUdpManager.h"

#include <cstring>

namespace WNET_NETWORK {

template <class TSock>
CUdpManagerImp<TSock>::CUdpManagerImp() = default;

template <class TSock>
CUdpManagerImp<TSock>::~CUdpManagerImp() = default;

template <class TSock>
uint32_t CUdpManagerImp<TSock>::AllocSockID() {
    ZARIVUVE::WAutoLock lock(&m_IDLock);
    if (!m_pIDMap) return 0;
    for (uint32_t n = 0; n < m_dwMaxCount; ++n) {
        const uint32_t i = (m_dwCursor + n) % m_dwMaxCount;
        if (m_pIDMap[i]) continue;
        m_pIDMap[i] = 1;
        m_dwCursor = i + 1 >= m_dwMaxCount ? 0 : i + 1;
        return i + 1;
    }
    return 0;
}

template <class TSock>
void CUdpManagerImp<TSock>::FreeSockID(uint32_t id) {
    ZARIVUVE::WAutoLock lock(&m_IDLock);
    if (m_pIDMap && id >= 1 && id <= m_dwMaxCount) m_pIDMap[id - 1] = 0;
}

template <class TSock>
int CUdpManagerImp<TSock>::Find(uint32_t id, TSock*& sock) {
    sock = nullptr;
    if (!m_bStarted.load()) return WNET_ERR_FAILED;
    if (id == 0 || id - 1 >= m_dwMaxCount) return WNET_ERR_INVALID_SOCK;
    sock = m_ppSocks[id - 1].load();
    return sock ? 0 : WNET_ERR_FAILED;
}

template <class TSock>
int CUdpManagerImp<TSock>::Start(ZARIVUVE::WMemoryAllocator* pool, ZARIVUVE::ITimerManager* timers,
                                 uint32_t maxCount) {
    if (!pool || !timers || maxCount == 0) return WNET_ERR_INVALID_ARG;
    {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        if (m_bStarted.load()) return 0;
        m_dwMaxCount = maxCount;
        m_ppSocks = new std::atomic<TSock*>[maxCount];
        for (uint32_t i = 0; i < maxCount; ++i) m_ppSocks[i].store(nullptr);
        {
            ZARIVUVE::WAutoLock idLock(&m_IDLock);
            m_pIDMap = new uint8_t[maxCount];
            std::memset(m_pIDMap, 0, maxCount);
            m_dwCursor = 0;
        }
        m_pMemoryAllocator = pool;
        m_PackAllocator.SetMemoryAllocator(pool);
        m_pTimerManager = timers;
        m_dwSockCount = 0;
        InternalStart();
        m_bStarted.store(true);
    }
    m_dwTimerID = timers->AddTimer(this, CGlobalConfig::m_dwCheckIntervalMs);
    WNET_LOG("Start udp manager success.\n");
    return 0;
}

template <class TSock>
int CUdpManagerImp<TSock>::Stop() {
    if (m_dwTimerID && m_pTimerManager) {
        m_pTimerManager->RemoveTimer(m_dwTimerID);
        // A check that is running now finishes before the sockets go.
        if (auto* wheel = dynamic_cast<ZARIVUVE::WTimerWheel*>(m_pTimerManager)) wheel->Flush(5000);
    }
    m_dwTimerID = 0;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!m_bStarted.load()) return 0;
    for (uint32_t i = 0; i < m_dwMaxCount; ++i) {
        TSock* sock = m_ppSocks[i].exchange(nullptr);
        if (!sock) continue;
        InternalCloseSock(sock);
        sock->Close();
        m_SockAllocator.Free(sock);
    }
    delete[] m_ppSocks;
    m_ppSocks = nullptr;
    m_dwSockCount = 0;
    m_dwMaxCount = 0;
    WNET_LOG("CUdpManagerImp::Stop,freed sock.\n");
    {
        ZARIVUVE::WAutoLock idLock(&m_IDLock);
        delete[] m_pIDMap;
        m_pIDMap = nullptr;
    }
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
        ZARIVUVE::WAutoLock lock(&m_Lock);
        if (m_bStarted.load() && m_dwSockCount < m_dwMaxCount) {
            id = AllocSockID();
            if (id) {
                sock = m_SockAllocator.Alloc();
                if (sock)
                    sock->SetSockID(id);
                else
                    FreeSockID(id);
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
        m_ppSocks[id - 1].store(sock);
        ++m_dwSockCount;
        if (InternalCreateSock(sock) != 0) {
            WNET_LOG("Udp sock %d cannot be served by its worker.\n", static_cast<int>(id));
            m_ppSocks[id - 1].store(nullptr);
            --m_dwSockCount;
            result = WNET_ERR_FAILED;
        }
    }
    if (result != 0) {
        WNET_LOG("Created udp sock failed.\n");
        if (sock) {
            sock->Close();
            ZARIVUVE::WAutoLock lock(&m_Lock);
            FreeSockID(id);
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
    if (int r = Find(id, sock)) return r;
    InternalCloseSock(sock);
    sock->Close();
    m_ppSocks[id - 1].store(nullptr);
    --m_dwSockCount;
    FreeSockID(id);
    m_SockAllocator.Free(sock);
    return 0;
}

template <class TSock>
int CUdpManagerImp<TSock>::Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    TSock* sock;
    if (int r = Find(id, sock)) return r;
    return sock->Send(data, length, ip, port);
}

template <class TSock>
WNET_EVENT* CUdpManagerImp<TSock>::PopupMsg(uint32_t id, uint32_t wait) {
    if (!m_bStarted.load() || id == 0) return nullptr;
    std::atomic<TSock*>* table = m_ppSocks;
    if (!table || id - 1 >= m_dwMaxCount) return nullptr;
    TSock* sock = table[id - 1].load();
    return sock ? sock->PopupMsg(wait) : nullptr;
}

template <class TSock>
int CUdpManagerImp<TSock>::SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    TSock* sock;
    if (int r = Find(id, sock)) return r;
    return sock->SetNotify(notify);
}

template <class TSock>
int CUdpManagerImp<TSock>::SetUserData(uint32_t id, uint64_t user) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    TSock* sock;
    if (int r = Find(id, sock)) return r;
    sock->SetUserData(user);
    return 0;
}

template <class TSock>
int CUdpManagerImp<TSock>::JoinGroup(uint32_t id, uint32_t group) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    TSock* sock;
    if (int r = Find(id, sock)) return r;
    return sock->JoinGroup(group);
}

template <class TSock>
int CUdpManagerImp<TSock>::LeaveGroup(uint32_t id, uint32_t group) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    TSock* sock;
    if (int r = Find(id, sock)) return r;
    return sock->LeaveGroup(group);
}

template <class TSock>
int CUdpManagerImp<TSock>::SetParam(uint32_t id, int code, void* value, int* size) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    TSock* sock;
    if (int r = Find(id, sock)) return r;
    return sock->SetParam(code, value, size);
}

template <class TSock>
int CUdpManagerImp<TSock>::GetParam(uint32_t id, int code, void* value, int* size) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    TSock* sock;
    if (int r = Find(id, sock)) return r;
    return sock->GetParam(code, value, size);
}

template <class TSock>
int CUdpManagerImp<TSock>::OnTimer(unsigned int timerId) {
    if (timerId != m_dwTimerID) return 0;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!m_bStarted.load()) return 0;
    for (uint32_t i = 0; i < m_dwMaxCount; ++i) {
        TSock* sock = m_ppSocks[i].load();
        if (sock) sock->RetryCloseAnnouncement();
    }
    return 0;
}

template class CUdpManagerImp<CEventUdpSock>;

CEventUdpManager::~CEventUdpManager() {
    Stop();
}

uint32_t CEventUdpManager::GetWorkerSockCount(uint32_t index) const {
    return index < m_Workers.size() && m_Workers[index] ? m_Workers[index]->GetCount() : 0;
}

int CEventUdpManager::InternalCreateSock(CEventUdpSock* sock) {
    const uint32_t id = sock->GetSockID();
    const uint32_t index = WorkerIndex(id);
    if (index >= m_Workers.size()) return WNET_ERR_FAILED;
    CSockWorkThread* worker = m_Workers[index];
    if (!worker->IsStarted() && worker->Start() != 0) return WNET_ERR_FAILED;
    return worker->AddSock(WorkerPlace(id), sock, sock->GetEvent()) == 1 ? 0 : WNET_ERR_FAILED;
}

int CEventUdpManager::InternalCloseSock(CEventUdpSock* sock) {
    const uint32_t index = WorkerIndex(sock->GetSockID());
    if (index < m_Workers.size()) m_Workers[index]->RemoveSock(WorkerPlace(sock->GetSockID()), sock);
    return 0;
}

int CEventUdpManager::InternalStart() {
    const uint32_t count = (m_dwMaxCount + kSocksPerWorker - 1) / kSocksPerWorker;
    for (uint32_t i = 0; i < count; ++i) m_Workers.push_back(new CSockWorkThread());
    return 0;
}

int CEventUdpManager::InternalStop() {
    for (CSockWorkThread* worker : m_Workers) {
        worker->Stop();
        delete worker;
    }
    m_Workers.clear();
    return 0;
}

}  // namespace WNET_NETWORK
