// Process-wide owner of the QoS library: the start count, the once-a-second check timer that runs
// every relay endpoint's and receiving client's feedback, and the lists of live objects.
//
// The timer is a plain thread here that calls TimerCallback about every second; it is meant to become
// the framework's timer service (ZARIVUVE::WTimerManager) once that exists. Tests switch it off with
// SetTimerThreadEnabled(false) and call TimerCallback themselves.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>

#include "AVQosClientR.h"
#include "AVQosClientS.h"
#include "AVQosServer.h"

namespace AVQOS_TRANSFER {

class CAVQosManager {
public:
    CAVQosManager() = delete;

    static bool Init();
    static void Release();
    static int TimerCallback(uint32_t timerID, uint64_t user);

    static IAVQosClientS* CreateClientS(int mediaType, uint32_t toID, uint32_t toParam);
    static void DestroyClientS(IAVQosClientS* client);
    static IAVQosClientR* CreateClientR(int mediaType, uint32_t fromID, uint32_t fromParam);
    static void DestroyClientR(IAVQosClientR* client);
    static IAVQosServer* CreateServer(int mediaType);
    static void DestroyServer(IAVQosServer* server);

    static bool IsInitialized();
    static uint32_t CheckTimerID();
    // Whether Init starts the timer thread (default true). Set before Init.
    static void SetTimerThreadEnabled(bool enabled);
    static size_t LiveObjects();

private:
    static void StartTimer();
    static void StopTimer();

    static int m_nInitCount;
    static bool m_bInitialized;
    static uint32_t m_nCheckTimerID;
    static std::list<CAVQosClientS*> m_lsClientS;
    static std::list<CAVQosClientR*> m_lsClientR;
    static std::list<CAVQosServer*> m_lsServer;
    static std::recursive_mutex m_cslock;
    static std::recursive_mutex m_crlock;
    static std::recursive_mutex m_slock;
    static std::mutex m_initLock;
};

}  // namespace AVQOS_TRANSFER
