#include "framecore/zarivuve/WMutex.h"

namespace ZARIVUVE {

void WMutex::MarkOwned() {
#if QV_DCHECK_IS_ON
    m_Owner.store(CurrentThreadId(), std::memory_order_relaxed);
#endif
}

void WMutex::MarkFree() {
#if QV_DCHECK_IS_ON
    m_Owner.store(0, std::memory_order_relaxed);
#endif
}

void WMutex::Lock() {
    // The holder taking it again would wait for itself for ever.
    QV_DCHECK(m_Owner.load(std::memory_order_relaxed) != CurrentThreadId());
    m_Mutex.lock();
    MarkOwned();
}

void WMutex::UnLock() {
    QV_DCHECK(HeldByCurrentThread());
    MarkFree();
    m_Mutex.unlock();
}

bool WMutex::TryLock() {
    if (!m_Mutex.try_lock()) return false;
    MarkOwned();
    return true;
}

bool WMutex::HeldByCurrentThread() const {
#if QV_DCHECK_IS_ON
    return m_Owner.load(std::memory_order_relaxed) == CurrentThreadId();
#else
    return true;
#endif
}

void WMutex::AssertHeld() const {
    QV_DCHECK(HeldByCurrentThread());
}

// The wait lets go of the mutex and takes it again: the owner is cleared for
// the time another thread may hold it.
void WCondition::Wait(WMutexLock& hold) {
    QV_DCHECK(hold.m_bHeld);
    WMutex& mutex = hold.m_Mutex;
    std::unique_lock<std::mutex> lock(mutex.m_Mutex, std::adopt_lock);
    mutex.MarkFree();
    m_Cond.wait(lock);
    mutex.MarkOwned();
    lock.release();
}

bool WCondition::WaitUntil(WMutexLock& hold, Clock::time_point deadline) {
    QV_DCHECK(hold.m_bHeld);
    WMutex& mutex = hold.m_Mutex;
    std::unique_lock<std::mutex> lock(mutex.m_Mutex, std::adopt_lock);
    mutex.MarkFree();
    const bool woken = m_Cond.wait_until(lock, deadline) == std::cv_status::no_timeout;
    mutex.MarkOwned();
    lock.release();
    return woken;
}

}  // namespace ZARIVUVE
