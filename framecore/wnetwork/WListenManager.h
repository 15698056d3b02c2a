// The listen manager: up to 63 listening TCP sockets served by one accept
// thread. Each incoming connection becomes a TCP socket that stays in an
// accept phase, unseen by the listen's owner, until its first bytes arrive;
// then the owner gets WNET_EVENT_ACCEPTED on the listen's queue. Connections
// that stay silent for the accept timeout, or close before sending, are
// dropped without the owner ever hearing of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/wnetwork/WTcpManager.h"
#include "framecore/zarivuve/WThread.h"

namespace WNET_NETWORK {

class IListenManager {
public:
    virtual ~IListenManager() = default;
    virtual int SetNotify(uint32_t listenId, WBASE_NOTIFY* notify) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t listenId, uint32_t wait) = 0;
    virtual int GetParam(uint32_t listenId, int code, void* value, int* size) = 0;
    virtual int SetParam(uint32_t listenId, int code, void* value, int* size) = 0;
    virtual int RemoveListen(uint32_t listenId) = 0;
    virtual uint32_t AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) = 0;
    virtual int Stop() = 0;
    virtual int Start(IListenCallback* callback) = 0;
};

struct ListenItem {
    static constexpr uint32_t kQueueCapacity = 1000;
    static constexpr uint32_t kDefaultAcceptTimeout = 15000;

    int sock = -1;  // -1: free slot
    WBASE_NOTIFY notify{};
    uint32_t dwIP = 0;
    uint16_t wPort = 0;
    uint32_t dwAcceptTimeout = kDefaultAcceptTimeout;
    CNetEventQueue queue{kQueueCapacity};
};

class CListenManager : public ZARIVUVE::WThread, public IListenManager {
public:
    static constexpr uint32_t kMaxListens = WNET_LISTEN_ID_MAX;
    // Thread message through which sockets in the accept phase report.
    static constexpr uint32_t kAcceptMsg = 200;
    // How long a handed-over connection's record waits for a late close
    // report from its accept phase.
    static constexpr uint32_t kHandedOverKeepMs = 60000;

    CListenManager();
    ~CListenManager() override;

    int SetNotify(uint32_t listenId, WBASE_NOTIFY* notify) override;
    WNET_EVENT* PopupMsg(uint32_t listenId, uint32_t wait) override;
    int GetParam(uint32_t listenId, int code, void* value, int* size) override;
    int SetParam(uint32_t listenId, int code, void* value, int* size) override;
    int RemoveListen(uint32_t listenId) override;
    uint32_t AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) override;
    int Stop() override;
    int Start(IListenCallback* callback) override;

    uint32_t ThreadProcEx() override;

    uint32_t GetAcceptCheckPeriod();
    // Connections in the accept phase now.
    size_t GetPendingCount();

private:
    struct HandedOver {
        uint32_t dwSockID = 0;
        bool bAcceptAnnounced = false;
        uint32_t dwHandOverTime = 0;
        uint32_t dwFailedTime = 0;
        bool bClosed = false;
        bool bCloseAnnounced = false;
        uint32_t dwListenID = 0;
    };

    // Under the lock. A listen id 1-63 whose slot is in use, or null.
    ListenItem* Used(uint32_t listenId);
    void FreeListen(uint32_t listenId);
    // True when accepting failed with an error worth reporting.
    bool AcceptOn(uint32_t listenId, bool& acceptedAny);
    void RaiseListenError(uint32_t listenId);
    void OnFirstData(uint32_t sockId);
    // The accept phase's notification: posts the report to the listen thread and wakes its poll,
    // so that a connection's first bytes are handed over at once, not at the end of a cycle.
    static int8_t AcceptNotifyProc(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                   uint64_t context);
    void Wake();
    void DrainWake();
    void OnAcceptClose(uint32_t sockId);
    void CheckAcceptTimeouts(uint32_t now);

    IListenCallback* m_pCallback = nullptr;
    ZARIVUVE::WLock m_Lock;
    std::vector<std::unique_ptr<ListenItem>> m_Items;
    uint32_t m_dwCheckPeriod = ListenItem::kDefaultAcceptTimeout;
    std::map<uint32_t, AcceptItem> m_Pending;
    std::map<uint32_t, HandedOver> m_HandedOver;
    // Written by AcceptNotifyProc, watched by the listen thread's poll.
    int m_nWakeFd = -1;
};

}  // namespace WNET_NETWORK
