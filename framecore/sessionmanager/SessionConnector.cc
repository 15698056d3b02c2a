/*
 * Carries out the handshakes that open a session or bring a broken one back, each on a thread of
 * its own. Both kinds of thread share one attempt routine: it opens a socket, sends the request,
 * feeds network events into an AttemptResult and stops at an ack, a failure, a timeout or a stop
 * request. The connector walks a ranked server list in several passes, while the reconnector
 * retries one server until its time window ends. Outcomes go to the listener under the session
 * lock, and a stopped thread reports nothing. Init has to come before Start, which ends an earlier
 * run before it changes the parameters the thread reads.
 */
#include "framecore/sessionmanager/SessionConnector.h"

#include <cerrno>
#include <random>

#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/zarivuve/WTime.h"

namespace WSESSION {

namespace {
// The first local port tried for a created session's UDP socket, spread
// over 10,000 to 19,999 by a generator of its own (the C library's is
// shared with the rest of the process).
uint16_t RandomUdpBase() {
    // One generator per thread, seeded on the thread's first call, so connectors running side by
    // side need no lock around it.
    thread_local std::mt19937 rng{std::random_device{}()};
    return static_cast<uint16_t>(10000 + rng() % 10000);
}
}  // namespace

// ---- CSessionLinkThread -----------------------------------------------------

// The analysis cannot follow the lock through the local pointer; the
// declarations say what the two do.
bool CSessionLinkThread::LockSession() QV_NO_THREAD_SAFETY_ANALYSIS {
    // Polls with TryLock instead of blocking, so that a stop request is noticed even while another
    // thread keeps the session lock. A blocking wait would hang if the lock's holder were itself
    // waiting for this thread to end. With no lock configured, the result just says whether the
    // thread may go on. After true the caller must call UnlockSession; after false it holds
    // nothing.
    ZARIVUVE::WLock* lock = m_pConfig ? m_pConfig->m_pSessionLock : nullptr;
    if (!lock) return !IsStopping();
    for (;;) {
        if (IsStopping()) return false;
        if (lock->TryLock()) {
            // A stop may have been requested between the check above and taking the lock, so the
            // flag is read again; otherwise a listener could be called after its owner had asked
            // for the stop.
            if (!IsStopping()) return true;
            lock->UnLock();
            return false;
        }
        ZARIVUVE::Sleep(1);
    }
}

void CSessionLinkThread::UnlockSession() QV_NO_THREAD_SAFETY_ANALYSIS {
    ZARIVUVE::WLock* lock = m_pConfig ? m_pConfig->m_pSessionLock : nullptr;
    if (lock) lock->UnLock();
}

// Tries 200 ports in a row from the random base, since a port may be in use. The highest possible
// base, 19,999, ends at 20,198, so the sum fits in 16 bits. Returns 0 when none of them could be
// opened, which ends the attempt as failed.
uint32_t CSessionLinkThread::CreateUdpSocket(WBASE_NOTIFY& notify) {
    IWNetwork* net = m_pConfig->m_pNetwork;
    const uint16_t base = RandomUdpBase();
    for (uint32_t i = 0; i < 200; ++i) {
        const uint16_t port = static_cast<uint16_t>(base + i);
        if (port == 0) continue;
        // The session id as the user value, so that a closed socket names
        // its session.
        const uint32_t sock = net->UDP_Create(0, port, &notify, m_wSessionID);
        if (sock) return sock;
    }
    return 0;
}

// Closes what one attempt opened. A shared UDP socket was passed in through Start and is left
// open, because the attempt does not own it. Zero means no socket was opened.
void CSessionLinkThread::CloseAttemptSocket(ServerAddrItem const& server, uint32_t sock) {
    if (!sock) return;
    IWNetwork* net = m_pConfig->m_pNetwork;
    if (server.bTransport == SESSION_TRANSPORT_TCP)
        net->TCP_Close(sock);
    else if (sock != m_dwSharedUdpSock)
        net->UDP_Close(sock);
}

// Judges one ack and has three outcomes: succeeded, failed, or neither. Neither means that the
// bytes could not be read or belong to another session; on UDP the attempt then goes on waiting,
// while ProcessEvent turns it into a failure on TCP. A reconnect also requires the ack to come
// from the peer session it already knows.
void CSessionLinkThread::Decide(uint8_t const* p, WNET_EVENT* e, bool reconnect, AttemptResult& r) {
    r.responded = true;
    SessionAckPacket ack;
    if (!SessionAckPacket::Read(p, SESSION_ACK_SIZE, ack) || ack.wDstSessionID != m_wSessionID ||
        (reconnect && ack.wSrcSessionID != m_wPeerSessionID)) {
        return;
    }
    // A refusal is marked apart from other failures, because the reconnector gives up on it
    // instead of trying again.
    if (ack.bResult != SESSION_ACK_ACCEPTED) {
        r.failed = true;
        r.rejected = true;
        return;
    }
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(ack.bSecurityType);
    if (!security) {
        // A type this side does not know: the session could not read its
        // peer's payloads.
        r.failed = true;
        return;
    }
    // The security object now belongs to the result: it is either handed to the listener or
    // released with FreeSecurity. It is set only together with succeeded, so failed attempts have
    // none to free.
    r.security = security;
    r.securityType = ack.bSecurityType;
    // The same field has two meanings. A reconnect gets the last sequence number the peer
    // received; a new connection gets the id of the peer's session.
    r.peerValue = reconnect ? ack.wLastRecvSeq : ack.wSrcSessionID;
    r.localIp = e->dwLocalIP;
    r.localPort = e->wLocalPort;
    r.succeeded = true;
}

// Applies one network event to the attempt's result. The event is only borrowed: the caller frees
// it afterwards, so whatever must outlive the call is copied. Once the attempt has failed, further
// events are ignored.
void CSessionLinkThread::ProcessEvent(WNET_EVENT* e, bool tcp, bool reconnect, IWBuffer* request,
                                      uint32_t sock, AttemptResult& r) {
    if (r.succeeded) {
        // After the ack: the stream's next bytes, kept for the session.
        if (!tcp) return;
        if (e->type == WNET_EVENT_DATA && e->pData && e->dwLength)
            r.leftover.bytes.insert(r.leftover.bytes.end(), e->pData, e->pData + e->dwLength);
        else if (e->type == WNET_EVENT_CLOSED)
            r.leftover.closed = true;
        return;
    }
    if (r.failed) return;
    switch (e->type) {
        case WNET_EVENT_CONNECTED:
            if (!tcp) break;
            // An established TCP connection counts as a response even if no ack follows, so the
            // server is not marked as unreachable in the ping cache. The request can go out only
            // now; for UDP, RunAttempt sends it.
            r.responded = true;
            if (FAILED(m_pConfig->m_MsgWriter.WriteData(request, sock, 1, 0, 0))) {
                r.failed = true;
                break;
            }
            if (!reconnect) {
                SessionLog(
                    "connect server item success,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = "
                    "%d,server ip = %s,server port = %d\n",
                    m_wSessionID, 0, SESSION_TRANSPORT_TCP, sock, IPText(e->dwRemoteIP).c_str(),
                    e->wRemotePort);
            }
            break;
        case WNET_EVENT_CONNECT_FAILED:
        case WNET_EVENT_CLOSED:
        case WNET_EVENT_UDP_CLOSED:
            // Leaves responded as it was: a refused connect keeps it false, while a close after
            // the connection was made keeps it true.
            r.failed = true;
            break;
        case WNET_EVENT_DATA: {
            if (!tcp || !e->pData) break;
            // The ack is the first 10 bytes of the stream, however the
            // stream was cut; what follows belongs to the session.
            const size_t need = SESSION_ACK_SIZE - m_AckBytes.size();
            const size_t take = e->dwLength < need ? e->dwLength : need;
            m_AckBytes.insert(m_AckBytes.end(), e->pData, e->pData + take);
            r.responded = true;
            if (m_AckBytes.size() < SESSION_ACK_SIZE) break;
            Decide(m_AckBytes.data(), e, reconnect, r);
            if (!r.succeeded && !r.failed) {
                // Not our ack: the stream cannot be read any further.
                r.failed = true;
                break;
            }
            if (r.succeeded) {
                r.leftover.event = *e;
                // The copied event must not keep a pointer into the buffer that the caller is
                // about to free; the remaining bytes are copied separately below.
                r.leftover.event.pData = nullptr;
                r.leftover.event.dwLength = 0;
                r.leftover.bytes.assign(e->pData + take, e->pData + e->dwLength);
            }
            break;
        }
        case WNET_EVENT_UDP_DATA:
            if (tcp || !e->pData) break;
            // A datagram is taken whole, so an ack must have exactly the ack's size. Other
            // datagrams are skipped without ending the attempt.
            if (e->dwLength == SESSION_ACK_SIZE) Decide(e->pData, e, reconnect, r);
            break;
        default:
            break;
    }
}

// Returns the socket for one attempt, or 0. For TCP a socket only means that the connect has
// begun; its outcome arrives later as an event.
uint32_t CSessionLinkThread::OpenAttemptSocket(ServerAddrItem const& server, bool reconnect) {
    IWNetwork* net = m_pConfig->m_pNetwork;
    uint32_t sock = 0;
    WBASE_NOTIFY notify{};
    if (server.bTransport == SESSION_TRANSPORT_TCP) {
        GetThreadMsgNotify(notify, kConnectorTcpMsg);
        // The session id as the user value from the start: a connect event
        // pulled by the working thread names its session.
        sock = net->TCP_Connect(server.dwIP, server.wPort, 0, &notify, m_wSessionID);
    } else if (server.bTransport == SESSION_TRANSPORT_UDP) {
        // No notification is set up here for a shared socket; its acks can reach this thread as
        // kConnectorAckMsg instead.
        if (m_dwSharedUdpSock) {
            sock = m_dwSharedUdpSock;
        } else {
            GetThreadMsgNotify(notify, kConnectorUdpMsg);
            sock = CreateUdpSocket(notify);
        }
    }
    // Zero also covers a transport that is neither TCP nor UDP, since no branch above sets a
    // socket for it.
    if (!sock) {
        if (reconnect)
            SessionLog("Create reconnect sock failed,addrtype = %d,server ip = %s,server port = %d.\n",
                       server.bTransport, IPText(server.dwIP).c_str(), server.wPort);
        else
            SessionLog("Create sock failed,addrtype = %d,server ip = %s,server port = %d,error = %d.\n",
                       server.bTransport, IPText(server.dwIP).c_str(), server.wPort, errno);
    }
    return sock;
}

// Handles the message already fetched, then the others waiting in the thread's queue. Socket
// messages are compared with the current socket, so that a late one from an earlier server in the
// list cannot affect this attempt.
void CSessionLinkThread::DrainAttemptMsgs(WBASE_MSG& msg, bool tcp, bool reconnect, IWBuffer* request,
                                          uint32_t sock, AttemptResult& r) {
    IWNetwork* net = m_pConfig->m_pNetwork;
    do {
        // A quit message only ends the draining; the loop in RunAttempt then sees the stop flag.
        if (msg.message == WBASE_MSG_QUIT) break;
        const uint32_t msgSock = static_cast<uint32_t>(msg.lParam);
        if (msg.message == kConnectorTcpMsg && tcp && msgSock == sock) {
            // Pops until the socket's queue is empty, also after the ack was found: the TCP data
            // behind it then lands in leftover, in order.
            while (WNET_EVENT* e = net->TCP_PopupMsg(sock, 0)) {
                ProcessEvent(e, true, reconnect, request, sock, r);
                net->TCP_FreeMsg(sock, e);
            }
        } else if (msg.message == kConnectorUdpMsg && !tcp && msgSock == sock) {
            while (WNET_EVENT* e = net->UDP_PopupMsg(sock, 0)) {
                ProcessEvent(e, false, reconnect, request, sock, r);
                net->UDP_FreeMsg(sock, e);
            }
        } else if (msg.message == kConnectorAckMsg) {
            // Here the message itself carries the event, and this thread has to free it. That
            // happens even when the event belongs to another socket or transport, or it would
            // leak. Connect results are freed as TCP events, the rest as UDP ones.
            WNET_EVENT* e = reinterpret_cast<WNET_EVENT*>(static_cast<uintptr_t>(msg.wParam));
            if (e) {
                const bool tcpEvent = e->type == WNET_EVENT_CONNECTED || e->type == WNET_EVENT_CONNECT_FAILED;
                if (tcpEvent == tcp && e->sockId == sock) ProcessEvent(e, tcp, reconnect, request, sock, r);
                if (tcpEvent)
                    net->TCP_FreeMsg(e->sockId, e);
                else
                    net->UDP_FreeMsg(e->sockId, e);
            }
        }
    } while (PeekMessage(&msg));
}

// Runs one handshake to its end and leaves the verdict in r. A timeout or a stop sets neither
// succeeded nor failed, so callers test succeeded. The socket stays open in every outcome, and the
// caller must hand it over or close it.
void CSessionLinkThread::RunAttempt(ServerAddrItem const& server, IWBuffer* request, bool reconnect,
                                    AttemptResult& r, uint32_t& sock) {
    IWNetwork* net = m_pConfig->m_pNetwork;
    CMsgWriter& writer = m_pConfig->m_MsgWriter;
    // Bytes of an earlier attempt's partial ack must not be joined with those of the new stream.
    m_AckBytes.clear();
    const bool tcp = server.bTransport == SESSION_TRANSPORT_TCP;
    sock = OpenAttemptSocket(server, reconnect);
    if (!sock) {
        r.failed = true;
        return;
    }
    const uint32_t start = ZARIVUVE::GetTickCount();
    uint32_t lastSend = start;
    // UDP has no connect event to wait for, so the first request goes out at once.
    if (!tcp) writer.WriteData(request, sock, 0, server.dwIP, server.wPort);
    while (!r.succeeded && !r.failed && !IsStopping()) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const uint32_t elapsed = ZARIVUVE::GetTickCount() - start;
        if (elapsed >= kAttemptTimeoutMs) break;
        const uint32_t left = kAttemptTimeoutMs - elapsed;
        WBASE_MSG msg{};
        // Waits at most a second at a time so that the UDP resend below gets its turn; with 300 ms
        // left it waits just 300.
        const uint32_t w = WaitForThreadMsg(left < 1000 ? left : 1000, &msg);
        if (w == 0) break;
        if (w == 1) DrainAttemptMsgs(msg, tcp, reconnect, request, sock, r);
        // Datagrams can get lost, so the request is repeated about once a second. The check
        // follows the draining, so an ack that was just read prevents a needless resend.
        if (!tcp && !r.succeeded && !r.failed && ZARIVUVE::GetTickCount() - lastSend >= 1000) {
            writer.WriteData(request, sock, 0, server.dwIP, server.wPort);
            lastSend = ZARIVUVE::GetTickCount();
        }
    }
    if (r.succeeded && tcp) {
        // Whatever the socket queued after the ack and before the session
        // takes it over is part of the stream.
        while (WNET_EVENT* e = net->TCP_PopupMsg(sock, 0)) {
            ProcessEvent(e, true, reconnect, request, sock, r);
            net->TCP_FreeMsg(sock, e);
        }
    }
}

