/*
 * Opens a session, reports its events to the client and returns it to a blank state. Create starts
 * a connector, whose outcome arrives in OnSessionConnectSucceed or OnSessionConnectFailed; Accept
 * is given a link that is already open and goes straight to connected. Both start only from the
 * closed state. QueueEvent puts an event in the client's queue before it notifies, so a client
 * that wakes finds it there. Close resets the object for another use and lets go of the queue, so
 * Init must bind one again before events can be reported.
 */
#include "framecore/sessionmanager/WSession.h"

#include <cstring>

#include "framecore/frameworksdk/FrameDefs.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/WSessionBuffers.h"

namespace WSESSION {

CWSession::CWSession() = default;

CWSession::~CWSession() {
    Close();
    DeleteRetired(true);
}

// User data set before this call is copied to the queue, so it is not lost when the queue is bound
// later. The result is the packet reader's: false when the configuration has no memory allocator,
// though the configuration and queue are bound by then.
bool CWSession::Init(CGlobalConfig* config, CSessionQueue* queue, WBASE_NOTIFY const& udpNotify,
                     WBASE_NOTIFY const& tcpNotify) {
    if (!config || !queue) return false;
    m_pConfig = config;
    m_pQueue = queue;
    m_pQueue->m_qwUserData1.store(m_qwUserData1);
    m_pQueue->m_qwUserData2.store(m_qwUserData2);
    m_UdpNotify = udpNotify;
    m_TcpNotify = tcpNotify;
    return m_TcpReader.Init(config->m_pMemoryAllocator, this);
}

// ---- events -----------------------------------------------------------------

void CWSession::AssertSessionLock() const {
    if (m_pConfig && m_pConfig->m_pSessionLock) m_pConfig->m_pSessionLock->AssertHeld();
}

// Two outcomes are kept apart: `pushed` says whether the queue took the event, the result whether
// the client was told or its note put off. A false result with `pushed` true therefore means the
// event is queued and now belongs to the queue. The caller's reference on `buffer` passes to this
// call: without an event it is released here, otherwise it travels with the event.
bool CWSession::QueueEvent(uint32_t code, uint8_t* data, uint32_t len, uint32_t sock, uint32_t tcp,
                           WNET_EVENT* netEvent, IWBuffer* buffer, bool* pushed, uint32_t* count) {
    if (pushed) *pushed = false;
    // Preset to a full queue, so a caller that looks at the count after a failure sees no room
    // left.
    if (count) *count = CSessionQueue::kCapacity;
    SESSION_EVENT2* e = m_pConfig ? m_pConfig->AllocEvent() : nullptr;
    if (!e) {
        SessionLog("Failed to alloc session event,sessionid = %d,event = %d.\n", m_wSessionID, code);
        if (buffer) buffer->Release();
        return false;
    }
    e->dwEvent = code;
    e->wSessionID = m_wSessionID;
    e->pData = data;
    e->dwLength = len;
    // The user data is stamped when the event is queued; a later SetUserData does not change
    // events already waiting.
    e->qwUserData1 = m_qwUserData1;
    e->qwUserData2 = m_qwUserData2;
    e->dwSock = sock;
    e->dwTcp = tcp;
    e->pNetEvent = netEvent;
    e->pBuffer = buffer;
    uint32_t n = 0;
    if (!m_pQueue || !m_pQueue->Push(e, &n)) {
        SessionLog("Failed to push event to queue,sessionid = %d,event = %d,queue msg count = %d,\n",
                   m_wSessionID, code, m_pQueue ? m_pQueue->Count() : 0);
        // The caller still owns a network event it offered.
        e->pNetEvent = nullptr;
        m_pConfig->FreeEvent(e);
        return false;
    }
    if (pushed) *pushed = true;
    if (count) *count = n;
    if (m_bDeferNotify && code == SESSION_EVENT_DATA) {
        // Told when the chunk is read and acknowledged (FlushDeferredNotes): a client that answers
        // at once then finds the session lock free instead of waiting for that work.
        ++m_dwDeferredData;
        return true;
    }
    ZARIVUVE::WAutoLock notifying(m_pConfig->m_pNotifyLock);
    // Data notes held back earlier go out first, so the client is told in the order the events
    // were queued. The flush takes the notify lock again on this thread, so that lock has to allow
    // re-entry.
    FlushDeferredNotes();
    if (!ZARIVUVE::DeliverNotify(m_Notify, code, m_wSessionID)) {
        SessionLog("Failed to notify session event,sessionid = %d,event = %d,\n", m_wSessionID, code);
        return false;
    }
    return true;
}

// Sends one note per queued data event: a count of 3 gives three. A failed note is logged and the
// rest are still tried. It reads only its own copies, so it does not depend on the session's
// fields staying unchanged.
void CWSession::DeferredNotes::Deliver() const {
    for (uint32_t n = 0; n < count; ++n)
        if (!ZARIVUVE::DeliverNotify(notify, SESSION_EVENT_DATA, session))
            SessionLog("Failed to notify session event,sessionid = %d,event = %d,\n", session,
                       SESSION_EVENT_DATA);
}

void CWSession::FlushDeferredNotes() {
    if (m_dwDeferredData == 0) return;
    // The lock covers the count's reset as well as the delivery, and keeps SetNotify from
    // replacing the target between two notes.
    ZARIVUVE::WAutoLock notifying(m_pConfig ? m_pConfig->m_pNotifyLock : nullptr);
    DeferredNotes{m_Notify, m_wSessionID, m_dwDeferredData}.Deliver();
    m_dwDeferredData = 0;
}

void CWSession::SetNotify(WBASE_NOTIFY const& notify) {
    // Waits for a delivery under way to the target it replaces.
    ZARIVUVE::WAutoLock notifying(m_pConfig ? m_pConfig->m_pNotifyLock : nullptr);
    m_Notify = notify;
}

// ---- opening ----------------------------------------------------------------

bool CWSession::Create(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                       uint32_t sharedUdpSock, int8_t shareTcp) {
    AssertSessionLock();
    if (!addrLink || !notify || !m_pConfig || m_dwState != SESSION_STATE_CLOSED) return false;
    m_Notify = *notify;
    m_bSessionType = static_cast<uint8_t>(type);
    m_wDstAppID = dstAppId;
    m_dwSharedUdpSock = sharedUdpSock;
    m_bShareTcp = shareTcp;
    m_bAccepted = 0;
    // Set before the connector starts, because its success or failure is ignored unless the
    // session is in this state.
    m_dwState = SESSION_STATE_CONNECTING;
    m_bClosedNotified = 0;
    m_dwCreateTick = Now();
    // An earlier connector has to be dealt with before m_pConnector is overwritten below, where
    // the last pointer to it would be lost.
    StopLinkThreads();
    m_pConnector = new CSessionConnector();
    m_pConnector->Init(m_pConfig, this);
    // A connector that cannot start leaves the session connecting until its
    // client closes it; the failure is logged.
    m_pConnector->Start(addrLink, type, dstAppId, m_wSessionID, sharedUdpSock, shareTcp);
    return true;
}

// Takes over a link that is already open, with no connector involved. Every check, including the
// creation of the security object, comes before the first field is changed, so a false result
// leaves the session as it was.
bool CWSession::Accept(uint16_t peerSessionId, uint8_t type, uint8_t securityType, WBASE_NOTIFY* notify,
                       int8_t tcp, uint32_t sock, uint32_t localIp, uint16_t localPort, uint32_t remoteIp,
                       uint16_t remotePort, uint16_t appId, bool announce) {
    AssertSessionLock();
    if (!notify || !m_pConfig || m_dwState != SESSION_STATE_CLOSED) return false;
    // A reliable session is accepted over TCP only.
    if (type == SESSIONTYPE_RELIABLE && !tcp) return false;
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(securityType);
    if (!security) return false;
    m_pSecurity = security;
    m_bSecurityType = securityType;
    m_wPeerSessionID = peerSessionId;
    m_bSessionType = type;
    m_Notify = *notify;
    m_bTcp = tcp ? 1 : 0;
    m_dwSock = sock;
    m_dwLocalIP = localIp;
    m_wLocalPort = localPort;
    m_dwRemoteIP = remoteIp;
    m_wRemotePort = remotePort;
    m_wDstAppID = appId;
    m_bAccepted = 1;
    SessionLog(
        "Accept Sesion,sessiontype = %d,local sessionid = %d,peer sessionid = %d,tcp = %d,sock = %d,LocalIP "
        "= "
        "%s,LocalPort = %d,dwRemoteIP = %s,dwRemotePort = %d,AppID = %d,Notify ThreadID = %d,ThreadMsg = "
        "%d.\n",
        type, m_wSessionID, peerSessionId, m_bTcp, sock, IPText(localIp).c_str(), localPort,
        IPText(remoteIp).c_str(), remotePort, appId, 0, notify->dwNotifyMsg);
    if (m_bTcp) m_pConfig->m_pNetwork->TCP_SetUserData(sock, m_wSessionID);
    m_bClosedNotified = 0;
    m_dwState = SESSION_STATE_CONNECTED;
    m_dwLastRecvTick = Now();
    m_dwCreateTick = m_dwLastRecvTick;
    m_dwRateStartTick = m_dwLastRecvTick;
    if (announce) AnnounceAccepted();
    return true;
}

void CWSession::AnnounceAccepted() {
    AssertSessionLock();
    QueueEvent(SESSION_EVENT_ACCEPTED);
}

// The last step for a session that had to connect. Accept sets the same fields itself, since its
// announcement can be left to the caller.
void CWSession::Establish() {
    m_bClosedNotified = 0;
    m_dwState = SESSION_STATE_CONNECTED;
    // One clock reading serves all three ticks, so silence, age and receive rate are measured from
    // the same moment. Close leaves them at 0, which would otherwise look like a very long
    // silence.
    m_dwLastRecvTick = Now();
    m_dwCreateTick = m_dwLastRecvTick;
    m_dwRateStartTick = m_dwLastRecvTick;
    QueueEvent(m_bAccepted ? SESSION_EVENT_ACCEPTED : SESSION_EVENT_CREATED);
}

// Moves the socket's notifications from the connector to the session's working thread. The target
// is set before the note is sent by hand: the other way round, an event arriving between the two
// steps could go unnoticed. A shared UDP socket is left alone, as its target and user data are not
// this session's to change.
void CWSession::SetSocketNotify() {
    IWNetwork* net = m_pConfig->m_pNetwork;
    if (m_bTcp) {
        net->TCP_SetNotify(m_dwSock, &m_TcpNotify);
        // Events the socket queued before the hand-over were announced to
        // the connector: let the working thread look.
        ZARIVUVE::DeliverNotify(m_TcpNotify, WNET_EVENT_DATA, m_dwSock);
    } else if (m_dwSock != m_dwSharedUdpSock) {
        net->UDP_SetNotify(m_dwSock, &m_UdpNotify);
        net->UDP_SetUserData(m_dwSock, m_wSessionID);
        ZARIVUVE::DeliverNotify(m_UdpNotify, WNET_EVENT_UDP_DATA, m_dwSock);
    }
}

// Feeds the bytes handed over by the connector through the packet reader as if the socket had just
// received them. The event is a copy whose data pointer refers to `leftover`, which must therefore
// last through the call. The bytes come before the closed flag, so packets that arrived ahead of
// the peer's close are still processed.
void CWSession::ProcessLeftover(ConnectLeftover& leftover) {
    if (!m_bTcp || m_dwState != SESSION_STATE_CONNECTED) return;
    if (!leftover.bytes.empty()) {
        WNET_EVENT e = leftover.event;
        e.sockId = m_dwSock;
        e.pData = leftover.bytes.data();
        e.dwLength = static_cast<uint32_t>(leftover.bytes.size());
        if (!m_TcpReader.Process(&e, m_wSessionID)) {
            SessionLog("Process tcp packet failed,sessionid = %d,sock = %d.\n", m_wSessionID, m_dwSock);
            OnDisconnect();
            return;
        }
    }
    // The state is checked again because handling the packets above may already have ended the
    // connection.
    if (leftover.closed && m_dwState == SESSION_STATE_CONNECTED) {
        SessionLog("tcp sock closed,so session disconnect,sessionid = %d,sock = %d,\n", m_wSessionID,
                   m_dwSock);
        OnDisconnect();
    }
}

// Ownership of `security` passes to this call either way: it is freed when the link is refused and
// kept by the session otherwise.
bool CWSession::TakeLink(uint32_t waiting, ServerAddrItem& server, ISessionSecurity* security,
                         uint8_t securityType, uint32_t sock, uint32_t localIp, uint16_t localPort) {
    const uint8_t tcp = server.bTransport == SESSION_TRANSPORT_TCP ? 1 : 0;
    if (m_dwState != waiting) {
        // Closed meanwhile: the new connection has no owner.
        if (tcp)
            m_pConfig->m_pNetwork->TCP_Close(sock);
        else if (sock != m_dwSharedUdpSock)
            m_pConfig->m_pNetwork->UDP_Close(sock);
        CSessionSecurityFacroty::FreeSecurity(security);
        return false;
    }
    {
        // A write may still be under way without the session lock. Changing both fields under the
        // write lock keeps a writer from using the new socket with the old transport.
        ZARIVUVE::WAutoLock write(&m_WriteLock);
        m_bTcp = tcp;
        m_dwSock = sock;
    }
    CSessionSecurityFacroty::FreeSecurity(m_pSecurity);
    m_pSecurity = security;
    m_bSecurityType = securityType;
    m_dwRemoteIP = server.dwIP;
    m_wRemotePort = server.wPort;
    m_dwLocalIP = localIp;
    m_wLocalPort = localPort;
    m_CurServer = server;
    return true;
}

void CWSession::OnSessionConnectSucceed(ServerAddrItem& server, ISessionSecurity* security,
                                        uint8_t securityType, uint16_t peerSessionId, uint32_t sock,
                                        uint32_t localIp, uint16_t localPort, ConnectLeftover& leftover) {
    AssertSessionLock();
    if (!TakeLink(SESSION_STATE_CONNECTING, server, security, securityType, sock, localIp, localPort)) return;
    m_wPeerSessionID = peerSessionId;
    // This already wakes the working thread, but its socket events need the session lock held
    // here, so it finds the session established.
    SetSocketNotify();
    SessionLog(
        "Session Created,local sessionid = %d,peer sessionid = %d,sessiontype = %d,tcp = %d,sock = "
        "%d,LocalIP = "
        "%s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
        m_wSessionID, peerSessionId, m_bSessionType, m_bTcp, sock, IPText(localIp).c_str(), localPort,
        IPText(server.dwIP).c_str(), server.wPort);
    Establish();
    m_pConfig->m_MsgWriter.WriteSessionActive(m_wPeerSessionID, m_dwSock, static_cast<int8_t>(m_bTcp),
                                              m_dwRemoteIP, m_wRemotePort);
    // Comes last: it does nothing unless Establish has set the connected state, and the data
    // events it causes must follow the created event in the queue.
    ProcessLeftover(leftover);
}

void CWSession::OnSessionConnectFailed() {
    AssertSessionLock();
    // A failure reported after the client has closed the session is dropped, so no event follows
    // the close.
    if (m_dwState != SESSION_STATE_CONNECTING) return;
    QueueEvent(SESSION_EVENT_CREATE_FAILED);
    m_dwState = SESSION_STATE_CLOSED;
    // The create-failed event already told the client of the end, so the session counts as having
    // announced its close.
    m_bClosedNotified = 1;
}

// ---- settings ---------------------------------------------------------------

HRESULT CWSession::GetSessionInfo(SESSIONINFO* info) {
    AssertSessionLock();
    if (!info) return E_POINTER;
    info->dwSessionType = m_bSessionType;
    info->dwTcp = m_bTcp;
    info->dwLocalIP = m_dwLocalIP;
    info->wLocalPort = m_wLocalPort;
    info->dwRemoteIP = m_dwRemoteIP;
    info->wRemotePort = m_wRemotePort;
    info->dwState = m_dwState;
    return S_OK;
}

HRESULT CWSession::SetSessionNotify(WBASE_NOTIFY* notify) {
    AssertSessionLock();
    if (!notify) return E_POINTER;
    SetNotify(*notify);
    SessionLog("Set Session Notify,sessionid = %d,ThreadID = %d,ThreadMsg = %d.\n", m_wSessionID, 0,
               notify->dwNotifyMsg);
    return S_OK;
}

HRESULT CWSession::SetUserData(uint64_t value1, uint64_t value2) {
    AssertSessionLock();
    m_qwUserData1 = value1;
    m_qwUserData2 = value2;
    if (m_pQueue) {
        m_pQueue->m_qwUserData1.store(value1);
        m_pQueue->m_qwUserData2.store(value2);
    }
    return S_OK;
}

HRESULT CWSession::GetUserData(uint64_t& value1, uint64_t& value2) {
    AssertSessionLock();
    value1 = m_qwUserData1;
    value2 = m_qwUserData2;
    return S_OK;
}

HRESULT CWSession::SetSessionTimeout(uint32_t ms) {
    AssertSessionLock();
    // A zero timeout would break the session at every check.
    if (ms == 0) return E_INVALIDARG;
    if (ms == m_dwTimeout) return S_OK;
    // Four keep-alives fit into one timeout, but the interval never exceeds the default: 20000
    // gives 5000, 60003 still gives 15000, and from 60004 on, where a quarter would be 15001, the
    // default is used.
    m_dwKeepAlive = ms < 60004 ? ms / 4 : kDefaultKeepAlive;
    m_dwTimeout = ms;
    return S_OK;
}

// With no socket this succeeds and does nothing; the value is not remembered for a socket that
// comes later. GetSockParam fails in that case, as it has no value to return.
HRESULT CWSession::SetSockParam(int code, void* value, int* size) {
    if (!m_dwSock || !m_pConfig) return S_OK;
    IWNetwork* net = m_pConfig->m_pNetwork;
    const int r = m_bTcp ? net->TCP_SetParam(m_dwSock, code, value, size)
                         : net->UDP_SetParam(m_dwSock, code, value, size);
    return r == 0 ? S_OK : E_FAIL;
}

HRESULT CWSession::GetSockParam(int code, void* value, int* size) {
    if (!m_dwSock || !m_pConfig) return E_FAIL;
    IWNetwork* net = m_pConfig->m_pNetwork;
    const int r = m_bTcp ? net->TCP_GetParam(m_dwSock, code, value, size)
                         : net->UDP_GetParam(m_dwSock, code, value, size);
    return r == 0 ? S_OK : E_FAIL;
}

namespace {
// Translates a session parameter to the network's code. 0 means "not a socket parameter", and both
// callers test for it, so a socket code of 0 could not be passed on this way.
int SocketParamOf(int param) {
    switch (param) {
        case SESSION_PARAM_SNDBUF:
            return WNET_PARAM_SNDBUF;
        case SESSION_PARAM_SEND_BUFFER:
            return WNET_PARAM_SEND_BUFFER;
        case SESSION_PARAM_RCVBUF:
            return WNET_PARAM_RCVBUF;
        case SESSION_PARAM_RECV_BUFFER:
            return WNET_PARAM_RECV_BUFFER;
        default:
            return 0;
    }
}
}  // namespace

// Socket parameters need at least 4 bytes, of which the first 4 are used; the session's own two
// need exactly 4. Any other combination is accepted without effect, and so is a value the socket
// refuses.
HRESULT CWSession::SetSessionParam(int param, char const* value, int size) {
    AssertSessionLock();
    if (!value) return E_INVALIDARG;
    if (const int code = SocketParamOf(param)) {
        int32_t v = 0;
        if (size < 4) return E_INVALIDARG;
        // Copied rather than read through a cast pointer, since a char pointer need not be aligned
        // for an integer.
        std::memcpy(&v, value, sizeof v);
        int len = sizeof v;
        SetSockParam(code, &v, &len);
        return S_OK;
    }
    if ((param == SESSION_PARAM_MAX_UNACKED || param == SESSION_PARAM_TIMEOUT) && size == 4) {
        int32_t v = 0;
        std::memcpy(&v, value, sizeof v);
        if (param == SESSION_PARAM_MAX_UNACKED) {
            // The limit belongs to flow control and is changed under the ack lock, so a sender
            // holding that lock does not see it move.
            ZARIVUVE::WAutoLock lock(&m_AckLock);
            m_nMaxUnacked = v;
            return S_OK;
        }
        return SetSessionTimeout(static_cast<uint32_t>(v));
    }
    return S_OK;
}

HRESULT CWSession::GetSessionParam(int param, char* value, int* size) {
    AssertSessionLock();
    if (!value || !size) {
        if (size) *size = 4;
        return E_INVALIDARG;
    }
    if (const int code = SocketParamOf(param)) return GetSockParam(code, value, size) == S_OK ? S_OK : S_OK;
    if (param == SESSION_PARAM_MAX_UNACKED || param == SESSION_PARAM_TIMEOUT ||
        param == SESSION_PARAM_MAX_PAYLOAD) {
        // The needed size is written back along with the refusal, so a caller can ask again with
        // the right buffer length.
        if (*size != 4) {
            *size = 4;
            return E_INVALIDARG;
        }
        int32_t v = param == SESSION_PARAM_MAX_UNACKED ? m_nMaxUnacked
                    : param == SESSION_PARAM_TIMEOUT   ? static_cast<int32_t>(m_dwTimeout)
                                                       : static_cast<int32_t>(GetMaxPayload());
        std::memcpy(value, &v, sizeof v);
    }
    return S_OK;
}

// ---- reset ------------------------------------------------------------------

void CWSession::Close() {
    // Link threads are stopped first, so that no connector reports into a session that is being
    // reset. PreClose then runs while the socket, state and queue are still in place; the fields
    // are cleared only after it.
    StopLinkThreads();
    DeleteRetired(true);
    PreClose();
    ClearAckBuffer();
    ReleaseHeldPackets();
    m_ServerList.clear();
    m_TcpReader.Clear();
    CSessionSecurityFacroty::FreeSecurity(m_pSecurity);
    m_pSecurity = nullptr;
    m_dwState = SESSION_STATE_CLOSED;
    m_bClosedNotified = 1;
    // Settings made by the last client go back to their defaults, so the next use of this object
    // does not inherit them. The session ID, the configuration and the two socket notification
    // targets are kept.
    m_dwTimeout = kDefaultTimeout;
    m_dwKeepAlive = kDefaultKeepAlive;
    m_nMaxUnacked = kDefaultMaxUnacked;
    m_wSendSeq = 0;
    m_wLastRecvSeq = 0xFFFF;
    m_wPeerLastRecvSeq = 0xFFFF;
    m_qwUserData1 = m_qwUserData2 = 0;
    if (m_pQueue) {
        m_pQueue->m_qwUserData1.store(0);
        m_pQueue->m_qwUserData2.store(0);
    }
    m_dwRemoteIP = m_dwLocalIP = 0;
    m_wRemotePort = m_wLocalPort = 0;
    m_dwRecvBytes = m_dwRecvPackets = m_dwSendBytes = m_dwSendPackets = 0;
    m_dwDisconnectTick = m_dwLastSendTick = m_dwLastRecvTick = m_dwCreateTick = 0;
    m_dwLastDataAckTick = m_dwRateStartTick = 0;
    m_dwUnackedRecv = 0;
    m_bDeferNotify = false;
    m_dwDeferredData = 0;
    m_bDeferAcks = false;
    m_dwDeferredAcks = 0;
    m_dwDeferredPackets = 0;
    m_dwDeferredTick = 0;
    m_bFirstDataRecved = 0;
    m_bWouldBlock = m_bAckBlocked = 0;
    m_bAccepted = 0;
    m_bTcp = 0;
    m_bSessionType = 0;
    m_bSecurityType = 0;
    m_wPeerSessionID = 0;
    m_wDstAppID = 0;
    m_dwSharedUdpSock = 0;
    m_dwSock = 0;
    m_dwAckedSock = 0;
    m_bShareTcp = 0;
    m_dwCloseTime = 0;
    // Waits for a notification in progress, then leaves an empty target, so the former client is
    // not called for a later use of the object.
    SetNotify(WBASE_NOTIFY{});
    m_CurServer = ServerAddrItem{};
    // Only the pointer is dropped; the queue itself is not deleted here. Until Init binds another,
    // QueueEvent fails at the push.
    m_pQueue = nullptr;
}

}  // namespace WSESSION
