// The session manager component: it owns every session of the process,
// names them by 16-bit ids, delivers their events, answers peers that open
// sessions towards this process, and runs the threads that move socket
// events into sessions and keep them alive.
//
// Threads: clients (every interface operation), the TCP and UDP working
// threads (socket events), the manager thread (periodic work), connector
// and reconnector threads and the server selector's ping thread. What each
// lock guards and the order of the nested ones are the annotations of the
// fields below (clang's -Wthread-safety checks them).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>

#include "framecore/framework/TimerAllocator.h"
#include "framecore/frameworksdk/ComponentDll.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/sessionmanager/AppManager.h"
#include "framecore/sessionmanager/GlobalConfig.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/ListenManager.h"
#include "framecore/sessionmanager/NewConnections.h"
#include "framecore/sessionmanager/RawAppManager.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/WSession.h"
#include "framecore/sessionmanager/WorkingThread.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadAnnotations.h"

namespace WSESSION {

class CWSessionManager : public ISessionManager,
                         public ISessionManager2,
                         public FRAMEWORKSDK::CFrameUnknown,
                         public ZARIVUVE::WThread,
                         public IWTimer,
                         public INetworkMsgCallback {
public:
    static constexpr uint32_t kPendingAcceptMs = 15000;
    static constexpr uint32_t kCheckSessionsMs = 5000;
    static constexpr uint32_t kCheckListensMs = 10000;
    static constexpr uint32_t kFreeClosedMs = 15001;
    static constexpr uint32_t kMaxSessionID = 65535;

    CWSessionManager(IUnknown* outer, IComponentFactory* factory);
    ~CWSessionManager() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    // Shared by both interfaces.
    HRESULT Start() override;
    HRESULT Stop() override;
    HRESULT RemoveUdpListen(uint32_t listenId) override;
    HRESULT RemoveTcpListen(uint32_t listenId) override;
    HRESULT GetAddrLink(char* buffer, uint32_t* length, int8_t tcp, int8_t udp) override;
    HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) override;
    HRESULT UnRegisterApplication(uint16_t appId) override;
    uint16_t CreateSession(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                           WBASE_NOTIFY* notify) override;
    HRESULT Send(uint16_t sessionId, uint8_t* data, uint32_t len) override;
    HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) override;
    HRESULT SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) override;
    HRESULT SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) override;
    SESSION_EVENT* GetEvent(uint16_t sessionId) override;
    HRESULT FreeEvent(uint16_t sessionId, SESSION_EVENT* event) override;
    HRESULT SetSessionTimeout(uint16_t sessionId, uint32_t ms) override;
    HRESULT CloseSession(uint16_t sessionId) override;

    // ISessionManager.
    uint32_t AddUdpListen(uint32_t ip, uint16_t port) override;
    uint32_t AddTcpListen(uint32_t ip, uint16_t port) override;

    // ISessionManager2.
    uint32_t AddUdpListen2(uint32_t ip, uint16_t port, int8_t flag) override;
    uint32_t AddTcpListen2(uint32_t ip, uint16_t port, int8_t flag) override;
    uint32_t RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) override;
    HRESULT UnRegisterRawApplication(uint32_t id) override;
    WNET_EVENT* GetRawEvent(uint32_t id) override;
    HRESULT FreeRawEvent(uint32_t id, WNET_EVENT* event) override;
    HRESULT SetSessionParam(uint16_t sessionId, int param, char const* value, int size) override;
    HRESULT GetSessionParam(uint16_t sessionId, int param, char* value, int* size) override;
    HRESULT SetPreferAddr(uint32_t ip) override;
    uint16_t CreateSession2(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                            uint32_t udpListenId) override;
    uint16_t CreateSession3(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                            uint32_t udpListenId, int8_t shareTcp) override;
    uint32_t ParseAndSortAddrLink(char const* addrLink, uint32_t transports, uint32_t order, void* context,
                                  SESSIONSRVADDRITEM** out) override;
    HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM* items) override;

    // IWTimer: no timer is used.
    uint32_t OnTimer(uint32_t) override { return 0x80004005u; }

    // INetworkMsgCallback (working threads).
    int OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) override;
    int OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) override;

    // Session ids: a flag table and a moving cursor. Accepted sessions take
    // theirs from a random point, so that a server's ids are not guessable.
    uint16_t AllocSessionID(bool random);
    void FreeSessionID(uint16_t id);

    // Diagnostics for tests.
    size_t GetSessionCount();
    size_t GetPendingAcceptCount();
    size_t GetClosedCount();
    // Connections handed over that nothing has taken yet.
    size_t GetNewConnectionCount() { return m_NewConnections.UnsettledCount(); }
    // The socket a session uses now, 0 for none or an unknown session.
    uint32_t GetSessionSock(uint16_t sessionId);
    CGlobalConfig& GetConfig() { return m_Config; }

