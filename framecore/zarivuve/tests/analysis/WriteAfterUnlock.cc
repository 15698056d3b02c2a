// expect: writing variable 'm_bReady' requires holding mutex 'm_Lock' exclusively
#include "framecore/zarivuve/WMutex.h"

class Gate {
public:
    void Open() {
        ZARIVUVE::WMutexLock hold(m_Lock);
        hold.UnLock();
        m_bReady = true;
    }

private:
    ZARIVUVE::WMutex m_Lock;
    bool m_bReady QV_GUARDED_BY(m_Lock) = false;
};
