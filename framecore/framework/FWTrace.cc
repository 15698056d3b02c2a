#include "FWTrace.h"

void FWTracePrint(int level, char const* format, ...) {
    va_list args;
    va_start(args, format);
    FWTracePrintV(level, format, args);
    va_end(args);
}

void FWTracePrintV(int level, char const* format, va_list args) {
    // No logger exists yet in this build: the lines are dropped.
    (void)level;
    (void)format;
    (void)args;
}
