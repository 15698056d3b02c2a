// The UDP manager: owns every UDP socket of the process under ids 1 up to
// its maximum count, reused in rotation, and hands each to its worker (63
// per worker, fixed by the id).
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/wnetwork/WSockIdTable.h"
#include "framecore/wnetwork/WSockWorker.h"
#include "framecore/wnetwork/WUdpSock.h"
#include "framecore/zarivuve/WTimerManager.h"

namespace WNET_NETWORK {

class IUdpManager {
public:
    virtual ~IUdpManager() = default;
    virtual int SetUserData(uint32_t id, uint64_t user) = 0;
    virtual int GetParam(uint32_t id, int code, void* value, int* size) = 0;
    virtual int SetParam(uint32_t id, int code, void* value, int* size) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t id, uint32_t wait) = 0;
    virtual int LeaveGroup(uint32_t id, uint32_t group) = 0;
    virtual int JoinGroup(uint32_t id, uint32_t group) = 0;
    virtual int SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual int Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) = 0;
    virtual int Close(uint32_t id) = 0;
    virtual uint32_t Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) = 0;
    virtual int Stop() = 0;
    virtual int Start(ZARIVUVE::WMemoryAllocator* pool, ZARIVUVE::ITimerManager* timers,
                      uint32_t maxCount) = 0;
};

template <class TSock>
class CUdpManagerImp : public ZARIVUVE::ITimer, public IUdpManager {
public:
    CUdpManagerImp();
    ~CUdpManagerImp() override;

    // Announces failed close announcements again. Only for its own timer.
    int OnTimer(unsigned int timerId) override;
    int SetUserData(uint32_t id, uint64_t user) override;
    int GetParam(uint32_t id, int code, void* value, int* size) override;
    int SetParam(uint32_t id, int code, void* value, int* size) override;
    int LeaveGroup(uint32_t id, uint32_t group) override;
    int JoinGroup(uint32_t id, uint32_t group) override;
    int SetNotify(uint32_t id, WBASE_NOTIFY* notify) override;
    int Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) override;
    WNET_EVENT* PopupMsg(uint32_t id, uint32_t wait) override;
    int Close(uint32_t id) override;
    uint32_t Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) override;
    int Stop() override;
    int Start(ZARIVUVE::WMemoryAllocator* pool, ZARIVUVE::ITimerManager* timers, uint32_t maxCount) override;

    uint32_t GetTimerID() const { return m_dwTimerID.load(); }

protected:
    virtual int InternalCloseSock(TSock* sock) = 0;
    virtual int InternalCreateSock(TSock* sock) = 0;
    virtual int InternalStop() = 0;
    virtual int InternalStart() = 0;

    std::atomic<bool> m_bStarted{false};
    ZARIVUVE::ITimerManager* m_pTimerManager = nullptr;
    ZARIVUVE::WMemoryAllocator* m_pMemoryAllocator = nullptr;
    ZARIVUVE::WElementAllocator<TSock> m_SockAllocator{10};
    CUdpPackAllocator m_PackAllocator;
    ZARIVUVE::WLock m_Lock;
    // Ids 1 and up, next-fit from a cursor that wraps, a reused slot under
    // its next generation (as TCP's); pulling reads it without the lock.
    CSockIdTable<TSock> m_Socks{1, WIdRotation::kNextFree, WIdReuse::kNextGeneration};
    // Written by Start once the timer exists, read by the timer's thread:
    // a check that fires before the id is stored finds 0 and waits a round.
    std::atomic<uint32_t> m_dwTimerID{0};
};

class CEventUdpManager : public CUdpManagerImp<CEventUdpSock> {
public:
    ~CEventUdpManager() override;

    static uint32_t WorkerIndex(uint32_t id) { return CSockWorkerSet::Index(1, id); }
    static uint32_t WorkerPlace(uint32_t id) { return CSockWorkerSet::Place(1, id); }
    uint32_t GetWorkerCount() const { return m_Workers.GetCount(); }
    uint32_t GetWorkerSockCount(uint32_t index) const { return m_Workers.GetSockCount(index); }

protected:
    int InternalCloseSock(CEventUdpSock* sock) override;
    int InternalCreateSock(CEventUdpSock* sock) override;
    int InternalStop() override;
    int InternalStart() override;

private:
    CSockWorkerSet m_Workers{1};
};

}  // namespace WNET_NETWORK