// ---- CSessionConnector ------------------------------------------------------

CSessionConnector::~CSessionConnector() {
    // The thread runs this class's ThreadProcEx on its members, so it is stopped while they still
    // exist.
    Stop();
}

// A null config is refused, but a null listener is accepted, as it is checked before each
// callback.
bool CSessionConnector::Init(CGlobalConfig* config, IConnectorNotify* notify) {
    if (!config) return false;
    m_pConfig = config;
    m_pNotify = notify;
    return true;
}

// True only means that the thread is running; the outcome comes through the listener, from that
// thread. The link is copied, so the caller's text need not outlive the call.
bool CSessionConnector::Start(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId, uint16_t sessionId,
                              uint32_t sharedUdpSock, int shareTcp) {
    if (!addrLink || !m_pConfig) return false;
    // The fields below are read by the thread without a lock, so an earlier run has to end before
    // they are changed, and they must all be set before StartThread.
    Stop();
    m_strAddrLink = addrLink;
    m_dwSessionType = type;
    m_wDstAppID = dstAppId;
    m_wSessionID = sessionId;
    m_dwSharedUdpSock = sharedUdpSock;
    m_bShareTcp = static_cast<int8_t>(shareTcp);
    m_Servers.clear();
    if (!StartThread()) {
        SessionLog("CSessionConnector thread start failed. addr:%s, appid:%d session:%d err:%d\n",
                   m_strAddrLink.c_str(), dstAppId, sessionId, errno);
        return false;
    }
    return true;
}

