// The framework's own services write their diagnostics through this one
// function, which hands them to the framework logger when it is open and
// drops them otherwise (before start-up, after release).
#pragma once

#include <cstdarg>

// printf-style; `level` as for the framework logger (2 = framework progress).
void FWTracePrint(int level, char const* format, ...) __attribute__((format(printf, 2, 3)));
void FWTracePrintV(int level, char const* format, va_list args);
