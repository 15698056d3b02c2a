#include "QosClock.h"

#include <atomic>
#include <ctime>

namespace AVQOS_TRANSFER {

namespace {

uint32_t MonotonicTick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

std::atomic<QosTickSource> g_source{&MonotonicTick};

}  // namespace

uint32_t QosGetTickCount() {
    return g_source.load(std::memory_order_acquire)();
}

void QosSetTickSource(QosTickSource source) {
    g_source.store(source ? source : &MonotonicTick, std::memory_order_release);
}

}  // namespace AVQOS_TRANSFER
