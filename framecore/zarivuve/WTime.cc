/*
 * Reads the monotonic clock as a 32-bit millisecond count, shifted by a process-wide offset, and
 * sleeps out full durations.
 */
#include "framecore/zarivuve/WTime.h"

#include <time.h>

#include <atomic>
#include <cerrno>

namespace ZARIVUVE {

namespace {
std::atomic<uint32_t> g_tickOffset{0};
}

uint32_t GetTickCount() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Both the cut to 32 bits and the unsigned sum wrap modulo 2^32, so tick differences stay
    // right for a constant offset.
    return static_cast<uint32_t>(ms) + g_tickOffset.load(std::memory_order_relaxed);
}

uint32_t timeGetTime() {
    return GetTickCount();
}

void SetTickCountOffset(uint32_t offsetMs) {
    g_tickOffset.store(offsetMs, std::memory_order_relaxed);
}

uint32_t GetTickCountOffset() {
    return g_tickOffset.load(std::memory_order_relaxed);
}

void Sleep(uint32_t ms) {
    struct timespec req;
    req.tv_sec = static_cast<time_t>(ms / 1000u);
    req.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
    // A signal can end nanosleep early; going on with the remainder keeps the full duration.
    struct timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

}  // namespace ZARIVUVE
