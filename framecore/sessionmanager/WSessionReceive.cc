/*
 * Turns received TCP chunks and UDP datagrams into data events on the session's queue,
 * acknowledgements and state changes, with the session lock held. TCP chunks pass through
 * m_TcpReader, whose packets arrive at OnTcpPacket and go on to ProcessTcpPacket and
 * ProcessTcpData. When the queue is full, packets wait in m_HeldPackets and socket reading is
 * paused; OnQueueDrained delivers them in order and lets reading resume. A false result on the TCP
 * path means the link must be broken, so that the reconnection can resend what was not
 * acknowledged. UDP datagrams are handled one by one, without sequence checks, holding or
 * acknowledgements.
 */
#include "framecore/sessionmanager/WSession.h"

#include "framecore/frameworksdk/FrameDefs.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/WSessionBuffers.h"

namespace WSESSION {

// ---- receiving over TCP -----------------------------------------------------

void CWSession::OnTcpRecvComplete(uint32_t sock, WNET_EVENT* event, int8_t& free, DeferredNotes* later) {
    AssertSessionLock();
    // The chunk goes back to the caller on every path here, because packets that outlive this call
    // sit in buffers of their own, not in the event.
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
        // A chunk shorter than a packet head leaves hasHead false, so it can neither reconnect the
        // session nor be read as its data.
        const bool hasHead = SessionPacketHead::Read(event->pData, event->dwLength, head);
        if (hasHead && head.bPacketType == SESSION_PACKET_REREQ) {
            OnReconnectReq(sock, event, 1);
            return;
        }
        if (hasHead && m_bAccepted && m_dwState == SESSION_STATE_DISCONNECTED &&
            head.wDstSessionID == m_wSessionID && head.bVersion == SESSION_PACKET_VERSION &&
            (head.bPacketType == SESSION_PACKET_DATA || head.bPacketType == SESSION_PACKET_ACTIVE)) {
            // There is no return after this: the chunk that brought the peer back is itself read
            // below, so a data packet in it is not lost.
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
    // Both flags are cleared before the flushes, and also when Process failed: packets accepted
    // before the bad one still get their acknowledgement and their notification.
    m_bDeferAcks = false;
    m_bDeferNotify = false;
    FlushDeferredAcks();
    // With a `later` the caller does the notifying, from this copy of the notify, the id and the
    // count. The count is zeroed here so that the same data is not announced again by a later
    // flush.
    if (ok && later) {
        later->notify = m_Notify;
        later->session = m_wSessionID;
        later->count = m_dwDeferredData;
        m_dwDeferredData = 0;
        return;
    }
    FlushDeferredNotes();
    if (!ok) {
        SessionLog("Process tcp packet failed,sessionid = %d,sock = %d.\n", m_wSessionID, sock);
        // Handling the packets may already have closed the session or moved it off this socket;
        // only a link still in use is disconnected.
        if (m_dwSock == sock) OnDisconnect();
    }
}

// Takes one packet cut out of the stream. Its length must equal the size in its head; a mismatch
// means the packet borders can no longer be relied on, so it fails instead of skipping the packet.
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

// Runs for fresh packets and for held ones. The head is read without a check because OnTcpPacket
// validated it before either path. A packet that gets held returns before the counters, so it is
// counted once, when it is really processed.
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
            // The full queue is noticed before ProcessTcpData touches the packet, so a held packet
            // is still encrypted and its sequence number is not yet recorded.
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

// Keeps a reference to the packet, given back by DeliverHeldPackets or ReleaseHeldPackets. Reading
// is paused as well, but packets already read from the socket can still arrive, which is why the
// list takes more than one, up to kMaxHeldBytes.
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

// Drops the waiting packets undelivered. On a reliable session none of them was acknowledged,
// since that happens only after the push in ProcessTcpData.
void CWSession::ReleaseHeldPackets() {
    for (IWBuffer* b : m_HeldPackets) b->Release();
    m_HeldPackets.clear();
    m_dwHeldBytes = 0;
}

void CWSession::OnQueueDrained() {
    AssertSessionLock();
    if (!m_pQueue) return;
    // A run of held packets can call for several acknowledgements; they are collected and leave in
    // one flush after the delivery.
    m_bDeferAcks = true;
    DeliverHeldPackets();
    m_bDeferAcks = false;
    FlushDeferredAcks();
}

// Delivers from the front until the list is empty, the queue is full again or a packet fails. It
// needs a queue on entry.
void CWSession::DeliverHeldPackets() {
    while (!m_HeldPackets.empty()) {
        IWBuffer* packet = m_HeldPackets.front();
        SessionPacketHead head;
        SessionPacketHead::Read(BufferData(packet), BufferLength(packet), head);
        // The same test as in ProcessTcpPacket, made before the pop. Without it the packet would
        // be held again at the back of the list, behind newer ones.
        if (head.bPacketType == SESSION_PACKET_DATA && m_dwState == SESSION_STATE_CONNECTED &&
            m_pQueue->Count() >= CSessionQueue::kCapacity)
            return;
        // The packet leaves the list and the byte count before it is processed, so a
        // ReleaseHeldPackets during the processing cannot release it a second time.
        m_HeldPackets.pop_front();
        m_dwHeldBytes -= BufferLength(packet);
        WNET_EVENT e{};
        e.sockId = m_dwSock;
        e.dwLocalIP = m_dwLocalIP;
        e.wLocalPort = m_wLocalPort;
        e.dwRemoteIP = m_dwRemoteIP;
        e.wRemotePort = m_wRemotePort;
        const bool ok = ProcessTcpPacket(packet, &e);
        // Gives back the list's reference only; a data event queued from this packet has its own.
        packet->Release();
        if (!ok) {
            SessionLog("Process tcp packet failed,sessionid = %d,sock = %d.\n", m_wSessionID, m_dwSock);
            OnDisconnect();
            return;
        }
        // Processing can end the session and take its queue away, and both the next round and the
        // resume check below use the queue.
        if (!m_pQueue) return;
    }
    // All delivered: reading resumes once the client has drained the queue.
    if (m_pQueue->m_bReadPaused.load() && m_dwSock && m_bTcp &&
        m_pQueue->Count() < CSessionQueue::kResumeCount)
        PauseRead(false);
}

bool CWSession::ProcessTcpData(IWBuffer* packet, WNET_EVENT*) {
    // Data outside the connected state is dropped with true: the link stays up, and nothing is
    // acknowledged.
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
        // The 16-bit difference survives the wrap: after 65535 the expected number is 0. With 10
        // as the last one, 11 is expected: 11 gives 0 and is taken, 9 gives 65534 and is a repeat,
        // 13 gives 2 and is a gap.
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
    // The queued event points into the packet instead of copying it, so it needs a reference
    // beyond the caller's.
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
        // The number moves only after the push succeeded, so an acknowledgement never covers data
        // the queue refused.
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

// Pausing starts at kPauseCount and ends only below kResumeCount, so reading does not flip with
// every packet around one limit. While packets are held it stays paused even if the count is low,
// as they must be delivered first.
void CWSession::UpdateReadPause(uint32_t count, bool refused) {
    if (!m_pQueue || !m_bTcp || !m_dwSock) return;
    // The caller's count starts at 0 and may still be 0 after a refused push, which would read as
    // an empty queue and resume reading.
    if (refused) count = CSessionQueue::kCapacity;
    const bool paused = m_pQueue->m_bReadPaused.load();
    if (!paused && count >= CSessionQueue::kPauseCount)
        PauseRead(true);
    else if (paused && count < CSessionQueue::kResumeCount && m_HeldPackets.empty())
        PauseRead(false);
}

// Needs both a queue and a socket, which each caller here checks first. The flag is kept in the
// queue, where the callers look it up before they pause or resume.
void CWSession::PauseRead(bool pause) {
    m_pConfig->m_pNetwork->TCP_PauseRead(m_dwSock, pause ? 1 : 0);
    m_pQueue->m_bReadPaused.store(pause);
    if (pause)
        SessionLog("Pause sock read,sock = %d,sessionid = %d.\n", m_dwSock, m_wSessionID);
    else
        SessionLog("Restore sock read,sock = %d,sessionid = %d.\n", m_dwSock, m_wSessionID);
}

// Decrypts into a new buffer that the caller owns. Null means failure, and noBuffer tells a failed
// allocation from a failed decryption. The buffer's length is set to the n1 that the transform
// reported.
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
    // The event returns to the caller unless someone below keeps it: free becomes 0 when a link
    // thread took it as a message or the queue holds its bytes.
    free = 1;
    if (m_dwState == SESSION_STATE_CLOSED || !event) return;
    SessionPacketHead head;
    if (!SessionPacketHead::Read(event->pData, event->dwLength, head) || head.wPacketSize != event->dwLength)
        return;
    // The answer to a connection attempt belongs to the thread making it: the connector while
    // connecting, the reconnector while reconnecting. A thread not started or already stopping is
    // passed over, since it might never take the event; if posting fails, the caller still frees
    // it.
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
    // Comes before the socket test because the returning peer may be heard on another socket than
    // the one the session last used.
    if (m_bAccepted && m_dwState == SESSION_STATE_DISCONNECTED && wellFormed) PeerReconnected(sock, event, 0);
    if (sock != m_dwSock || m_bTcp) return;
    if (event->dwRemoteIP != m_dwRemoteIP || event->wRemotePort != m_wRemotePort) {
        SessionLog(
            "Session Remote Addr Changed,sessionid = %d,Old IP = %s,Port = %d,New IP = %s,Port = %d.\n",
            m_wSessionID, IPText(m_dwRemoteIP).c_str(), m_wRemotePort, IPText(event->dwRemoteIP).c_str(),
            event->wRemotePort);
        // Only an accepted session follows its peer to a new address, for instance when a NAT
        // gives the peer another port.
        if (m_bAccepted) {
            // Only a well-formed packet of this session moves it to a new
            // source; anything else from elsewhere is not its peer's.
            if (!wellFormed) return;
            m_dwRemoteIP = event->dwRemoteIP;
            m_wRemotePort = event->wRemotePort;
        }
    }
    // A zero address or port in the event keeps the value known so far.
    if (event->dwLocalIP) m_dwLocalIP = event->dwLocalIP;
    if (event->wLocalPort) m_wLocalPort = event->wLocalPort;
    if (head.bPacketType == SESSION_PACKET_BYE) {
        SessionLog("Receive Session Bye,sessionid = %d,dstsessionid = %d.\n", m_wSessionID, m_wPeerSessionID);
        OnSessionClosed();
    } else if (head.bPacketType == SESSION_PACKET_DATA && m_dwState == SESSION_STATE_CONNECTED) {
        ProcessUdpData(sock, event, free);
    }
    // Packets turned away above do not get here, so they neither refresh the receive time nor
    // count.
    m_dwLastRecvTick = Now();
    ++m_dwRecvPackets;
    m_dwRecvBytes += event->dwLength;
}

void CWSession::ProcessUdpData(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    SessionDataView view;
    // Read as unreliable whatever the session's type: no sequence number is looked at, and
    // datagrams reach the client in the order they arrive.
    if (!SessionDataView::Read(event->pData, event->dwLength, false, view)) return;
    uint8_t* payload = const_cast<uint8_t*>(view.pPayload);
    if (m_bSecurityType != SESSION_SECURITY_NONE && view.dwPayloadLen > 0) {
        bool noBuffer = false;
        IWBuffer* holder = Decrypt(payload, view.dwPayloadLen, noBuffer);
        if (!holder) return;
        // The decrypted copy is what gets queued, so the datagram itself is not needed any more
        // and free stays 1.
        QueueEvent(SESSION_EVENT_DATA, BufferData(holder), BufferLength(holder), sock, 0, nullptr, holder);
    } else {
        bool pushed = false;
        QueueEvent(SESSION_EVENT_DATA, payload, view.dwPayloadLen, sock, 0, event, nullptr, &pushed);
        // The event now holds the datagram; it is returned when freed.
        if (pushed) free = 0;
    }
    m_bFirstDataRecved = 1;
}

}  // namespace WSESSION
