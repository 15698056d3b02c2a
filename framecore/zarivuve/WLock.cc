#include "framecore/zarivuve/WLock.h"

#include <cerrno>

#include "framecore/zarivuve/WSpin.h"

namespace ZARIVUVE {

WLock::WLock() {
    pthread_mutexattr_init(&m_Attr);
    pthread_mutexattr_settype(&m_Attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &m_Attr);
}

WLock::~WLock() {
    pthread_mutex_destroy(&m_Mutex);
    pthread_mutexattr_destroy(&m_Attr);
}

int WLock::Lock() {
    // Holders keep a lock for a microsecond or so: a waiter that stays awake that long spares
    // itself a sleep and the holder a wake-up call.
    if (ManyProcessors()) {
        for (int attempt = 0; attempt < kSpinAttempts; ++attempt) {
            if (pthread_mutex_trylock(&m_Mutex) == 0) {
#if QV_DCHECK_IS_ON
                if (m_Depth++ == 0) m_Owner.store(CurrentThreadId(), std::memory_order_relaxed);
#endif
                return 0;
            }
            for (int k = 0; k < 8; ++k) CpuRelax();
        }
    }
    int rc;
    do {
        rc = pthread_mutex_lock(&m_Mutex);
    } while (rc == EINTR);
#if QV_DCHECK_IS_ON
    if (rc == 0 && m_Depth++ == 0) m_Owner.store(CurrentThreadId(), std::memory_order_relaxed);
#endif
    return rc;
}

int WLock::UnLock() {
#if QV_DCHECK_IS_ON
    // Only the holder's unlock counts; POSIX refuses a stray one.
    if (HeldByCurrentThread() && --m_Depth == 0) m_Owner.store(0, std::memory_order_relaxed);
#endif
    int rc;
    do {
        rc = pthread_mutex_unlock(&m_Mutex);
    } while (rc == EINTR);
    return rc;
}

bool WLock::TryLock() {
    int rc;
    do {
        rc = pthread_mutex_trylock(&m_Mutex);
    } while (rc == EINTR);
#if QV_DCHECK_IS_ON
    if (rc == 0 && m_Depth++ == 0) m_Owner.store(CurrentThreadId(), std::memory_order_relaxed);
#endif
    return rc == 0;
}

bool WLock::HeldByCurrentThread() const {
#if QV_DCHECK_IS_ON
    return m_Owner.load(std::memory_order_relaxed) == CurrentThreadId();
#else
    return true;
#endif
}

void WLock::AssertHeld() const {
    QV_DCHECK(HeldByCurrentThread());
}

}  // namespace ZARIVUVE
