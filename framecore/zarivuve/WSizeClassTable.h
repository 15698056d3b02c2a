// Power-of-two size classes of pooled buffers, the scheme behind the
// allocators of the base library and of the framework.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <new>
#include <vector>

#include "framecore/zarivuve/WLock.h"

namespace ZARIVUVE {

// Class i holds buffers of smallest x 2^i bytes; a request goes to the
// smallest class that fits it. Buffers are made a batch at a time, one data
// block and one Buffer array a batch, both kept until Clear; in between the
// buffers cycle between their class's free list and their users. Each class
// has its own lock, so threads asking for different sizes do not contend.
//
// Buffer is default-constructible and lets the table (a friend) reach
// m_pData, m_dwBufferSize, m_pNextFree and m_pAllocator (an Owner*). What is
// the owner's own (references, statistics, logging) it adds through the hooks,
// which run under the lock the step holds.
template <class Buffer, class Owner>
class WSizeClassTable {
public:
    explicit WSizeClassTable(Owner* owner) : m_pOwner(owner) {}
    ~WSizeClassTable() { Clear(); }

    WSizeClassTable(const WSizeClassTable&) = delete;
    WSizeClassTable& operator=(const WSizeClassTable&) = delete;

    // Clears, then builds the classes from 2^floor(log2(alignment)) up to the
    // first class that holds `largest`; returns the class count.
    uint32_t Init(uint32_t alignment, uint32_t largest) {
        Clear();
        m_dwShift = alignment == 0 ? 0 : static_cast<uint32_t>(std::bit_width(alignment) - 1);
        m_dwMinSize = 1u << m_dwShift;
        m_dwMaxSize = largest;
        // x = how many smallest units the largest request spans. One class per
        // power of two up to the first that covers x, so that every request up
        // to `largest` has a class even when largest/smallest is no power of two.
        const uint64_t units = (static_cast<uint64_t>(largest) + m_dwMinSize - 1) >> m_dwShift;
        uint32_t count = units == 0 ? 0 : static_cast<uint32_t>(std::bit_width(units - 1)) + 1;
        // Class sizes stay 32-bit; a request above the top class then fails.
        while (count > 0 && (static_cast<uint64_t>(m_dwMinSize) << (count - 1)) > UINT32_MAX) --count;
        m_Classes.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto* c = new SizeClass;
            c->bufferSize = static_cast<uint32_t>(static_cast<uint64_t>(m_dwMinSize) << i);
            m_Classes.push_back(c);
        }
        return count;
    }

    uint32_t GetClassCount() const { return static_cast<uint32_t>(m_Classes.size()); }
    // 0 for an index without a class.
    uint32_t GetClassSize(uint32_t index) const {
        return index < m_Classes.size() ? m_Classes[index]->bufferSize : 0;
    }
    uint32_t GetSmallestSize() const { return m_dwMinSize; }
    uint32_t GetShift() const { return m_dwShift; }
    uint32_t GetLargestSize() const { return m_dwMaxSize; }
    // Since the last Clear; changed under the block lock, read without it.
    uint32_t GetBatchCount() const { return m_dwBatchCount.load(); }
    uint32_t GetMemorySize() const { return m_dwMemorySize.load(); }
    uint32_t GetBufferCount() const { return m_dwBufferCount.load(); }

    // ceil(log2(units)): the class that would hold `size` were there no limit
    // to the class count; a size of 0 belongs to class 0.
    uint32_t RawClassIndex(uint32_t size) const {
        const uint64_t units = (static_cast<uint64_t>(size) + m_dwMinSize - 1) >> m_dwShift;
        return units <= 1 ? 0 : static_cast<uint32_t>(std::bit_width(units - 1));
    }
    // The index of the smallest class whose buffers hold `size`, or -1.
    int ClassOf(uint32_t size) const {
        const uint32_t index = RawClassIndex(size);
        return index < m_Classes.size() ? static_cast<int>(index) : -1;
    }

