#include "framecore/sessionmanager/WSession.h"

#include <pthread.h>

#include <cstring>

#include "framecore/frameworksdk/FrameDefs.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/wnetwork/WUdpSock.h"
#include "framecore/zarivuve/WTime.h"

namespace WSESSION {

namespace {
constexpr HRESULT kNoSocket = static_cast<HRESULT>(0x80070006u);

uint32_t Now() {
    return ZARIVUVE::GetTickCount();
}

uint32_t BufferLength(IWBuffer* b) {
    uint32_t n = 0;
    b->GetLength(&n);
    return n;
}

uint8_t* BufferData(IWBuffer* b) {
    uint8_t* p = nullptr;
    b->GetBuffer(&p);
    return p;
}
}  // namespace

CWSession::CWSession() = default;

CWSession::~CWSession() {
    Close();
    DeleteRetired(true);
}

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

bool CWSession::QueueEvent(uint32_t code, uint8_t* data, uint32_t len, uint32_t sock, uint32_t tcp,
                           WNET_EVENT* netEvent, IWBuffer* buffer, bool* pushed, uint32_t* count) {
    if (pushed) *pushed = false;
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
    FlushDeferredNotes();
    if (!ZARIVUVE::DeliverNotify(m_Notify, code, m_wSessionID)) {
        SessionLog("Failed to notify session event,sessionid = %d,event = %d,\n", m_wSessionID, code);
        return false;
    }
    return true;
}

void CWSession::FlushDeferredNotes() {
    for (; m_dwDeferredData > 0; --m_dwDeferredData)
        if (!ZARIVUVE::DeliverNotify(m_Notify, SESSION_EVENT_DATA, m_wSessionID))
            SessionLog("Failed to notify session event,sessionid = %d,event = %d,\n", m_wSessionID,
                       SESSION_EVENT_DATA);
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
    m_dwState = SESSION_STATE_CONNECTING;
    m_bClosedNotified = 0;
    m_dwCreateTick = Now();
    StopLinkThreads();
    m_pConnector = new CSessionConnector();
    m_pConnector->Init(m_pConfig, this);
    // A connector that cannot start leaves the session connecting until its
    // client closes it; the failure is logged.
    m_pConnector->Start(addrLink, type, dstAppId, m_wSessionID, sharedUdpSock, shareTcp);
    return true;
}

bool CWSession::Accept(uint16_t peerSessionId, uint8_t type, uint8_t securityType, WBASE_NOTIFY* notify,
                       int8_t tcp, uint32_t sock, uint32_t localIp, uint16_t localPort, uint32_t remoteIp,
                       uint16_t remotePort, uint16_t appId, bool announce) {
    AssertSessionLock();
    if (!notify || !m_pConfig || m_dwState != SESSION_STATE_CLOSED) return false;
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

void CWSession::Establish() {
    m_bClosedNotified = 0;
    m_dwState = SESSION_STATE_CONNECTED;
    m_dwLastRecvTick = Now();
    m_dwCreateTick = m_dwLastRecvTick;
    m_dwRateStartTick = m_dwLastRecvTick;
    QueueEvent(m_bAccepted ? SESSION_EVENT_ACCEPTED : SESSION_EVENT_CREATED);
}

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
    if (leftover.closed && m_dwState == SESSION_STATE_CONNECTED) {
        SessionLog("tcp sock closed,so session disconnect,sessionid = %d,sock = %d,\n", m_wSessionID,
                   m_dwSock);
        OnDisconnect();
    }
}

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
    ProcessLeftover(leftover);
}

void CWSession::OnSessionConnectFailed() {
    AssertSessionLock();
    if (m_dwState != SESSION_STATE_CONNECTING) return;
    QueueEvent(SESSION_EVENT_CREATE_FAILED);
    m_dwState = SESSION_STATE_CLOSED;
    m_bClosedNotified = 1;
}

// ---- sending ----------------------------------------------------------------

uint32_t CWSession::GetMaxPayload() {
    AssertSessionLock();
    if (Reliable()) return SESSION_MAX_RELIABLE_PAYLOAD;
    if (m_bTcp) return SESSION_MAX_UNRELIABLE_PAYLOAD;
    uint32_t limit = WNET_NETWORK::kMaxUdpDatagram;
    WNET_PROXY proxy{};
    if (m_pConfig && m_pConfig->m_pNetwork && m_pConfig->m_pNetwork->GetProxy(&proxy) == 0 &&
        proxy.dwType == WNET_PROXY_SOCKS5)
        limit -= WNET_NETWORK::kSocks5UdpHeaderSize;
    return limit - SESSION_PACKET_HEAD_SIZE;
}

