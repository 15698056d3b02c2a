#include "framecore/sessionmanager/WorkingThread.h"

#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/wnetwork/WSockWorker.h"
#include "framecore/zarivuve/WTime.h"

namespace WSESSION {

CWorkingThread::~CWorkingThread() {
    Stop();
}

bool CWorkingThread::Start(IWNetwork* network, INetworkMsgCallback* callback) {
    if (!network || !callback) return false;
    m_pNetwork = network;
    m_pCallback = callback;
    m_bPause.store(false);
    // Messages dropped by an earlier stop leave no socket marked.
    for (std::atomic<uint32_t>& slot : m_Pending) slot.store(0);
    return StartThread();
}

void CWorkingThread::GetNotify(WBASE_NOTIFY& notify, uint32_t msg) {
    notify = WBASE_NOTIFY{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    notify.pNotifyProc = &CWorkingThread::Announce;
    notify.dwNotifyMsg = msg;
    notify.dwUserData = reinterpret_cast<uint64_t>(this);
}

int8_t CWorkingThread::Announce(uint32_t msg, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user) {
    auto* self = reinterpret_cast<CWorkingThread*>(user);
    const uint32_t sock = static_cast<uint32_t>(lParam);
    if (sock == 0) return PostThreadMessage(self, msg, wParam, lParam) ? 1 : 0;
    // Close announcements are never taken: the socket repeats one that failed, which a deferred
    // one cannot.
    const bool deferrable =
        wParam == WNET_EVENT_DATA || wParam == WNET_EVENT_CONNECTED || wParam == WNET_EVENT_TCP_SEND_COMPLETE;
    if (msg == kWorkingTcpMsg && deferrable && self->m_bInline.load() && !self->m_bPause.load()) {
        // Counted before the second look at the switch, so that Stop either sees the count or this
        // sees the switch off.
        self->m_nDeferred.fetch_add(1);
        if (self->m_bInline.load() &&
            WNET_NETWORK::DeferToPassEnd(&CWorkingThread::HandleDeferred, self, sock))
            return 1;
        self->m_nDeferred.fetch_sub(1);
    }
    return self->Post(msg, sock) ? 1 : 0;
}

bool CWorkingThread::Post(uint32_t msg, uint32_t sock) {
    std::atomic<uint32_t>& slot = m_Pending[sock % kPendingSlots];
    // An exchange, not a compare: the unmarking in Handle then sees this event queued. Taking a
    // slot from another socket only costs that one a message later.
    if (slot.exchange(sock, std::memory_order_acq_rel) == sock) {
        // Its message has not been taken yet: that pull finds this event too, without a wake-up.
        return true;
    }
    if (PostThreadMessage(this, msg, 0, sock)) return true;
    uint32_t mine = sock;
    slot.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
    return false;
}

void CWorkingThread::HandleDeferred(void* ctx, uint64_t arg) {
    auto* self = static_cast<CWorkingThread*>(ctx);
    const uint32_t sock = static_cast<uint32_t>(arg);
    const uint32_t index = sock % kPendingSlots;
    // A waiting message pulls this event too. A slot lock that is taken means this thread (or
    // another worker, for a socket sharing the slot) is handling: a message then follows it.
    if (self->m_Pending[index].load(std::memory_order_acquire) != sock) {
        ZARIVUVE::WMutex& slot = self->m_SlotLocks[index];
        bool pulled = false;
        bool more = false;
        if (slot.TryLock()) {
            if (self->m_bInline.load()) {
                // A bounded pull: events that other threads raise as fast as it takes them would
                // hold the worker here, and its sockets would go unread. The rest goes to the thread.
                more = self->PullTcp(sock, kInlinePullLimit);
                pulled = true;
            }
            slot.UnLock();
        }
        // The announcement counted as delivered: a message the thread refuses (stopping, or out
        // of messages) leaves the socket to this worker, after the handler of the moment.
        if ((!pulled || more) && !self->Post(kWorkingTcpMsg, sock)) {
            SessionLog("Working thread refused the message of sock %u, handled by its worker.\n", sock);
            ZARIVUVE::WMutexLock lock(slot);
            self->PullTcp(sock);
        }
    }
    // The last touch of the thread: Stop may return once the count is 0.
    self->m_nDeferred.fetch_sub(1);
}

bool CWorkingThread::PullTcp(uint32_t sock, uint32_t limit) {
    // Unmarked before pulling: an event queued from now on is announced again.
    uint32_t marked = sock;
    m_Pending[sock % kPendingSlots].compare_exchange_strong(marked, 0, std::memory_order_acq_rel);
    for (uint32_t n = 0; limit == 0 || n < limit; ++n) {
        WNET_EVENT* e = m_pNetwork->TCP_PopupMsg(sock, 0);
        if (!e) return false;
        int8_t free = 1;
        m_pCallback->OnTcpNetworkMsg(sock, e, free);
        if (free) m_pNetwork->TCP_FreeMsg(sock, e);
    }
    return true;
}

void CWorkingThread::Stop() {
    // Off first: no worker takes a new announcement, and those taken end before the callback goes.
    m_bInline.store(false);
    while (m_nDeferred.load() != 0) ZARIVUVE::Sleep(1);
    if (!IsStarted()) return;
    m_bPause.store(false);
    StopThread();
}

void CWorkingThread::Handle(WBASE_MSG const& msg) {
    const uint32_t sock = static_cast<uint32_t>(msg.lParam);
    if (msg.message == kWorkingTcpMsg) {
        if (sock == 0) return;
        ZARIVUVE::WMutexLock lock(m_SlotLocks[sock % kPendingSlots]);
        PullTcp(sock);
    } else if (msg.message == kWorkingUdpMsg) {
        // Unmarked before pulling: an event queued from now on is announced again.
        uint32_t marked = sock;
        if (sock != 0)
            m_Pending[sock % kPendingSlots].compare_exchange_strong(marked, 0, std::memory_order_acq_rel);
        while (WNET_EVENT* e = m_pNetwork->UDP_PopupMsg(sock, 0)) {
            int8_t free = 1;
            m_pCallback->OnUdpNetworkMsg(sock, e, free);
            if (free) m_pNetwork->UDP_FreeMsg(sock, e);
        }
    }
}

uint32_t CWorkingThread::ThreadProcEx() {
    for (;;) {
        WBASE_MSG msg{};
        const uint32_t r = WaitForThreadMsg(2000, &msg);
        if (r == 0) break;
        if (r != 1) continue;
        do {
            if (msg.message == WBASE_MSG_QUIT) return 0;
            Handle(msg);
            while (m_bPause.load() && !IsStopping()) ZARIVUVE::Sleep(10);
            if (IsStopping()) return 0;
        } while (PeekMessage(&msg));
    }
    return 0;
}

bool CWorkingThreadManager::Start(IWNetwork* network, INetworkMsgCallback* callback) {
    if (!m_Threads[0].Start(network, callback)) return false;
    if (!m_Threads[1].Start(network, callback)) {
        m_Threads[0].Stop();
        return false;
    }
    return true;
}

void CWorkingThreadManager::Stop() {
    m_Threads[0].Stop();
    m_Threads[1].Stop();
}

}  // namespace WSESSION
