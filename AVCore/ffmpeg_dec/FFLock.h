// The process-wide lock under which every FFmpeg decoder context is opened and closed.
#pragma once

#include <mutex>

namespace FFMPEG_DEC {

class FFLock {
public:
    FFLock();
    virtual ~FFLock();
    void Lock();
    void UnLock();
    bool TryLock();

    FFLock(const FFLock&) = delete;
    FFLock& operator=(const FFLock&) = delete;

private:
    std::recursive_mutex m_mutex;
};

// Holds a lock for its scope; a null lock does nothing.
class FFAutoLock {
public:
    explicit FFAutoLock(FFLock* lock) : m_lock(lock) {
        if (m_lock) m_lock->Lock();
    }
    ~FFAutoLock() {
        if (m_lock) m_lock->UnLock();
    }
    FFAutoLock(const FFAutoLock&) = delete;
    FFAutoLock& operator=(const FFAutoLock&) = delete;

private:
    FFLock* m_lock;
};

extern FFLock g_lockCodec;

}  // namespace FFMPEG_DEC
