#include "MsgWriter.h"

#include "SessionLog.h"
#include "SessionPacket.h"

namespace WSESSION {

bool CMsgWriter::Init(IWNetwork* network, IMemoryAllocator* allocator) {
    if (!network || !allocator) return false;
    m_pNetwork = network;
    m_pAllocator = allocator;
    return true;
}

void CMsgWriter::Release() {
    m_pNetwork = nullptr;
    m_pAllocator = nullptr;
}

IWBuffer* CMsgWriter::MakeSessionReq(uint16_t dstAppId, uint16_t srcSessionId, SESSIONTYPE type) {
    if (!m_pAllocator) return nullptr;
    IWBuffer* buffer = nullptr;
    if (FAILED(m_pAllocator->Alloc(kSessionReqBufferSize, &buffer)) || !buffer) return nullptr;
    SessionReqPacket req;
    req.bSessionType = static_cast<uint8_t>(type);
    req.wDstAppID = dstAppId;
    req.wSrcSessionID = srcSessionId;
    req.bSecurityCount = static_cast<uint8_t>(
        CSessionSecurityFacroty::GetSecuritys(req.abSecurity, SESSION_REQ_MAX_SECURITYS));
    uint8_t* p = nullptr;
    buffer->GetBuffer(&p);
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

IWBuffer* CMsgWriter::MakeSessionData(uint16_t dstSessionId, uint16_t seq, ISessionSecurity* security,
                                      uint8_t unreliable, const uint8_t* data, uint32_t len) {
    const uint32_t headSize = DataHeadSize(unreliable == 0);
    if (len > SESSION_PACKET_MAX_SIZE - headSize || (len && !data) || !m_pAllocator) {
        SessionLog("Max data packet,datalen = %u,session = %d.\n", len, dstSessionId);
        return nullptr;
    }
    const uint32_t size = len + headSize;
    IWBuffer* buffer = nullptr;
    if (FAILED(m_pAllocator->Alloc(size, &buffer)) || !buffer) {
        SessionLog("MakeSessionData alloc memory failed,dst sessionid = %d,size = %d.\n", dstSessionId, size);
        return nullptr;
    }
    uint8_t* p = nullptr;
    buffer->GetBuffer(&p);
    WritePacketHead(p, static_cast<uint16_t>(size), dstSessionId, SESSION_PACKET_DATA);
    if (headSize == SESSION_RELIABLE_HEAD_SIZE) {
        WriteU16(p + 5, seq);
        buffer->SetUserData(seq);
    }
    buffer->SetLength(headSize);
    if (len == 0) return buffer;
    if (security && security->GetSecurityType() != SESSION_SECURITY_NONE) {
        uint32_t capacity = 0;
        buffer->GetBufferSize(&capacity);
        uint32_t out = 0;
        uint32_t out2 = 0;
        if (!security->Encrypt(const_cast<uint8_t*>(data), len, out, p + headSize, capacity - headSize,
                               out2)) {
            SessionLog(
                "MakeSessionData encrypt data failed,dst sessionid = %d,size = %d,security type = %d.\n",
                dstSessionId, size, security->GetSecurityType());
            buffer->Release();
            return nullptr;
        }
        buffer->SetLength(headSize + out);
    } else {
        buffer->Append(const_cast<uint8_t*>(data), len);
    }
    return buffer;
}

}  // namespace WSESSION
