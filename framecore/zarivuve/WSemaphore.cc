#include "framecore/zarivuve/WSemaphore.h"

#include <cerrno>
#include <ctime>

#include "framecore/zarivuve/WBaseDefs.h"

namespace ZARIVUVE {

namespace detail {
uint64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
}  // namespace detail

WSemaphore::WSemaphore(int32_t initial, int32_t maximum)
    : m_nCount(0), m_nMaxCount(maximum < 0 ? 0 : maximum) {
    m_nCount = initial < 0 ? 0 : (initial > m_nMaxCount ? m_nMaxCount : initial);
    pthread_mutex_init(&m_Mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Deadlines are taken from the monotonic clock, so the condition must
    // measure against the same clock.
    m_bCondOk =
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&m_Cond, &attr) == 0;
    pthread_condattr_destroy(&attr);
}

WSemaphore::~WSemaphore() {
    if (m_bCondOk) pthread_cond_destroy(&m_Cond);
    pthread_mutex_destroy(&m_Mutex);
}

int WSemaphore::Lock() {
    int rc;
    do {
        rc = pthread_mutex_lock(&m_Mutex);
    } while (rc == EINTR);
    return rc;
}

int WSemaphore::UnLock() {
    int rc;
    do {
        rc = pthread_mutex_unlock(&m_Mutex);
    } while (rc == EINTR);
    return rc;
}

uint32_t WSemaphore::WaitSemaphore(uint32_t ms) {
    if (!m_bCondOk) return WAIT_TIMEOUT_CODE;

    timespec deadline{};
    if (ms != WAIT_INFINITE) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += ms / 1000;
        deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }

    if (Lock() != 0) return WAIT_TIMEOUT_CODE;
    for (;;) {
        if (m_nCount > 0) {
            --m_nCount;
            UnLock();
            return 0;
        }
        if (ms == 0) break;
        int rc;
        if (ms == WAIT_INFINITE) {
            rc = pthread_cond_wait(&m_Cond, &m_Mutex);
        } else {
            do {
                rc = pthread_cond_timedwait(&m_Cond, &m_Mutex, &deadline);
            } while (rc == EINTR);
        }
        if (rc != 0) {
            // A unit that arrived together with the time-out is still taken.
            if (rc == ETIMEDOUT && m_nCount > 0) continue;
            break;
        }
        // A wake-up without a unit (spurious, or taken by another waiter)
        // goes back to waiting until the deadline.
    }
    UnLock();
    return WAIT_TIMEOUT_CODE;
}

bool WSemaphore::ReleaseSemaphore(int32_t n) {
    if (n <= 0) return true;
    Lock();
    for (int32_t i = 0; i < n && m_nCount < m_nMaxCount; ++i) {
        ++m_nCount;
        if (m_bCondOk) pthread_cond_signal(&m_Cond);
    }
    UnLock();
    return true;
}

}  // namespace ZARIVUVE