void CSessionConnector::Stop() {
    if (IsStarted()) StopThread();
}

// Calls the listener under the session lock. When a stop is requested first, the failure goes
// unreported.
void CSessionConnector::ReportFailed() {
    if (!LockSession()) return;
    if (m_pNotify) m_pNotify->OnSessionConnectFailed();
    UnlockSession();
}

uint32_t CSessionConnector::ThreadProcEx() {
    CServerSelector& selector = m_pConfig->m_ServerSelector;
    const bool unreliable = m_dwSessionType == SESSIONTYPE_UNRELIABLE;
    // An unreliable session may use either transport and ranks UDP first; other types keep only
    // the TCP entries of the link.
    const uint32_t transports =
        unreliable ? (SESSION_TRANSPORT_TCP | SESSION_TRANSPORT_UDP) : SESSION_TRANSPORT_TCP;
    if (!selector.ParseServerAddr(m_strAddrLink.c_str(), m_Servers, transports)) {
        ReportFailed();
        return 0;
    }
    // Passing the stop flag lets Stop cut the pinging short instead of waiting for its whole
    // window.
    selector.SortServer(m_Servers, unreliable ? 2 : 1, nullptr, &m_bStop);
    for (uint32_t pass = 0; pass < kConnectPasses; ++pass) {
        for (ServerAddrItem& server : m_Servers) {
            if (IsStopping()) return 0;
            // True means that the run is over, by success or by a stop, not necessarily that a
            // session was connected.
            if (ConnectServerItem(server)) return 0;
        }
        // The pause gives servers time to recover before the next pass, and a stop request ends it
        // early. It also follows the last pass, so the final failure is reported after it.
        if (WaitForThreadExit(kPassPauseMs) == 0) return 0;
    }
    if (!IsStopping()) ReportFailed();
    return 0;
}

