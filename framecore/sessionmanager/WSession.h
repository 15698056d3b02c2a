// One endpoint of a session: its state machine, the reliable send buffer
// with flow control, the receive path into the event queue with read
// back-pressure, keep-alive and timeouts, and reconnection on both sides.
//
// Every entry but Init, Close and the plain accessors runs with the
// manager's session lock held: the manager's operations, the working
// threads' socket events, the periodic check and the connector threads'
// callbacks (which take the lock themselves). Each such entry asserts it
// (a debug check, WLock::AssertHeld).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "framecore/sessionmanager/GlobalConfig.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/sessionmanager/SessionConnector.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/SessionSecurity.h"
#include "framecore/sessionmanager/TcpPacketReader.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WNotify.h"

namespace WSESSION {

class CWSession : public IConnectorNotify, public IReconnectorNotify, public ITcpPacketCallback {
public:
    static constexpr uint32_t kDefaultTimeout = 60000;
    static constexpr uint32_t kDefaultKeepAlive = 15000;
    static constexpr int32_t kDefaultMaxUnacked = 0x80000;
    // Flow control blocks only with more packets than this unacknowledged.
    static constexpr size_t kMaxUnackedPackets = 6;
    static constexpr uint32_t kDataAckPackets = 3;
    // DataAcks of one received chunk kept back to leave in one write.
    static constexpr uint32_t kMaxDeferredAcks = 64;
    static constexpr uint32_t kDataAckMs = 2000;
    static constexpr uint32_t kRateWindowMs = 5000;
    static constexpr uint32_t kAckTimeoutMs = 30000;
    // How long a retired connector thread object is kept before it is
    // deleted (a notification already on its way may still name it).
    static constexpr uint32_t kRetireMs = 10000;
    // What a session keeps for a client that does not read, reading being
    // paused meanwhile.
    static constexpr uint32_t kMaxHeldBytes = 4u << 20;
    // A disconnected session is closed after this many timeouts.
    static constexpr uint32_t kDisconnectedTimeouts = 3;
    // Receive buffers grow with the rate measured over kRateWindowMs: a UDP
    // socket's to kUdpRcvBufBytes from kUdpRcvBufKbps on; the session's own
    // to kRecvBufferBytesPerKbps per kbit/s from kRecvBufferKbps on, at most
    // kMaxRecvBuffer.
    static constexpr int32_t kUdpRcvBufKbps = 500;
    static constexpr int32_t kUdpRcvBufBytes = 0x10000;
    static constexpr int32_t kRecvBufferKbps = 1000;
    static constexpr double kRecvBufferBytesPerKbps = 32.0;
    static constexpr int32_t kMaxRecvBuffer = 0x40000;

    CWSession();
    virtual ~CWSession();
    CWSession(const CWSession&) = delete;
    CWSession& operator=(const CWSession&) = delete;

    bool Init(CGlobalConfig* config, CSessionQueue* queue, WBASE_NOTIFY const& udpNotify,
              WBASE_NOTIFY const& tcpNotify);
    void SetSessionID(uint16_t id) { m_wSessionID = id; }
    uint16_t GetSessionID() const { return m_wSessionID; }

    bool Create(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                uint32_t sharedUdpSock, int8_t shareTcp);
    // Establishes an accepted session. With `announce` false the caller
    // queues 0x1000 itself (AnnounceAccepted) once it has written the
    // SessionAck, so that the peer hears of the session first.
    bool Accept(uint16_t peerSessionId, uint8_t type, uint8_t securityType, WBASE_NOTIFY* notify, int8_t tcp,
                uint32_t sock, uint32_t localIp, uint16_t localPort, uint32_t remoteIp, uint16_t remotePort,
                uint16_t appId, bool announce = true);
    void AnnounceAccepted();

    // A packet due on the session's TCP socket, written once the manager's session lock is
    // released (WritePending), so that no other session waits for the system call. The session's
    // write lock is held from Send to WritePending: packets leave in the order they were sent, and
    // the socket is never given up while a write to it is under way.
    struct PendingWrite {
        CWSession* session = nullptr;
        IWBuffer* packet = nullptr;  // one reference of its own
        CMsgWriter* writer = nullptr;
        uint32_t sock = 0;
        uint32_t ip = 0;
        uint16_t port = 0;
        // An unreliable packet: the write's result is the send's, and its payload length is
        // counted when it succeeds.
        bool unreliable = false;
        uint32_t len = 0;
    };
    // With `later` null, a due packet is written at once, under the session lock. A send left in
    // `later` is not finished before WritePending: for an unreliable packet its result is the one
    // WritePending returns.
    HRESULT Send(uint8_t* data, uint32_t len, PendingWrite* later = nullptr);
    HRESULT WritePending(PendingWrite& write);

