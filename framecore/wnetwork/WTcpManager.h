// The TCP manager: owns every TCP socket of the process under ids 256 and
// up, hands each to its worker (63 per worker, fixed by the id's slot), and
// closes sockets that stay silent longer than their inactivity timeout.
//
// Lock order: the listen manager's lock, then this manager's lock, then a
// worker's lock, then a socket's locks. Notification callbacks run on the
// library's threads with some of these held: they may only post or set a
// flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framecore/wnetwork/WSockIdTable.h"
#include "framecore/wnetwork/WSockWorker.h"
#include "framecore/wnetwork/WTcpSock.h"
#include "framecore/zarivuve/WTimerManager.h"

namespace WNET_NETWORK {

// What the listen manager needs of the TCP manager.
class IListenCallback {
public:
    virtual ~IListenCallback() = default;
    // The new socket's id, or 0 (the caller then closes the descriptor).
    virtual uint32_t CreateSock(AcceptItem* item) = 0;
    // accept 0 closes the socket; otherwise it leaves the accepting state.
    virtual void Accept(uint32_t socketId, signed char accept) = 0;
};

class ITcpManager : public IListenCallback {
public:
    virtual int Stop() = 0;
    virtual int Start(ZARIVUVE::WMemoryAllocator* pool, uint32_t maxCount) = 0;
    virtual int PauseRead(uint32_t id, signed char pause) = 0;
    virtual int SetUserData(uint32_t id, uint64_t user) = 0;
    virtual int GetParam(uint32_t id, int code, void* value, int* size) = 0;
    virtual int SetParam(uint32_t id, int code, void* value, int* size) = 0;
    virtual int Send(uint32_t id, char* data, int length) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t id, uint32_t wait) = 0;
    virtual int SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual int CloseSock(uint32_t id) = 0;
    virtual uint32_t Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                             uint64_t user) = 0;
};

template <class TSock>
class CTcpManagerImp : public ZARIVUVE::ITimer, public ITcpManager {
public:
    CTcpManagerImp();
    ~CTcpManagerImp() override;

    // The periodic socket check: inactivity closes and repeated close
    // announcements. Only for the manager's own timer id.
    int OnTimer(unsigned int timerId) override;

    uint32_t CreateSock(AcceptItem* item) override;
    void Accept(uint32_t socketId, signed char accept) override;

    int Stop() override;
    int Start(ZARIVUVE::WMemoryAllocator* pool, uint32_t maxCount) override;
    int PauseRead(uint32_t id, signed char pause) override;
    int SetUserData(uint32_t id, uint64_t user) override;
    int GetParam(uint32_t id, int code, void* value, int* size) override;
    int SetParam(uint32_t id, int code, void* value, int* size) override;
    int Send(uint32_t id, char* data, int length) override;
    WNET_EVENT* PopupMsg(uint32_t id, uint32_t wait) override;
    int SetNotify(uint32_t id, WBASE_NOTIFY* notify) override;
    int CloseSock(uint32_t id) override;
    uint32_t Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                     uint64_t user) override;

    uint32_t GetTimerID() const { return m_dwTimerID.load(); }
    uint32_t GetMaxCount() const { return m_Socks.GetMaxCount(); }
    uint32_t GetSockCount() const { return m_Socks.GetCount(); }

protected:
    virtual int InternalCloseSock(TSock* sock) = 0;
    virtual int InternalConnecting(TSock* sock) = 0;
    virtual int InternalAccepting(TSock* sock) = 0;
    virtual int InternalStart() = 0;
    virtual int InternalStop() = 0;

    // Under the manager lock: a socket object with a free id, or null.
    TSock* Alloc();
    void Free(TSock* sock);

    std::atomic<bool> m_bStarted{false};
    ZARIVUVE::WMemoryAllocator* m_pMemoryAllocator = nullptr;
    ZARIVUVE::WElementAllocator<TSock> m_SockAllocator{10};
    ZARIVUVE::WLock m_Lock;
    // Ids 256 and up; pulling reads it without the lock. A freed slot comes
    // back with the object that had it, oldest freed first, under the slot's
    // next generation: an id that was closed never names another socket.
    CSockIdTable<TSock> m_Socks{WNET_TCP_ID_BASE, WIdRotation::kOldestFreed, WIdReuse::kNextGeneration};
    // By slot: the object that has had that slot, kept until stop.
    std::vector<TSock*> m_IdObjects;
    // Written by Start once the timer exists, read by the timer's thread:
    // a check that fires before the id is stored finds 0 and waits a round.
    std::atomic<uint32_t> m_dwTimerID{0};
};

// The manager whose sockets are served by poll() workers.
class CEventTcpManager : public CTcpManagerImp<CEventTcpSock> {
public:
    ~CEventTcpManager() override;

    // The worker of a socket id and its place in it.
    static uint32_t WorkerIndex(uint32_t id) { return CSockWorkerSet::Index(WNET_TCP_ID_BASE, id); }
    static uint32_t WorkerPlace(uint32_t id) { return CSockWorkerSet::Place(WNET_TCP_ID_BASE, id); }
    uint32_t GetWorkerCount() const { return m_Workers.GetCount(); }
    // Sockets served by worker `index` (0 for none).
    uint32_t GetWorkerSockCount(uint32_t index) const { return m_Workers.GetSockCount(index); }

protected:
    int InternalCloseSock(CEventTcpSock* sock) override;
    int InternalConnecting(CEventTcpSock* sock) override;
    int InternalAccepting(CEventTcpSock* sock) override;
    int InternalStart() override;
    int InternalStop() override;

private:
    CSockWorkerSet m_Workers{WNET_TCP_ID_BASE};
};

}  // namespace WNET_NETWORK