HRESULT CWSession::Send(uint8_t* data, uint32_t len, PendingWrite* later) {
    AssertSessionLock();
    if (m_dwState != SESSION_STATE_CONNECTED && m_dwState != SESSION_STATE_DISCONNECTED &&
        m_dwState != SESSION_STATE_RECONNECTING)
        return E_FAIL;
    if ((len && !data) || !m_pConfig) return E_INVALIDARG;
    CMsgWriter& writer = m_pConfig->m_MsgWriter;
    if (len > GetMaxPayload()) {
        SessionLog("Max data packet,datalen = %u,session = %d.\n", len, m_wSessionID);
        return E_INVALIDARG;
    }
    if (Reliable()) {
        ZARIVUVE::WAutoLock lock(&m_AckLock);
        if (m_nUnackedBytes > m_nMaxUnacked && m_AckBuffer.size() > kMaxUnackedPackets) {
            m_bAckBlocked = 1;
            SessionLog("AckBuffer blocked,sessionid = %d,ack buffer len = %d,count = %d.\n", m_wSessionID,
                       m_nUnackedBytes, static_cast<int>(m_AckBuffer.size()));
            return E_SEND_BUFFER_FULL;
        }
        m_bAckBlocked = 0;
    }
    // Unreliable packets carry no sequence number.
    IWBuffer* packet = writer.MakeSessionData(m_wPeerSessionID, Reliable() ? m_wSendSeq : 0, m_pSecurity,
                                              Reliable() ? 0 : 1, data, len);
    if (!packet) {
        SessionLog("Send data failed,out of memory,sessionid = %d,datalen = %d.\n", m_wSessionID, len);
        return E_OUTOFMEMORY;
    }
    if (!Reliable()) return SendUnreliable(packet, len, later);
    const HRESULT hr = SendReliable(packet, later);
    if (FAILED(hr)) return hr;
    ++m_dwSendPackets;
    m_dwSendBytes += len;
    m_dwLastSendTick = Now();
    return S_OK;
}

// The write lock may stay held past the return, for WritePending: a hand-over the analysis cannot
// follow.
HRESULT CWSession::SendReliable(IWBuffer* packet, PendingWrite* later) QV_NO_THREAD_SAFETY_ANALYSIS {
    SendDataAckIfDue();
    ZARIVUVE::WAutoLock lock(&m_AckLock);
    // A write left for after the session lock needs the write lock free now; when another thread's
    // write is under way this one waits for it here, in order.
    const bool deferred = later && m_bTcp && m_dwSock && m_WriteLock.TryLock();
    if (!deferred) m_WriteLock.Lock();
    FoldLateFailures();
    // Packets already waiting keep this one behind them.
    const bool write = m_nSendFailed == 0;
    if (!write) ++m_nSendFailed;
    // Buffered until acknowledged, sent or not.
    m_AckBuffer.push_back(packet);
    m_nUnackedBytes += static_cast<int32_t>(BufferLength(packet));
    ++m_wSendSeq;
    if (write && deferred) {
        // A peer's bogus ack may release the buffered packet before it is written.
        packet->AddRef();
        later->session = this;
        later->packet = packet;
        later->writer = &m_pConfig->m_MsgWriter;
        later->sock = m_dwSock;
        later->ip = m_dwRemoteIP;
        later->port = m_wRemotePort;
        return S_OK;  // the write lock stays held until WritePending
    }
    if (write && FAILED(m_pConfig->m_MsgWriter.WriteData(packet, m_dwSock, static_cast<int8_t>(m_bTcp),
                                                         m_dwRemoteIP, m_wRemotePort)))
        ++m_nSendFailed;
    m_WriteLock.UnLock();
    return S_OK;
}

// Releases the write lock Send left held.
HRESULT CWSession::WritePending(PendingWrite& write) QV_NO_THREAD_SAFETY_ANALYSIS {
    HRESULT hr = write.writer->WriteData(write.packet, write.sock, 1, write.ip, write.port);
    write.packet->Release();
    if (write.unreliable)
        hr = NoteUnreliableWrite(hr, write.len);
    else if (FAILED(hr))
        m_nLateFailed.fetch_add(1);
    write = PendingWrite{};
    m_WriteLock.UnLock();
    return hr;
}

HRESULT CWSession::NoteUnreliableWrite(HRESULT hr, uint32_t len) {
    // Cleared only when the 0x1007 goes out (OnTcpSendComplete), not by a later send that got
    // through: with several senders, the one that was told to wait would never hear of it.
    if (hr == E_SEND_BUFFER_FULL) m_bWouldBlock.store(1);
    if (SUCCEEDED(hr)) {
        m_dwSendPackets.fetch_add(1);
        m_dwSendBytes.fetch_add(len);
        m_dwLastSendTick.store(Now());
    } else if (hr != E_SEND_BUFFER_FULL && hr != kNoSocket) {
        SessionLog("Send data failed,sessionid = %d,datalen = %u,hr = %08x.\n", m_wSessionID, len,
                   static_cast<uint32_t>(hr));
    }
    return hr;
}