    // The data notes of one received chunk, for the caller to deliver once it has given up the
    // session lock (holding the notify lock, taken before that), so that a client that answers at
    // once does not find the session lock still held and sleep on it.
    struct DeferredNotes {
        WBASE_NOTIFY notify{};
        uint16_t session = 0;
        uint32_t count = 0;
        void Deliver() const;
    };
    // With `later`, the data notes of a chunk read without a fault are left there.
    void OnTcpRecvComplete(uint32_t sock, WNET_EVENT* event, int8_t& free, DeferredNotes* later = nullptr);
    void OnUdpRecvComplete(uint32_t sock, WNET_EVENT* event, int8_t& free);
    void OnTcpSendComplete();
    // True when the session closed the socket itself, with its link.
    bool OnTcpClosed(uint32_t sock);
    // Hands a connect event of this session's link socket, pulled by the
    // working thread, to the link thread waiting for it. False when no link
    // thread takes it.
    bool ForwardLinkEvent(uint32_t sock, WNET_EVENT* event);
    void OnUdpSockClosed(uint32_t sock);
    // The manager thread's periodic check: retired link threads, held
    // packets, due data acks, then one step per rule below.
    void CheckSessionTimeout();

    void PreClose();
    void Close();
    // The client took events: packets held for want of room go on, and
    // reading resumes once they are all delivered and the queue is low.
    void OnQueueDrained();
    // The manager drops the queue when the client closes the session: from
    // then on nothing is queued.
    void DetachQueue() {
        if (m_pQueue) {
            m_pQueue->m_qwUserData1.store(0);
            m_pQueue->m_qwUserData2.store(0);
        }
        m_pQueue = nullptr;
    }

    HRESULT GetSessionInfo(SESSIONINFO* info);
    HRESULT SetSessionNotify(WBASE_NOTIFY* notify);
    HRESULT SetUserData(uint64_t value1, uint64_t value2);
    HRESULT GetUserData(uint64_t& value1, uint64_t& value2);
    HRESULT SetSessionTimeout(uint32_t ms);
    HRESULT SetSessionParam(int param, char const* value, int size);
    HRESULT GetSessionParam(int param, char* value, int* size);

    uint32_t GetState() const { return m_dwState; }
    uint32_t GetSock() const { return m_dwSock; }
    int8_t IsTcp() const { return static_cast<int8_t>(m_bTcp); }
    uint32_t GetSharedUdpSock() const { return m_dwSharedUdpSock; }
    bool IsAccepted() const { return m_bAccepted != 0; }
    uint32_t GetCloseTime() const { return m_dwCloseTime; }
    void SetCloseTime(uint32_t tick) { m_dwCloseTime = tick; }
    // The largest payload Send takes now.
    uint32_t GetMaxPayload();

    // IConnectorNotify / IReconnectorNotify (connector threads, lock held).
    void OnSessionConnectSucceed(ServerAddrItem& server, ISessionSecurity* security, uint8_t securityType,
                                 uint16_t peerSessionId, uint32_t sock, uint32_t localIp, uint16_t localPort,
                                 ConnectLeftover& leftover) override;
    void OnSessionConnectFailed() override;
    void OnSessionReconnectSucceed(ServerAddrItem& server, ISessionSecurity* security, uint8_t securityType,
                                   uint16_t peerLastRecvSeq, uint32_t sock, uint32_t localIp,
                                   uint16_t localPort, ConnectLeftover& leftover) override;
    void OnSessionReconnectFailed() override;

