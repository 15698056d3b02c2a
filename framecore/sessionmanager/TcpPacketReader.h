// Cuts a session's TCP byte stream into packets.
//
// It takes exactly the bytes of the packet in progress from each received
// chunk and says "not yet" when the chunk ends inside a header or a body, so
// a stream may arrive in pieces of any size.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/wnetwork/WNetDefs.h"

class CMemoryAllocator;

namespace WSESSION {

class ITcpPacketCallback {
public:
    // One complete packet in `packet` (its length is the packet size). The
    // reader releases the buffer after the call: a callee that keeps it adds
    // a reference. False means the stream is broken.
    virtual bool OnTcpPacket(uint16_t dstSessionId, WNET_EVENT* event, IWBuffer* packet,
                             uint64_t readerSessionId) = 0;

protected:
    ~ITcpPacketCallback() = default;
};

// Belongs to one session and is driven by one thread at a time.
class CTcpPacketReader {
public:
    CTcpPacketReader() = default;
    ~CTcpPacketReader();
    CTcpPacketReader(const CTcpPacketReader&) = delete;
    CTcpPacketReader& operator=(const CTcpPacketReader&) = delete;

    // False when either is null.
    bool Init(IMemoryAllocator* allocator, ITcpPacketCallback* callback);
    // Consumes one received chunk of socket `sock`. A chunk of another socket
    // than the one in progress drops the partial packet first. False on a
    // bad header, a failed allocation, or the first packet the callback
    // refused (the bytes after it are not read: the stream is broken); true
    // otherwise, also when no packet completed. `event` is handed to the
    // callback unchanged.
    bool ProcessData(uint32_t sock, const uint8_t* data, uint32_t len, WNET_EVENT* event,
                     uint16_t readerSessionId);
    // One TCP receive event: its socket, data and length.
    bool Process(WNET_EVENT* event, uint16_t readerSessionId) {
        if (!event) return false;
        return ProcessData(event->sockId, event->pData, event->dwLength, event, readerSessionId);
    }
    // Drops a partial packet and the header bytes; the socket id stays.
    void Clear();
    // Clear, and forgets the allocator and the callback.
    void Release();

    // The header check, each failure logged: the destination is the reading
    // session, the size is at least 5, the version is 2, the type below 9.
    static bool CheckPacketHead(uint16_t readerSessionId, uint16_t dstSessionId, uint16_t packetSize,
                                uint8_t version, uint8_t type);

    uint32_t GetSock() const { return m_dwSock; }
    // Bytes of the packet in progress held so far (header included).
    uint32_t GetPendingBytes() const;

private:
    IWBuffer* m_pPacket = nullptr;
    uint8_t m_abHead[5] = {};
    int m_nHeadLen = 0;
    uint16_t m_wPacketSize = 0;
    uint16_t m_wDstSessionID = 0;
    IMemoryAllocator* m_pAllocator = nullptr;
    CMemoryAllocator* m_pFillAllocator = nullptr;
    ITcpPacketCallback* m_pCallback = nullptr;
    uint32_t m_dwSock = 0;
};

}  // namespace WSESSION