// The write lock may stay held past the return, for WritePending, as in SendReliable.
HRESULT CWSession::SendUnreliable(IWBuffer* packet, uint32_t len,
                                  PendingWrite* later) QV_NO_THREAD_SAFETY_ANALYSIS {
    if (m_bTcp) {
        // In order with every other write of the session; when another thread's write is under way
        // this one waits for it here.
        const bool deferred = later && m_dwSock && m_WriteLock.TryLock();
        if (deferred) {
            later->session = this;
            later->packet = packet;  // its reference passes to the write
            later->writer = &m_pConfig->m_MsgWriter;
            later->sock = m_dwSock;
            later->ip = m_dwRemoteIP;
            later->port = m_wRemotePort;
            later->unreliable = true;
            later->len = len;
            return S_OK;  // the write lock stays held until WritePending, which tells the result
        }
        ZARIVUVE::WAutoLock write(&m_WriteLock);
        const HRESULT hr = m_pConfig->m_MsgWriter.WriteData(packet, m_dwSock, 1, m_dwRemoteIP, m_wRemotePort);
        packet->Release();
        return NoteUnreliableWrite(hr, len);
    }
    const HRESULT hr = m_pConfig->m_MsgWriter.WriteData(packet, m_dwSock, static_cast<int8_t>(m_bTcp),
                                                        m_dwRemoteIP, m_wRemotePort);
    packet->Release();
    m_bWouldBlock.store(hr == E_SEND_BUFFER_FULL ? 1 : 0);
    if (hr == E_SEND_BUFFER_FULL) {
        int32_t limit = 0;
        int size = sizeof limit;
        m_pConfig->m_pNetwork->UDP_GetParam(m_dwSock, WNET_PARAM_SEND_BUFFER, &limit, &size);
        if (limit > 0x3FFFF) return hr;
        const int32_t doubled = limit > 0 ? limit * 2 : 0x4000;
        SessionLog(
            "Adjust session sock send buffer,sessionid = %d,sock = %d,old size = %d,current size = %d.\n",
            m_wSessionID, m_dwSock, limit, doubled);
        int32_t value = doubled;
        size = sizeof value;
        m_pConfig->m_pNetwork->UDP_SetParam(m_dwSock, WNET_PARAM_SEND_BUFFER, &value, &size);
        return hr;
    }
    if (FAILED(hr) && hr != kNoSocket)
        SessionLog("Send data failed,sessionid = %d,datalen = %u,hr = %08x.\n", m_wSessionID, len,
                   static_cast<uint32_t>(hr));
    if (SUCCEEDED(hr)) {
        m_dwSendPackets.fetch_add(1);
        m_dwSendBytes.fetch_add(len);
        m_dwLastSendTick.store(Now());
    }
    return hr;
}

void CWSession::SendDataAckIfDue() {
    if (!Reliable() || m_dwUnackedRecv == 0 || !m_dwSock || !m_pConfig) return;
    const uint32_t now = Now();
    if (m_dwUnackedRecv < kDataAckPackets && now - m_dwLastDataAckTick < kDataAckMs) return;
    if (m_bDeferAcks && m_bTcp) {
        // Written with the others of this chunk, in one call, when the chunk is done.
        if (m_dwDeferredAcks == 0) {
            m_dwDeferredTick = m_dwLastDataAckTick;
            m_dwDeferredPackets = 0;
        } else if (m_dwDeferredAcks == kMaxDeferredAcks) {
            FlushDeferredAcks();
            m_dwDeferredTick = m_dwLastDataAckTick;
            m_dwDeferredPackets = 0;
        }
        SessionDataAckPacket ack;
        ack.wDstSessionID = m_wPeerSessionID;
        ack.wLastRecvSeq = m_wLastRecvSeq;
        ack.Write(m_abDeferredAcks + m_dwDeferredAcks * SESSION_DATAACK_SIZE, SESSION_DATAACK_SIZE);
        ++m_dwDeferredAcks;
        m_dwDeferredPackets += m_dwUnackedRecv;
        m_dwUnackedRecv = 0;
        m_dwLastDataAckTick = now;
        return;
    }
    if (SUCCEEDED(m_pConfig->m_MsgWriter.WriteSessionDataAck(m_wPeerSessionID, m_wLastRecvSeq, m_dwSock,
                                                             static_cast<int8_t>(m_bTcp), m_dwRemoteIP,
                                                             m_wRemotePort))) {
        m_dwUnackedRecv = 0;
        m_dwLastDataAckTick = now;
    }
}

void CWSession::FlushDeferredAcks() {
    if (m_dwDeferredAcks == 0) return;
    const uint32_t len = m_dwDeferredAcks * SESSION_DATAACK_SIZE;
    m_dwDeferredAcks = 0;
    const HRESULT hr = m_dwSock && m_pConfig && m_bTcp
                           ? m_pConfig->m_MsgWriter.WriteData(reinterpret_cast<char*>(m_abDeferredAcks), len,
                                                              m_dwSock, 1, m_dwRemoteIP, m_wRemotePort)
                           : E_FAIL;
    if (FAILED(hr)) {
        // As if each had failed on its own: the packets count as unacknowledged again and the next
        // check tries once more.
        m_dwUnackedRecv += m_dwDeferredPackets;
        m_dwLastDataAckTick = m_dwDeferredTick;
    }
    m_dwDeferredPackets = 0;
}

