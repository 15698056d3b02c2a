// The process-wide framework logger and the functions through which every
// module opens and releases its loggers.
#pragma once

#include <cstdarg>

#include "framecore/framework/WLogInterface.h"
#include "framecore/frameworksdk/IComponentFactory.h"

// The framework's own logger ("FrameCore"), null when none is open. There is
// one per process: the first FWInitLogger names it, and modules that call
// FWInitLogger later with their own name log into it. Written only by
// FWInitLogger and FWReleaseLogger, during start-up and shut-down.
extern IWLog* g_pFrameLog;

// Opens (or finds) the logger `name` through the factory's log centre into
// `out`. E_FAIL for a null factory or name; the factory's answer when it has
// no log centre; else the result of IWLogAllocator::Alloc.
HRESULT FWInitExLogger(IComponentFactory* factory, wchar_t const* name, int level, int mode, IWLog** out);
HRESULT FWInitExLogger2(IComponentFactory* factory, wchar_t const* name, int level, int mode,
                        signed char flag, IWLog** out);
// Opens g_pFrameLog when it is not open yet; S_OK and nothing done when it is.
HRESULT FWInitLogger(IComponentFactory* factory, wchar_t const* name, int level, int mode);
HRESULT FWInitLogger2(IComponentFactory* factory, wchar_t const* name, int level, int mode, signed char flag);
// Releases `log` when not null; S_OK.
HRESULT FWReleaseExLogger(IWLog* log);
// Releases and clears g_pFrameLog; S_OK.
HRESULT FWReleaseLogger();

// Writes to g_pFrameLog when it is open (the framework's services log their
// own progress through it, also from their threads).
void FrameLogPrint(int level, char const* format, ...) __attribute__((format(printf, 2, 3)));
void FrameLogPrintV(int level, char const* format, va_list args);