// Tries one server. False sends the caller on to the next one; true ends the run.
bool CSessionConnector::ConnectServerItem(ServerAddrItem& server) {
    IWBuffer* request = m_pConfig->m_MsgWriter.MakeSessionReq(m_wDstAppID, m_wSessionID,
                                                              static_cast<SESSIONTYPE>(m_dwSessionType));
    if (!request) return false;
    AttemptResult r;
    uint32_t sock = 0;
    RunAttempt(server, request, false, r, sock);
    request->Release();
    // An attempt cut short by a stop says nothing about the server, so its result is kept out of
    // the ranking.
    if (!IsStopping()) {
        server.bAbleConnected = r.responded ? 1 : 0;
        m_pConfig->m_ServerSelector.UpdateAbleConnected(server);
    }
    if (r.succeeded) {
        // The ack arrived but the session is being stopped, so nobody will take over the results:
        // the security object and the socket are released here.
        if (IsStopping() || !LockSession()) {
            CSessionSecurityFacroty::FreeSecurity(r.security);
            CloseAttemptSocket(server, sock);
            return true;
        }
        // The listener takes over the socket, the security object and the stream bytes read after
        // the ack. The socket is therefore not closed on this path.
        if (m_pNotify)
            m_pNotify->OnSessionConnectSucceed(server, r.security, r.securityType, r.peerValue, sock,
                                               r.localIp, r.localPort, r.leftover);
        UnlockSession();
        return true;
    }
    SessionLog(
        "Failed to connect server item,local sessionid = %d,sessiontype = %d,addrtype = %d,sock = %d,server "
        "ip = "
        "%s,server port = %d\n",
        m_wSessionID, m_dwSessionType, server.bTransport, sock, IPText(server.dwIP).c_str(), server.wPort);
    CloseAttemptSocket(server, sock);
    return false;
}