void CWSession::OnDataAck(uint16_t ack) {
    bool unblock = false;
    {
        ZARIVUVE::WAutoLock lock(&m_AckLock);
        FoldLateFailures();
        if (!m_AckBuffer.empty()) {
            uint64_t firstValue = 0;
            m_AckBuffer.front()->GetUserData(&firstValue);
            const uint16_t first = static_cast<uint16_t>(firstValue);
            const int32_t size = static_cast<int32_t>(m_AckBuffer.size());
            const int32_t sent = size - m_nSendFailed;
            const uint16_t behind = static_cast<uint16_t>(first - ack);
            if (behind >= 1 && behind <= 10000) {
                SessionLog(
                    "session : %d receive repeat ack seq num : %d, start seq num : %d,  AckBuffserSize : %d, "
                    "SendFailed : %d.\n",
                    m_wSessionID, ack, first, size, m_nSendFailed);
            } else if (static_cast<uint16_t>(ack - first) >= sent) {
                SessionLog(
                    "session : %d Invalid ack seq num : %d, start seq num : %d,  AckBuffserSize : %d, "
                    "SendFailed : "
                    "%d.\n",
                    m_wSessionID, ack, first, size, m_nSendFailed);
            }
            if (m_nSendFailed > size)
                SessionLog("Program exception:  session : %d AckBuffserSize : %d, SendFailed : %d.\n",
                           m_wSessionID, size, m_nSendFailed);
        }
        while (!m_AckBuffer.empty()) {
            uint64_t value = 0;
            m_AckBuffer.front()->GetUserData(&value);
            const uint16_t seq = static_cast<uint16_t>(value);
            const uint32_t count = static_cast<uint32_t>(m_AckBuffer.size());
            const bool covered =
                (ack >= seq && static_cast<uint32_t>(ack - seq) < count) || (ack < seq && seq - ack >= 60001);
            if (!covered) break;
            IWBuffer* b = m_AckBuffer.front();
            m_AckBuffer.pop_front();
            m_nUnackedBytes -= static_cast<int32_t>(BufferLength(b));
            b->Release();
        }
        // Never more packets waiting to be sent than are buffered.
        if (m_nSendFailed > static_cast<int32_t>(m_AckBuffer.size()))
            m_nSendFailed = static_cast<int32_t>(m_AckBuffer.size());
        if (m_bAckBlocked && (m_nUnackedBytes <= m_nMaxUnacked || m_AckBuffer.size() <= kMaxUnackedPackets)) {
            m_bAckBlocked = 0;
            unblock = true;
        }
    }
    if (unblock && !QueueEvent(SESSION_EVENT_WRITABLE)) m_bAckBlocked = 1;
}

void CWSession::ResendFailedPacket() {
    if (!m_pConfig) return;
    {
        ZARIVUVE::WAutoLock ack(&m_AckLock);
        ZARIVUVE::WAutoLock write(&m_WriteLock);
        FoldLateFailures();
        if (m_nSendFailed <= 0) return;
    }
    SendDataAckIfDue();
    ZARIVUVE::WAutoLock lock(&m_AckLock);
    ZARIVUVE::WAutoLock write(&m_WriteLock);
    FoldLateFailures();
    const int32_t size = static_cast<int32_t>(m_AckBuffer.size());
    if (m_nSendFailed > size) {
        SessionLog("Program exception,sendfailed value too big,sendfailed = %d,ackbuffersize = %d.\n",
                   m_nSendFailed, size);
        m_nSendFailed = size;
    }
    const int32_t before = m_nSendFailed;
    for (int32_t i = size - m_nSendFailed; i < size; ++i) {
        if (FAILED(m_pConfig->m_MsgWriter.WriteData(m_AckBuffer[static_cast<size_t>(i)], m_dwSock,
                                                    static_cast<int8_t>(m_bTcp), m_dwRemoteIP,
                                                    m_wRemotePort)))
            break;
        m_dwLastSendTick = Now();
        --m_nSendFailed;
    }
    SessionLog(
        "Resend failed packet,sessionid = %d,Send Seqnum = %d,Send Failed Packet = %d,AckBuffer Count = %d, "
        "Size = "
        "%d.\n",
        m_wSessionID, m_wSendSeq, before, size, m_nUnackedBytes);
}

void CWSession::ClearAckBuffer() {
    ZARIVUVE::WAutoLock lock(&m_AckLock);
    ZARIVUVE::WAutoLock write(&m_WriteLock);
    for (IWBuffer* b : m_AckBuffer) b->Release();
    m_AckBuffer.clear();
    m_nUnackedBytes = 0;
    m_nSendFailed = 0;
    m_nLateFailed.store(0);
}

void CWSession::OnTcpSendComplete() {
    AssertSessionLock();
    {
        ZARIVUVE::WAutoLock lock(&m_AckLock);
        SessionLog("OnTcpSendComplete sessionid = %d, sendfailed = %d ackbuffer count = %d size = %d.\n",
                   m_wSessionID, m_nSendFailed + m_nLateFailed.load(), static_cast<int>(m_AckBuffer.size()),
                   m_nUnackedBytes);
    }
    ResendFailedPacket();
    bool owed;
    {
        // An unreliable write under way without the session lock has set the flag by the time the
        // write lock is free.
        ZARIVUVE::WAutoLock write(&m_WriteLock);
        owed = m_bWouldBlock.exchange(0) != 0;
    }
    if (owed && !QueueEvent(SESSION_EVENT_WRITABLE)) m_bWouldBlock.store(1);
}

// ---- receiving over TCP -----------------------------------------------------

