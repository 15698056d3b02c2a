/*
 * Sends the layer's printf-style lines to one process-wide logger held in an atomic pointer.
 */
#include "framecore/sessionmanager/SessionLog.h"

#include <atomic>
#include <cstdarg>

#include "framecore/zarivuve/WIPText.h"

namespace WSESSION {

namespace {
std::atomic<IWLog*> g_pSessionLog{nullptr};
}

void SetSessionLog(IWLog* log) {
    g_pSessionLog.store(log);
}

IWLog* GetSessionLog() {
    return g_pSessionLog.load();
}

void SessionLog(char const* format, ...) {
    // One load serves both the test and the call, so a concurrent clear cannot make it null in
    // between.
    IWLog* log = g_pSessionLog.load();
    if (!log) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}

IPText::IPText(uint32_t ip) {
    ZARIVUVE::IPToString(ip, m_szText);
}

}  // namespace WSESSION
