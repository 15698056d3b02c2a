/*
 * Formats a line into a fixed buffer, then under one lock hands it to the installed sink or, if
 * there is none and its level is high enough, to the standard output.
 */
#include "AVCore/WImageFilter/VideoConsole.h"

#include <cstdio>
#include <cstring>

#include "framecore/zarivuve/WMutex.h"

namespace WImageFilter {
namespace {

ZARIVUVE::WMutex g_sinkLock;
VideoConsoleSink g_sink QV_GUARDED_BY(g_sinkLock) = nullptr;
void* g_sinkContext QV_GUARDED_BY(g_sinkLock) = nullptr;
int g_level QV_GUARDED_BY(g_sinkLock) = kVideoConsoleInfo;

}  // namespace

void VideoConsolePrintV(int level, const char* format, va_list args) {
    char line[1024];
    // Longer text is cut to 1023 characters, since vsnprintf ends the buffer with a zero.
    int n = vsnprintf(line, sizeof(line), format, args);
    if (n < 0) return;
    size_t len = strnlen(line, sizeof(line));
    // Strip the trailing newline; the writer adds exactly one.
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';

    // Held through the sink call as well: lines come out one at a time, and once
    // VideoConsoleSetSink returns the previous sink is no longer running.
    ZARIVUVE::WMutexLock hold(g_sinkLock);
    if (g_sink) {
        g_sink(level, line, g_sinkContext);
        return;
    }
    if (level < g_level) return;
    fprintf(stdout, "%s\n", line);
    fflush(stdout);
}

void VideoConsolePrint(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VideoConsolePrintV(level, format, args);
    va_end(args);
}

void VideoConsoleSetSink(VideoConsoleSink sink, void* context) {
    ZARIVUVE::WMutexLock hold(g_sinkLock);
    g_sink = sink;
    g_sinkContext = context;
}

void VideoConsoleSetLevel(int level) {
    ZARIVUVE::WMutexLock hold(g_sinkLock);
    g_level = level;
}

}  // namespace WImageFilter
