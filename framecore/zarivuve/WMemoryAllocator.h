// Reference-counted buffers in power-of-two size classes.
#pragma once

#include <cstdint>
#include <vector>

#include "WBuffer.h"
#include "WLock.h"

namespace ZARIVUVE {

// Class i holds buffers of smallest x 2^i bytes; a request goes to the
// smallest class that fits it. Buffers are made a batch at a time from one
// data block and cycle between their class's free list and their users
// until Clear. Each class has its own lock, so threads asking for different
// sizes do not contend.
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

    uint32_t GetClassCount() const { return static_cast<uint32_t>(m_Classes.size()); }
    // 0 for an index without a class.
    uint32_t GetClassSize(uint32_t index) const;
    uint32_t GetSmallestSize() const { return m_dwMinSize; }
    uint32_t GetShift() const { return m_dwShift; }
    uint32_t GetLargestSize() const { return m_dwMaxSize; }
    // Statistics since the last Clear.
    uint32_t GetBatchCount();
    uint32_t GetMemorySize();
    uint32_t GetBufferCount();

private:
    struct SizeClass {
        WLock lock;
        WBuffer* head = nullptr;
        uint32_t bufferSize = 0;
    };

    // The index of the smallest class whose buffers hold `size`, or -1.
    int ClassOf(uint32_t size) const;

    uint32_t m_dwMinSize = 256;
    uint32_t m_dwShift = 8;
    uint32_t m_dwMaxSize = 0x40000;
    uint32_t m_dwBatch = 10;
    std::vector<SizeClass*> m_Classes;
    uint32_t m_dwBatchCount = 0;
    uint32_t m_dwMemorySize = 0;
    uint32_t m_dwBufferCount = 0;
    WLock m_BlockLock;
    std::vector<uint8_t*> m_DataBlocks;
    std::vector<WBuffer*> m_BufferBlocks;
};

}  // namespace ZARIVUVE
