#include "framecore/zarivuve/WSemaphore.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <ctime>

#include "framecore/zarivuve/WBaseDefs.h"
#include "framecore/zarivuve/WSpin.h"

namespace ZARIVUVE {

namespace detail {
uint64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
}  // namespace detail

bool ManyProcessors() {
    static const bool many = [] {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        return sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
    }();
    return many;
}

namespace {
static_assert(std::endian::native == std::endian::little, "the futex word is the low half of the state");
static_assert(sizeof(std::atomic<uint64_t>) == 8 && std::atomic<uint64_t>::is_always_lock_free);

constexpr uint64_t kCountMask = 0x7FFFFFFFu;
constexpr uint64_t kHeld = 0x80000000u;
constexpr uint64_t kWaiter = uint64_t{1} << 32;

uint32_t Low(uint64_t state) {
    return static_cast<uint32_t>(state);
}
uint32_t Count(uint64_t state) {
    return static_cast<uint32_t>(state & kCountMask);
}
uint32_t Waiters(uint64_t state) {
    return static_cast<uint32_t>(state >> 32);
}

uint32_t* FutexWord(std::atomic<uint64_t>* state) {
    return reinterpret_cast<uint32_t*>(state);
}

// Sleeps while the futex word still reads `expected`, until a wake or the
// absolute monotonic `deadline` (null: none). False once the deadline passed.
bool FutexWait(std::atomic<uint64_t>* state, uint32_t expected, const timespec* deadline) {
    const long rc = syscall(SYS_futex, FutexWord(state), FUTEX_WAIT_BITSET_PRIVATE, expected, deadline,
                            nullptr, FUTEX_BITSET_MATCH_ANY);
    return !(rc != 0 && errno == ETIMEDOUT);
}

// The object may be gone by now: the kernel only looks up the address, and a
// stray wake of whatever lives there later is one every futex user tolerates.
void FutexWake(uint32_t* word, int n) {
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, n, nullptr, nullptr, 0);
}
}  // namespace

WSemaphore::WSemaphore(int32_t initial, int32_t maximum)
    : m_State(0), m_nMaxCount(maximum < 0 ? 0 : maximum) {
    const int32_t count = initial < 0 ? 0 : (initial > m_nMaxCount ? m_nMaxCount : initial);
    m_State.store(static_cast<uint64_t>(count));
}

WSemaphore::~WSemaphore() = default;

int WSemaphore::Lock() {
    uint64_t s = m_State.load(std::memory_order_relaxed);
    for (;;) {
        if (s & kHeld) {
            FutexWait(&m_State, Low(s), nullptr);
            s = m_State.load(std::memory_order_relaxed);
            continue;
        }
        if (m_State.compare_exchange_weak(s, s | kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return 0;
    }
}

int WSemaphore::UnLock() {
    const uint64_t before = m_State.fetch_and(~kHeld, std::memory_order_release);
    if (!(before & kHeld)) return EPERM;
    // Everyone who slept on the hold (other holders, releases, waits) looks again.
    FutexWake(FutexWord(&m_State), INT_MAX);
    return 0;
}

uint32_t WSemaphore::WaitSemaphore(uint32_t ms) {
    uint64_t s = m_State.load(std::memory_order_relaxed);
    while (!(s & kHeld) && Count(s) > 0) {
        if (m_State.compare_exchange_weak(s, s - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return 0;
    }
    if (ms == 0) return WAIT_TIMEOUT_CODE;

    timespec deadline{};
    const timespec* limit = nullptr;
    if (ms != WAIT_INFINITE) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += ms / 1000;
        deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        limit = &deadline;
    }

    // Asleep at once: a spin before the sleep took the processors that the threads it waits for
    // need whenever the machine is busy, and on an idle one bought its latency with whole cores.
    s = m_State.fetch_add(kWaiter, std::memory_order_relaxed) + kWaiter;
    bool timedOut = false;
    for (;;) {
        if (!(s & kHeld) && Count(s) > 0) {
            if (m_State.compare_exchange_weak(s, s - kWaiter - 1, std::memory_order_acquire,
                                              std::memory_order_relaxed))
                return 0;
            continue;
        }
        // A unit that arrived together with the time-out is still taken (above).
        if (timedOut) {
            if (m_State.compare_exchange_weak(s, s - kWaiter, std::memory_order_relaxed))
                return WAIT_TIMEOUT_CODE;
            continue;
        }
        // A wake-up without a unit (spurious, or taken by another waiter)
        // goes back to waiting until the deadline.
        if (!FutexWait(&m_State, Low(s), limit)) timedOut = true;
        s = m_State.load(std::memory_order_relaxed);
    }
}

bool WSemaphore::ReleaseSemaphore(int32_t n) {
    if (n <= 0) return true;
    uint64_t s = m_State.load(std::memory_order_relaxed);
    for (;;) {
        if (s & kHeld) {
            FutexWait(&m_State, Low(s), nullptr);
            s = m_State.load(std::memory_order_relaxed);
            continue;
        }
        const uint32_t count = Count(s);
        if (count >= static_cast<uint32_t>(m_nMaxCount)) return true;
        const uint32_t room = static_cast<uint32_t>(m_nMaxCount) - count;
        const uint32_t add = static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room;
        uint32_t* word = FutexWord(&m_State);
        if (m_State.compare_exchange_weak(s, s + add, std::memory_order_release, std::memory_order_relaxed)) {
            // Nothing of the object is read after the exchange: a woken
            // waiter may destroy it at once.
            const uint32_t sleepers = Waiters(s);
            if (sleepers > 0) FutexWake(word, static_cast<int>(add < sleepers ? add : sleepers));
            return true;
        }
    }
}

}  // namespace ZARIVUVE
