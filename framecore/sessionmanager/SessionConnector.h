// The threads that open a created session (connector: three passes over the
// ranked server list) and restore it after a break (reconnector: Rereq to
// the same server for a limited time).
//
// Both call back into their session with the manager's session lock held;
// they take it giving way to a stop request, so that the owner may stop
// them while it holds the lock. No callback comes after Stop returned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framecore/sessionmanager/GlobalConfig.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/sessionmanager/SessionSecurity.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadAnnotations.h"

namespace WSESSION {

// What arrived on a TCP connection behind the SessionAck before the session
// took the socket over: it belongs to the session's stream, in this order.
struct ConnectLeftover {
    std::vector<uint8_t> bytes;
    bool closed = false;  // the connection closed after those bytes
    WNET_EVENT event{};   // addresses for the session's reader
};

class IConnectorNotify {
public:
    virtual void OnSessionConnectSucceed(ServerAddrItem& server, ISessionSecurity* security,
                                         uint8_t securityType, uint16_t peerSessionId, uint32_t sock,
                                         uint32_t localIp, uint16_t localPort, ConnectLeftover& leftover) = 0;
    virtual void OnSessionConnectFailed() = 0;

protected:
    ~IConnectorNotify() = default;
};

class IReconnectorNotify {
public:
    virtual void OnSessionReconnectSucceed(ServerAddrItem& server, ISessionSecurity* security,
                                           uint8_t securityType, uint16_t peerLastRecvSeq, uint32_t sock,
                                           uint32_t localIp, uint16_t localPort,
                                           ConnectLeftover& leftover) = 0;
    virtual void OnSessionReconnectFailed() = 0;

protected:
    ~IReconnectorNotify() = default;
};

// Thread messages of both threads.
constexpr uint32_t kConnectorTcpMsg = 201;
constexpr uint32_t kConnectorUdpMsg = 202;
// wParam: a SessionAck event of the shared UDP socket, or a connect event of
// the attempt's TCP socket, pulled by a working thread.
constexpr uint32_t kConnectorAckMsg = 203;

// How long one server attempt waits for its SessionAck.
constexpr uint32_t kAttemptTimeoutMs = 15000;
constexpr uint32_t kConnectPasses = 3;
constexpr uint32_t kPassPauseMs = 1000;
constexpr uint32_t kReconnectPauseMs = 5000;

// One attempt on one server, shared by both threads.
class CSessionLinkThread : public ZARIVUVE::WThread {
public:
    bool StopRequested() const { return IsStopping(); }

protected:
    struct AttemptResult {
        bool responded = false;
        bool succeeded = false;
        bool failed = false;
        bool rejected = false;
        ISessionSecurity* security = nullptr;
        uint8_t securityType = 0;
        uint16_t peerValue = 0;  // the acceptor's session id, or its last received number
        uint32_t localIp = 0;
        uint16_t localPort = 0;
        ConnectLeftover leftover;
    };

    // Opens a socket to `server`, sends `request` and waits for the
    // SessionAck. `sock` is the socket used (0 when none could be opened).
    void RunAttempt(ServerAddrItem const& server, IWBuffer* request, bool reconnect, AttemptResult& r,
                    uint32_t& sock);
    // Closes an attempt's socket (never the shared UDP socket).
    void CloseAttemptSocket(ServerAddrItem const& server, uint32_t sock);
    // Takes the session lock unless a stop is requested first.
    bool LockSession() QV_TRY_ACQUIRE(true, m_pConfig->m_pSessionLock);
    void UnlockSession() QV_RELEASE(m_pConfig->m_pSessionLock);

    CGlobalConfig* m_pConfig = nullptr;
    uint32_t m_dwSharedUdpSock = 0;
    int8_t m_bShareTcp = 0;
    uint16_t m_wSessionID = 0;
    uint16_t m_wPeerSessionID = 0;  // reconnector only

private:
    void ProcessEvent(WNET_EVENT* e, bool tcp, bool reconnect, IWBuffer* request, uint32_t sock,
                      AttemptResult& r);
    void Decide(uint8_t const* ack, WNET_EVENT* e, bool reconnect, AttemptResult& r);
    uint32_t CreateUdpSocket(WBASE_NOTIFY& notify);
    // An attempt's socket: a TCP connect, the shared UDP socket or a new one
    // (0, logged, when none opens).
    uint32_t OpenAttemptSocket(ServerAddrItem const& server, bool reconnect);
    // Handles `msg` and every message queued behind it, up to a quit.
    void DrainAttemptMsgs(WBASE_MSG& msg, bool tcp, bool reconnect, IWBuffer* request, uint32_t sock,
                          AttemptResult& r);

    std::vector<uint8_t> m_AckBytes;
};

class CSessionConnector : public CSessionLinkThread {
public:
    CSessionConnector() = default;
    ~CSessionConnector() override;

    bool Init(CGlobalConfig* config, IConnectorNotify* notify);
    bool Start(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId, uint16_t sessionId,
               uint32_t sharedUdpSock, int shareTcp);
    void Stop();

private:
    uint32_t ThreadProcEx() override;
    bool ConnectServerItem(ServerAddrItem& server);
    void ReportFailed();

    IConnectorNotify* m_pNotify = nullptr;
    std::string m_strAddrLink;
    uint32_t m_dwSessionType = 0;
    uint16_t m_wDstAppID = 0;
    std::vector<ServerAddrItem> m_Servers;
};

class CSessionReconnector : public CSessionLinkThread {
public:
    CSessionReconnector() = default;
    ~CSessionReconnector() override;

    bool Init(CGlobalConfig* config, IReconnectorNotify* notify);
    bool Start(ServerAddrItem const& server, SESSIONTYPE type, uint16_t dstAppId, uint16_t sessionId,
               uint16_t peerSessionId, uint8_t securityType, uint16_t lastRecvSeq, uint32_t window,
               uint32_t sharedUdpSock, int8_t shareTcp);
    void Stop();

private:
    uint32_t ThreadProcEx() override;
    // 0 succeeded, -1 rejected, -2 no answer or no socket, -3 no request.
    int ReconnectServerItem();

    IReconnectorNotify* m_pNotify = nullptr;
    uint32_t m_dwWindow = 0;
    uint8_t m_bSecurityType = 0;
    uint32_t m_dwSessionType = 0;
    uint16_t m_wDstAppID = 0;
    uint16_t m_wLastRecvSeq = 0;
    ServerAddrItem m_Server;
};

}  // namespace WSESSION
