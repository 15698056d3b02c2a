/*
 * Sends session data and handles acknowledgments in both directions. Reliable packets are
 * numbered, kept in m_AckBuffer until the peer acknowledges them, and written again from there
 * after a failure; unreliable ones are written once and released. The last m_nSendFailed packets
 * of the buffer are those still to be written, which keeps them in order. A TCP write can be left
 * for after the session lock: Send fills in a PendingWrite and keeps the write lock, and
 * WritePending must follow to write and unlock. Where both are taken, the ack lock comes before
 * the write lock.
 */
#include "framecore/sessionmanager/WSession.h"

#include "framecore/frameworksdk/FrameDefs.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/WSessionBuffers.h"
#include "framecore/wnetwork/WUdpSock.h"

namespace WSESSION {

// ---- sending ----------------------------------------------------------------

uint32_t CWSession::GetMaxPayload() {
    AssertSessionLock();
    if (Reliable()) return SESSION_MAX_RELIABLE_PAYLOAD;
    if (m_bTcp) return SESSION_MAX_UNRELIABLE_PAYLOAD;
    uint32_t limit = WNET_NETWORK::kMaxUdpDatagram;
    WNET_PROXY proxy{};
    // SOCKS5 puts a header of its own into each UDP datagram, which leaves less room for payload.
    // Unless GetProxy returns 0, the full size is used.
    if (m_pConfig && m_pConfig->m_pNetwork && m_pConfig->m_pNetwork->GetProxy(&proxy) == 0 &&
        proxy.dwType == WNET_PROXY_SOCKS5)
        limit -= WNET_NETWORK::kSocks5UdpHeaderSize;
    return limit - SESSION_PACKET_HEAD_SIZE;
}

// For a reliable packet S_OK means buffered, not written, so it can be sent while the link is
// down. For an unreliable one the result is that of the write, or comes from WritePending if the
// write was deferred. The session lock keeps two calls from using the same m_wSendSeq.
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
        // Both limits must be passed before sending stops, so neither a few large packets nor many
        // small ones block by themselves. The flag makes OnDataAck queue the writable event once
        // there is room.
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
    // The write lock is held from here on either way; each path below releases it or leaves it to
    // WritePending.
    if (!deferred) m_WriteLock.Lock();
    FoldLateFailures();
    // Packets already waiting keep this one behind them.
    const bool write = m_nSendFailed == 0;
    // With two packets waiting this makes three and nothing is written; ResendFailedPacket later
    // sends them in order. Writing now would put this packet ahead of the others.
    if (!write) ++m_nSendFailed;
    // Buffered until acknowledged, sent or not.
    m_AckBuffer.push_back(packet);
    // The buffer has taken over the packet's reference, which OnDataAck or ClearAckBuffer gives
    // back.
    m_nUnackedBytes += static_cast<int32_t>(BufferLength(packet));
    ++m_wSendSeq;
    if (write && deferred) {
        // A peer's bogus ack may release the buffered packet before it is written.
        packet->AddRef();
        // Copied because WritePending runs after the session lock is released, when these fields
        // may change.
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
    // Each Send that filled in a PendingWrite needs one call of this, or the write lock stays
    // taken and other threads' writes wait forever. The protocol is a fixed 1 because only TCP
    // writes are deferred.
    HRESULT hr = write.writer->WriteData(write.packet, write.sock, 1, write.ip, write.port);
    write.packet->Release();
    // A failed reliable packet is still buffered and is only noted in an atomic, since the ack
    // lock that guards m_nSendFailed is not held here. FoldLateFailures picks it up later.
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
    // The packet is already released, so a larger buffer helps only later ones; the caller learns
    // through hr that this one did not go out.
    if (hr == E_SEND_BUFFER_FULL) {
        int32_t limit = 0;
        int size = sizeof limit;
        m_pConfig->m_pNetwork->UDP_GetParam(m_dwSock, WNET_PARAM_SEND_BUFFER, &limit, &size);
        if (limit > 0x3FFFF) return hr;
        // Starting from no limit, full buffers raise it to 16384, 32768, 65536, 131072 and 262144.
        // The last is above 0x3FFFF, so growth ends there.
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
    // Due by count or by age, so a burst is acknowledged in groups and a lone packet still gets
    // its answer.
    if (m_dwUnackedRecv < kDataAckPackets && now - m_dwLastDataAckTick < kDataAckMs) return;
    if (m_bDeferAcks && m_bTcp) {
        // Written with the others of this chunk, in one call, when the chunk is done.
        if (m_dwDeferredAcks == 0) {
            m_dwDeferredTick = m_dwLastDataAckTick;
            m_dwDeferredPackets = 0;
        } else if (m_dwDeferredAcks == kMaxDeferredAcks) {
            // The storage is full. If this flush fails, its packets return to m_dwUnackedRecv and
            // are covered by the acknowledgment stored next, whose number stands for everything
            // received up to it.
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
        // Counted as acknowledged before anything is written; FlushDeferredAcks takes this back if
        // the write fails.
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
            // Taken in 16 bits, so it holds across the wrap: first 3 and ack 65534 give 5, a
            // repeat. This test and the next only choose a log line; the loop below decides what
            // is released.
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
            // Covered means that ack is at or past the front number by less than the buffer count,
            // or that the numbers wrapped in between. With 5 to 9 buffered, ack 7 releases 5 to 7
            // and stops at 8. Ack 2 covers 65534, since 65532 is at least 60001. Ack 100 against
            // three packets from 5 releases nothing, as 95 is not below 3.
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
        // Send blocks only when both limits are passed, so getting back to either one is enough.
        if (m_bAckBlocked && (m_nUnackedBytes <= m_nMaxUnacked || m_AckBuffer.size() <= kMaxUnackedPackets)) {
            m_bAckBlocked = 0;
            unblock = true;
        }
    }
    // If the event cannot be queued, the flag is set again and the next acknowledgment makes
    // another try.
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
    // A count above the size would make the start index of the loop below negative.
    if (m_nSendFailed > size) {
        SessionLog("Program exception,sendfailed value too big,sendfailed = %d,ackbuffersize = %d.\n",
                   m_nSendFailed, size);
        m_nSendFailed = size;
    }
    const int32_t before = m_nSendFailed;
    // The unwritten packets are the tail: with five buffered and two failed, i runs over 3 and 4.
    // Each success lowers the count, and the first failure ends the loop, so the rest stay counted
    // and in order for the next call.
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
    // Waits for a deferred write to end, since WritePending notes a failure before it unlocks.
    // That failure is then wiped with the other counts and cannot turn up later against an empty
    // buffer.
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
        // Read and cleared in one step, so a refusal noted after this point is kept for the next
        // completion.
        owed = m_bWouldBlock.exchange(0) != 0;
    }
    // Set again when the event could not be queued, or the sender that was told to wait would not
    // hear of it.
    if (owed && !QueueEvent(SESSION_EVENT_WRITABLE)) m_bWouldBlock.store(1);
}

}  // namespace WSESSION
