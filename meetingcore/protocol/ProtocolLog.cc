#include "meetingcore/protocol/ProtocolLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace meetingcore {
namespace {

std::mutex g_sinkLock;

ProtocolLogSink& sink() {
    // TODO(logging): write to g_pDesktopLog ("QVDeskTop") once the core's
    // logger exists, and drop this stand-in.
    static ProtocolLogSink s = [](const std::string& line) {
        std::fprintf(stderr, "QVDeskTop  :  %s", line.c_str());
    };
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
