/*
 * Formats each line into a fixed buffer and passes it to the open logger, or to standard error
 * while there is none.
 */
#include "meetingcore/log/DesktopLog.h"

#include <cstdio>
#include <cstring>

std::atomic<IWLog*> g_pDesktopLog{nullptr};

namespace meetingcore {

void DesktopLogPrintV(const char* format, va_list args) {
    if (!format) return;
    char line[4096];
    // Longer text is cut to 4095 characters; a final LF lost that way is added again below.
    vsnprintf(line, sizeof(line), format, args);
    const size_t n = strlen(line);
    const char* end = (n > 0 && line[n - 1] == '\n') ? "" : "\n";
    if (IWLog* log = g_pDesktopLog.load()) {
        log->RealPrintA("%s%s", line, end);
    } else {
        fprintf(stderr, "QVDeskTop  :  %s%s", line, end);
    }
}

void DesktopLogPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    DesktopLogPrintV(format, args);
    va_end(args);
}

}  // namespace meetingcore