void CWSession::OnTcpRecvComplete(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    AssertSessionLock();
    free = 1;
    if (m_dwState == SESSION_STATE_CLOSED) {
        SessionLog("OnTcpRecvComplete failed,session is closed,sessionid = %d,sock = %d.\n", m_wSessionID,
                   sock);
        return;
    }
    if (!event) return;
    if (sock != m_dwSock || !m_bTcp) {
        // A new connection of the peer.
        SessionPacketHead head;
        const bool hasHead = SessionPacketHead::Read(event->pData, event->dwLength, head);
        if (hasHead && head.bPacketType == SESSION_PACKET_REREQ) {
            OnReconnectReq(sock, event, 1);
            return;
        }
        if (hasHead && m_bAccepted && m_dwState == SESSION_STATE_DISCONNECTED &&
            head.wDstSessionID == m_wSessionID && head.bVersion == SESSION_PACKET_VERSION &&
            (head.bPacketType == SESSION_PACKET_DATA || head.bPacketType == SESSION_PACKET_ACTIVE)) {
            PeerReconnected(sock, event, 1);
        } else {
            SessionLog(
                "OnTcpRecvComplete failed,invalid sock,sessionid = %d,sock = %d,tcp = %d,param sock = %d.\n",
                m_wSessionID, m_dwSock, m_bTcp, sock);
            return;
        }
    }
    m_dwLocalIP = event->dwLocalIP;
    m_wLocalPort = event->wLocalPort;
    // A chunk often holds many packets: their DataAcks leave together once it is read, and the
    // client hears of their data after that.
    m_bDeferAcks = true;
    m_bDeferNotify = true;
    const bool ok = m_TcpReader.Process(event, m_wSessionID);
    m_bDeferAcks = false;
    m_bDeferNotify = false;
    FlushDeferredAcks();
    FlushDeferredNotes();
    if (!ok) {
        SessionLog("Process tcp packet failed,sessionid = %d,sock = %d.\n", m_wSessionID, sock);
        if (m_dwSock == sock) OnDisconnect();
    }
}

bool CWSession::OnTcpPacket(uint16_t, WNET_EVENT* event, IWBuffer* packet, uint64_t) {
    AssertSessionLock();
    const uint32_t len = BufferLength(packet);
    uint8_t* p = BufferData(packet);
    SessionPacketHead head;
    if (!SessionPacketHead::Read(p, len, head) || head.wPacketSize != len) {
        SessionLog(
            "Process tcp packet failed,invalid packet size,sessionid = %d,sock = %d,packet size = %d,datalen "
            "= %d.\n",
            m_wSessionID, m_dwSock, head.wPacketSize, len);
        return false;
    }
    m_dwLastRecvTick = Now();
    // Behind a held packet everything waits its turn.
    if (!m_HeldPackets.empty()) return HoldPacket(packet);
    return ProcessTcpPacket(packet, event);
}

bool CWSession::ProcessTcpPacket(IWBuffer* packet, WNET_EVENT* event) {
    const uint32_t len = BufferLength(packet);
    uint8_t* p = BufferData(packet);
    SessionPacketHead head;
    SessionPacketHead::Read(p, len, head);
    switch (head.bPacketType) {
        case SESSION_PACKET_DATAACK: {
            SessionDataAckPacket ack;
            if (SessionDataAckPacket::Read(p, len, ack)) {
                m_wPeerLastRecvSeq = ack.wLastRecvSeq;
                if (Reliable()) OnDataAck(ack.wLastRecvSeq);
            }
            break;
        }
        case SESSION_PACKET_BYE:
            SessionLog("Receive Session Bye,sessionid = %d,dstsessionid = %d.\n", m_wSessionID,
                       m_wPeerSessionID);
            OnSessionClosed();
            break;
        case SESSION_PACKET_DATA:
            if (m_dwState == SESSION_STATE_CONNECTED && m_pQueue &&
                m_pQueue->Count() >= CSessionQueue::kCapacity)
                return HoldPacket(packet);
            if (!ProcessTcpData(packet, event)) return false;
            break;
        default:
            break;
    }
    ++m_dwRecvPackets;
    m_dwRecvBytes += len;
    return true;
}

bool CWSession::HoldPacket(IWBuffer* packet) {
    const uint32_t len = BufferLength(packet);
    if (m_dwHeldBytes + len > kMaxHeldBytes) {
        // The peer goes on sending though reading is paused: give up the
        // link; what was not delivered is not acknowledged and comes again.
        SessionLog("Held packets too many,so session disconnect,sessionid = %d,held bytes = %u.\n",
                   m_wSessionID, m_dwHeldBytes);
        return false;
    }
    packet->AddRef();
    m_HeldPackets.push_back(packet);
    m_dwHeldBytes += len;
    if (m_pQueue && m_bTcp && m_dwSock && !m_pQueue->m_bReadPaused.load()) PauseRead(true);
    return true;
}

void CWSession::ReleaseHeldPackets() {
    for (IWBuffer* b : m_HeldPackets) b->Release();
    m_HeldPackets.clear();
    m_dwHeldBytes = 0;
}

void CWSession::OnQueueDrained() {
    AssertSessionLock();
    if (!m_pQueue) return;
    m_bDeferAcks = true;
    DeliverHeldPackets();
    m_bDeferAcks = false;
    FlushDeferredAcks();
}

