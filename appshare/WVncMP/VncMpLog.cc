/*
 * Passes printf-style lines to the logger in g_pVncMpLog and returns quietly while that pointer is
 * null.
 */
#include "appshare/WVncMP/VncMpLog.h"

#include <cstdarg>

#include "framecore/framework/WLogInterface.h"

IWLog* g_pVncMpLog = nullptr;

void VncMpLog(const char* format, ...) {
    IWLog* log = g_pVncMpLog;
    if (!log) return;
    va_list ap;
    va_start(ap, format);
    log->RealPrintA2(format, ap);
    va_end(ap);
}
