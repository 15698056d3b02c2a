#include "meetingcore/protocol/ProtocolLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

#include "meetingcore/log/DesktopLog.h"

namespace meetingcore {
namespace {

std::mutex g_sinkLock;

ProtocolLogSink& sink() {
    // The core's logger (standard error while it is not open).
    static ProtocolLogSink s = [](const std::string& line) { DesktopLogPrint("%s", line.c_str()); };
    return s;
}

}  // namespace

void ProtocolLog(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(g_sinkLock);
    if (sink()) sink()(buf);
}

ProtocolLogSink SetProtocolLogSink(ProtocolLogSink next) {
    std::lock_guard<std::mutex> hold(g_sinkLock);
    return std::exchange(sink(), std::move(next));
}

}  // namespace meetingcore
