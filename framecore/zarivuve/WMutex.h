// Non-recursive mutex, its scoped holder and a condition variable, with the
// thread-safety attributes that let clang check who holds what
// (WThreadAnnotations.h). Any thread may use them.
//
//   ZARIVUVE::WMutex m_Lock;
//   ZARIVUVE::WCondition m_Changed;
//   bool m_bReady QV_GUARDED_BY(m_Lock) = false;
//
//   void WaitReady() {
//       ZARIVUVE::WMutexLock hold(m_Lock);
//       while (!m_bReady) m_Changed.Wait(hold);
//   }
//
// Waits are written as loops in the caller, not as predicates: the analysis
// then checks the condition's fields against the lock the loop holds.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "framecore/zarivuve/WCheck.h"
#include "framecore/zarivuve/WThreadAnnotations.h"

namespace ZARIVUVE {

class WCondition;

// A plain (non-recursive) mutex: for state that no callback re-enters, where
// a recursive WLock would hide a lock taken twice. With debug checks on
// (WCheck.h), taking it again on the thread that holds it aborts instead of
// hanging. Constant-initialised, so a namespace-scope WMutex may be used
// before main and by static constructors.
class QV_CAPABILITY("mutex") WMutex {
public:
    constexpr WMutex() noexcept = default;
    WMutex(const WMutex&) = delete;
    WMutex& operator=(const WMutex&) = delete;

    void Lock() QV_ACQUIRE();
    void UnLock() QV_RELEASE();
    bool TryLock() QV_TRY_ACQUIRE(true);

    // With debug checks on, aborts unless the calling thread holds the
    // mutex; the analysis takes it as held afterwards.
    void AssertHeld() const QV_ASSERT_CAPABILITY(this);
    // Whether the calling thread holds it; always true with the debug checks
    // off. For checks only, never for deciding what to lock.
    bool HeldByCurrentThread() const;

private:
    friend class WCondition;
    void MarkOwned();
    void MarkFree();

    std::mutex m_Mutex;
    // The holder's CurrentThreadId(), kept only with debug checks on (the
    // field stays so that the layout is the same in every build).
    std::atomic<int> m_Owner{0};
};

// Holds a WMutex for a scope. UnLock and Lock let go of it and take it again
// inside the scope (around a callback, or to hand the lock to a wait); the
// destructor lets go only if it is held.
class QV_SCOPED_CAPABILITY WMutexLock {
public:
    explicit WMutexLock(WMutex& mutex) QV_ACQUIRE(mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~WMutexLock() QV_RELEASE() {
        if (m_bHeld) m_Mutex.UnLock();
    }
    WMutexLock(const WMutexLock&) = delete;
    WMutexLock& operator=(const WMutexLock&) = delete;

    void UnLock() QV_RELEASE() {
        QV_DCHECK(m_bHeld);
        m_bHeld = false;
        m_Mutex.UnLock();
    }
    void Lock() QV_ACQUIRE() {
        QV_DCHECK(!m_bHeld);
        m_Mutex.Lock();
        m_bHeld = true;
    }
    bool Held() const { return m_bHeld; }

private:
    friend class WCondition;
    WMutex& m_Mutex;
    bool m_bHeld = true;
};

// A condition variable for a WMutex. Every wait is entered and left with the
// holder's mutex held, and may wake without a notification: callers loop on
// their condition.
class WCondition {
public:
    using Clock = std::chrono::steady_clock;

    WCondition() = default;
    WCondition(const WCondition&) = delete;
    WCondition& operator=(const WCondition&) = delete;

    void Wait(WMutexLock& hold);
    // False once the time is up (the condition may still have come true).
    bool WaitUntil(WMutexLock& hold, Clock::time_point deadline);
    bool WaitFor(WMutexLock& hold, std::chrono::milliseconds timeout) {
        return WaitUntil(hold, Clock::now() + timeout);
    }

    void NotifyOne() { m_Cond.notify_one(); }
    void NotifyAll() { m_Cond.notify_all(); }

private:
    std::condition_variable m_Cond;
};

}  // namespace ZARIVUVE