    // Makes `count` buffers of class `index` from one data block of at most
    // `maxBytes`. made(bytes) runs under the block lock once the batch is
    // counted; then the buffers join their class. False when there is no such
    // class, `count` is 0 or memory is short.
    template <class Made>
    bool MakeBatch(int index, uint32_t count, uint64_t maxBytes, Made&& made) {
        if (index < 0 || static_cast<uint32_t>(index) >= m_Classes.size() || count == 0) return false;
        SizeClass& c = *m_Classes[index];
        const uint64_t bytes = static_cast<uint64_t>(c.bufferSize) * count;
        if (bytes > maxBytes || bytes > SIZE_MAX) return false;

        uint8_t* data = new (std::nothrow) uint8_t[bytes];
        Buffer* buffers = data ? new (std::nothrow) Buffer[count] : nullptr;
        if (!buffers) {
            delete[] data;
            return false;
        }
        for (uint32_t j = 0; j < count; ++j) {
            Buffer& b = buffers[j];
            b.m_pData = data + static_cast<uint64_t>(j) * c.bufferSize;
            b.m_dwBufferSize = c.bufferSize;
            b.m_pAllocator = m_pOwner;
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
            m_dwBatchCount.fetch_add(1);
            m_dwMemorySize.fetch_add(static_cast<uint32_t>(bytes));
            m_dwBufferCount.fetch_add(count);
            made(bytes);
        }
        WAutoLock lock(&c.lock);
        for (uint32_t j = 0; j < count; ++j) {
            buffers[j].m_pNextFree = c.head;
            c.head = &buffers[j];
        }
        return true;
    }

    // Under the lock of class `index` (one of ClassOf): its head, after
    // refill() when its list is empty, with taken(buffer) run on it; null when
    // the class stays empty.
    template <class Refill, class Taken>
    Buffer* Take(int index, Refill&& refill, Taken&& taken) {
        SizeClass& c = *m_Classes[index];
        WAutoLock lock(&c.lock);
        if (!c.head) refill();
        Buffer* buffer = c.head;
        if (!buffer) return nullptr;
        c.head = buffer->m_pNextFree;
        buffer->m_pNextFree = nullptr;
        taken(buffer);
        return buffer;
    }

    // Puts a buffer of this owner back at the head of its class, then runs
    // returned(buffer) under the class's lock. A buffer of another owner or of
    // no current class is not taken.
    template <class Returned>
    void Return(Buffer* buffer, Returned&& returned) {
        if (!buffer || buffer->m_pAllocator != m_pOwner) return;
        const int index = ClassOf(buffer->m_dwBufferSize);
        if (index < 0) return;
        SizeClass& c = *m_Classes[index];
        // A buffer of a former class layout would overrun a class of another size.
        if (c.bufferSize != buffer->m_dwBufferSize) return;
        WAutoLock lock(&c.lock);
        buffer->m_pNextFree = c.head;
        c.head = buffer;
        returned(buffer);
    }

    // Destroys every class, buffer and block and zeroes the counts. Only for a
    // table nobody uses.
    void Clear() {
        for (SizeClass* c : m_Classes) delete c;
        m_Classes.clear();
        WAutoLock lock(&m_BlockLock);
        for (Buffer* block : m_BufferBlocks) delete[] block;
        for (uint8_t* block : m_DataBlocks) delete[] block;
        m_BufferBlocks.clear();
        m_DataBlocks.clear();
        m_dwBatchCount = 0;
        m_dwMemorySize = 0;
        m_dwBufferCount = 0;
    }

private:
    struct SizeClass {
        WLock lock;
        Buffer* head = nullptr;
        uint32_t bufferSize = 0;
    };

    Owner* const m_pOwner;
    uint32_t m_dwMinSize = 256;
    uint32_t m_dwShift = 8;
    uint32_t m_dwMaxSize = 0x40000;
    std::vector<SizeClass*> m_Classes;
    // Changed under the block lock.
    std::atomic<uint32_t> m_dwBatchCount{0};
    std::atomic<uint32_t> m_dwMemorySize{0};
    std::atomic<uint32_t> m_dwBufferCount{0};
    WLock m_BlockLock;
    std::vector<uint8_t*> m_DataBlocks;
    std::vector<Buffer*> m_BufferBlocks;
};

}  // namespace ZARIVUVE
