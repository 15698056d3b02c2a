// expect: calling function 'BumpLocked' requires holding mutex 'm_Lock' exclusively
#include "framecore/zarivuve/WLock.h"

class Counter {
public:
    void Bump() { BumpLocked(); }

private:
    void BumpLocked() QV_REQUIRES(m_Lock) { ++m_nCount; }
    ZARIVUVE::WLock m_Lock;
    int m_nCount QV_GUARDED_BY(m_Lock) = 0;
};