void CWSession::DeliverHeldPackets() {
    while (!m_HeldPackets.empty()) {
        IWBuffer* packet = m_HeldPackets.front();
        SessionPacketHead head;
        SessionPacketHead::Read(BufferData(packet), BufferLength(packet), head);
        if (head.bPacketType == SESSION_PACKET_DATA && m_dwState == SESSION_STATE_CONNECTED &&
            m_pQueue->Count() >= CSessionQueue::kCapacity)
            return;
        m_HeldPackets.pop_front();
        m_dwHeldBytes -= BufferLength(packet);
        WNET_EVENT e{};
        e.sockId = m_dwSock;
        e.dwLocalIP = m_dwLocalIP;
        e.wLocalPort = m_wLocalPort;
        e.dwRemoteIP = m_dwRemoteIP;
        e.wRemotePort = m_wRemotePort;
        const bool ok = ProcessTcpPacket(packet, &e);
        packet->Release();
        if (!ok) {
            SessionLog("Process tcp packet failed,sessionid = %d,sock = %d.\n", m_wSessionID, m_dwSock);
            OnDisconnect();
            return;
        }
        if (!m_pQueue) return;
    }
    // All delivered: reading resumes once the client has drained the queue.
    if (m_pQueue->m_bReadPaused.load() && m_dwSock && m_bTcp &&
        m_pQueue->Count() < CSessionQueue::kResumeCount)
        PauseRead(false);
}

bool CWSession::ProcessTcpData(IWBuffer* packet, WNET_EVENT*) {
    if (m_dwState != SESSION_STATE_CONNECTED) {
        SessionLog("Process tcp data packet failed,session isn't created,sessionid = %d,sock = %d.\n",
                   m_wSessionID, m_dwSock);
        return true;
    }
    const uint32_t len = BufferLength(packet);
    uint8_t* p = BufferData(packet);
    SessionDataView view;
    if (!SessionDataView::Read(p, len, Reliable(), view)) {
        // Shorter than its header: a broken stream, never a huge payload.
        SessionLog("Process tcp data packet failed,packet too short,sessionid = %d,sock = %d,datalen = %d.\n",
                   m_wSessionID, m_dwSock, len);
        return false;
    }
    if (Reliable()) {
        const uint16_t expected = static_cast<uint16_t>(m_wLastRecvSeq + 1);
        const uint16_t ahead = static_cast<uint16_t>(view.wSeq - expected);
        if (ahead != 0) {
            if (ahead >= 0x8000) {
                // Already delivered (a resend the peer could not know we
                // had): drop it, and acknowledge again.
                SessionLog("Repeat packet,sessionid = %d,last recvseqnum = %d,current seqnum = %d.\n",
                           m_wSessionID, m_wLastRecvSeq, view.wSeq);
                ++m_dwUnackedRecv;
                SendDataAckIfDue();
                return true;
            }
            // TCP lost nothing: a gap means packets were dropped on this
            // side. Break the link so that the reconnection resends them.
            SessionLog("Lost packet,sessionid = %d,last recvseqnum = %d,current seqnum = %d.\n", m_wSessionID,
                       m_wLastRecvSeq, view.wSeq);
            return false;
        }
    }
    uint8_t* payload = const_cast<uint8_t*>(view.pPayload);
    if (m_bSecurityType != SESSION_SECURITY_NONE && view.dwPayloadLen > 0) {
        // In place: the reader gave this packet a buffer of its own, which nothing reads after the
        // event (a copy into a new buffer cost a zeroing and a copy of every byte).
        uint32_t n1 = 0, n2 = 0;
        if (!m_pSecurity ||
            !m_pSecurity->Decrypt(payload, view.dwPayloadLen, n1, payload, view.dwPayloadLen, n2)) {
            SessionLog(
                "Process tcp data packet failed,decrypt data failed,sessionid = %d,sock = %d,datalen = "
                "%d.\n",
                m_wSessionID, m_dwSock, len);
            return false;
        }
    }
    packet->AddRef();
    IWBuffer* holder = packet;
    bool pushed = false;
    uint32_t count = 0;
    QueueEvent(SESSION_EVENT_DATA, payload, view.dwPayloadLen, m_dwSock, 1, nullptr, holder, &pushed, &count);
    UpdateReadPause(count, !pushed);
    if (!pushed) {
        // Not delivered, so not acknowledged: the reconnection resends it.
        return false;
    }
    if (Reliable()) {
        m_wLastRecvSeq = view.wSeq;
        ++m_dwUnackedRecv;
        SendDataAckIfDue();
    }
    if (!m_bFirstDataRecved) {
        SessionLog("Received first data packet,sessionid = %d,sock = %d.\n", m_wSessionID, m_dwSock);
        m_bFirstDataRecved = 1;
    }
    return true;
}

void CWSession::UpdateReadPause(uint32_t count, bool refused) {
    if (!m_pQueue || !m_bTcp || !m_dwSock) return;
    if (refused) count = CSessionQueue::kCapacity;
    const bool paused = m_pQueue->m_bReadPaused.load();
    if (!paused && count >= CSessionQueue::kPauseCount)
        PauseRead(true);
    else if (paused && count < CSessionQueue::kResumeCount && m_HeldPackets.empty())
        PauseRead(false);
}

