// Counting semaphore with millisecond waits on the monotonic clock.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace ZARIVUVE {

namespace detail {
// Microseconds of the monotonic clock. Timed waits of the base library measure
// with it so that a change of the time of day never shortens or stretches
// them; the sub-millisecond part keeps a wait from ending a little early.
uint64_t MonotonicUs();
// Whole milliseconds passed since `startUs` (a MonotonicUs value), rounded down.
inline uint64_t ElapsedMs(uint64_t startUs) {
    return (MonotonicUs() - startUs) / 1000u;
}
}  // namespace detail

class WSemaphore {
public:
    // The initial count is clamped into 0..maximum.
    WSemaphore(int32_t initial, int32_t maximum);
    virtual ~WSemaphore();

    WSemaphore(const WSemaphore&) = delete;
    WSemaphore& operator=(const WSemaphore&) = delete;

    // 0 when a unit was taken; 258 when the time ran out or a system call
    // failed. 0 never blocks; 0xFFFFFFFF waits without limit.
    uint32_t WaitSemaphore(uint32_t ms);
    // Adds n units one at a time, each waking one waiter; units above the
    // maximum are dropped. Always true.
    bool ReleaseSemaphore(int32_t n);

    // The inner mutex, for callers that must act atomically with the count.
    int Lock();
    int UnLock();

private:
    int32_t m_nCount;
    int32_t m_nMaxCount;
    pthread_mutex_t m_Mutex;
    pthread_cond_t m_Cond;
    bool m_bCondOk;
};

}  // namespace ZARIVUVE
