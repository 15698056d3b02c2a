#include "framecore/sessionmanager/WorkingThread.h"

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
    std::atomic<uint32_t>& slot = self->m_Pending[sock % kPendingSlots];
    // An exchange, not a compare: the unmarking in Handle then sees this event queued. Taking a
    // slot from another socket only costs that one a message later.
    if (slot.exchange(sock, std::memory_order_acq_rel) == sock) {
        // Its message has not been taken yet: that pull finds this event too, without a wake-up.
        return 1;
    }
    if (PostThreadMessage(self, msg, wParam, lParam)) return 1;
    uint32_t mine = sock;
    slot.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
    return 0;
}

void CWorkingThread::Stop() {
    if (!IsStarted()) return;
    m_bPause.store(false);
    StopThread();
}

void CWorkingThread::Handle(WBASE_MSG const& msg) {
    const uint32_t sock = static_cast<uint32_t>(msg.lParam);
    // Unmarked before pulling: an event queued from now on is announced again.
    uint32_t marked = sock;
    if (sock != 0)
        m_Pending[sock % kPendingSlots].compare_exchange_strong(marked, 0, std::memory_order_acq_rel);
    if (msg.message == kWorkingTcpMsg) {
        while (WNET_EVENT* e = m_pNetwork->TCP_PopupMsg(sock, 0)) {
            int8_t free = 1;
            m_pCallback->OnTcpNetworkMsg(sock, e, free);
            if (free) m_pNetwork->TCP_FreeMsg(sock, e);
        }
    } else if (msg.message == kWorkingUdpMsg) {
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
