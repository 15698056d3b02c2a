/*
 * Takes a session through the loss of its link, its return on a new socket, and its close. A
 * closed socket, silence or stuck acknowledgments lead to OnDisconnect, which drops the link and
 * then starts a reconnector thread or, on an accepted session, waits for the peer. Both ways back
 * meet in OnSessionReconnected, which resends what the peer lacks. A periodic check drives the
 * timeouts, repeats a close event that could not be queued, and deletes retired threads. m_dwState
 * decides which calls still have an effect; where both are needed, the ack lock is taken before
 * the write lock.
 */
#include "framecore/sessionmanager/WSession.h"

#include <pthread.h>

#include "framecore/frameworksdk/FrameDefs.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/WSessionBuffers.h"

namespace WSESSION {

// ---- breaks, reconnection, closing -----------------------------------------

bool CWSession::OnTcpClosed(uint32_t sock) {
    AssertSessionLock();
    // The caller closes it.
    if (sock == m_dwAckedSock) m_dwAckedSock = 0;
    if (sock != m_dwSock || !m_bTcp) return false;
    SessionLog("tcp sock closed,so session disconnect,sessionid = %d,sock = %d,\n", m_wSessionID, sock);
    OnDisconnect();
    // CloseSessionSocket zeroes m_dwSock, so a changed value shows that the socket has been closed
    // here, and true tells the caller not to close it. OnDisconnect leaves m_dwSock alone when the
    // session was already disconnected or reconnecting.
    if (m_dwSock != sock) return true;
    // Already disconnected: the caller closes it, and the session must not
    // hold on to an id that is given out again.
    ZARIVUVE::WAutoLock write(&m_WriteLock);
    m_dwSock = 0;
    return false;
}

// Picks the link thread that belongs to the current state and returns false when none is running
// or the post fails. The event is posted as a bare pointer, so it has to stay valid until the
// thread has handled it.
bool CWSession::ForwardLinkEvent(uint32_t sock, WNET_EVENT* event) {
    AssertSessionLock();
    CSessionLinkThread* thread = nullptr;
    if (m_dwState == SESSION_STATE_CONNECTING) thread = m_pConnector;
    if (m_dwState == SESSION_STATE_RECONNECTING) thread = m_pReconnector;
    return thread && thread->IsStarted() && !thread->StopRequested() &&
           ZARIVUVE::WThread::PostThreadMessage(
               thread, kConnectorAckMsg, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(event)), sock);
}

void CWSession::OnUdpSockClosed(uint32_t sock) {
    AssertSessionLock();
    if (m_bTcp || (sock != m_dwSock && sock != m_dwSharedUdpSock)) return;
    SessionLog("Udp sock closed,so session disconnect,sessionid = %d,sock = %d,\n", m_wSessionID, sock);
    // Cleared before OnDisconnect, which passes m_dwSharedUdpSock to the reconnector; otherwise
    // that would start on a socket that is gone.
    if (sock == m_dwSharedUdpSock) m_dwSharedUdpSock = 0;
    if (sock == m_dwSock) OnDisconnect();
}

// Closes a TCP socket, or a UDP socket that is neither shared nor an accepted session's; in the
// other cases it only lets go of the id. PreClose calls this with the write lock already held, so
// the same thread must be able to take that lock twice.
void CWSession::CloseSessionSocket() {
    if (!m_dwSock || !m_pConfig) return;
    // A write under way finishes on this socket before it goes.
    ZARIVUVE::WAutoLock write(&m_WriteLock);
    // What was acknowledged before the close leaves before it.
    FlushDeferredAcks();
    IWNetwork* net = m_pConfig->m_pNetwork;
    if (m_bTcp)
        net->TCP_Close(m_dwSock);
    else if (!m_bAccepted && m_dwSock != m_dwSharedUdpSock)
        net->UDP_Close(m_dwSock);
    SessionLog("Close Session Socket,sessionid = %d,sock = %d,tcp = %d.\n", m_wSessionID, m_dwSock, m_bTcp);
    m_dwSock = 0;
}

