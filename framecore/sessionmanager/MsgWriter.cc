/*
 * Turns session messages into wire packets and passes them to the network library. Request,
 * re-request and data packets are built in buffers from the allocator given to Init and returned
 * to the caller, who sends them through WriteData; the small control packets are built on the
 * stack and sent at once. Both routes end in the one WriteData that picks TCP or UDP and turns the
 * network's answer into an HRESULT. Init has to come first: without an allocator the Make methods
 * return null, and without a network the sends fail.
 */
#include "framecore/sessionmanager/MsgWriter.h"

#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/frameworksdk/FrameDefs.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/zarivuve/WTime.h"

namespace WSESSION {

bool CMsgWriter::Init(IWNetwork* network, IMemoryAllocator* allocator) {
    if (!network || !allocator) return false;
    m_pNetwork = network;
    m_pAllocator = allocator;
    // The cast gives null for an allocator of another kind, and AllocToFill then falls back to the
    // plain Alloc. Both pointers name one object, so Release clears them together.
    m_pFillAllocator = dynamic_cast<CMemoryAllocator*>(allocator);
    return true;
}

// Before Init and after Release both pointers are null, and this answers E_POINTER with `out` left
// as it was.
HRESULT CMsgWriter::AllocToFill(uint32_t size, IWBuffer** out) {
    if (m_pFillAllocator) return m_pFillAllocator->AllocToFill(size, out);
    return m_pAllocator ? m_pAllocator->Alloc(size, out) : E_POINTER;
}

void CMsgWriter::Release() {
    m_pNetwork = nullptr;
    m_pAllocator = nullptr;
    m_pFillAllocator = nullptr;
}

IWBuffer* CMsgWriter::MakeSessionReq(uint16_t dstAppId, uint16_t srcSessionId, SESSIONTYPE type) {
    if (!m_pAllocator) return nullptr;
    IWBuffer* buffer = nullptr;
    // Success without a buffer counts as a failure too, so the code below can use the pointer
    // unchecked.
    if (FAILED(m_pAllocator->Alloc(kSessionReqBufferSize, &buffer)) || !buffer) return nullptr;
    SessionReqPacket req;
    req.bSessionType = static_cast<uint8_t>(type);
    req.wDstAppID = dstAppId;
    req.wSrcSessionID = srcSessionId;
    req.bSecurityCount = static_cast<uint8_t>(
        CSessionSecurityFacroty::GetSecuritys(req.abSecurity, SESSION_REQ_MAX_SECURITYS));
    uint8_t* p = nullptr;
    buffer->GetBuffer(&p);
    // The buffer is allocated with the full room, but its length must be what Write produced,
    // because WriteData sends GetLength bytes and not the allocated size.
    const uint32_t size = req.Write(p, kSessionReqBufferSize);
    buffer->SetLength(size);
    return buffer;
}

IWBuffer* CMsgWriter::MakeSessionRereq(uint16_t dstSessionId, uint16_t dstAppId, uint16_t srcSessionId,
                                       uint8_t sessionType, uint8_t securityType, uint16_t lastRecvSeq) {
    if (!m_pAllocator) return nullptr;
    IWBuffer* buffer = nullptr;
    if (FAILED(m_pAllocator->Alloc(SESSION_REREQ_SIZE, &buffer)) || !buffer) return nullptr;
    SessionRereqPacket rereq;
    rereq.wDstSessionID = dstSessionId;
    rereq.bSessionType = sessionType;
    rereq.bSecurityType = securityType;
    rereq.wDstAppID = dstAppId;
    rereq.wSrcSessionID = srcSessionId;
    rereq.wLastRecvSeq = lastRecvSeq;
    uint8_t* p = nullptr;
    buffer->GetBuffer(&p);
    buffer->SetLength(rereq.Write(p, SESSION_REREQ_SIZE));
    return buffer;
}

// Checks the size, allocates, writes the head and then puts the payload behind it, either by
// Encrypt straight into the buffer or by Append. `seq` is used only when `unreliable` is 0.
IWBuffer* CMsgWriter::MakeSessionData(uint16_t dstSessionId, uint16_t seq, ISessionSecurity* security,
                                      uint8_t unreliable, const uint8_t* data, uint32_t len) {
    const uint32_t headSize = DataHeadSize(unreliable == 0);
    // The limit is a subtraction so that a huge `len` cannot wrap a sum: with the 7-byte head,
    // 65,535 - 7 = 65,528 payload bytes pass and 65,529 do not. This also keeps `size` within the
    // 16 bits the head has for it. A null `data` is accepted only with a length of 0.
    if (len > SESSION_PACKET_MAX_SIZE - headSize || (len && !data) || !m_pAllocator) {
        SessionLog("Max data packet,datalen = %u,session = %d.\n", len, dstSessionId);
        return nullptr;
    }
    const uint32_t size = len + headSize;
    const bool encrypted = len > 0 && security && security->GetSecurityType() != SESSION_SECURITY_NONE;
    IWBuffer* buffer = nullptr;
    // The head and the data, plain or transformed (which keeps the length), fill its first `size`
    // bytes: only the rest need zeroing.
    const HRESULT hr = AllocToFill(size, &buffer);
    if (FAILED(hr) || !buffer) {
        SessionLog("MakeSessionData alloc memory failed,dst sessionid = %d,size = %d.\n", dstSessionId, size);
        return nullptr;
    }
    uint8_t* p = nullptr;
    buffer->GetBuffer(&p);
    WritePacketHead(p, static_cast<uint16_t>(size), dstSessionId, SESSION_PACKET_DATA);
    if (headSize == SESSION_RELIABLE_HEAD_SIZE) {
        // The sequence number sits right behind the 5-byte common head, where an unreliable packet
        // already has its payload.
        WriteU16(p + 5, seq);
        buffer->SetUserData(seq);
    }
    // The head was written through the raw pointer, which does not move the buffer's length.
    // Append adds behind the current length, so that length has to cover the head first.
    buffer->SetLength(headSize);
    if (len == 0) return buffer;
    if (encrypted) {
        uint32_t capacity = 0;
        buffer->GetBufferSize(&capacity);
        uint32_t out = 0;
        uint32_t out2 = 0;
        // Encrypt writes past the length set above, so its output count is added by hand
        // afterwards. The head already holds `size`, computed before the transform; a transform
        // that changed the length would make the two disagree.
        if (!security->Encrypt(const_cast<uint8_t*>(data), len, out, p + headSize, capacity - headSize,
                               out2)) {
            SessionLog(
                "MakeSessionData encrypt data failed,dst sessionid = %d,size = %d,security type = %d.\n",
                dstSessionId, size, security->GetSecurityType());
            // The caller gets null on this path, so the reference has to be dropped here.
            buffer->Release();
            return nullptr;
        }
        buffer->SetLength(headSize + out);
    } else {
        buffer->Append(const_cast<uint8_t*>(data), len);
    }
    return buffer;
}

namespace {
constexpr HRESULT kNoSocket = static_cast<HRESULT>(0x80070006u);
}

HRESULT CMsgWriter::WriteData(char* data, uint32_t len, uint32_t sock, int8_t tcp, uint32_t ip,
                              uint16_t port) {
    // The checks run in a fixed order: socket 0 gives kNoSocket even when there is no network or
    // the data is bad.
    if (sock == 0) return kNoSocket;
    if (!m_pNetwork) return E_POINTER;
    if (!data || len == 0 || len > SESSION_PACKET_MAX_SIZE) return E_INVALIDARG;
    const int r = tcp ? m_pNetwork->TCP_Send(sock, data, static_cast<int>(len))
                      : m_pNetwork->UDP_Send(sock, data, static_cast<int>(len), ip, port);
    switch (r) {
        case WNET_ERR_SUCCESS:
            return S_OK;
        case WNET_ERR_INVALID_ARG:
            return E_INVALIDARG;
        case WNET_ERR_WOULD_BLOCK:
            return E_SEND_BUFFER_FULL;
        default:
            return E_FAIL;
    }
}

HRESULT CMsgWriter::WriteData(IWBuffer* packet, uint32_t sock, int8_t tcp, uint32_t ip, uint16_t port) {
    if (!packet) return E_POINTER;
    uint8_t* p = nullptr;
    uint32_t len = 0;
    packet->GetBuffer(&p);
    packet->GetLength(&len);
    // An empty packet has length 0 and so comes back as E_INVALIDARG.
    return WriteData(reinterpret_cast<char*>(p), len, sock, tcp, ip, port);
}

HRESULT CMsgWriter::WriteSessionAck(uint16_t dstSessionId, uint16_t srcSessionId, uint8_t result,
                                    uint8_t securityType, uint16_t seq, uint32_t sock, int tcp, uint32_t ip,
                                    uint16_t port) {
    SessionAckPacket ack;
    ack.wDstSessionID = dstSessionId;
    ack.wSrcSessionID = srcSessionId;
    // The mask keeps the result inside its nibble: 0x13 goes out as 3.
    ack.bResult = static_cast<uint8_t>(result & 0x0F);
    ack.bSecurityType = securityType;
    ack.wLastRecvSeq = seq;
    uint8_t buf[SESSION_ACK_SIZE];
    ack.Write(buf, sizeof buf);
    // `tcp` is an int here but an int8_t in WriteData. Comparing with 0 first keeps a value such
    // as 0x100 from being cut to 0 and sent over UDP.
    return WriteData(reinterpret_cast<char*>(buf), sizeof buf, sock, static_cast<int8_t>(tcp != 0), ip, port);
}

HRESULT CMsgWriter::WriteSessionBye(uint16_t dstSessionId, uint32_t sock, int8_t tcp, uint32_t ip,
                                    uint16_t port) {
    uint8_t buf[SESSION_PACKET_HEAD_SIZE];
    WriteHeadOnlyPacket(buf, sizeof buf, dstSessionId, SESSION_PACKET_BYE);
    return WriteData(reinterpret_cast<char*>(buf), sizeof buf, sock, tcp, ip, port);
}

HRESULT CMsgWriter::WriteSessionActive(uint16_t dstSessionId, uint32_t sock, int8_t tcp, uint32_t ip,
                                       uint16_t port) {
    uint8_t buf[SESSION_PACKET_HEAD_SIZE];
    WriteHeadOnlyPacket(buf, sizeof buf, dstSessionId, SESSION_PACKET_ACTIVE);
    return WriteData(reinterpret_cast<char*>(buf), sizeof buf, sock, tcp, ip, port);
}

HRESULT CMsgWriter::WriteSessionDataAck(uint16_t dstSessionId, uint16_t lastRecvSeq, uint32_t sock,
                                        int8_t tcp, uint32_t ip, uint16_t port) {
    SessionDataAckPacket ack;
    ack.wDstSessionID = dstSessionId;
    ack.wLastRecvSeq = lastRecvSeq;
    uint8_t buf[SESSION_DATAACK_SIZE];
    ack.Write(buf, sizeof buf);
    return WriteData(reinterpret_cast<char*>(buf), sizeof buf, sock, tcp, ip, port);
}

HRESULT CMsgWriter::WriteSessionPing(uint32_t sock, uint32_t ip, uint16_t port) {
    SessionPingPacket ping;
    ping.bPacketType = SESSION_PACKET_PING;
    ping.dwValue = ip;
    // The answer brings value and tick back, so the server selector needs no record of what it
    // sent: the value names the address, and the tick now minus the echoed tick is the round trip.
    ping.dwTick = ZARIVUVE::GetTickCount();
    uint8_t buf[SESSION_PING_SIZE];
    ping.Write(buf, sizeof buf);
    return WriteData(reinterpret_cast<char*>(buf), sizeof buf, sock, 0, ip, port);
}

HRESULT CMsgWriter::WriteSessionPingRep(uint32_t sock, uint32_t value, uint32_t tick, uint32_t ip,
                                        uint16_t port) {
    SessionPingPacket rep;
    rep.bPacketType = SESSION_PACKET_PINGREP;
    // Both go back exactly as the caller gives them. The sender of the ping subtracts the tick
    // from its own clock, so a tick taken here would give it a meaningless round trip.
    rep.dwValue = value;
    rep.dwTick = tick;
    uint8_t buf[SESSION_PING_SIZE];
    rep.Write(buf, sizeof buf);
    return WriteData(reinterpret_cast<char*>(buf), sizeof buf, sock, 0, ip, port);
}

}  // namespace WSESSION
