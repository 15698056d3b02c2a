/*
 * Plain and formatted text both end in one helper that writes to standard error and the core's
 * logger, while traces go straight to the core.
 */
#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"

#include <cstdarg>
#include <cstdio>

#include "meetingcore/log/DesktopLog.h"

namespace {

void Write(const char* prefix, const std::string& text) {
    std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
    if (IWLog* log = g_pDesktopLog.load()) {
        // Text without a final newline gets one, so "a" and "a\n" reach the logger alike.
        const bool ended = !text.empty() && text.back() == '\n';
        log->RealPrintA(ended ? "%s" : "%s\n", text.c_str());
    }
}

}  // namespace

void QVLogAdaptor::Log(const std::string& text) {
    Write("QVLog:", text);
}

void QVLogAdaptor::Trace(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    meetingcore::DesktopLogPrintV(format, args);
    va_end(args);
}

void QVLogAdaptor::LogWithFormat(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so args is kept for the second pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // For "abc", n is 3 and the limit 4, leaving room for the terminator.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    Write("QVLogWithFormat:", text);
}
