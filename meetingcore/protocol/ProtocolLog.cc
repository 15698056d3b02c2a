/*
 * Formats a line into a local buffer and passes it to a single process-wide sink. One lock covers
 * both running and swapping the sink, so lines reach it one at a time.
 */
#include "meetingcore/protocol/ProtocolLog.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "framecore/zarivuve/WMutex.h"
#include "meetingcore/log/DesktopLog.h"

namespace meetingcore {
namespace {

ZARIVUVE::WMutex g_sinkLock;

ProtocolLogSink& sink() QV_REQUIRES(g_sinkLock) {
    // The core's logger (standard error while it is not open).
    static ProtocolLogSink s = [](const std::string& line) { DesktopLogPrint("%s", line.c_str()); };
    return s;
}

}  // namespace

void ProtocolLog(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    // Cuts a longer line at 1,023 bytes, leaving room for the terminator.
    std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    ZARIVUVE::WMutexLock hold(g_sinkLock);
    if (sink()) sink()(buf);
}

ProtocolLogSink SetProtocolLogSink(ProtocolLogSink next) {
    ZARIVUVE::WMutexLock hold(g_sinkLock);
    return std::exchange(sink(), std::move(next));
}

}  // namespace meetingcore
