// The conference core's own logger, "QVDeskTop". The data container opens it
// once the framework runs and releases it before the framework goes; every
// log line of the conference core goes through DesktopLogPrint.
//
// Lines written while the logger is not open (the configuration is read
// before the framework starts, and tests run without one) go to standard
// error instead, so that nothing is lost. Never pass a secret or a command's
// text.
#pragma once

#include <atomic>
#include <cstdarg>

#include "framecore/framework/WLogInterface.h"

// Set by CConfDataContainer::Init, cleared by CConfDataContainer::Release.
// Atomic: the update check's thread logs too.
extern std::atomic<IWLog*> g_pDesktopLog;

namespace meetingcore {

// One printf-style line (a final LF is added when missing).
void DesktopLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DesktopLogPrintV(const char* format, va_list args);

}  // namespace meetingcore
