/*
 * Rebuilds length-prefixed packets from received chunks and hands each finished one to a callback.
 * ProcessData collects the header in m_abHead, has CheckPacketHead judge it, allocates a buffer of
 * the announced size and fills it from this chunk and the following ones. What is unfinished stays
 * in the members between calls, so a reader follows one stream at a time. Init has to come before
 * ProcessData, and is needed again after Release. A refused header or a failed allocation ends in
 * Clear, so nothing half built is carried into the next call.
 */
#include "framecore/sessionmanager/TcpPacketReader.h"

#include <cstring>

#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"

namespace WSESSION {

CTcpPacketReader::~CTcpPacketReader() {
    Release();
}

// Neither pointer gets a reference here, so both objects must last until Release. The cast gives
// null for an allocator of another class, and ProcessData then uses plain Alloc.
bool CTcpPacketReader::Init(IMemoryAllocator* allocator, ITcpPacketCallback* callback) {
    if (!allocator || !callback) return false;
    m_pAllocator = allocator;
    // A packet's buffer is written whole before it is handed on: the framework's allocator then
    // need not zero what the packet's bytes overwrite.
    m_pFillAllocator = dynamic_cast<CMemoryAllocator*>(allocator);
    m_pCallback = callback;
    return true;
}

void CTcpPacketReader::Clear() {
    if (m_pPacket) {
        m_pPacket->Release();
        m_pPacket = nullptr;
    }
    m_nHeadLen = 0;
    m_wPacketSize = 0;
    m_wDstSessionID = 0;
}

void CTcpPacketReader::Release() {
    Clear();
    m_pAllocator = nullptr;
    m_pFillAllocator = nullptr;
    m_pCallback = nullptr;
}

uint32_t CTcpPacketReader::GetPendingBytes() const {
    // Once a buffer exists the header has been copied into it, so its length alone is the count;
    // adding m_nHeadLen would count the header twice.
    if (!m_pPacket) return static_cast<uint32_t>(m_nHeadLen);
    uint32_t len = 0;
    m_pPacket->GetLength(&len);
    return len;
}

bool CTcpPacketReader::CheckPacketHead(uint16_t readerSessionId, uint16_t dstSessionId, uint16_t packetSize,
                                       uint8_t version, uint8_t type) {
    if (dstSessionId != readerSessionId) {
        SessionLog("CheckPacketHead error,wUserSessionID = %d, wDstSessionID = %d.\n", readerSessionId,
                   dstSessionId);
        return false;
    }
    // The announced size includes the header. A smaller one would make m_wPacketSize - held in
    // ProcessData wrap: size 3 with 5 header bytes held gives a number near 4 billion.
    if (packetSize <= 4) {
        SessionLog("CheckPacketHead error,wPacketSize too small. wPacketSize = %d, DstSessionID = %d.\n",
                   packetSize, dstSessionId);
        return false;
    }
    if (version != SESSION_PACKET_VERSION) {
        SessionLog("CheckPacketHead error,bVersion = %d.\n", version);
        return false;
    }
    if (type >= SESSION_PACKET_TYPE_COUNT) {
        SessionLog("CheckPacketHead error,bPacketType = %d.\n", type);
        return false;
    }
    return true;
}

// Each pass of the loop finishes at most one packet. Say a 12-byte packet with a 5-byte header
// arrives in chunks of 8 and 10: the first gives 5 header and 3 body bytes and stops with 8 held;
// the second supplies the missing 4, the packet is delivered, and the other 6 begin the next
// packet as 5 header bytes and 1 of body.
bool CTcpPacketReader::ProcessData(uint32_t sock, const uint8_t* data, uint32_t len, WNET_EVENT* event,
                                   uint16_t readerSessionId) {
    if (!m_pAllocator || !m_pCallback) return false;
    if (sock != m_dwSock) {
        Clear();
        m_dwSock = sock;
    }
    // A null chunk counts as empty: the loop stops, a partial packet is kept and the result is
    // true.
    if (!data) len = 0;
    uint32_t pos = 0;
    for (;;) {
        if (m_nHeadLen < static_cast<int>(SESSION_PACKET_HEAD_SIZE)) {
            if (pos >= len) break;
            uint32_t n = SESSION_PACKET_HEAD_SIZE - static_cast<uint32_t>(m_nHeadLen);
            if (n > len - pos) n = len - pos;
            std::memcpy(m_abHead + m_nHeadLen, data + pos, n);
            m_nHeadLen += static_cast<int>(n);
            pos += n;
            if (m_nHeadLen < static_cast<int>(SESSION_PACKET_HEAD_SIZE)) break;
        }
        if (!m_pPacket) {
            SessionPacketHead head;
            SessionPacketHead::Read(m_abHead, SESSION_PACKET_HEAD_SIZE, head);
            if (!CheckPacketHead(readerSessionId, head.wDstSessionID, head.wPacketSize, head.bVersion,
                                 head.bPacketType)) {
                Clear();
                return false;
            }
            IWBuffer* buffer = nullptr;
            const HRESULT hr = m_pFillAllocator ? m_pFillAllocator->AllocToFill(head.wPacketSize, &buffer)
                                                : m_pAllocator->Alloc(head.wPacketSize, &buffer);
            if (FAILED(hr) || !buffer) {
                SessionLog(
                    "Process TcpPacket error,alloc memory failed,wPacketSize = %d, DstSessionID = %d.\n",
                    head.wPacketSize, head.wDstSessionID);
                Clear();
                return false;
            }
            m_pPacket = buffer;
            m_wPacketSize = head.wPacketSize;
            m_wDstSessionID = head.wDstSessionID;
            m_pPacket->WriteData(m_abHead, SESSION_PACKET_HEAD_SIZE);
        }
        uint32_t held = 0;
        m_pPacket->GetLength(&held);
        const uint32_t remain = len - pos;
        uint32_t take = m_wPacketSize - held;
        if (take > remain) take = remain;
        if (take > 0 && FAILED(m_pPacket->Append(const_cast<uint8_t*>(data + pos), take))) {
            SessionLog(
                "Process TcpPacket error,Append data OUTOFMEMORY,wPacketSize = %d, DstSessionID = %d, total "
                "datalen = %d, remainLen = %d, revcLength = %d.\n",
                m_wPacketSize, m_wDstSessionID, held, remain, len);
            Clear();
            return false;
        }
        pos += take;
        // A packet that is all header gets past this with take at 0 and is delivered without
        // waiting for another chunk.
        if (held + take < m_wPacketSize) break;
        IWBuffer* packet = m_pPacket;
        const uint16_t dst = m_wDstSessionID;
        // The members are reset before the callback because it may lead to Clear on this reader,
        // which would release the packet that is released again below.
        m_pPacket = nullptr;
        m_nHeadLen = 0;
        m_wPacketSize = 0;
        m_wDstSessionID = 0;
        const bool ok = m_pCallback->OnTcpPacket(dst, event, packet, readerSessionId);
        packet->Release();
        if (!ok) return false;
    }
    return true;
}

}  // namespace WSESSION
