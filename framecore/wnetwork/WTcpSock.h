// A TCP socket of the network library: connects (directly or through a proxy
// channel), sends in slices with a bounded send queue, reads into events for
// its owner, and announces its close exactly once.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/wnetwork/WSockWorker.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMemoryAllocator.h"

namespace WNET_NETWORK {

// Built by the listen manager for each accepted connection.
struct AcceptItem {
    uint32_t sock;        // descriptor of the accepted connection
    WBASE_NOTIFY notify;  // the listen's target: becomes the socket's
    uint32_t dwLocalIP;   // the listen's address and port
    uint16_t wLocalPort;
    uint32_t dwRemoteIP;  // the peer's
    uint16_t wRemotePort;
    uint32_t dwAcceptTime;      // millisecond tick
    uint32_t dwAcceptTimeout;   // ms
    WBASE_NOTIFY acceptNotify;  // the listen manager's, used while accepting
    uint32_t dwListenID;
};

class CTcpSock : public IWSock {
public:
    static constexpr uint32_t kEventQueueCapacity = 200;
    static constexpr uint32_t kDefaultSendLimit = 32768;
    static constexpr uint32_t kDefaultRecvLimit = 32768;
    static constexpr uint32_t kDefaultTimeout = 900000;
    static constexpr uint32_t kRecvBufferSize = 8192;
    // The most one read takes (see InternalTryRead).
    static constexpr uint32_t kReadSlice = 65536;
    // One send call per message (the largest is 65,535 bytes): the system splits the stream as it
    // likes anyway, so smaller slices only cost calls.
    static constexpr uint32_t kSendSlice = 65536;
    static constexpr uint32_t kMaxSend = 65535;

    CTcpSock();
    ~CTcpSock() override;

    CTcpSock(const CTcpSock&) = delete;
    CTcpSock& operator=(const CTcpSock&) = delete;

    // IWSock.
    int OnConnect() override;
    int OnAccept() override { return 0; }
    int OnRecv() override { return InternalOnRecv(); }
    int OnSend() override { return InternalOnSend(); }
    int OnClose() override;
    int GetSock() override { return m_nSock.load(); }
    int WaitForEmpty() override;
    uint32_t GetSockID() override { return m_dwSockID.load(); }
    int GetEvent() override;
    void SetWorker(CSockWorkThread* worker) override { m_pWorker.store(worker); }

    // The id of the object's next connection, given while it is closed (each reuse of the object
    // comes under a new id). Under the send lock, so that a send that checks its id there never
    // writes to a connection of a later id.
    void SetSockID(uint32_t id);
    void SetMemoryAllocator(ZARIVUVE::WMemoryAllocator* pool) { m_pMemoryAllocator = pool; }

    // Opens the connection (see the TCP manager for the three modes).
    // 0 or a result code; `connectedNow` tells whether the connection is
    // established on return.
    int Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify, uint64_t user,
                bool& connectedNow);
    // Takes over an accepted connection (listen thread). 0 or a result code.
    int Create(AcceptItem* item);
    // The listen manager hands the connection to its owner.
    void Accepted();
    // Gives up the descriptor without closing it (an accepted connection
    // that could not be taken stays with the listen manager, which closes
    // it).
    void DetachSock() { m_nSock.store(-1); }
    // Owner's close: drops everything queued; no event. The id stays.
    void Close();

    // Both act only while the socket has `id`: a caller with an id the socket had before gets
    // WNET_ERR_FAILED, or no event.
    int Send(uint32_t id, char const* data, int length);
    WNET_EVENT* PopupMsg(uint32_t id, uint32_t wait);
    int SetNotify(WBASE_NOTIFY* notify);
    void SetUserData(uint64_t user) { m_qwUserData.store(user); }
    void PauseRead(signed char pause);
    int SetParam(int code, void* value, int* size);
    int GetParam(int code, void* value, int* size);

    bool IsClosed() const { return m_bClosed.load(); }
    bool IsConnected() const { return m_bConnected.load(); }
    bool IsAccepting() const { return m_bAccepting.load(); }
    uint32_t GetTimeout() const { return m_dwTimeout.load(); }
    uint32_t GetLastActivity() const { return m_dwLastActivity.load(); }
    // Announces a queued close again when its announcement failed (the
    // manager's periodic check); the event is never queued twice. True when
    // the socket is closed.
    bool RetryCloseAnnouncement();
    uint32_t GetEventCount() const { return m_EventQueue.Count(); }

protected:
    struct SendNode {
        ZARIVUVE::WBuffer* buffer = nullptr;
        uint32_t offset = 0;
        SendNode* next = nullptr;
    };

