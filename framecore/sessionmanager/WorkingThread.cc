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
    return StartThread();
}

void CWorkingThread::Stop() {
    if (!IsStarted()) return;
    m_bPause.store(false);
    StopThread();
}

void CWorkingThread::Handle(WBASE_MSG const& msg) {
    const uint32_t sock = static_cast<uint32_t>(msg.lParam);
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
