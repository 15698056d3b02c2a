// Bounded non-blocking queue of element pointers.
#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>

#include "framecore/zarivuve/WLock.h"

namespace ZARIVUVE {

// The ring of WMsgQueue without its semaphore: pushing and popping never
// wait. Used where the owner is told of new elements by a notification and
// then drains the queue.
template <typename T>
class SimpleMsgQueue {
public:
    explicit SimpleMsgQueue(uint32_t capacity)
        : m_nMaxMsgCount(capacity > static_cast<uint32_t>(INT32_MAX - 1) ? INT32_MAX - 1
                                                                         : static_cast<int32_t>(capacity)) {
        m_ppRing = new (std::nothrow) T*[static_cast<size_t>(m_nMaxMsgCount) + 1];
        if (!m_ppRing) m_nMaxMsgCount = 0;
    }

    virtual ~SimpleMsgQueue() {
        m_bStopped.store(true);
        WAutoLock lock(&m_Lock);
        delete[] m_ppRing;
        m_ppRing = nullptr;
        m_nMsgCount = 0;
    }

    SimpleMsgQueue(const SimpleMsgQueue&) = delete;
    SimpleMsgQueue& operator=(const SimpleMsgQueue&) = delete;

    // False when stopped or full; `count` receives the new count.
    bool PushMsg(T* item, uint32_t* count) {
        if (m_bStopped.load()) return false;
        WAutoLock lock(&m_Lock);
        if (!m_ppRing || m_nMsgCount >= m_nMaxMsgCount) return false;
        m_ppRing[m_nWrite] = item;
        m_nWrite = Next(m_nWrite);
        ++m_nMsgCount;
        if (count) *count = static_cast<uint32_t>(m_nMsgCount);
        return true;
    }

    // Never waits: the time-out is accepted for symmetry with WMsgQueue.
    // Null when stopped or empty; `count` receives the number left.
    T* PopMsg(uint32_t /*ms*/, uint32_t* count) {
        if (m_bStopped.load()) return nullptr;
        WAutoLock lock(&m_Lock);
        if (!m_ppRing || m_nMsgCount == 0) return nullptr;
        T* item = m_ppRing[m_nRead];
        m_nRead = Next(m_nRead);
        --m_nMsgCount;
        if (count) *count = static_cast<uint32_t>(m_nMsgCount);
        return item;
    }

private:
    int32_t Next(int32_t index) const { return index >= m_nMaxMsgCount ? 0 : index + 1; }

    int32_t m_nMaxMsgCount;
    int32_t m_nMsgCount = 0;
    std::atomic<bool> m_bStopped{false};
    WLock m_Lock;
    T** m_ppRing = nullptr;
    int32_t m_nRead = 0;
    int32_t m_nWrite = 0;
};

}  // namespace ZARIVUVE
