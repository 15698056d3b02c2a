/*
 * Serves buffers from a table of size classes: Alloc finds the class and passes the table a
 * callback that makes a batch, while Free hands buffers back for reuse.
 */
#include "framecore/zarivuve/WMemoryAllocator.h"

#include <cstdint>

namespace ZARIVUVE {

WMemoryAllocator::WMemoryAllocator() = default;

WMemoryAllocator::~WMemoryAllocator() {
    Clear();
}

bool WMemoryAllocator::Init2(uint32_t alignment, uint32_t largest, uint32_t batch) {
    m_Table.Init(alignment, largest);
    m_dwBatch = batch;
    return true;
}

bool WMemoryAllocator::Init(uint32_t count, uint32_t size, uint32_t alignment, uint32_t largest,
                            uint32_t batch) {
    // Comes first because BatchAlloc looks up its class in the table built here.
    Init2(alignment, largest, batch);
    return BatchAlloc(size, count);
}

WBuffer* WMemoryAllocator::Alloc(uint32_t size) {
    if (size > m_Table.GetLargestSize()) return nullptr;
    const int index = m_Table.ClassOf(size);
    if (index < 0) return nullptr;
    // Buffers wait in their class already holding their next user's reference.
    return m_Table.Take(
        index, [&] { BatchAlloc(size, m_dwBatch); }, [](WBuffer*) {});
}

bool WMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count) {
    return m_Table.MakeBatch(m_Table.ClassOf(size), count, SIZE_MAX, [](uint64_t) {});
}

void WMemoryAllocator::Free(WBuffer* buffer) {
    // The reference added here belongs to the next user, which is why the last callback in Alloc
    // is empty.
    m_Table.Return(buffer, [](WBuffer* b) { b->AddRef(); });
}

void WMemoryAllocator::Clear() {
    m_Table.Clear();
}

}  // namespace ZARIVUVE
