// A fixed set of buffers handed between a producing and a consuming thread.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "framecore/zarivuve/WBaseDefs.h"
#include "framecore/zarivuve/WFlexBuffer.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WSemaphore.h"

namespace ZARIVUVE {

// Every buffer exists from construction to destruction and is at any time on
// the free list, on the busy (filled) list or held by a user. The producer
// loops GetFreeBuffer, fill, AddBusyBuffer; the consumer GetBusyBuffer,
// consume, AddFreeBuffer. Both lists are oldest first, and each list's
// semaphore counts its entries.
//
// T derives from WFlexBuffer and is default-constructible.
template <typename T>
class WPoolTemplate {
public:
    static constexpr uint32_t kWaitSliceMs = 50;

    WPoolTemplate(uint32_t count, uint32_t size)
        : m_dwCount(count > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : count),
          m_dwSize(size),
          m_BusyList(m_dwCount),
          m_FreeList(m_dwCount),
          m_BusySemaphore(0, static_cast<int32_t>(m_dwCount)),
          m_FreeSemaphore(0, static_cast<int32_t>(m_dwCount)) {
        m_AllList.reserve(m_dwCount);
        for (uint32_t i = 0; i < m_dwCount; ++i) {
            T* buffer = new T();
            buffer->CheckSize(size);
            buffer->SetDataLen(0);
            m_AllList.push_back(buffer);
            m_FreeList.PushBack(buffer);
        }
        m_FreeSemaphore.ReleaseSemaphore(static_cast<int32_t>(m_dwCount));
    }

    // The owner stops every thread using the pool first.
    virtual ~WPoolTemplate() {
        m_bStop.store(true);
        {
            WAutoLock lock(&m_BusyLock);
            m_BusyList.Clear();
        }
        {
            WAutoLock lock(&m_FreeLock);
            m_FreeList.Clear();
        }
        for (T* buffer : m_AllList) delete buffer;
        m_AllList.clear();
    }

    WPoolTemplate(const WPoolTemplate&) = delete;
    WPoolTemplate& operator=(const WPoolTemplate&) = delete;

    // The oldest free buffer, waiting up to `ms` (0 = not at all,
    // 0xFFFFFFFF = until one comes or the pool stops); null on time-out or
    // while the pool is stopped.
    T* GetFreeBuffer(uint32_t ms) { return Get(m_FreeList, m_FreeLock, m_FreeSemaphore, ms); }
    // Appends a filled buffer for the consumer; null is ignored.
    void AddBusyBuffer(T* buffer) { Add(m_BusyList, m_BusyLock, m_BusySemaphore, buffer); }
    T* GetBusyBuffer(uint32_t ms) { return Get(m_BusyList, m_BusyLock, m_BusySemaphore, ms); }
    void AddFreeBuffer(T* buffer) { Add(m_FreeList, m_FreeLock, m_FreeSemaphore, buffer); }

    // Moves up to `count` busy buffers (0 = all) back to the free list without
    // waiting: oldest first for newest == 0, newest first for 1, nothing for
    // any other value. A buffer whose unit a waiting consumer has already
    // taken stays for that consumer.
    void ClearBusyBuffer(uint32_t count, uint8_t newest) {
        if (newest > 1) return;
        WAutoLock busyLock(&m_BusyLock);
        WAutoLock freeLock(&m_FreeLock);
        for (uint32_t moved = 0; count == 0 || moved < count; ++moved) {
            if (m_bStop.load() || m_BusyList.Empty()) break;
            if (m_BusySemaphore.WaitSemaphore(0) != 0) break;
            T* buffer = newest ? m_BusyList.PopBack() : m_BusyList.PopFront();
            m_FreeList.PushBack(buffer);
            m_FreeSemaphore.ReleaseSemaphore(1);
        }
    }

    // Stopping makes every wait and every further get return null; clearing
    // the flag reopens the pool.
    void SetStopFlag(bool stop) { m_bStop.store(stop); }
    bool IsStopped() const { return m_bStop.load(); }

    uint32_t GetBufferCount() const { return m_dwCount; }
    uint32_t GetBufferSize() const { return m_dwSize; }

private:
    // A ring of at most `capacity` pointers: each list can hold every buffer
    // of the pool, so moving buffers never allocates.
    class Ring {
    public:
        explicit Ring(uint32_t capacity) : m_Slots(capacity) {}
        bool Empty() const { return m_dwLen == 0; }
        bool Full() const { return m_dwLen == m_Slots.size(); }
        void PushBack(T* p) {
            m_Slots[(m_dwHead + m_dwLen) % m_Slots.size()] = p;
            ++m_dwLen;
        }
        T* PopFront() {
            T* p = m_Slots[m_dwHead];
            m_dwHead = (m_dwHead + 1) % m_Slots.size();
            --m_dwLen;
            return p;
        }
        T* PopBack() {
            --m_dwLen;
            return m_Slots[(m_dwHead + m_dwLen) % m_Slots.size()];
        }
        void Clear() { m_dwHead = m_dwLen = 0; }

    private:
        std::vector<T*> m_Slots;
        uint32_t m_dwHead = 0;
        uint32_t m_dwLen = 0;
    };

    T* Get(Ring& list, WLock& lock, WSemaphore& semaphore, uint32_t ms) {
        if (m_bStop.load()) return nullptr;
        const uint64_t start = detail::MonotonicUs();
        uint32_t waited = 0;
        for (;;) {
            uint32_t slice = kWaitSliceMs;
            if (ms != WAIT_INFINITE && ms - waited < slice) slice = ms - waited;
            if (semaphore.WaitSemaphore(slice) == 0) break;
            if (ms != WAIT_INFINITE) {
                const uint64_t elapsed = detail::ElapsedMs(start);
                if (elapsed >= ms) return nullptr;
                waited = static_cast<uint32_t>(elapsed);
            }
            if (m_bStop.load()) return nullptr;
        }
        WAutoLock guard(&lock);
        // Each entry holds one unit, so the list has an entry here.
        if (list.Empty()) return nullptr;
        return list.PopFront();
    }

    void Add(Ring& list, WLock& lock, WSemaphore& semaphore, T* buffer) {
        if (!buffer) return;
        {
            WAutoLock guard(&lock);
            // A list already holds every buffer: the extra one is not ours.
            if (list.Full()) return;
            list.PushBack(buffer);
        }
        semaphore.ReleaseSemaphore(1);
    }

    std::atomic<bool> m_bStop{false};
    uint32_t m_dwCount;
    uint32_t m_dwSize;
    WLock m_FreeLock;
    WLock m_BusyLock;
    Ring m_BusyList;
    Ring m_FreeList;
    std::vector<T*> m_AllList;
    WSemaphore m_BusySemaphore;
    WSemaphore m_FreeSemaphore;
};

}  // namespace ZARIVUVE
