// Reference-counted buffers in power-of-two size classes.
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WBuffer.h"
#include "framecore/zarivuve/WSizeClassTable.h"

namespace ZARIVUVE {

// WSizeClassTable's classes behind plain calls: a buffer leaves its class
// with one reference and its last Release brings it back.
class WMemoryAllocator {
public:
    WMemoryAllocator();
    virtual ~WMemoryAllocator();

    WMemoryAllocator(const WMemoryAllocator&) = delete;
    WMemoryAllocator& operator=(const WMemoryAllocator&) = delete;

    // Clears, then builds the classes from 2^floor(log2(alignment)) up to
    // the first class that holds `largest`. Every buffer handed out before
    // is destroyed: only for an allocator nobody uses.
    bool Init2(uint32_t alignment, uint32_t largest, uint32_t batch);
    // Init2, then makes `count` buffers of the class of `size` in advance.
    bool Init(uint32_t count, uint32_t size, uint32_t alignment, uint32_t largest, uint32_t batch);

    // A buffer of at least `size` bytes with one reference, length 0 and
    // user value 0 (its bytes are not cleared); null above the largest size
    // or when no buffer can be made.
    WBuffer* Alloc(uint32_t size);
    // Makes `count` buffers of the class of `size`; false when no class
    // holds it or memory is short.
    bool BatchAlloc(uint32_t size, uint32_t count);
    // Takes back a buffer whose count fell to 0 (WBuffer::Release calls it).
    // A buffer of another allocator or of no current class is not taken.
    void Free(WBuffer* buffer);
    void Clear();

    uint32_t GetClassCount() const { return m_Table.GetClassCount(); }
    // 0 for an index without a class.
    uint32_t GetClassSize(uint32_t index) const { return m_Table.GetClassSize(index); }
    uint32_t GetSmallestSize() const { return m_Table.GetSmallestSize(); }
    uint32_t GetShift() const { return m_Table.GetShift(); }
    uint32_t GetLargestSize() const { return m_Table.GetLargestSize(); }
    // Statistics since the last Clear.
    uint32_t GetBatchCount() { return m_Table.GetBatchCount(); }
    uint32_t GetMemorySize() { return m_Table.GetMemorySize(); }
    uint32_t GetBufferCount() { return m_Table.GetBufferCount(); }

private:
    uint32_t m_dwBatch = 10;
    WSizeClassTable<WBuffer, WMemoryAllocator> m_Table{this};
};

}  // namespace ZARIVUVE
