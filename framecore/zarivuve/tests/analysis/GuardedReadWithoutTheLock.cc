// expect: reading variable 'm_nCount' requires holding mutex 'm_Lock'
#include "framecore/zarivuve/WMutex.h"

class Counter {
public:
    int Get() const { return m_nCount; }

private:
    mutable ZARIVUVE::WMutex m_Lock;
    int m_nCount QV_GUARDED_BY(m_Lock) = 0;
};

int Read(const Counter& c) {
    return c.Get();
}