// ---- CSessionReconnector ----------------------------------------------------

CSessionReconnector::~CSessionReconnector() {
    Stop();
}

bool CSessionReconnector::Init(CGlobalConfig* config, IReconnectorNotify* notify) {
    if (!config) return false;
    m_pConfig = config;
    m_pNotify = notify;
    return true;
}

// Sets up a retry run against the one given server. The window is the total time in milliseconds
// during which new attempts may start, and lastRecvSeq is sent to the peer in each request.
bool CSessionReconnector::Start(ServerAddrItem const& server, SESSIONTYPE type, uint16_t dstAppId,
                                uint16_t sessionId, uint16_t peerSessionId, uint8_t securityType,
                                uint16_t lastRecvSeq, uint32_t window, uint32_t sharedUdpSock,
                                int8_t shareTcp) {
    if (!m_pConfig) return false;
    Stop();
    m_Server = server;
    m_dwSessionType = type;
    m_wDstAppID = dstAppId;
    m_wSessionID = sessionId;
    m_wPeerSessionID = peerSessionId;
    m_bSecurityType = securityType;
    m_wLastRecvSeq = lastRecvSeq;
    m_dwWindow = window;
    m_dwSharedUdpSock = sharedUdpSock;
    m_bShareTcp = shareTcp;
    SessionLog(
        "Start Session Reconnector,sessionid = %d,dst sessionid = %d,dst appid = %d,sessiontype = %d,recv "
        "last "
        "seqnum = %d,TimeoutValue = %d.\n",
        sessionId, peerSessionId, dstAppId, type, lastRecvSeq, window);
    if (!StartThread()) {
        SessionLog("CSessionReconnector thread start failed. session:%d err:%d\n", sessionId, errno);
        return false;
    }
    return true;
}