void CWSession::PauseRead(bool pause) {
    m_pConfig->m_pNetwork->TCP_PauseRead(m_dwSock, pause ? 1 : 0);
    m_pQueue->m_bReadPaused.store(pause);
    if (pause)
        SessionLog("Pause sock read,sock = %d,sessionid = %d.\n", m_dwSock, m_wSessionID);
    else
        SessionLog("Restore sock read,sock = %d,sessionid = %d.\n", m_dwSock, m_wSessionID);
}

IWBuffer* CWSession::Decrypt(uint8_t* payload, uint32_t len, bool& noBuffer) {
    IWBuffer* holder = nullptr;
    // The transform fills all `len` bytes: none need zeroing first.
    noBuffer = FAILED(m_pConfig->m_MsgWriter.AllocToFill(len, &holder)) || !holder;
    if (noBuffer) return nullptr;
    uint8_t* out = BufferData(holder);
    uint32_t capacity = 0, n1 = 0, n2 = 0;
    holder->GetBufferSize(&capacity);
    if (!m_pSecurity || !m_pSecurity->Decrypt(payload, len, n1, out, capacity, n2)) {
        holder->Release();
        return nullptr;
    }
    holder->SetLength(n1);
    return holder;
}

// ---- receiving over UDP -----------------------------------------------------

void CWSession::OnUdpRecvComplete(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    AssertSessionLock();
    free = 1;
    if (m_dwState == SESSION_STATE_CLOSED || !event) return;
    SessionPacketHead head;
    if (!SessionPacketHead::Read(event->pData, event->dwLength, head) || head.wPacketSize != event->dwLength)
        return;
    if (head.bPacketType == SESSION_PACKET_ACK && m_dwState != SESSION_STATE_CONNECTED) {
        CSessionLinkThread* thread = nullptr;
        if (m_dwState == SESSION_STATE_CONNECTING) thread = m_pConnector;
        if (m_dwState == SESSION_STATE_RECONNECTING) thread = m_pReconnector;
        if (thread && thread->IsStarted() && !thread->StopRequested() &&
            ZARIVUVE::WThread::PostThreadMessage(
                thread, kConnectorAckMsg, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(event)), sock))
            free = 0;
        return;
    }
    if (head.bPacketType == SESSION_PACKET_REREQ) {
        OnReconnectReq(sock, event, 0);
        return;
    }
    const bool wellFormed =
        head.bVersion == SESSION_PACKET_VERSION && head.wDstSessionID == m_wSessionID &&
        (head.bPacketType == SESSION_PACKET_DATA || head.bPacketType == SESSION_PACKET_ACTIVE);
    if (m_bAccepted && m_dwState == SESSION_STATE_DISCONNECTED && wellFormed) PeerReconnected(sock, event, 0);
    if (sock != m_dwSock || m_bTcp) return;
    if (event->dwRemoteIP != m_dwRemoteIP || event->wRemotePort != m_wRemotePort) {
        SessionLog(
            "Session Remote Addr Changed,sessionid = %d,Old IP = %s,Port = %d,New IP = %s,Port = %d.\n",
            m_wSessionID, IPText(m_dwRemoteIP).c_str(), m_wRemotePort, IPText(event->dwRemoteIP).c_str(),
            event->wRemotePort);
        if (m_bAccepted) {
            // Only a well-formed packet of this session moves it to a new
            // source; anything else from elsewhere is not its peer's.
            if (!wellFormed) return;
            m_dwRemoteIP = event->dwRemoteIP;
            m_wRemotePort = event->wRemotePort;
        }
    }
    if (event->dwLocalIP) m_dwLocalIP = event->dwLocalIP;
    if (event->wLocalPort) m_wLocalPort = event->wLocalPort;
    if (head.bPacketType == SESSION_PACKET_BYE) {
        SessionLog("Receive Session Bye,sessionid = %d,dstsessionid = %d.\n", m_wSessionID, m_wPeerSessionID);
        OnSessionClosed();
    } else if (head.bPacketType == SESSION_PACKET_DATA && m_dwState == SESSION_STATE_CONNECTED) {
        ProcessUdpData(sock, event, free);
    }
    m_dwLastRecvTick = Now();
    ++m_dwRecvPackets;
    m_dwRecvBytes += event->dwLength;
}

void CWSession::ProcessUdpData(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    SessionDataView view;
    if (!SessionDataView::Read(event->pData, event->dwLength, false, view)) return;
    uint8_t* payload = const_cast<uint8_t*>(view.pPayload);
    if (m_bSecurityType != SESSION_SECURITY_NONE && view.dwPayloadLen > 0) {
        bool noBuffer = false;
        IWBuffer* holder = Decrypt(payload, view.dwPayloadLen, noBuffer);
        if (!holder) return;
        QueueEvent(SESSION_EVENT_DATA, BufferData(holder), BufferLength(holder), sock, 0, nullptr, holder);
    } else {
        bool pushed = false;
        QueueEvent(SESSION_EVENT_DATA, payload, view.dwPayloadLen, sock, 0, event, nullptr, &pushed);
        // The event now holds the datagram; it is returned when freed.
        if (pushed) free = 0;
    }
    m_bFirstDataRecved = 1;
}

// ---- breaks, reconnection, closing -----------------------------------------

