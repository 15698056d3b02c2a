// A UDP socket of the network library: binds, queues datagrams for sending,
// reads datagrams into events (on its worker and on the owner's thread when
// it pulls), joins multicast groups, and sends through a SOCKS5 UDP relay
// when one was set up for it.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/wnetwork/WSockWorker.h"
#include "framecore/zarivuve/WBaseObject.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMemoryAllocator.h"

namespace WNET_NETWORK {

class CUdpPackAllocator;

// Size of the RFC 1928 UDP request header in front of relayed datagrams.
constexpr uint32_t kSocks5UdpHeaderSize = 10;
// Largest datagram sent, relay header included.
constexpr uint32_t kMaxUdpDatagram = 1440;

// Writes the header for a datagram to ip:port (ip in network order).
void BuildSocks5UdpHeader(uint8_t* out, uint32_t ip, uint16_t port);
// Reads the real sender of a datagram from the relay. False for a datagram
// shorter than the header, an address type other than IPv4, or a fragment
// (fragments are not reassembled: RFC 1928 has them dropped).
bool ParseSocks5UdpHeader(uint8_t const* data, uint32_t length, uint32_t& ip, uint16_t& port);

// One queued datagram.
class CUdpPacket : public ZARIVUVE::WBaseObject {
public:
    CUdpPacket() = default;
    // At 0 the buffer is released and the packet returns to its pool with
    // one reference for its next user.
    uint32_t Release() override;

    CUdpPacket* m_pNext = nullptr;
    CUdpPackAllocator* m_pAllocator = nullptr;
    ZARIVUVE::WBuffer* m_pBuffer = nullptr;
    uint32_t m_dwDestIP = 0;
    uint16_t m_wDestPort = 0;
};

class CUdpPackAllocator {
public:
    void SetMemoryAllocator(ZARIVUVE::WMemoryAllocator* pool) { m_pMemoryAllocator = pool; }
    ZARIVUVE::WMemoryAllocator* GetMemoryAllocator() const { return m_pMemoryAllocator; }
    // A packet holding a fresh buffer whose length is `length`; null when
    // there is no pool or no buffer.
    CUdpPacket* Alloc(uint32_t length);
    void Free(CUdpPacket* packet) { m_Packets.Free(packet); }
    void Clear() { m_Packets.Clear(); }

private:
    ZARIVUVE::WMemoryAllocator* m_pMemoryAllocator = nullptr;
    ZARIVUVE::WElementAllocator<CUdpPacket> m_Packets{10};
};

class CUdpSock : public IWSock {
public:
    static constexpr uint32_t kEventQueueCapacity = 500;
    static constexpr uint32_t kDefaultSendLimit = 16384;
    static constexpr uint32_t kDefaultRecvLimit = 65536;
    static constexpr uint32_t kRecvBufferSize = 1500;
    // The owner's pull reads by itself after this long without a datagram.
    static constexpr uint32_t kPullReadAfterMs = 5000;

    CUdpSock();
    ~CUdpSock() override;

    CUdpSock(const CUdpSock&) = delete;
    CUdpSock& operator=(const CUdpSock&) = delete;

    // IWSock.
    int OnConnect() override { return 0; }
    int OnAccept() override { return 0; }
    int OnRecv() override { return IsClosed() ? 0 : InternalOnRecv(); }
    int OnSend() override { return IsClosed() ? 0 : InternalOnSend(); }
    int OnClose() override;
    int GetSock() override { return m_nSock.load(); }
    int WaitForEmpty() override;
    uint32_t GetSockID() override { return m_dwSockID; }
    int GetEvent() override;
    void SetWorker(CSockWorkThread* worker) override { m_pWorker.store(worker); }

