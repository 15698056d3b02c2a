/*
 * Formats log lines for two independent outputs: the module logger behind a global pointer, and a
 * sink function that tests install. The pointer is loaded and stored atomically without a lock.
 * The sink is called under g_SinkLock, and an atomic flag lets printing skip that lock while no
 * sink is set.
 */
#include "AVCore/WAVDevice/AVDevLog.h"

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WText.h"

IWLog* g_pAVDevLog = nullptr;

namespace WAVDevice {

namespace {

ZARIVUVE::WMutex g_SinkLock;
std::function<void(const std::string&)>& Sink() QV_REQUIRES(g_SinkLock) {
    static std::function<void(const std::string&)> sink;
    return sink;
}
std::atomic<bool> g_haveSink{false};

}  // namespace

IWLog* AVDevLogger() {
    return std::atomic_ref<IWLog*>(g_pAVDevLog).load(std::memory_order_acquire);
}

void SetAVDevLogger(IWLog* log) {
    std::atomic_ref<IWLog*>(g_pAVDevLog).store(log, std::memory_order_release);
}

void AVDevLog(const char* format, ...) {
    IWLog* log = AVDevLogger();
    if (log) {
        va_list args;
        va_start(args, format);
        log->RealPrintA2(format, args);
        va_end(args);
    }
    if (g_haveSink.load()) {
        char line[1024];
        // Formatting uses up an argument list, so each output starts its own.
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        ZARIVUVE::WMutexLock hold(g_SinkLock);
        // The flag was read before the lock was taken, so the sink may be gone by now and is
        // tested again.
        if (Sink()) Sink()(line);
    }
}

void SetAVDevLogSinkForTest(std::function<void(const std::string&)> sink) {
    ZARIVUVE::WMutexLock hold(g_SinkLock);
    Sink() = std::move(sink);
    g_haveSink.store(static_cast<bool>(Sink()));
}

}  // namespace WAVDevice

void WLogPrintW(wchar_t const* format, ...) {
    IWLog* log = WAVDevice::AVDevLogger();
    const bool sink = WAVDevice::g_haveSink.load();
    if (!format || (!log && !sink)) return;
    if (log) {
        va_list args;
        va_start(args, format);
        log->RealPrintW2(format, args);
        va_end(args);
    }
    if (sink) {
        wchar_t wide[1024];
        va_list args;
        va_start(args, format);
        const int n = std::vswprintf(wide, 1024, format, args);
        va_end(args);
        // vswprintf returns a negative number when the text does not fit, so the sink misses an
        // overlong wide line, while AVDevLog cuts one at 1023 characters.
        if (n < 0) return;
        char utf8[4096];
        if (ZARIVUVE::ConvertUnicodeToUtf8(wide, utf8, sizeof utf8) <= 0) return;
        ZARIVUVE::WMutexLock hold(WAVDevice::g_SinkLock);
        if (WAVDevice::Sink()) WAVDevice::Sink()(utf8);
    }
}
