// Reference-counted base object.
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WLock.h"

namespace ZARIVUVE {

// The creator holds the first reference; the last Release deletes the object
// through its virtual destructor, so it must live on the heap.
class WBaseObject {
public:
    explicit WBaseObject(uint32_t initialRefs = 1) : m_dwRefCount(initialRefs) {}
    virtual ~WBaseObject() = default;

    WBaseObject(const WBaseObject&) = delete;
    WBaseObject& operator=(const WBaseObject&) = delete;

    // Both return the new count.
    virtual uint32_t Release();
    virtual uint32_t AddRef();

protected:
    uint32_t m_dwRefCount;
    WLock m_Lock;
};

}  // namespace ZARIVUVE