void CWSession::OnDisconnect() {
    // A second report of the same break stops here, so it neither queues another event nor
    // restarts the disconnect time.
    if (m_dwState == SESSION_STATE_DISCONNECTED || m_dwState == SESSION_STATE_RECONNECTING) return;
    CloseSessionSocket();
    if (m_dwState == SESSION_STATE_CLOSED) return;
    SessionLog("Session Disconnect,so reconnect session,sessionid = %d.\n", m_wSessionID);
    m_TcpReader.Clear();
    // Not delivered, so not acknowledged: the peer sends them again.
    ReleaseHeldPackets();
    if (m_pQueue) m_pQueue->m_bReadPaused.store(false);
    QueueEvent(SESSION_EVENT_DISCONNECTED);
    if (!m_bAccepted) {
        // Set before Start, because ForwardLinkEvent and the reconnector's result callbacks act
        // only in this state.
        m_dwState = SESSION_STATE_RECONNECTING;
        // Retires an earlier thread first, since the next line overwrites m_pReconnector and would
        // lose it.
        StopLinkThreads();
        m_pReconnector = new CSessionReconnector();
        m_pReconnector->Init(m_pConfig, this);
        m_pReconnector->Start(m_CurServer, static_cast<SESSIONTYPE>(m_bSessionType), m_wDstAppID,
                              m_wSessionID, m_wPeerSessionID, m_bSecurityType, m_wLastRecvSeq,
                              3 * m_dwTimeout, m_dwSharedUdpSock, m_bShareTcp);
    } else {
        // An accepted session starts no thread of its own; it waits for the peer's request until
        // CloseIfDisconnectedTooLong gives up.
        m_dwState = SESSION_STATE_DISCONNECTED;
    }
    m_dwDisconnectTick = Now();
}

