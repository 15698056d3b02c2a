// Recursive mutex and its scoped holder, with the thread-safety attributes
// that let clang check who holds what (WThreadAnnotations.h).
#pragma once

#include <pthread.h>

#include <atomic>

#include "framecore/zarivuve/WCheck.h"
#include "framecore/zarivuve/WThreadAnnotations.h"

namespace ZARIVUVE {

// A recursive POSIX mutex: the holder may lock it again and must unlock it as
// many times, so code that calls back into its own object while holding the
// lock does not deadlock. Every lock of the system is one of these or a plain
// WMutex (WMutex.h), where nothing re-enters.
class QV_CAPABILITY("mutex") WLock {
public:
    WLock();
    virtual ~WLock();

    WLock(const WLock&) = delete;
    WLock& operator=(const WLock&) = delete;

    // Both return the POSIX result (0 on success).
    int Lock() QV_ACQUIRE();
    int UnLock() QV_RELEASE();
    // True when the lock was taken (also when the caller already held it).
    bool TryLock() QV_TRY_ACQUIRE(true);

    // With debug checks on (WCheck.h), aborts unless the calling thread
    // holds the lock; otherwise nothing. The analysis takes the lock as held
    // after it, so an entry that documents "called with the lock held" says
    // so in code.
    void AssertHeld() const QV_ASSERT_CAPABILITY(this);
    // Whether the calling thread holds the lock; always true with the debug
    // checks off. For checks only, never for deciding what to lock.
    bool HeldByCurrentThread() const;

private:
    // Tries of a contended Lock before it sleeps, some 0.3 us apart.
    static constexpr int kSpinAttempts = 8;
    pthread_mutexattr_t m_Attr;
    pthread_mutex_t m_Mutex;
    // The holder and its depth of recursion, kept only with debug checks on
    // (the fields stay so that the layout is the same in every build).
    std::atomic<int> m_Owner{0};  // CurrentThreadId()
    int m_Depth = 0;
};

// Holds a lock for the lifetime of a scope. A null lock is accepted and
// ignored, so optional locking needs no branch at the call site.
class QV_SCOPED_CAPABILITY WAutoLock {
public:
    explicit WAutoLock(WLock* lock) QV_ACQUIRE(lock) : m_pLock(lock) {
        if (m_pLock) m_pLock->Lock();
    }
    virtual ~WAutoLock() QV_RELEASE() {
        if (m_pLock) m_pLock->UnLock();
    }

    WAutoLock(const WAutoLock&) = delete;
    WAutoLock& operator=(const WAutoLock&) = delete;

private:
    WLock* m_pLock;
};

}  // namespace ZARIVUVE