    // ITcpPacketCallback.
    bool OnTcpPacket(uint16_t dstSessionId, WNET_EVENT* event, IWBuffer* packet,
                     uint64_t readerSessionId) override;

private:
    // The steps of CheckSessionTimeout; those returning bool return true
    // when they closed or disconnected the session (the check ends there).
    bool CloseIfDisconnectedTooLong(uint32_t now);
    void AdjustReceiveBuffers(uint32_t now);
    void SendKeepAliveIfDue(uint32_t now);
    bool DisconnectIfSilent(uint32_t now);
    bool DisconnectIfAcksStuck(uint32_t now);
    void CloseIfNoFirstData(uint32_t now);
    // Aborts in debug builds unless the caller holds the manager's session
    // lock (none bound yet: nothing to check).
    void AssertSessionLock() const;
    bool Reliable() const { return m_bSessionType == SESSIONTYPE_RELIABLE; }
    // Queues one event and tells the client. `pushed` (when given) receives
    // whether the queue took it; the result is whether the client was told.
    bool QueueEvent(uint32_t code, uint8_t* data = nullptr, uint32_t len = 0, uint32_t sock = 0,
                    uint32_t tcp = 0, WNET_EVENT* netEvent = nullptr, IWBuffer* buffer = nullptr,
                    bool* pushed = nullptr, uint32_t* count = nullptr);
    void Establish();
    void OnDisconnect();
    void OnSessionClosed();
    void OnSessionReconnected();
    void OnReconnectReq(uint32_t sock, WNET_EVENT* event, int8_t tcp);
    void PeerReconnected(uint32_t sock, WNET_EVENT* event, int8_t tcp);
    void CloseSessionSocket();
    // Closes the socket a reconnection was acknowledged on, should the peer not have spoken on it yet.
    void CloseAckedSocket();
    // A link a connector made while the session was in state `waiting`:
    // false when it is in that state no more (the link is closed then);
    // else the session's link from now on, its notification still to set.
    bool TakeLink(uint32_t waiting, ServerAddrItem& server, ISessionSecurity* security, uint8_t securityType,
                  uint32_t sock, uint32_t localIp, uint16_t localPort);
    void SetSocketNotify();
    void ProcessLeftover(ConnectLeftover& leftover);
    bool ProcessTcpPacket(IWBuffer* packet, WNET_EVENT* event);
    bool ProcessTcpData(IWBuffer* packet, WNET_EVENT* event);
    // Keeps a received packet (and, behind it, every later one) until the
    // client makes room; false when too much is held already.
    bool HoldPacket(IWBuffer* packet);
    void ReleaseHeldPackets();
    void ProcessUdpData(uint32_t sock, WNET_EVENT* event, int8_t& free);
    // The payload decrypted into a buffer of its own (its length set), or
    // null; `noBuffer` tells a missing buffer from a failed decryption.
    IWBuffer* Decrypt(uint8_t* payload, uint32_t len, bool& noBuffer);
    void UpdateReadPause(uint32_t count, bool refused);
    // Stops or resumes reading on the session's TCP socket.
    void PauseRead(bool pause);
    // Send's two kinds: a reliable packet is buffered until acknowledged,
    // an unreliable one released at once.
    HRESULT SendReliable(IWBuffer* packet, PendingWrite* later);
    // Failed writes made without the ack lock join the unsent count (ack lock held).
    void FoldLateFailures() { m_nSendFailed += m_nLateFailed.exchange(0); }
    HRESULT SendUnreliable(IWBuffer* packet, uint32_t len, PendingWrite* later);
    // The would-block flag and the counters after an unreliable write (write lock held).
    HRESULT NoteUnreliableWrite(HRESULT hr, uint32_t len);
    void SendDataAckIfDue();
    // Writes the DataAcks kept back while a chunk was read; on failure they count as not sent.
    void FlushDeferredAcks();
    // Tells the client of the data events queued while notifications were held back.
    void FlushDeferredNotes();
    // Replaces the client's target once no notification is being delivered.
    void SetNotify(WBASE_NOTIFY const& notify);
    void DeliverHeldPackets();
    void OnDataAck(uint16_t ack);
    void ResendFailedPacket();
    void ClearAckBuffer();
    void StopLinkThreads();
    void RetireThread(CSessionLinkThread* thread);
    void DeleteRetired(bool all);
    HRESULT SetSockParam(int code, void* value, int* size);
    HRESULT GetSockParam(int code, void* value, int* size);