private:
    struct PendingAccept {
        uint32_t dwSock = 0;
        uint32_t dwRemoteIP = 0;
        uint16_t wRemotePort = 0;
        uint32_t dwLocalIP = 0;
        uint16_t wLocalPort = 0;
        uint32_t dwTick = 0;
        uint16_t wLocalSessionID = 0;
        uint16_t wPeerSessionID = 0;
        uint16_t wAppID = 0;
        uint8_t bSessionType = 0;
        uint8_t bSecurityType = 0;
        WBASE_NOTIFY notify{};
    };

    uint32_t ThreadProcEx() override;
    bool IsRunning() const { return m_bStarted.load(); }
    CWSession* FindSession(uint16_t id) QV_REQUIRES(m_SessionLock);
    // A session object and its open queue, bound to this manager.
    bool TakeSession(uint16_t id, CWSession*& session, CSessionQueue*& queue);
    void ReturnSession(CWSession* session, CSessionQueue* queue);
    void FreeClosedSession(CWSession* session);
    void FreeQueueEvents(CSessionQueue* queue);
    // The socket events, one handler each (working threads).
    void OnUdpClosedEvent(uint32_t sock, WNET_EVENT* event);
    void OnUdpDataEvent(uint32_t sock, WNET_EVENT* event, int8_t& free);
    // Requests and pings, answered without a session; false for other types.
    bool AnswerUdpWithoutSession(uint32_t sock, WNET_EVENT* event, int type, int8_t& free);
    // A session packet for no session here: an accepted session's first
    // packet, a reconnection to refuse, or a raw application's.
    void OnUdpPacketOfNoSession(uint32_t sock, WNET_EVENT* event, int type, int8_t& free);
    void OnTcpSendCompleteEvent(uint32_t sock, uint16_t sid);
    void OnTcpClosedEvent(uint32_t sock, uint16_t sid, WNET_EVENT* event, int8_t& free);
    void OnTcpConnectEvent(uint32_t sock, uint16_t sid, WNET_EVENT* event, int8_t& free);
    void OnTcpSessionData(uint32_t sock, uint16_t sid, WNET_EVENT* event, int8_t& free);
    // The first bytes of a connection no session owns yet.
    void OnTcpDataOfNoSession(uint32_t sock, WNET_EVENT* event, int8_t& free);
    bool ProcessSessionReq(uint32_t sock, WNET_EVENT* event, int8_t tcp);
    // The steps of an incoming request: whether this side takes it (the
    // security it chose and the application's notify), then a UDP request
    // waits for its first data while a TCP one is a session at once. The
    // local session id, 0 when refused.
    bool VerifySessionReq(uint32_t sock, SessionReqPacket const& req, int8_t tcp, uint8_t& securityType,
                          WBASE_NOTIFY& notify);
    uint16_t PendUdpAccept(uint32_t sock, WNET_EVENT* event, SessionReqPacket const& req,
                           uint8_t securityType, WBASE_NOTIFY const& notify);
    uint16_t AcceptTcpSession(uint32_t sock, WNET_EVENT* event, SessionReqPacket const& req,
                              uint8_t securityType, WBASE_NOTIFY notify, CWSession*& session);
    bool AcceptUdpSession(uint32_t sock, WNET_EVENT* event, int8_t& free);
    void CloseOtherSocket(uint32_t sock, int8_t tcp);
    void UdpSocketClosedForSessions(uint32_t sock);
    void ExpirePendingAccepts(uint32_t now);
    void FreeClosedSessions(bool all);

    // The locks, outermost first. Nested: the session lock before the queue
    // lock, the pending-accept lock before the id lock; the closed-list lock
    // is taken alone. Every session's entries run with the session lock held
    // (CWSession asserts it).
    ZARIVUVE::WLock m_SessionLock QV_ACQUIRED_BEFORE(m_QueueLock, m_NotifyLock);
    // Around every notification of a client (GlobalConfig.h); the callbacks only post or set a flag.
    ZARIVUVE::WLock m_NotifyLock;
    ZARIVUVE::WLock m_QueueLock;
    ZARIVUVE::WLock m_PendingLock QV_ACQUIRED_BEFORE(m_IDLock);
    ZARIVUVE::WLock m_IDLock;
    ZARIVUVE::WLock m_ClosedLock;

    CGlobalConfig m_Config;
    std::map<uint16_t, PendingAccept> m_PendingAccepts QV_GUARDED_BY(m_PendingLock);
    CNewConnections m_NewConnections;
    CWorkingThreadManager m_WorkingThreads;
    CAppManager m_AppManager;
    CRawAppManager m_RawAppManager;
    CListenManager m_ListenManager;
    std::map<uint16_t, CWSession*> m_Sessions QV_GUARDED_BY(m_SessionLock);
    std::deque<CWSession*> m_ClosedSessions QV_GUARDED_BY(m_ClosedLock);
    ZARIVUVE::WElementAllocator<CWSession> m_SessionPool{10};
    std::array<uint8_t, kMaxSessionID> m_abUsedIDs QV_GUARDED_BY(m_IDLock){};
    uint32_t m_dwIDCursor QV_GUARDED_BY(m_IDLock) = 0;
    ZARIVUVE::WElementAllocator<CSessionQueue> m_QueuePool{10};
    std::map<uint16_t, CSessionQueue*> m_Queues QV_GUARDED_BY(m_QueueLock);
    std::atomic<bool> m_bStarted{false};
    WBASE_NOTIFY m_TcpNotify{};
    WBASE_NOTIFY m_UdpNotify{};
};

}  // namespace WSESSION

// The module entry of the session manager ("SessionManager"): E_POINTER for
// a null table, E_FAIL when its size field is not 40.
HRESULT QVDll_SessionManager(ComponentDll* table);
