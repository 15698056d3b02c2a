// Bounded blocking queue of element pointers.
#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>

#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WSemaphore.h"

namespace ZARIVUVE {

// A ring of capacity + 1 slots filled by any number of producers and drained
// by consumers that may wait. The queue never owns its elements: they belong
// to whichever pool they came from. A full queue refuses the push; callers
// decide what a refusal means, the queue never stops the program.
template <typename T>
class WMsgQueue {
public:
    explicit WMsgQueue(uint32_t capacity)
        : m_dwMaxMsgCount(capacity > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : capacity),
          m_Semaphore(0, static_cast<int32_t>(m_dwMaxMsgCount)) {
        m_ppRing = new (std::nothrow) T*[static_cast<size_t>(capacity) + 1];
        // Without its ring the queue refuses every push rather than fail later.
        if (!m_ppRing) m_dwMaxMsgCount = 0;
    }

    virtual ~WMsgQueue() {
        m_bStopped.store(true);
        WAutoLock lock(&m_Lock);
        delete[] m_ppRing;
        m_ppRing = nullptr;
        m_dwMsgCount = 0;
        m_dwRead = 0;
        m_dwWrite = 0;
    }

    WMsgQueue(const WMsgQueue&) = delete;
    WMsgQueue& operator=(const WMsgQueue&) = delete;

    // False when the queue is stopped or full; `count` receives the new count.
    bool PushMsg(T* item, uint32_t* count) {
        if (m_bStopped.load()) return false;
        {
            WAutoLock lock(&m_Lock);
            if (!m_ppRing || m_dwMsgCount >= m_dwMaxMsgCount) return false;
            m_ppRing[m_dwWrite] = item;
            m_dwWrite = Next(m_dwWrite);
            ++m_dwMsgCount;
            if (count) *count = m_dwMsgCount;
        }
        // Released outside the ring lock: no thread ever waits on the
        // semaphore while holding the lock.
        m_Semaphore.ReleaseSemaphore(1);
        return true;
    }

    // Waits up to `ms` (0 = not at all, 0xFFFFFFFF = without limit) for an
    // element; null on time-out or when the queue is stopped. `count`
    // receives the number left.
    T* PopMsg(uint32_t ms, uint32_t* count) {
        if (m_bStopped.load()) return nullptr;
        if (m_Semaphore.WaitSemaphore(ms) != 0) return nullptr;
        if (m_bStopped.load()) return nullptr;
        WAutoLock lock(&m_Lock);
        // Every queued element holds exactly one semaphore unit, so the ring
        // cannot be empty here; the check only guards against misuse.
        if (!m_ppRing || m_dwMsgCount == 0) return nullptr;
        T* item = m_ppRing[m_dwRead];
        m_dwRead = Next(m_dwRead);
        --m_dwMsgCount;
        if (count) *count = m_dwMsgCount;
        return item;
    }

private:
    uint32_t Next(uint32_t index) const { return index >= m_dwMaxMsgCount ? 0 : index + 1; }

    std::atomic<bool> m_bStopped{false};
    uint32_t m_dwMaxMsgCount;
    uint32_t m_dwMsgCount = 0;
    T** m_ppRing = nullptr;
    uint32_t m_dwRead = 0;
    uint32_t m_dwWrite = 0;
    WSemaphore m_Semaphore;
    WLock m_Lock;
};

}  // namespace ZARIVUVE
