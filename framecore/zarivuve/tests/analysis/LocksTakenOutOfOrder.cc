// expect: mutex 'm_Outer' must be acquired before 'm_Inner'
#include "framecore/zarivuve/WMutex.h"

class Pair {
public:
    void Swap() {
        ZARIVUVE::WMutexLock inner(m_Inner);
        ZARIVUVE::WMutexLock outer(m_Outer);
    }

private:
    ZARIVUVE::WMutex m_Outer;
    ZARIVUVE::WMutex m_Inner QV_ACQUIRED_AFTER(m_Outer);
};
