// The threads that move socket events into the session layer: one for TCP
// (message 201) and one for UDP (message 202), plus one per raw application
// that takes TCP connections. Each pulls every queued event of the socket a
// message names and hands it to its callback.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "framecore/wnetwork/IWNetwork.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WThread.h"

namespace WSESSION {

constexpr uint32_t kWorkingTcpMsg = 201;
constexpr uint32_t kWorkingUdpMsg = 202;

// Called on a working thread. The event is returned to the network library
// afterwards unless the callee set `free` to 0. Both return 1.
class INetworkMsgCallback {
public:
    virtual int OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) = 0;
    virtual int OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) = 0;

protected:
    ~INetworkMsgCallback() = default;
};

class CWorkingThread : public ZARIVUVE::WThread {
public:
    ~CWorkingThread() override;
    // False for any null argument.
    bool Start(IWNetwork* network, INetworkMsgCallback* callback);
    void Stop();
    // While set, the thread takes no further message (it sleeps in 10 ms
    // steps); used by raw applications whose client does not pull.
    void Pause(int8_t pause) { m_bPause.store(pause != 0); }
    bool IsPaused() const { return m_bPause.load(); }
    // While set, a TCP socket's data or connect event announced inside a socket worker's pass is
    // handled on that worker once the pass is over, rather than by a message to this thread (one
    // thread hand-off less). The callback then runs on several threads at once, for different
    // sockets; one socket's events are still handled by one thread at a time, in order. Not for a
    // thread that is paused. Stop turns it off and waits for every such handling to end.
    void SetInline(bool on) { m_bInline.store(on); }
    // The thread's target for socket events: a message names a socket, and one still waiting for
    // the thread stands for every later event of that socket too, as its handling pulls them all.
    void GetNotify(WBASE_NOTIFY& notify, uint32_t msg);

private:
    // Sockets whose message waits, by id modulo the slot count (0: none); a socket whose slot
    // another one holds is announced by a message of its own.
    static constexpr uint32_t kPendingSlots = 1024;
    // Events a socket worker hands on in one pull at its pass end (a pass reads a few).
    static constexpr uint32_t kInlinePullLimit = 64;

    static int8_t Announce(uint32_t msg, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user);
    // Marks the socket's slot and posts its message unless one waits; false when the post failed.
    bool Post(uint32_t msg, uint32_t sock);
    // What a socket worker runs at its pass end for an announcement it took.
    static void HandleDeferred(void* self, uint64_t sock);
    // Unmarks the socket and hands its queued events to the callback, at most `limit` of them (0:
    // all); true when it stopped at the limit. The caller holds the socket's slot lock.
    bool PullTcp(uint32_t sock, uint32_t limit = 0);
    uint32_t ThreadProcEx() override;
    void Handle(WBASE_MSG const& msg);

    IWNetwork* m_pNetwork = nullptr;
    INetworkMsgCallback* m_pCallback = nullptr;
    std::atomic<bool> m_bPause{false};
    std::array<std::atomic<uint32_t>, kPendingSlots> m_Pending{};
    // Held around every pull-and-handle of a socket, by id modulo the slot count: a worker that
    // finds it taken leaves the socket to this thread's message.
    std::array<ZARIVUVE::WMutex, kPendingSlots> m_SlotLocks;
    std::atomic<bool> m_bInline{false};
    // Announcements taken by a socket worker whose handling has not ended yet.
    std::atomic<uint32_t> m_nDeferred{0};
};

class CWorkingThreadManager {
public:
    bool Start(IWNetwork* network, INetworkMsgCallback* callback);
    void Stop();
    // The TCP thread's target with message 201 and the UDP thread's with 202.
    void GetTcpNotify(WBASE_NOTIFY& notify) { m_Threads[0].GetNotify(notify, kWorkingTcpMsg); }
    void GetUdpNotify(WBASE_NOTIFY& notify) { m_Threads[1].GetNotify(notify, kWorkingUdpMsg); }
    // See CWorkingThread::SetInline; for the TCP thread.
    void SetTcpInline(bool on) { m_Threads[0].SetInline(on); }
    void GetNotify(WBASE_NOTIFY& tcp, WBASE_NOTIFY& udp) {
        GetTcpNotify(tcp);
        GetUdpNotify(udp);
    }

private:
    CWorkingThread m_Threads[2];
};

}  // namespace WSESSION
