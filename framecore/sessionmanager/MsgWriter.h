// Builds session packets and writes them to sockets. One writer serves all
// sessions, connectors and the server selector of a session manager: it
// keeps no state between calls.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/SessionSecurity.h"

#include "framecore/wnetwork/IWNetwork.h"

class CMemoryAllocator;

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

    // Sends over TCP when `tcp` is nonzero, else over UDP to ip:port.
    // 0x80070006 for socket 0, E_POINTER without a network; the network's
    // answer maps 0 to 0, 5 (invalid or too long) to E_INVALIDARG, 8 (send
    // queue full) to 0x8000000A and anything else to E_FAIL.
    HRESULT WriteData(char* data, uint32_t len, uint32_t sock, int8_t tcp, uint32_t ip, uint16_t port);
    // The buffer's bytes through the form above; E_POINTER for null. The
    // caller keeps its reference.
    HRESULT WriteData(IWBuffer* packet, uint32_t sock, int8_t tcp, uint32_t ip, uint16_t port);

    // Control packets built in local storage. The result nibble of a
    // SessionAck is the low 4 bits of `result`.
    HRESULT WriteSessionAck(uint16_t dstSessionId, uint16_t srcSessionId, uint8_t result,
                            uint8_t securityType, uint16_t seq, uint32_t sock, int tcp, uint32_t ip,
                            uint16_t port);
    HRESULT WriteSessionBye(uint16_t dstSessionId, uint32_t sock, int8_t tcp, uint32_t ip, uint16_t port);
    HRESULT WriteSessionActive(uint16_t dstSessionId, uint32_t sock, int8_t tcp, uint32_t ip, uint16_t port);
    HRESULT WriteSessionDataAck(uint16_t dstSessionId, uint16_t lastRecvSeq, uint32_t sock, int8_t tcp,
                                uint32_t ip, uint16_t port);
    // A Ping over UDP whose value is the destination address and whose tick
    // is now.
    HRESULT WriteSessionPing(uint32_t sock, uint32_t ip, uint16_t port);
    HRESULT WriteSessionPingRep(uint32_t sock, uint32_t value, uint32_t tick, uint32_t ip, uint16_t port);

    IWNetwork* GetNetwork() const { return m_pNetwork; }
    IMemoryAllocator* GetAllocator() const { return m_pAllocator; }
    // A buffer of `size` bytes for a caller that writes all of them before anyone else sees it:
    // the framework's allocator then zeroes none of them. As the allocator's Alloc otherwise.
    HRESULT AllocToFill(uint32_t size, IWBuffer** out);

private:
    IWNetwork* m_pNetwork = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    // The same allocator when it is the framework's, which can leave what a packet fills unzeroed.
    CMemoryAllocator* m_pFillAllocator = nullptr;
};

}  // namespace WSESSION