void CSessionReconnector::Stop() {
    if (!IsStarted()) return;
    SessionLog("Start stoping session reconnector,sessionid = %d.\n", m_wSessionID);
    StopThread();
    SessionLog("Session reconnector stoped,sessionid = %d.\n", m_wSessionID);
}

uint32_t CSessionReconnector::ThreadProcEx() {
    const uint32_t start = ZARIVUVE::GetTickCount();
    int result = -2;
    for (;;) {
        if (IsStopping()) return 0;
        // The window is checked between attempts, not during one. With a window of 10,000 ms, an
        // attempt begun at 9,900 still gets its full timeout. A window of 0 makes no attempt and
        // reports failure with result -2.
        if (ZARIVUVE::GetTickCount() - start >= m_dwWindow) break;
        result = ReconnectServerItem();
        if (result == 0) return 0;
        // The peer refused the session, so asking again is pointless. Results -2 (no success) and
        // -3 (no request could be built) are retried until the window ends.
        if (result == -1) break;
        if (WaitForThreadExit(kReconnectPauseMs) == 0) return 0;
    }
    SessionLog("Reconnect server failed,sessionid = %d,dst sessionid = %d,result = %d.\n", m_wSessionID,
               m_wPeerSessionID, result);
    if (!LockSession()) return 0;
    if (m_pNotify) m_pNotify->OnSessionReconnectFailed();
    UnlockSession();
    return 0;
}

// Makes one attempt and returns 0 when the run is over, -1 when the peer refused, -2 for another
// failure and -3 when the request could not be built.
int CSessionReconnector::ReconnectServerItem() {
    SessionLog(
        "Start to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = "
        "%d.\n",
        m_wSessionID, m_wPeerSessionID, IPText(m_Server.dwIP).c_str(), m_Server.wPort);
    IWBuffer* request = m_pConfig->m_MsgWriter.MakeSessionRereq(m_wPeerSessionID, m_wDstAppID, m_wSessionID,
                                                                static_cast<uint8_t>(m_dwSessionType),
                                                                m_bSecurityType, m_wLastRecvSeq);
    if (!request) return -3;
    AttemptResult r;
    uint32_t sock = 0;
    RunAttempt(m_Server, request, true, r, sock);
    request->Release();
    if (!IsStopping()) {
        m_Server.bAbleConnected = r.responded ? 1 : 0;
        m_pConfig->m_ServerSelector.UpdateAbleConnected(m_Server);
    }
    if (!r.succeeded) {
        SessionLog(
            "Failed to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = "
            "%d.\n",
            m_wSessionID, m_wPeerSessionID, IPText(m_Server.dwIP).c_str(), m_Server.wPort);
        CloseAttemptSocket(m_Server, sock);
        // An unknown security type fails without being a refusal, so it gives -2 and is tried
        // again.
        return r.rejected ? -1 : -2;
    }
    // Returns 0 although nothing was reported: the owner asked for the stop, and any other value
    // would make the caller treat it as a failed attempt.
    if (IsStopping() || !LockSession()) {
        CSessionSecurityFacroty::FreeSecurity(r.security);
        CloseAttemptSocket(m_Server, sock);
        return 0;
    }
    m_bSecurityType = r.securityType;
    SessionLog(
        "Reconnect succeed,sessionid = %d,last recv seqnum = %d,peer sessionid = %d,last recv seqnum = "
        "%d,sock = "
        "%d,addrtype = %d,RemoteIP = %s,RemotePort = %d.\n",
        m_wSessionID, m_wLastRecvSeq, m_wPeerSessionID, r.peerValue, sock, m_Server.bTransport,
        IPText(m_Server.dwIP).c_str(), m_Server.wPort);
    if (m_pNotify)
        m_pNotify->OnSessionReconnectSucceed(m_Server, r.security, r.securityType, r.peerValue, sock,
                                             r.localIp, r.localPort, r.leftover);
    UnlockSession();
    return 0;
}

}  // namespace WSESSION
