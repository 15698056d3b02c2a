// Recursive mutex and its scoped holder.
#pragma once

#include <pthread.h>

namespace ZARIVUVE {

// A recursive POSIX mutex: the holder may lock it again and must unlock it as
// many times. Every lock of the system is one of these, so code that calls
// back into its own object while holding the lock does not deadlock.
class WLock {
public:
    WLock();
    virtual ~WLock();

    WLock(const WLock&) = delete;
    WLock& operator=(const WLock&) = delete;

    // Both return the POSIX result (0 on success).
    int Lock();
    int UnLock();
    // True when the lock was taken (also when the caller already held it).
    bool TryLock();

private:
    pthread_mutexattr_t m_Attr;
    pthread_mutex_t m_Mutex;
};

// Holds a lock for the lifetime of a scope. A null lock is accepted and
// ignored, so optional locking needs no branch at the call site.
class WAutoLock {
public:
    explicit WAutoLock(WLock* lock) : m_pLock(lock) {
        if (m_pLock) m_pLock->Lock();
    }
    virtual ~WAutoLock() {
        if (m_pLock) m_pLock->UnLock();
    }

    WAutoLock(const WAutoLock&) = delete;
    WAutoLock& operator=(const WAutoLock&) = delete;

private:
    WLock* m_pLock;
};

}  // namespace ZARIVUVE