    WBASE_NOTIFY m_Notify{};
    WBASE_NOTIFY m_UdpNotify{};
    WBASE_NOTIFY m_TcpNotify{};
    int8_t m_bShareTcp = 0;
    CSessionConnector* m_pConnector = nullptr;
    CSessionReconnector* m_pReconnector = nullptr;
    std::vector<std::pair<CSessionLinkThread*, uint32_t>> m_Retired;
    CTcpPacketReader m_TcpReader;
    ISessionSecurity* m_pSecurity = nullptr;
    CGlobalConfig* m_pConfig = nullptr;
    CSessionQueue* m_pQueue = nullptr;
    std::vector<ServerAddrItem> m_ServerList;
    ServerAddrItem m_CurServer;
    // Set and read under the write lock: an unreliable write may end after the session lock was
    // released.
    std::atomic<uint8_t> m_bWouldBlock{0};
    uint8_t m_bAckBlocked = 0;
    ZARIVUVE::WLock m_AckLock;
    // Held across every write of a data packet and every change of the session's socket; taken
    // after the ack lock when both are held.
    ZARIVUVE::WLock m_WriteLock;
    // Data packets whose write failed while only the write lock was held; the last
    // m_nSendFailed + m_nLateFailed packets of the ack buffer are unsent.
    std::atomic<int32_t> m_nLateFailed{0};
    std::deque<IWBuffer*> m_AckBuffer;
    std::deque<IWBuffer*> m_HeldPackets;
    uint32_t m_dwHeldBytes = 0;
    int32_t m_nUnackedBytes = 0;
    uint16_t m_wSendSeq = 0;
    int32_t m_nSendFailed = 0;
    int32_t m_nMaxUnacked = kDefaultMaxUnacked;
    uint16_t m_wSessionID = 0;
    uint16_t m_wPeerSessionID = 0;
    uint8_t m_bAccepted = 0;
    uint32_t m_dwState = SESSION_STATE_CLOSED;
    uint8_t m_bClosedNotified = 1;
    uint8_t m_bSessionType = 0;
    uint8_t m_bTcp = 0;
    uint16_t m_wDstAppID = 0;
    uint8_t m_bSecurityType = 0;
    uint32_t m_dwSharedUdpSock = 0;
    uint32_t m_dwSock = 0;
    // A TCP socket a reconnection was acknowledged on, before the peer's first packet on it (0: none).
    uint32_t m_dwAckedSock = 0;
    uint32_t m_dwRemoteIP = 0;
    uint16_t m_wRemotePort = 0;
    uint32_t m_dwLocalIP = 0;
    uint16_t m_wLocalPort = 0;
    uint64_t m_qwUserData1 = 0;
    uint64_t m_qwUserData2 = 0;
    uint32_t m_dwKeepAlive = kDefaultKeepAlive;
    uint32_t m_dwDisconnectTick = 0;
    // Also written by a write that ends after the session lock was released.
    std::atomic<uint32_t> m_dwLastSendTick{0};
    uint32_t m_dwLastRecvTick = 0;
    uint32_t m_dwCreateTick = 0;
    uint32_t m_dwLastDataAckTick = 0;
    uint32_t m_dwRateStartTick = 0;
    uint8_t m_bFirstDataRecved = 0;
    uint32_t m_dwUnackedRecv = 0;
    bool m_bDeferAcks = false;
    bool m_bDeferNotify = false;
    uint32_t m_dwDeferredData = 0;
    uint32_t m_dwDeferredAcks = 0;
    uint32_t m_dwDeferredPackets = 0;
    uint32_t m_dwDeferredTick = 0;
    uint8_t m_abDeferredAcks[kMaxDeferredAcks * SESSION_DATAACK_SIZE] = {};
    // "Nothing received yet" is the number before 0, so that a peer told
    // this number after a reconnection never takes its packet 0 as received.
    uint16_t m_wLastRecvSeq = 0xFFFF;
    uint16_t m_wPeerLastRecvSeq = 0xFFFF;
    uint32_t m_dwTimeout = kDefaultTimeout;
    uint32_t m_dwRecvBytes = 0;
    uint32_t m_dwRecvPackets = 0;
    std::atomic<uint32_t> m_dwSendBytes{0};
    std::atomic<uint32_t> m_dwSendPackets{0};
    uint32_t m_dwCloseTime = 0;
};

}  // namespace WSESSION
