#include "AVCore/avqostransfer/AVQosManager.h"

#include <algorithm>
#include <new>

#include "AVCore/avqostransfer/ParamConfig.h"
#include "AVCore/avqostransfer/QosLog.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMutex.h"

namespace AVQOS_TRANSFER {

int CAVQosManager::m_nInitCount = 0;
bool CAVQosManager::m_bInitialized = false;
ZARIVUVE::WTimerManager* CAVQosManager::m_pTimerManager = nullptr;
std::atomic<uint32_t> CAVQosManager::m_nCheckTimerID{0};
std::list<CAVQosClientS*> CAVQosManager::m_lsClientS;
std::list<CAVQosClientR*> CAVQosManager::m_lsClientR;
std::list<CAVQosServer*> CAVQosManager::m_lsServer;
ZARIVUVE::WLock CAVQosManager::m_cslock;
ZARIVUVE::WLock CAVQosManager::m_crlock;
ZARIVUVE::WLock CAVQosManager::m_slock;
ZARIVUVE::WMutex CAVQosManager::m_initLock;
ZARIVUVE::WElementAllocator<ReceiverItem> CAVQosManager::m_ReceiverAllocator{10};
ZARIVUVE::WThreadChecker CAVQosManager::m_TimerThread;

namespace {
constexpr unsigned int kTimerTickMs = 1000;
constexpr unsigned int kTimerRangeMs = 10000;
constexpr unsigned int kCheckIntervalMs = 1000;
}  // namespace

bool CAVQosManager::Init() {
    ZARIVUVE::WMutexLock guard(m_initLock);
    m_nInitCount++;
    if (m_bInitialized) return true;
    // Without a timer thread the library still carries media; only the feedback stays away.
    m_TimerThread.Detach();
    m_pTimerManager = new (std::nothrow) ZARIVUVE::WTimerManager(kTimerTickMs, kTimerRangeMs, nullptr);
    if (m_pTimerManager && m_pTimerManager->StartTimer(0))
        m_nCheckTimerID.store(m_pTimerManager->AddTimer(&CAVQosManager::TimerCallback, 0, kCheckIntervalMs));
    QosOpenLog();
    CParamConfig::LoadParam();
    m_bInitialized = true;
    return true;
}

void CAVQosManager::Release() {
    ZARIVUVE::WMutexLock guard(m_initLock);
    if (m_nInitCount-- > 1) return;
    m_nInitCount = 0;
    const uint32_t timerID = m_nCheckTimerID.exchange(0);
    if (m_pTimerManager && timerID != 0) m_pTimerManager->RemoveTimer(timerID);
    {
        ZARIVUVE::WAutoLock l(&m_slock);
        for (auto* s : m_lsServer) delete s;
        m_lsServer.clear();
    }
    {
        ZARIVUVE::WAutoLock l(&m_crlock);
        for (auto* c : m_lsClientR) delete c;
        m_lsClientR.clear();
    }
    {
        ZARIVUVE::WAutoLock l(&m_cslock);
        for (auto* c : m_lsClientS) delete c;
        m_lsClientS.clear();
    }
    // An endpoint made outside the lists may still hold items; the pool is kept for it then.
    if (m_ReceiverAllocator.GetFreeCount() == m_ReceiverAllocator.GetAllocCount())
        m_ReceiverAllocator.Clear();
    if (m_pTimerManager) {
        m_pTimerManager->StopTimer();
        delete m_pTimerManager;
        m_pTimerManager = nullptr;
    }
    QosCloseLog();
    CParamConfig::SaveParam();
    m_bInitialized = false;
}

int CAVQosManager::TimerCallback(unsigned int timerID, unsigned long long) {
    QV_DCHECK_RUN_ON(&m_TimerThread);
    if (timerID == 0 || timerID != m_nCheckTimerID.load()) return 0;
    {
        ZARIVUVE::WAutoLock l(&m_slock);
        for (auto* s : m_lsServer) s->OnTimer();
    }
    {
        ZARIVUVE::WAutoLock l(&m_crlock);
        for (auto* c : m_lsClientR) c->OnTimer();
    }
    return 0;
}

// An object is deleted only when it was listed, so a second destroy of the same pointer is harmless.
IAVQosClientS* CAVQosManager::CreateClientS(int mediaType, uint32_t toID, uint32_t toParam) {
    auto* c = new (std::nothrow) CAVQosClientS(mediaType, toID, toParam);
    if (!c) return nullptr;
    ZARIVUVE::WAutoLock l(&m_cslock);
    try {
        m_lsClientS.push_back(c);
    } catch (const std::bad_alloc&) {
        delete c;
        return nullptr;
    }
    return c;
}

void CAVQosManager::DestroyClientS(IAVQosClientS* client) {
    if (!client) return;
    CAVQosClientS* found = nullptr;
    {
        // Taken like the timer does: the object is never deleted while its OnTimer runs. Entries are
        // compared as interface pointers, so a pointer that was already destroyed is never touched.
        ZARIVUVE::WAutoLock l(&m_cslock);
        for (auto it = m_lsClientS.begin(); it != m_lsClientS.end();) {
            if (static_cast<IAVQosClientS*>(*it) == client) {
                found = *it;
                it = m_lsClientS.erase(it);
            } else {
                ++it;
            }
        }
    }
    delete found;
}

IAVQosClientR* CAVQosManager::CreateClientR(int mediaType, uint32_t fromID, uint32_t fromParam) {
    auto* c = new (std::nothrow) CAVQosClientR(mediaType, fromID, fromParam);
    if (!c) return nullptr;
    ZARIVUVE::WAutoLock l(&m_crlock);
    try {
        m_lsClientR.push_back(c);
    } catch (const std::bad_alloc&) {
        delete c;
        return nullptr;
    }
    return c;
}

void CAVQosManager::DestroyClientR(IAVQosClientR* client) {
    if (!client) return;
    CAVQosClientR* found = nullptr;
    {
        // Taken like the timer does: the object is never deleted while its OnTimer runs. Entries are
        // compared as interface pointers, so a pointer that was already destroyed is never touched.
        ZARIVUVE::WAutoLock l(&m_crlock);
        for (auto it = m_lsClientR.begin(); it != m_lsClientR.end();) {
            if (static_cast<IAVQosClientR*>(*it) == client) {
                found = *it;
                it = m_lsClientR.erase(it);
            } else {
                ++it;
            }
        }
    }
    delete found;
}

IAVQosServer* CAVQosManager::CreateServer(int mediaType) {
    auto* s = new (std::nothrow) CAVQosServer(mediaType);
    if (!s) return nullptr;
    ZARIVUVE::WAutoLock l(&m_slock);
    try {
        m_lsServer.push_back(s);
    } catch (const std::bad_alloc&) {
        delete s;
        return nullptr;
    }
    return s;
}

void CAVQosManager::DestroyServer(IAVQosServer* server) {
    if (!server) return;
    CAVQosServer* found = nullptr;
    {
        // Taken like the timer does: the object is never deleted while its OnTimer runs. Entries are
        // compared as interface pointers, so a pointer that was already destroyed is never touched.
        ZARIVUVE::WAutoLock l(&m_slock);
        for (auto it = m_lsServer.begin(); it != m_lsServer.end();) {
            if (static_cast<IAVQosServer*>(*it) == server) {
                found = *it;
                it = m_lsServer.erase(it);
            } else {
                ++it;
            }
        }
    }
    delete found;
}

bool CAVQosManager::IsInitialized() {
    ZARIVUVE::WMutexLock guard(m_initLock);
    return m_bInitialized;
}

uint32_t CAVQosManager::CheckTimerID() {
    return m_nCheckTimerID.load();
}

ZARIVUVE::WElementAllocator<ReceiverItem>& CAVQosManager::ReceiverAllocator() {
    return m_ReceiverAllocator;
}

size_t CAVQosManager::LiveObjects() {
    size_t n = 0;
    {
        ZARIVUVE::WAutoLock l(&m_slock);
        n += m_lsServer.size();
    }
    {
        ZARIVUVE::WAutoLock l(&m_crlock);
        n += m_lsClientR.size();
    }
    {
        ZARIVUVE::WAutoLock l(&m_cslock);
        n += m_lsClientS.size();
    }
    return n;
}

bool AVQosInit(void*, signed char) {
    return CAVQosManager::Init();
}
void AVQosRelease() {
    CAVQosManager::Release();
}
IAVQosClientS* AVQosCreateClientS(int mediaType, uint32_t toID, uint32_t toParam) {
    return CAVQosManager::CreateClientS(mediaType, toID, toParam);
}
void AVQosDestroyClientS(IAVQosClientS* client) {
    CAVQosManager::DestroyClientS(client);
}
IAVQosClientR* AVQosCreateClientR(int mediaType, uint32_t fromID, uint32_t fromParam) {
    return CAVQosManager::CreateClientR(mediaType, fromID, fromParam);
}
void AVQosDestroyClientR(IAVQosClientR* client) {
    CAVQosManager::DestroyClientR(client);
}
IAVQosServer* AVQosCreateServer(int mediaType) {
    return CAVQosManager::CreateServer(mediaType);
}
void AVQosDestroyServer(IAVQosServer* server) {
    CAVQosManager::DestroyServer(server);
}

}  // namespace AVQOS_TRANSFER
