// Builds session packets and writes them to sockets. One writer serves all
// sessions, connectors and the server selector of a session manager: it
// keeps no state between calls.
#pragma once

#include <cstdint>

#include "ISessionManager2.h"
#include "SessionSecurity.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"

class IWNetwork;

namespace WSESSION {

class CMsgWriter {
public:
    // The room a SessionReq buffer is allocated with.
    static constexpr uint32_t kSessionReqBufferSize = 266;

    // False when either is null; neither is owned.
    bool Init(IWNetwork* network, IMemoryAllocator* allocator);
    void Release();

    // A SessionReq offering every supported security type, in a new buffer
    // whose length is the packet size (the caller owns the reference); null
    // when no buffer can be had.
    IWBuffer* MakeSessionReq(uint16_t dstAppId, uint16_t srcSessionId, SESSIONTYPE type);
    // A 12-byte Rereq in a new buffer, or null.
    IWBuffer* MakeSessionRereq(uint16_t dstSessionId, uint16_t dstAppId, uint16_t srcSessionId,
                               uint8_t sessionType, uint8_t securityType, uint16_t lastRecvSeq);
    // A data packet: header 5 bytes when `unreliable` is nonzero, else 7 with
    // the sequence number (also the buffer's user value). The payload goes
    // through `security` straight into the buffer. Null (logged) when the
    // buffer cannot be had, the packet would exceed 65,535 bytes or the
    // transform fails.
    IWBuffer* MakeSessionData(uint16_t dstSessionId, uint16_t seq, ISessionSecurity* security,
                              uint8_t unreliable, const uint8_t* data, uint32_t len);

    IWNetwork* GetNetwork() const { return m_pNetwork; }
    IMemoryAllocator* GetAllocator() const { return m_pAllocator; }

private:
    IWNetwork* m_pNetwork = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
};

}  // namespace WSESSION
