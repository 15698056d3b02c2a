#include "WMemoryAllocator.h"

#include <bit>
#include <cstdint>
#include <new>

namespace ZARIVUVE {

WMemoryAllocator::WMemoryAllocator() = default;

WMemoryAllocator::~WMemoryAllocator() {
    Clear();
}

bool WMemoryAllocator::Init2(uint32_t alignment, uint32_t largest, uint32_t batch) {
    Clear();
    m_dwShift = alignment == 0 ? 0 : static_cast<uint32_t>(std::bit_width(alignment) - 1);
    m_dwMinSize = 1u << m_dwShift;
    m_dwMaxSize = largest;
    m_dwBatch = batch;

    // x = how many smallest units the largest request spans. One class per
    // power of two up to the first that covers x, so that every request up
    // to `largest` has a class even when largest/smallest is no power of two.
    const uint64_t units = (static_cast<uint64_t>(largest) + m_dwMinSize - 1) >> m_dwShift;
    if (units == 0) return true;
    uint32_t count = static_cast<uint32_t>(std::bit_width(units - 1)) + 1;
    // Class sizes stay 32-bit; a request above the top class then fails.
    while (count > 0 && (static_cast<uint64_t>(m_dwMinSize) << (count - 1)) > UINT32_MAX) --count;
    m_Classes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto* c = new SizeClass;
        c->bufferSize = static_cast<uint32_t>(static_cast<uint64_t>(m_dwMinSize) << i);
        m_Classes.push_back(c);
    }
    return true;
}

bool WMemoryAllocator::Init(uint32_t count, uint32_t size, uint32_t alignment, uint32_t largest,
                            uint32_t batch) {
    Init2(alignment, largest, batch);
    return BatchAlloc(size, count);
}

int WMemoryAllocator::ClassOf(uint32_t size) const {
    const uint64_t units = (static_cast<uint64_t>(size) + m_dwMinSize - 1) >> m_dwShift;
    // ceil(log2(units)); a size of 0 belongs to class 0.
    const uint32_t index = units <= 1 ? 0 : static_cast<uint32_t>(std::bit_width(units - 1));
    if (index >= m_Classes.size()) return -1;
    return static_cast<int>(index);
}

uint32_t WMemoryAllocator::GetClassSize(uint32_t index) const {
    return index < m_Classes.size() ? m_Classes[index]->bufferSize : 0;
}

WBuffer* WMemoryAllocator::Alloc(uint32_t size) {
    if (size > m_dwMaxSize) return nullptr;
    const int index = ClassOf(size);
    if (index < 0) return nullptr;
    SizeClass& c = *m_Classes[index];
    WAutoLock lock(&c.lock);
    if (!c.head && !BatchAlloc(size, m_dwBatch)) return nullptr;
    WBuffer* buffer = c.head;
    if (!buffer) return nullptr;
    c.head = buffer->m_pNextFree;
    buffer->m_pNextFree = nullptr;
    return buffer;
}

bool WMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count) {
    const int index = ClassOf(size);
    if (index < 0 || count == 0) return false;
    SizeClass& c = *m_Classes[index];
    const uint64_t bytes = static_cast<uint64_t>(c.bufferSize) * count;
    if (bytes > SIZE_MAX) return false;

    uint8_t* data = new (std::nothrow) uint8_t[bytes];
    WBuffer* buffers = data ? new (std::nothrow) WBuffer[count] : nullptr;
    if (!buffers) {
        delete[] data;
        return false;
    }
    for (uint32_t j = 0; j < count; ++j) {
        WBuffer& b = buffers[j];
        b.m_pData = data + static_cast<uint64_t>(j) * c.bufferSize;
        b.m_dwBufferSize = c.bufferSize;
        b.m_pAllocator = this;
    }
    {
        WAutoLock lock(&m_BlockLock);
        try {
            m_DataBlocks.push_back(data);
            m_BufferBlocks.push_back(buffers);
        } catch (...) {
            if (!m_DataBlocks.empty() && m_DataBlocks.back() == data) m_DataBlocks.pop_back();
            delete[] buffers;
            delete[] data;
            return false;
        }
        ++m_dwBatchCount;
        m_dwMemorySize += static_cast<uint32_t>(bytes);
        m_dwBufferCount += count;
    }
    WAutoLock lock(&c.lock);
    for (uint32_t j = 0; j < count; ++j) {
        buffers[j].m_pNextFree = c.head;
        c.head = &buffers[j];
    }
    return true;
}

void WMemoryAllocator::Free(WBuffer* buffer) {
    if (!buffer || buffer->m_pAllocator != this) return;
    const int index = ClassOf(buffer->m_dwBufferSize);
    if (index < 0) return;
    SizeClass& c = *m_Classes[index];
    // A buffer of a former class layout would overrun a class of another size.
    if (c.bufferSize != buffer->m_dwBufferSize) return;
    WAutoLock lock(&c.lock);
    buffer->m_pNextFree = c.head;
    c.head = buffer;
    buffer->AddRef();
}

void WMemoryAllocator::Clear() {
    for (SizeClass* c : m_Classes) delete c;
    m_Classes.clear();
    WAutoLock lock(&m_BlockLock);
    for (WBuffer* block : m_BufferBlocks) delete[] block;
    for (uint8_t* block : m_DataBlocks) delete[] block;
    m_BufferBlocks.clear();
    m_DataBlocks.clear();
    m_dwBatchCount = 0;
    m_dwMemorySize = 0;
    m_dwBufferCount = 0;
}

uint32_t WMemoryAllocator::GetBatchCount() {
    WAutoLock lock(&m_BlockLock);
    return m_dwBatchCount;
}

uint32_t WMemoryAllocator::GetMemorySize() {
    WAutoLock lock(&m_BlockLock);
    return m_dwMemorySize;
}

uint32_t WMemoryAllocator::GetBufferCount() {
    WAutoLock lock(&m_BlockLock);
    return m_dwBufferCount;
}

}  // namespace ZARIVUVE
