#include "framecore/zarivuve/WBaseObject.h"

namespace ZARIVUVE {

uint32_t WBaseObject::AddRef() {
    WAutoLock lock(&m_Lock);
    return ++m_dwRefCount;
}

uint32_t WBaseObject::Release() {
    uint32_t count;
    {
        WAutoLock lock(&m_Lock);
        // A Release without a reference would wrap the count and delete the
        // object a second time.
        if (m_dwRefCount == 0) return 0;
        count = --m_dwRefCount;
    }
    if (count == 0) delete this;
    return count;
}

}  // namespace ZARIVUVE