    // `hold`: more is coming at once, so the system may keep a short last segment back (MSG_MORE).
    virtual int InternalPreSend(uint8_t* /*data*/, uint32_t /*length*/, bool /*hold*/) { return 0; }
    virtual int InternalPopupMsg() { return 0; }
    virtual int InternalCreate() { return 0; }
    virtual int InternalClose() { return 0; }
    virtual int InternalAccept() { return 0; }
    virtual int InternalConnect() { return 0; }
    virtual int InternalOnConnect() { return 0; }
    virtual int InternalOnRecv() { return 0; }
    virtual int InternalOnSend() { return 0; }
    virtual int InternalTrySend() { return 0; }
    virtual int InternalTryRead() { return 0; }
    virtual int InternalOnRecvedData(uint8_t* data, uint32_t length, uint32_t ip, uint16_t port);
    // Queues `length` received bytes in `buffer` under event `e` (both handed over) and announces
    // them; -1 when the queue refused them and the connection must close.
    int QueueReceived(WNET_EVENT2* e, ZARIVUVE::WBuffer* buffer, uint32_t length);
    virtual int InternalOnSendedData() QV_REQUIRES(m_SendLock);

    int DirectConnect(uint32_t ip, uint16_t port, uint32_t timeoutMs, bool& connectedNow);
    int ProxyConnect(uint32_t ip, uint16_t port, bool& connectedNow);
    // Sends at once in slices, under the send lock; the count sent or -1.
    int SendDirect(uint8_t const* data, uint32_t length, bool hold);
    // Under the send lock: sends what a stream's sends left held back, once the stream has paused.
    void PushHeld(int fd) QV_REQUIRES(m_SendLock);
    // Bytes are held and no send came for kStreamGapUs.
    bool HeldAndPaused() const;
    // Under the send lock. A failed announcement leaves the socket send-blocked when asked to, so
    // that the next completed buffer announces again.
    void RaiseSendComplete(bool retryOnFailedAnnouncement = true);
    // Raises it when a send is marked blocked and the send queue would take data now.
    void RaiseSendCompleteIfSendable(bool retryOnFailedAnnouncement);
    // Reading must wait: paused, the event queue 80 % full, or more
    // received bytes unread than the receive limit.
    bool ReadBlocked() const;
    void FillAddresses(WNET_EVENT2* e) const;
    bool Announce(int eventType, bool toAcceptTarget);
    void ReadLocalAddress();
    void WakeWorker();
    void ReleaseSendQueue() QV_REQUIRES(m_SendLock);
    // Holds the send lock for a scope; on leaving it wakes the worker when the worker left a read
    // for after this send (m_bReadAfterSend).
    class QV_SCOPED_CAPABILITY SendHold {
    public:
        explicit SendHold(CTcpSock* sock) QV_ACQUIRE(sock->m_SendLock) : m_pSock(sock) {
            sock->m_SendLock.Lock();
        }
        ~SendHold() QV_RELEASE() {
            m_pSock->m_SendLock.UnLock();
            m_pSock->WakeIfReadWaits();
        }
        SendHold(const SendHold&) = delete;
        SendHold& operator=(const SendHold&) = delete;

    private:
        CTcpSock* m_pSock;
    };
    // After the send lock was given up: a read the worker left for after it goes on now.
    void WakeIfReadWaits();

    std::atomic<bool> m_bClosed{true};
    std::atomic<bool> m_bCloseAnnounced{true};
    std::atomic<bool> m_bReadPaused{false};
    std::atomic<bool> m_bSendBlocked{false};
    std::atomic<bool> m_bConnected{false};
    std::atomic<int> m_nSock{-1};
    std::atomic<uint32_t> m_dwSockID{0};
    std::atomic<bool> m_bAccepting{false};
    // Both targets are copied under this lock and delivered from a copy.
    ZARIVUVE::WLock m_NotifyLock;
    WBASE_NOTIFY m_Notify QV_GUARDED_BY(m_NotifyLock){};
    WBASE_NOTIFY m_AcceptNotify QV_GUARDED_BY(m_NotifyLock){};
    std::atomic<uint64_t> m_qwUserData{0};