// Answers a peer that wants to resume the session over sock. Acceptance notes what the peer has
// received and holds the new socket in reserve, but the link itself changes only in
// PeerReconnected. An unreadable request gets no answer; one that fails a check is answered with a
// rejection.
void CWSession::OnReconnectReq(uint32_t sock, WNET_EVENT* event, int8_t tcp) {
    SessionRereqPacket rereq;
    if (!SessionRereqPacket::Read(event->pData, event->dwLength, rereq)) return;
    SessionLog(
        "On Reconnect Request,sessionid = %d,src sessionid = %d,ack seqnum = %d,local send seqnum = %d,recv "
        "last "
        "seqnum = %d,ack buffer size = %d.\n",
        m_wSessionID, rereq.wSrcSessionID, rereq.wLastRecvSeq, m_wSendSeq, m_wLastRecvSeq,
        static_cast<int>(m_AckBuffer.size()));
    bool accept = false;
    if (!m_bAccepted) {
        SessionLog("Session is not accepted,so reject reconnect request,sessionid = %d,dst sessionid = %d.\n",
                   m_wSessionID, m_wPeerSessionID);
    } else if (rereq.bSessionType != m_bSessionType) {
        SessionLog(
            "Session reject reconnect request,invalid session type sessionid = %d,dst sessionid = "
            "%d,sessiontype = "
            "%d,request sessiontype = %d.\n",
            m_wSessionID, m_wPeerSessionID, m_bSessionType, rereq.bSessionType);
    } else if (rereq.bSecurityType != m_bSecurityType) {
        SessionLog(
            "Session reject reconnect request,invalid security type sessionid = %d,dst sessionid = "
            "%d,securitytype = "
            "%d,request securitytype = %d.\n",
            m_wSessionID, m_wPeerSessionID, m_bSecurityType, rereq.bSecurityType);
    } else if (rereq.wDstSessionID != m_wSessionID) {
        SessionLog(
            "Session reject reconnect request,invalid sessionid,sessionid = %d,dst sessionid = %d,request "
            "sessionid = "
            "%d.\n",
            m_wSessionID, m_wPeerSessionID, rereq.wDstSessionID);
    } else if (rereq.wSrcSessionID != m_wPeerSessionID) {
        SessionLog(
            "Session reject reconnect request,invalid src sessionid,sessionid = %d,dst sessionid = "
            "%d,request src "
            "sessionid = %d.\n",
            m_wSessionID, m_wPeerSessionID, rereq.wSrcSessionID);
    } else if (Reliable() && !tcp) {
        // Reliable sessions resume over TCP only, because OnSessionReconnected trims and resends
        // the ack buffer just for that case.
        SessionLog(
            "Session reject reconnect request,invalid sock type,sessionid = %d,dst sessionid = "
            "%d,sessiontype = "
            "%d,tcp = %d.\n",
            m_wSessionID, m_wPeerSessionID, m_bSessionType, tcp);
    } else {
        accept = true;
    }
    if (accept) {
        m_wPeerLastRecvSeq = rereq.wLastRecvSeq;
        if (tcp) m_pConfig->m_pNetwork->TCP_SetUserData(sock, m_wSessionID);
        // The session's until the peer speaks on it: should the session close first, it closes this
        // socket too, whose owner would otherwise be nobody.
        if (tcp && sock != m_dwSock) {
            // The peer asked again on another socket, so the earlier one is given up and a single
            // reserve socket remains.
            if (m_dwAckedSock && m_dwAckedSock != sock) m_pConfig->m_pNetwork->TCP_Close(m_dwAckedSock);
            m_dwAckedSock = sock;
        }
    }
    m_pConfig->m_MsgWriter.WriteSessionAck(
        rereq.wSrcSessionID, m_wSessionID, accept ? SESSION_ACK_ACCEPTED : SESSION_ACK_REJECTED,
        m_bSecurityType, m_wLastRecvSeq, sock, tcp, event->dwRemoteIP, event->wRemotePort);
    if (accept && m_dwState == SESSION_STATE_CONNECTED) {
        SessionLog("Receive peer reconnectreq,so session disconnect,sessionid = %d,sock = %d.\n",
                   m_wSessionID, sock);
        // The old link is dead for the peer; its socket is not the new one.
        if (m_dwSock == sock) {
            // With m_dwSock at zero CloseSessionSocket returns at once, so the socket that has
            // just carried the reply stays open.
            ZARIVUVE::WAutoLock write(&m_WriteLock);
            m_dwSock = 0;
        }
        OnDisconnect();
    }
}

void CWSession::PeerReconnected(uint32_t sock, WNET_EVENT* event, int8_t tcp) {
    {
        // Socket and protocol flag change together, so a writer holding the lock cannot pair the
        // new socket with the old protocol.
        ZARIVUVE::WAutoLock write(&m_WriteLock);
        m_dwSock = sock;
        m_bTcp = tcp ? 1 : 0;
    }
    // The peer came back on another link than the one acknowledged: that one is left.
    if (m_dwAckedSock && m_dwAckedSock != sock && m_pConfig) m_pConfig->m_pNetwork->TCP_Close(m_dwAckedSock);
    // The socket now belongs to m_dwSock; if its id stayed here, CloseAckedSocket would later
    // close the live link.
    m_dwAckedSock = 0;
    m_dwRemoteIP = event->dwRemoteIP;
    m_wRemotePort = event->wRemotePort;
    m_dwLocalIP = event->dwLocalIP;
    m_wLocalPort = event->wLocalPort;
    if (tcp) m_pConfig->m_pNetwork->TCP_SetUserData(sock, m_wSessionID);
    OnSessionReconnected();
}

