// Free-list pool of elements that grows in batches.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "framecore/zarivuve/WLock.h"

namespace ZARIVUVE {

// Elements are made a batch at a time and never return to the heap one by
// one: `Free` appends them to the free list and `Alloc` takes the head, so a
// post or a packet costs no allocation once the pool is warm. Elements of a
// class type are constructed once, when their batch is made, and destroyed
// only with their batch (`Clear`, destructor).
template <typename T>
class WElementAllocator {
public:
    struct it {
        T value;
        it* next = nullptr;
    };

    explicit WElementAllocator(uint32_t batch) : m_dwBatch(batch) {}
    virtual ~WElementAllocator() { Clear(); }

    WElementAllocator(const WElementAllocator&) = delete;
    WElementAllocator& operator=(const WElementAllocator&) = delete;

    // The head of the free list, after making a batch when the list is empty;
    // null when no batch can be made.
    T* Alloc() {
        WAutoLock lock(&m_Lock);
        if (!m_pHead && !BatchAlloc(m_dwBatch)) return nullptr;
        if (!m_pHead) return nullptr;
        it* e = m_pHead;
        m_pHead = e->next;
        if (!m_pHead) m_pTail = nullptr;
        e->next = nullptr;
        --m_dwFree;
        return &e->value;
    }

    // Makes one block of n elements and pushes them onto the head of the free
    // list in array order, so a fresh batch is handed out from its last
    // element to its first.
    bool BatchAlloc(uint32_t n) {
        if (n == 0) return false;
        it* block = new (std::nothrow) it[n];
        if (!block) return false;
        WAutoLock lock(&m_Lock);
        try {
            m_Blocks.push_back(block);
        } catch (...) {
            delete[] block;
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            block[i].next = m_pHead;
            if (!m_pHead) m_pTail = &block[i];
            m_pHead = &block[i];
        }
        m_dwMade += n;
        m_dwFree += n;
        return true;
    }

    // Appends the element at the tail: freed elements are reused oldest-freed
    // first. Null is ignored.
    void Free(T* p) {
        if (!p) return;
        // `value` is the first member of `it`, so both share an address.
        it* e = reinterpret_cast<it*>(p);
        WAutoLock lock(&m_Lock);
        e->next = nullptr;
        if (m_pTail)
            m_pTail->next = e;
        else
            m_pHead = e;
        m_pTail = e;
        ++m_dwFree;
    }

    // Destroys every block with its elements. Only for a pool no other thread
    // uses any more (owner shutdown, destructor).
    void Clear() {
        WAutoLock lock(&m_Lock);
        for (it* block : m_Blocks) delete[] block;
        m_Blocks.clear();
        m_pHead = nullptr;
        m_pTail = nullptr;
        m_dwMade = 0;
        m_dwFree = 0;
    }

    // Elements made so far and elements now on the free list.
    uint32_t GetAllocCount() {
        WAutoLock lock(&m_Lock);
        return m_dwMade;
    }
    uint32_t GetFreeCount() {
        WAutoLock lock(&m_Lock);
        return m_dwFree;
    }

private:
    std::vector<it*> m_Blocks;
    uint32_t m_dwBatch;
    uint32_t m_dwMade = 0;
    uint32_t m_dwFree = 0;
    WLock m_Lock;
    it* m_pHead = nullptr;
    it* m_pTail = nullptr;
};

}  // namespace ZARIVUVE
