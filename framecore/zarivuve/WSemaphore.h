// Counting semaphore with millisecond waits on the monotonic clock.
#pragma once

#include <atomic>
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

    // An exclusive hold on the count, for callers that must act atomically
    // with it: releases and waits wait until it is given up.
    int Lock();
    int UnLock();

private:
    // One word holds everything a release or a wait looks at, so that a
    // release touches nothing of the object after the change that hands a
    // unit over: the waiter may destroy the semaphore at once (the futex
    // wake that follows is only an address to the kernel). Low 31 bits: the
    // count; bit 31: held by Lock; high 32 bits: threads asleep in a wait.
    // The futex is the low half.
    std::atomic<uint64_t> m_State;
    int32_t m_nMaxCount;
};

}  // namespace ZARIVUVE