void CWSession::OnSessionReconnected() {
    // Without this, DisconnectIfSilent would count the time of the break as silence and could drop
    // the new link at once.
    m_dwLastRecvTick = Now();
    m_pConfig->m_MsgWriter.WriteSessionActive(m_wPeerSessionID, m_dwSock, static_cast<int8_t>(m_bTcp),
                                              m_dwRemoteIP, m_wRemotePort);
    int32_t failedBefore = 0;
    if (Reliable() && m_bTcp) {
        // Packets the peer has are released and all that remain count as failed, so the resend
        // starts at the front of the buffer. With packets 5 to 9 buffered and a peer that last
        // received 7, 5 to 7 go, m_nSendFailed becomes 2, and 8 and 9 are written again. OnDataAck
        // and ResendFailedPacket take these locks again on the same thread.
        ZARIVUVE::WAutoLock lock(&m_AckLock);
        ZARIVUVE::WAutoLock write(&m_WriteLock);
        OnDataAck(m_wPeerLastRecvSeq);
        m_nLateFailed.store(0);
        m_nSendFailed = static_cast<int32_t>(m_AckBuffer.size());
        failedBefore = m_nSendFailed;
        ResendFailedPacket();
    }
    m_dwState = SESSION_STATE_CONNECTED;
    QueueEvent(SESSION_EVENT_RECONNECTED);
    SessionLog(
        "Session reconnected,sessionid= %d,send failed = %d,LocalIP = %s,LocalPort = %d,RemoteIP = "
        "%s,RemotePort = "
        "%d,sock = %d.\n",
        m_wSessionID, failedBefore, IPText(m_dwLocalIP).c_str(), m_wLocalPort, IPText(m_dwRemoteIP).c_str(),
        m_wRemotePort, m_dwSock);
}

void CWSession::OnSessionReconnectSucceed(ServerAddrItem& server, ISessionSecurity* security,
                                          uint8_t securityType, uint16_t peerLastRecvSeq, uint32_t sock,
                                          uint32_t localIp, uint16_t localPort, ConnectLeftover& leftover) {
    AssertSessionLock();
    if (!TakeLink(SESSION_STATE_RECONNECTING, server, security, securityType, sock, localIp, localPort))
        return;
    m_wPeerLastRecvSeq = peerLastRecvSeq;
    SetSocketNotify();
    OnSessionReconnected();
    ProcessLeftover(leftover);
}

void CWSession::OnSessionReconnectFailed() {
    AssertSessionLock();
    // A failure that arrives after the session has left this state is out of date and must not
    // close it.
    if (m_dwState != SESSION_STATE_RECONNECTING) return;
    OnSessionClosed();
}

// May be called again: it does nothing once the close is both done and announced. If the event
// cannot be queued, m_bClosedNotified stays 0 and CheckSessionTimeout tries again.
void CWSession::OnSessionClosed() {
    if (m_dwState == SESSION_STATE_CLOSED && m_bClosedNotified) return;
    if (m_dwState != SESSION_STATE_CLOSED) CloseSessionSocket();
    CloseAckedSocket();
    m_dwState = SESSION_STATE_CLOSED;
    m_bClosedNotified = QueueEvent(SESSION_EVENT_CLOSED) ? 1 : 0;
}

void CWSession::PreClose() {
    // Also part of Close, which runs unlocked on a session nobody else knows. The Bye follows a
    // write under way.
    ZARIVUVE::WAutoLock write(&m_WriteLock);
    if (m_dwState != SESSION_STATE_CLOSED && m_dwSock && m_pConfig) {
        // A UDP datagram can be lost without notice, so the Bye goes out three times there; TCP
        // needs one.
        const int times = m_bTcp ? 1 : 3;
        for (int i = 0; i < times; ++i)
            m_pConfig->m_MsgWriter.WriteSessionBye(m_wPeerSessionID, m_dwSock, static_cast<int8_t>(m_bTcp),
                                                   m_dwRemoteIP, m_wRemotePort);
        SessionLog("Send Session Bye,sessionid = %d,dstsessionid = %d.\n", m_wSessionID, m_wPeerSessionID);
    }
    CloseSessionSocket();
    CloseAckedSocket();
    // Marked as notified without queuing anything, so a session closed this way raises no close
    // event afterwards.
    m_bClosedNotified = 1;
    m_dwState = SESSION_STATE_CLOSED;
}

