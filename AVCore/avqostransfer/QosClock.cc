/*
 * Returns the base library's tick unless another source is set in an atomic pointer.
 */
#include "AVCore/avqostransfer/QosClock.h"

#include <atomic>

#include "framecore/zarivuve/WTime.h"

namespace AVQOS_TRANSFER {

namespace {
std::atomic<QosTickSource> g_source{nullptr};
}  // namespace

uint32_t QosGetTickCount() {
    // Loaded once, so the test and the call use the same pointer.
    const QosTickSource source = g_source.load(std::memory_order_acquire);
    return source ? source() : ZARIVUVE::GetTickCount();
}

void QosSetTickSource(QosTickSource source) {
    g_source.store(source, std::memory_order_release);
}

}  // namespace AVQOS_TRANSFER
