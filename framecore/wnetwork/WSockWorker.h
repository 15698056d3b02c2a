// Socket worker threads: each serves at most 63 sockets with poll(), asks
// every socket each cycle which readiness it wants watched, and calls the
// socket's handlers when it is ready.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "framecore/wnetwork/WNetDefs.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace WNET_NETWORK {

class CSockWorkThread;

// Runs `fn(ctx, arg)` on the calling thread once the socket worker's current
// pass over its sockets is over, with neither the worker's lock nor any
// socket's held, in the order asked. False (and nothing done) when the caller
// is not a socket worker inside its pass. Lets a socket's announcement target
// handle what it is told without taking locks in the wrong order.
bool DeferToPassEnd(void (*fn)(void*, uint64_t), void* ctx, uint64_t arg);

// What a worker needs of any socket. Handlers run on the worker's thread
// with the worker's lock held; a negative result means the socket failed
// and must be closed (OnClose, then it leaves the worker).
class IWSock {
public:
    virtual ~IWSock() = default;
    virtual int OnConnect() = 0;
    virtual int OnAccept() = 0;
    virtual int OnRecv() = 0;
    virtual int OnSend() = 0;
    virtual int OnClose() = 0;
    // The descriptor, -1 when none.
    virtual int GetSock() = 0;
    virtual int WaitForEmpty() = 0;
    virtual uint32_t GetSockID() = 0;
    // The readiness bits (WSOCK_EVENT_*) the socket wants watched now.
    virtual int GetEvent() = 0;
    // The worker serving the socket (null when none), so that the socket
    // can wake it when the readiness it wants changes.
    virtual void SetWorker(CSockWorkThread* worker) = 0;
};

class CSockWorkThread : public ZARIVUVE::WThread {
public:
    // The longest a worker waits before it asks its sockets again.
    static constexpr int kCycleMs = 10;

    CSockWorkThread();
    ~CSockWorkThread() override;

    // 0 started (or already running), 1 failed.
    int Start();
    // Stops the thread and forgets every socket. 0.
    int Stop();
    // 1 added; 5 for place 63 or more or a null socket; 9 when the socket
    // cannot be served (no descriptor, or it cannot be made non-blocking):
    // such a socket is not added. The mask is not used: the worker asks the
    // socket itself each cycle.
    int AddSock(uint32_t place, IWSock* sock, int mask);
    // 1 removed, 5 for bad arguments or a socket this worker does not
    // serve. Once it returns the worker never touches the socket again.
    int RemoveSock(uint32_t place, IWSock* sock);
    uint32_t GetCount() const { return m_dwCount.load(); }
    // Ends the worker's current wait so that it asks its sockets again at
    // once. Any thread; never blocks; nothing to do on the worker's own thread, which asks them
    // again after every pass.
    void Wake();

    uint32_t ThreadProcEx() override;

private:
    friend bool DeferToPassEnd(void (*fn)(void*, uint64_t), void* ctx, uint64_t arg);
    struct Deferred {
        void (*fn)(void*, uint64_t);
        void* ctx;
        uint64_t arg;
    };
    struct Entry {
        IWSock* sock;
        uint64_t serial;  // tells a socket re-added during a wait from its old self
    };
    struct Polled {
        uint64_t serial;
        int fd;
    };

    void DrainWake();
    // One pass: the wake-up descriptor and each socket's descriptor with
    // what it watches, in the order the sockets were added.
    void CollectPollSet(std::vector<pollfd>& fds, std::vector<Polled>& polled);
    // Calls the handlers of every socket poll reported (one that failed is
    // closed and removed); true when any was served.
    bool ServeReadySocks(std::vector<pollfd> const& fds, std::vector<Polled> const& polled);
    // The handlers `rev` asks for; true when any was called, `failed` when
    // the socket must close.
    static bool DispatchReady(IWSock* sock, short rev, bool& failed);
    // Runs what the pass deferred; only the worker's thread, outside every lock.
    void RunDeferred();

    ZARIVUVE::WLock m_Lock;
    std::vector<Entry> m_Socks QV_GUARDED_BY(m_Lock);
    // The worker's thread: its passes and what they defer run there only.
    // Bound again at each start.
    ZARIVUVE::WThreadChecker m_WorkerThread;
    // Filled during a pass, emptied after it.
    std::vector<Deferred> m_Deferred QV_GUARDED_BY(m_WorkerThread);
    std::atomic<uint32_t> m_dwCount{0};
    uint64_t m_nNextSerial QV_GUARDED_BY(m_Lock) = 1;
    int m_nWakeFd = -1;
};

// The workers of one socket manager, ceil(maxCount / 63) of them. The
// socket in slot n belongs to worker n / 63, at place n mod 63 in it; a
// worker's thread starts with its first socket.
// Runs under the manager's lock.
class CSockWorkerSet {
public:
    explicit CSockWorkerSet(uint32_t baseId) : m_dwBase(baseId) {}
    ~CSockWorkerSet() { Stop(); }
    CSockWorkerSet(const CSockWorkerSet&) = delete;
    CSockWorkerSet& operator=(const CSockWorkerSet&) = delete;

    static uint32_t Index(uint32_t baseId, uint32_t id) { return IdSlot(baseId, id) / kSocksPerWorker; }
    static uint32_t Place(uint32_t baseId, uint32_t id) { return IdSlot(baseId, id) % kSocksPerWorker; }

    void Start(uint32_t maxCount);
    // Stops and destroys every worker.
    void Stop();
    // 0 when the socket's worker serves it now, else an error.
    int Add(IWSock* sock);
    void Remove(IWSock* sock);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Workers.size()); }
    // Sockets served by worker `index` (0 for none).
    uint32_t GetSockCount(uint32_t index) const;

private:
    const uint32_t m_dwBase;
    std::vector<CSockWorkThread*> m_Workers;
};

}  // namespace WNET_NETWORK