    ZARIVUVE::WLock m_SendLock;
    SendNode* m_pSendHead QV_GUARDED_BY(m_SendLock) = nullptr;
    SendNode* m_pSendTail QV_GUARDED_BY(m_SendLock) = nullptr;
    ZARIVUVE::WElementAllocator<SendNode> m_SendNodes{8};
    std::atomic<uint32_t> m_dwQueuedBytes{0};
    std::atomic<uint32_t> m_dwSendLimit{kDefaultSendLimit};
    // A stream of sends is one whose sends follow each other within kStreamGapUs: from the
    // kStreamAfter-th such send on, each send shorter than kHoldBelow hints the system that more
    // follows, which then fills whole segments instead of writing (and on loopback receiving) one
    // per send: a call costs about as much as 60 KiB of copying. The worker sends what is held back
    // once no send came for kStreamGapUs. Longer sends are not held: they fill segments anyway, and
    // holding them only delays what the peer acknowledges.
    static constexpr uint64_t kStreamGapUs = 20;
    static constexpr int kStreamAfter = 2;
    static constexpr uint32_t kHoldBelow = 16384;
    std::atomic<uint64_t> m_qwLastSendUs{0};
    int m_nStreamSends QV_GUARDED_BY(m_SendLock) = 0;
    std::atomic<bool> m_bHeld{false};

    ZARIVUVE::WLock m_RecvLock;
    // Passes in a row that left a read for later because a send was under way.
    int m_nReadsPutOff QV_GUARDED_BY(m_RecvLock) = 0;
    // Set by the worker that left a read for after a send under way: reading is not watched until
    // the sender, giving up the send lock, clears it and wakes the worker.
    std::atomic<bool> m_bReadAfterSend{false};
    // The last read took at least kLargeRead bytes.
    bool m_bLargeReads QV_GUARDED_BY(m_RecvLock) = false;
    static constexpr uint32_t kLargeRead = 16384;
    static constexpr int kMaxReadsPutOff = 64;
    std::atomic<uint32_t> m_dwPendingBytes{0};
    std::atomic<uint32_t> m_dwRecvLimit{kDefaultRecvLimit};
    std::atomic<bool> m_bReadBlocked{false};
    // Set by the worker before it leaves reading (or writing) out of its
    // watch: a pull that then makes room wakes it, however the pull and the
    // worker's look at the queue interleave.
    std::atomic<bool> m_bReadUnwatched{false};
    std::atomic<bool> m_bWriteUnwatched{false};
    std::atomic<uint32_t> m_dwLastActivity{0};
    std::atomic<uint32_t> m_dwTimeout{kDefaultTimeout};
    ZARIVUVE::WBuffer* m_pRecvBuffer = nullptr;

    CNetEventQueue m_EventQueue{kEventQueueCapacity};

    // Guards the connect and close state and the addresses.
    ZARIVUVE::WLock m_StateLock;
    uint32_t m_dwRemoteIP = 0;
    uint32_t m_dwLocalIP = 0;
    uint16_t m_wRemotePort = 0;
    uint16_t m_wLocalPort = 0;
    // Taken when the connection opens, so that its close can always be
    // queued.
    WNET_EVENT2* m_pCloseEvent QV_GUARDED_BY(m_StateLock) = nullptr;
    bool m_bCloseQueued QV_GUARDED_BY(m_StateLock) = false;
    int m_nCloseType QV_GUARDED_BY(m_StateLock) = 0;

    ZARIVUVE::WMemoryAllocator* m_pMemoryAllocator = nullptr;
    std::atomic<CSockWorkThread*> m_pWorker{nullptr};
};

class CEventTcpSock : public CTcpSock {
protected:
    int InternalPreSend(uint8_t* data, uint32_t length, bool hold) override;
    int InternalOnRecv() override { return InternalTryRead(); }
    int InternalOnSend() override { return InternalTrySend(); }
    int InternalTrySend() override;
    int InternalTryRead() override;

private:
    // One recv between two sends (see InternalTryRead); false when it is
    // put off for the sender to wake the worker.
    bool RecvBesideSend(int fd, uint8_t* to, uint32_t ask, ssize_t& n) QV_REQUIRES(m_RecvLock);
};

}  // namespace WNET_NETWORK
