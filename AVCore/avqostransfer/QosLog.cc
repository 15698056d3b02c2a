/*
 * Owns the single log object and lets threads print while another opens or closes it. A line is
 * formatted on the caller's stack without the lock, which is then held just for handing it over.
 */
#include "AVCore/avqostransfer/QosLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WLog.h"

namespace AVQOS_TRANSFER {

namespace {

constexpr int kLogLevel = 2;

// Guards g_pLog against being deleted while another thread prints to it.
ZARIVUVE::WLock& LogLock() {
    static ZARIVUVE::WLock lock;
    return lock;
}

ZARIVUVE::WLog* g_pLog = nullptr;
// Lets the lines of a stopped library be skipped without taking the lock.
std::atomic<bool> g_bLogOpen{false};

}  // namespace

void QosLogPrint(const char* format, ...) {
    if (!g_bLogOpen.load(std::memory_order_acquire)) return;
    char line[ZARIVUVE::WLog::kMaxMessage + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    ZARIVUVE::WAutoLock lock(&LogLock());
    // Tested again because the log may have closed since the flag was read. The "%s" keeps percent
    // signs in the finished line from being taken as formats.
    if (g_pLog) g_pLog->Print("%s", line);
}

bool QosOpenLog() {
    ZARIVUVE::WAutoLock lock(&LogLock());
    if (g_pLog) return true;
    g_pLog = new (std::nothrow) ZARIVUVE::WLog(ZARIVUVE::WLOG_MODE_FILE, kLogLevel, "AVQuality", 0, nullptr);
    g_bLogOpen.store(g_pLog != nullptr, std::memory_order_release);
    return g_pLog != nullptr;
}

void QosCloseLog() {
    ZARIVUVE::WAutoLock lock(&LogLock());
    // Lowered before the delete, so new callers turn back early instead of waiting for the lock.
    g_bLogOpen.store(false, std::memory_order_release);
    delete g_pLog;
    g_pLog = nullptr;
}

std::string QosLogFilePath() {
    ZARIVUVE::WAutoLock lock(&LogLock());
    return g_pLog ? g_pLog->GetFilePath() : std::string();
}

}  // namespace AVQOS_TRANSFER
