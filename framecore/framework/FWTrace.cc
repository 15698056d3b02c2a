/*
 * Passes trace messages on to the framework logger; the variadic form wraps its arguments for the
 * va_list form.
 */
#include "framecore/framework/FWTrace.h"

#include "framecore/framework/FrameLog.h"

void FWTracePrint(int level, char const* format, ...) {
    va_list args;
    va_start(args, format);
    FWTracePrintV(level, format, args);
    va_end(args);
}

void FWTracePrintV(int level, char const* format, va_list args) {
    FrameLogPrintV(level, format, args);
}
