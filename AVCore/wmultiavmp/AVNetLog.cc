/*
 * Holds one process-wide logger and an optional test sink, each printed to on its own. Both are
 * looked up through atomics, so a print with neither set takes no lock. Opening and closing are
 * serialized by g_OpenLock, the sink by g_SinkLock.
 */
#include "AVCore/wmultiavmp/AVNetLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "framecore/framework/FrameLog.h"
#include "framecore/framework/WLogInterface.h"
#include "framecore/zarivuve/WMutex.h"

namespace WMultiAVMP {

namespace {
ZARIVUVE::WMutex g_OpenLock;
std::atomic<IWLog*> g_pLog{nullptr};
ZARIVUVE::WMutex g_SinkLock;
std::function<void(const std::string&)> g_Sink;
std::atomic<bool> g_bSink{false};
}  // namespace

void OpenAVNetLog(IComponentFactory* factory) {
    ZARIVUVE::WMutexLock hold(g_OpenLock);
    // A second open changes nothing. After a failed one the pointer is still null, so a later call
    // tries again.
    if (g_pLog.load() || !factory) return;
    IWLog* log = nullptr;
    if (SUCCEEDED(FWInitExLogger(factory, L"avnet", 3, WLOG_MODE_FILE, &log)) && log) g_pLog.store(log);
}

void CloseAVNetLog() {
    ZARIVUVE::WMutexLock hold(g_OpenLock);
    IWLog* log = g_pLog.exchange(nullptr);
    if (log) FWReleaseExLogger(log);
}

void AVNetLog(const char* format, ...) {
    if (IWLog* log = g_pLog.load()) {
        va_list args;
        va_start(args, format);
        log->RealPrintA2(format, args);
        va_end(args);
    }
    if (g_bSink.load()) {
        char line[1024];
        va_list args;
        // The logger's pass may have used up its argument list, so the sink starts a new one.
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        ZARIVUVE::WMutexLock hold(g_SinkLock);
        // Checked again under the lock, since the sink may have been emptied after the flag was
        // read.
        if (g_Sink) g_Sink(line);
    }
}

void SetAVNetLogSinkForTest(std::function<void(const std::string&)> sink) {
    ZARIVUVE::WMutexLock hold(g_SinkLock);
    g_Sink = std::move(sink);
    g_bSink.store(static_cast<bool>(g_Sink));
}

}  // namespace WMultiAVMP
