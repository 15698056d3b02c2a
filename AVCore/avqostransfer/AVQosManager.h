// Process-wide owner of the QoS library: the start count, the timer service with the once-a-second
// check timer that runs every relay endpoint's and receiving client's feedback, the lists of live
// objects, the pool of relay receiver items and the library's logger.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>

#include "AVCore/avqostransfer/AVQosClientR.h"
#include "AVCore/avqostransfer/AVQosClientS.h"
#include "AVCore/avqostransfer/AVQosServer.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WThreadChecker.h"
#include "framecore/zarivuve/WTimerManager.h"

namespace AVQOS_TRANSFER {

class CAVQosManager {
public:
    CAVQosManager() = delete;

    static bool Init();
    static void Release();
    // The check timer's step, on the timer service's thread; a plain call for tests.
    static int TimerCallback(unsigned int timerID, unsigned long long user);

    static IAVQosClientS* CreateClientS(int mediaType, uint32_t toID, uint32_t toParam);
    static void DestroyClientS(IAVQosClientS* client);
    static IAVQosClientR* CreateClientR(int mediaType, uint32_t fromID, uint32_t fromParam);
    static void DestroyClientR(IAVQosClientR* client);
    static IAVQosServer* CreateServer(int mediaType);
    static void DestroyServer(IAVQosServer* server);

    static bool IsInitialized();
    // 0 while the library is stopped (or its timer could not be started).
    static uint32_t CheckTimerID();
    static size_t LiveObjects();
    // The relay endpoints' receiver items; emptied by the last Release.
    static ZARIVUVE::WElementAllocator<ReceiverItem>& ReceiverAllocator();

private:
    static int m_nInitCount;
    static bool m_bInitialized;
    static ZARIVUVE::WTimerManager* m_pTimerManager;
    static std::atomic<uint32_t> m_nCheckTimerID;
    static std::list<CAVQosClientS*> m_lsClientS QV_GUARDED_BY(m_cslock);
    static std::list<CAVQosClientR*> m_lsClientR QV_GUARDED_BY(m_crlock);
    static std::list<CAVQosServer*> m_lsServer QV_GUARDED_BY(m_slock);
    static ZARIVUVE::WLock m_cslock;
    static ZARIVUVE::WLock m_crlock;
    static ZARIVUVE::WLock m_slock;
    static ZARIVUVE::WMutex m_initLock;
    static ZARIVUVE::WElementAllocator<ReceiverItem> m_ReceiverAllocator;
    // The thread of the timer service Init started (each start makes a new one).
    static ZARIVUVE::WThreadChecker m_TimerThread;
};

}  // namespace AVQOS_TRANSFER