bool CWSession::OnTcpClosed(uint32_t sock) {
    AssertSessionLock();
    // The caller closes it.
    if (sock == m_dwAckedSock) m_dwAckedSock = 0;
    if (sock != m_dwSock || !m_bTcp) return false;
    SessionLog("tcp sock closed,so session disconnect,sessionid = %d,sock = %d,\n", m_wSessionID, sock);
    OnDisconnect();
    if (m_dwSock != sock) return true;
    // Already disconnected: the caller closes it, and the session must not
    // hold on to an id that is given out again.
    ZARIVUVE::WAutoLock write(&m_WriteLock);
    m_dwSock = 0;
    return false;
}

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
    if (sock == m_dwSharedUdpSock) m_dwSharedUdpSock = 0;
    if (sock == m_dwSock) OnDisconnect();
}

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
        m_dwState = SESSION_STATE_RECONNECTING;
        StopLinkThreads();
        m_pReconnector = new CSessionReconnector();
        m_pReconnector->Init(m_pConfig, this);
        m_pReconnector->Start(m_CurServer, static_cast<SESSIONTYPE>(m_bSessionType), m_wDstAppID,
                              m_wSessionID, m_wPeerSessionID, m_bSecurityType, m_wLastRecvSeq,
                              3 * m_dwTimeout, m_dwSharedUdpSock, m_bShareTcp);
    } else {
        m_dwState = SESSION_STATE_DISCONNECTED;
    }
    m_dwDisconnectTick = Now();
}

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
            ZARIVUVE::WAutoLock write(&m_WriteLock);
            m_dwSock = 0;
        }
        OnDisconnect();
    }
}

void CWSession::PeerReconnected(uint32_t sock, WNET_EVENT* event, int8_t tcp) {
    {
        ZARIVUVE::WAutoLock write(&m_WriteLock);
        m_dwSock = sock;
        m_bTcp = tcp ? 1 : 0;
    }
    // The peer came back on another link than the one acknowledged: that one is left.
    if (m_dwAckedSock && m_dwAckedSock != sock && m_pConfig) m_pConfig->m_pNetwork->TCP_Close(m_dwAckedSock);
    m_dwAckedSock = 0;
    m_dwRemoteIP = event->dwRemoteIP;
    m_wRemotePort = event->wRemotePort;
    m_dwLocalIP = event->dwLocalIP;
    m_wLocalPort = event->wLocalPort;
    if (tcp) m_pConfig->m_pNetwork->TCP_SetUserData(sock, m_wSessionID);
    OnSessionReconnected();
}

void CWSession::OnSessionReconnected() {
    m_dwLastRecvTick = Now();
    m_pConfig->m_MsgWriter.WriteSessionActive(m_wPeerSessionID, m_dwSock, static_cast<int8_t>(m_bTcp),
                                              m_dwRemoteIP, m_wRemotePort);
    int32_t failedBefore = 0;
    if (Reliable() && m_bTcp) {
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
    if (m_dwState != SESSION_STATE_RECONNECTING) return;
    OnSessionClosed();
}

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
        const int times = m_bTcp ? 1 : 3;
        for (int i = 0; i < times; ++i)
            m_pConfig->m_MsgWriter.WriteSessionBye(m_wPeerSessionID, m_dwSock, static_cast<int8_t>(m_bTcp),
                                                   m_dwRemoteIP, m_wRemotePort);
        SessionLog("Send Session Bye,sessionid = %d,dstsessionid = %d.\n", m_wSessionID, m_wPeerSessionID);
    }
    CloseSessionSocket();
    CloseAckedSocket();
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
        stuck = m_nUnackedBytes > m_nMaxUnacked && m_AckBuffer.size() > kMaxUnackedPackets &&
                now - m_dwLastSendTick >= kAckTimeoutMs + m_dwTimeout;
    }
    if (!stuck) return false;
    SessionLog("ERROR:Session last recv ack timeout,so clear ack buffer,ack count = %d.\n",
               static_cast<int>(m_AckBuffer.size()));
    OnDisconnect();
    return true;
}

void CWSession::CloseIfNoFirstData(uint32_t now) {
    if (!m_bAccepted || m_bFirstDataRecved || now - m_dwCreateTick < m_dwTimeout) return;
    SessionLog("Session first recv timeout,so close session,sessionid = %d.\n", m_wSessionID);
    OnSessionClosed();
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
    m_Notify = *notify;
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
    m_dwKeepAlive = ms < 60004 ? ms / 4 : kDefaultKeepAlive;
    m_dwTimeout = ms;
    return S_OK;
}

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

HRESULT CWSession::SetSessionParam(int param, char const* value, int size) {
    AssertSessionLock();
    if (!value) return E_INVALIDARG;
    if (const int code = SocketParamOf(param)) {
        int32_t v = 0;
        if (size < 4) return E_INVALIDARG;
        std::memcpy(&v, value, sizeof v);
        int len = sizeof v;
        SetSockParam(code, &v, &len);
        return S_OK;
    }
    if ((param == SESSION_PARAM_MAX_UNACKED || param == SESSION_PARAM_TIMEOUT) && size == 4) {
        int32_t v = 0;
        std::memcpy(&v, value, sizeof v);
        if (param == SESSION_PARAM_MAX_UNACKED) {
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
    m_Notify = WBASE_NOTIFY{};
    m_CurServer = ServerAddrItem{};
    m_pQueue = nullptr;
}

}  // namespace WSESSION
