// Live objects by a key that is never reused. Callbacks that arrive on
// library threads (session notifications, timers) find their object through
// it and run under its lock, so that none reaches an object once it has left
// the registry, and none is still running when Remove returns. Any thread.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "framecore/zarivuve/WMutex.h"

namespace WMultiAVMP {

template <class T>
class LiveRegistry {
public:
    uint64_t NewKey() {
        ZARIVUVE::WMutexLock hold(m_Lock);
        return m_qwNext++;
    }
    void Add(uint64_t key, T* object) {
        ZARIVUVE::WMutexLock hold(m_Lock);
        m_Live[key] = object;
    }
    void Remove(uint64_t key) {
        ZARIVUVE::WMutexLock hold(m_Lock);
        m_Live.erase(key);
    }
    // Calls fn(object) under the lock when the key is live.
    template <class F>
    void With(uint64_t key, F&& fn) {
        ZARIVUVE::WMutexLock hold(m_Lock);
        auto it = m_Live.find(key);
        if (it != m_Live.end()) fn(*it->second);
    }

private:
    ZARIVUVE::WMutex m_Lock;
    std::unordered_map<uint64_t, T*> m_Live QV_GUARDED_BY(m_Lock);
    uint64_t m_qwNext QV_GUARDED_BY(m_Lock) = 1;
};

}  // namespace WMultiAVMP