    void SetUserData(uint64_t user) { m_qwUserData.store(user); }
    // Nothing unless the socket has `id` now.
    WNET_EVENT* PopupMsg(uint32_t id, uint32_t wait);
    int LeaveGroup(uint32_t group);
    int JoinGroup(uint32_t group);
    uint32_t GetBindIP() const { return m_dwBindIP; }
    uint16_t GetBindPort() const { return m_wBindPort; }
    void SetSockID(uint32_t id) { m_dwSockID = id; }
    int GetParam(int code, void* value, int* size);
    int SetParam(int code, void* value, int* size);
    int DirectSend(char const* data, int length, uint32_t ip, uint16_t port);
    int Send(char const* data, int length, uint32_t ip, uint16_t port);
    void Close();
    int SetNotify(WBASE_NOTIFY* notify);
    int Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user);
    void Init(CUdpPackAllocator* packets);
    bool IsClosed() const { return m_bClosed.load(); }
    // Announces a queued close again when its announcement failed; the
    // event is never queued twice.
    void RetryCloseAnnouncement();
    bool IsRelayed() const { return m_bRelay; }
    uint32_t GetEventCount() const { return m_EventQueue.Count(); }

protected:
    virtual int InternalPopupMsg() { return 0; }
    virtual int InternalClose() { return 0; }
    virtual int InternalCreate() { return 0; }
    virtual int InternalOnRecvedData(uint32_t ip, uint16_t port, uint32_t length);
    virtual int InternalOnRecv() { return 0; }
    virtual int InternalOnSend() { return 0; }
    virtual int InternalTrySend() { return 0; }
    virtual int InternalTryRead() { return 0; }

    bool Announce(int eventType);
    void WakeWorker();
    bool ReadBlocked() const;
    // Joins or leaves (IP_ADD_MEMBERSHIP / IP_DROP_MEMBERSHIP) a group on
    // the bound interface.
    int ChangeGroup(int option, uint32_t group);
    // Asks a SOCKS5 proxy for a UDP relay; without one the socket sends
    // directly (logged).
    void OpenProxyRelay(WNET_PROXY const& proxy, uint16_t port);
    // Broadcast off, the multicast TTL and no loopback of our own groups.
    static bool SetDatagramOptions(int fd);

    std::atomic<int> m_nSock{-1};
    uint32_t m_dwSockID = 0;
    std::atomic<bool> m_bClosed{true};
    std::atomic<bool> m_bCloseAnnounced{true};
    std::atomic<uint64_t> m_qwUserData{0};
    ZARIVUVE::WLock m_NotifyLock;
    WBASE_NOTIFY m_Notify{};
    uint32_t m_dwBindIP = 0;
    uint16_t m_wBindPort = 0;
    CUdpPackAllocator* m_pPackets = nullptr;

    ZARIVUVE::WLock m_SendLock;
    CUdpPacket* m_pSendHead = nullptr;
    CUdpPacket* m_pSendTail = nullptr;
    std::atomic<uint32_t> m_dwSendLimit{kDefaultSendLimit};
    std::atomic<uint32_t> m_dwQueuedBytes{0};

    ZARIVUVE::WLock m_RecvLock;
    std::atomic<uint32_t> m_dwPendingBytes{0};
    std::atomic<uint32_t> m_dwRecvLimit{kDefaultRecvLimit};
    std::atomic<bool> m_bReadBlocked{false};
    std::atomic<uint32_t> m_dwLastRecv{0};
    ZARIVUVE::WBuffer* m_pRecvBuffer = nullptr;

    CNetEventQueue m_EventQueue{kEventQueueCapacity};

    bool m_bRelay = false;
    int m_nRelaySock = -1;
    uint32_t m_dwRelayIP = 0;
    uint16_t m_wRelayPort = 0;

    // Guards the close state; the close event is taken at creation so that
    // a close can always be queued.
    ZARIVUVE::WLock m_StateLock;
    WNET_EVENT2* m_pCloseEvent = nullptr;
    bool m_bCloseQueued = false;

    std::atomic<CSockWorkThread*> m_pWorker{nullptr};
};

class CEventUdpSock : public CUdpSock {
protected:
    int InternalPopupMsg() override;
    int InternalOnRecv() override { return InternalTryRead(); }
    int InternalOnSend() override { return InternalTrySend(); }
    int InternalTrySend() override;
    int InternalTryRead() override;
};

}  // namespace WNET_NETWORK
