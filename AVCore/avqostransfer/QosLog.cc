#include "QosLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace AVQOS_TRANSFER {

namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

QosLogSink& Sink() {
    static QosLogSink sink;
    return sink;
}

std::atomic<bool> g_enabled{false};

}  // namespace

void QosLogPrint(const char* format, ...) {
    if (!g_enabled.load(std::memory_order_acquire)) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(SinkLock());
    try {
        if (Sink()) Sink()(line);
    } catch (...) {
        // A line that cannot be written (no memory) is skipped.
    }
}

void QosSetLogSink(QosLogSink sink) {
    std::lock_guard<std::mutex> guard(SinkLock());
    Sink() = std::move(sink);
    g_enabled.store(static_cast<bool>(Sink()), std::memory_order_release);
}

bool QosLogEnabled() {
    return g_enabled.load(std::memory_order_acquire);
}

}  // namespace AVQOS_TRANSFER