void CWSession::CloseAckedSocket() {
    if (m_dwAckedSock && m_pConfig) m_pConfig->m_pNetwork->TCP_Close(m_dwAckedSock);
    m_dwAckedSock = 0;
}

// ---- connector threads ------------------------------------------------------

void CWSession::RetireThread(CSessionLinkThread* thread) {
    if (!thread) return;
    const pthread_t handle = thread->GetThreadID();
    if (handle != 0 && pthread_equal(handle, pthread_self())) {
        // Called back on that very thread: it ends by itself once the
        // callback returns; it is joined later.
        thread->StopThread();
    } else if (thread->IsStarted()) {
        thread->StopThread();
    }
    // The list owns the thread from here on, and the stored time starts the kRetireMs wait in
    // DeleteRetired.
    m_Retired.emplace_back(thread, Now());
}

void CWSession::StopLinkThreads() {
    RetireThread(m_pConnector);
    RetireThread(m_pReconnector);
    m_pConnector = nullptr;
    m_pReconnector = nullptr;
}

void CWSession::DeleteRetired(bool all) {
    const uint32_t now = Now();
    for (size_t i = 0; i < m_Retired.size();) {
        CSessionLinkThread* t = m_Retired[i].first;
        const pthread_t handle = t->GetThreadID();
        const bool self = handle != 0 && pthread_equal(handle, pthread_self());
        // A thread cannot wait for its own end, so the calling thread's entry is kept even when
        // all is set. After an erase the next entry sits at i, which is why i then stays.
        if (!self && (all || now - m_Retired[i].second >= kRetireMs)) {
            t->StopThread();
            delete t;
            m_Retired.erase(m_Retired.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

// ---- periodic check ---------------------------------------------------------

void CWSession::CheckSessionTimeout() {
    // Housekeeping for every state comes first, and the checks after the state test concern a
    // connected session only. One that breaks the link ends the pass, because those after it
    // expect a live link.
    AssertSessionLock();
    if (!m_pConfig) return;
    DeleteRetired(false);
    OnQueueDrained();
    SendDataAckIfDue();
    const uint32_t now = Now();
    if (CloseIfDisconnectedTooLong(now)) return;
    if (m_dwState == SESSION_STATE_CLOSED && !m_bClosedNotified) {
        m_bClosedNotified = QueueEvent(SESSION_EVENT_CLOSED) ? 1 : 0;
        return;
    }
    if (m_dwState != SESSION_STATE_CONNECTED) return;
    StopLinkThreads();
    AdjustReceiveBuffers(now);
    SendKeepAliveIfDue(now);
    if (DisconnectIfSilent(now)) return;
    if (DisconnectIfAcksStuck(now)) return;
    CloseIfNoFirstData(now);
}

bool CWSession::CloseIfDisconnectedTooLong(uint32_t now) {
    if (m_dwState != SESSION_STATE_DISCONNECTED ||
        now - m_dwDisconnectTick < kDisconnectedTimeouts * m_dwTimeout)
        return false;
    SessionLog("Session disconnect timeout,so close session,sessionid = %d.\n", m_wSessionID);
    OnSessionClosed();
    return true;
}

void CWSession::AdjustReceiveBuffers(uint32_t now) {
    // Unsigned subtraction stays right when the tick wraps: a start of 0xFFFFFFF0 and a now of 5
    // give 21.
    const uint32_t window = now - m_dwRateStartTick;
    if (window < kRateWindowMs) return;
    // Bits per millisecond: kbit/s.
    const double rate = static_cast<double>(m_dwRecvBytes) * 8.0 / window;
    if (!m_bTcp && rate >= kUdpRcvBufKbps && m_dwSock) {
        IWNetwork* net = m_pConfig->m_pNetwork;
        int32_t size = 0;
        int len = sizeof size;
        net->UDP_GetParam(m_dwSock, WNET_PARAM_RCVBUF, &size, &len);
        if (size < kUdpRcvBufBytes) {
            SessionLog(
                "Adjust session sock sorecvbuffer,sessionid = %d,sock = %d,recvbitrate = %.2fkbps,old "
                "size = "
                "%d,current size = %d.\n",
                m_wSessionID, m_dwSock, rate, size, kUdpRcvBufBytes);
            int32_t v = kUdpRcvBufBytes;
            len = sizeof v;
            net->UDP_SetParam(m_dwSock, WNET_PARAM_RCVBUF, &v, &len);
        }
    }
    if (rate >= kRecvBufferKbps && m_dwSock) {
        int32_t limit = 0;
        int len = sizeof limit;
        GetSockParam(WNET_PARAM_RECV_BUFFER, &limit, &len);
        // The wanted size follows the rate up to kMaxRecvBuffer. A limit already that large is
        // kept, so the buffer grows here but does not shrink.
        const double want =
            kRecvBufferBytesPerKbps * rate < kMaxRecvBuffer ? kRecvBufferBytesPerKbps * rate : kMaxRecvBuffer;
        if (limit < want) {
            SessionLog(
                "Adjust session sock recvbuffer,sessionid = %d,sock = %d,recvbitrate = %.2fkbps,old size "
                "= "
                "%d,current size = %d.\n",
                m_wSessionID, m_dwSock, rate, limit, static_cast<int>(want));
            int32_t v = static_cast<int32_t>(want);
            len = sizeof v;
            SetSockParam(WNET_PARAM_RECV_BUFFER, &v, &len);
        }
    }
    m_dwRecvBytes = 0;
    m_dwRecvPackets = 0;
    m_dwSendBytes = 0;
    m_dwSendPackets = 0;
    m_dwRateStartTick = now;
}

void CWSession::SendKeepAliveIfDue(uint32_t now) {
    if (m_dwLastSendTick != 0 && now - m_dwLastSendTick < m_dwKeepAlive) return;
    const HRESULT hr = m_pConfig->m_MsgWriter.WriteSessionActive(
        m_wPeerSessionID, m_dwSock, static_cast<int8_t>(m_bTcp), m_dwRemoteIP, m_wRemotePort);
    if (FAILED(hr))
        SessionLog("WriteSessionActive failed,sessionid = %d,sock = %d,hr = %08x.\n", m_wSessionID, m_dwSock,
                   static_cast<uint32_t>(hr));
}

bool CWSession::DisconnectIfSilent(uint32_t now) {
    if (now - m_dwLastRecvTick < m_dwTimeout) return false;
    SessionLog("RecvTimeout,so session disconnect,sessionid = %d,sock = %d.\n", m_wSessionID, m_dwSock);
    OnDisconnect();
    return true;
}

bool CWSession::DisconnectIfAcksStuck(uint32_t now) {
    if (!Reliable()) return false;
    bool stuck = false;
    {
        ZARIVUVE::WAutoLock lock(&m_AckLock);
        // These are the two limits at which Send refuses packets. A refused Send leaves
        // m_dwLastSendTick alone, so its age shows how long the sender has been stuck.
        stuck = m_nUnackedBytes > m_nMaxUnacked && m_AckBuffer.size() > kMaxUnackedPackets &&
                now - m_dwLastSendTick >= kAckTimeoutMs + m_dwTimeout;
    }
    if (!stuck) return false;
    SessionLog("ERROR:Session last recv ack timeout,so clear ack buffer,ack count = %d.\n",
               static_cast<int>(m_AckBuffer.size()));
    // The buffered packets outlive the break and are resent by OnSessionReconnected.
    OnDisconnect();
    return true;
}

void CWSession::CloseIfNoFirstData(uint32_t now) {
    if (!m_bAccepted || m_bFirstDataRecved || now - m_dwCreateTick < m_dwTimeout) return;
    SessionLog("Session first recv timeout,so close session,sessionid = %d.\n", m_wSessionID);
    OnSessionClosed();
}

}  // namespace WSESSION
