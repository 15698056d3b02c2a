// The device module's logger "AVDevice" and the print functions over it.
//
// Any thread may print. The logger is opened by the first component
// creation and released by the unload query (WAVDevice.h); while it is not
// open, nothing is written.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

#include "framecore/framework/WLogInterface.h"

// The module logger, null while it is not open.
extern IWLog* g_pAVDevLog;

namespace WAVDevice {

IWLog* AVDevLogger();
void SetAVDevLogger(IWLog* log);

// One printf-style line to the module logger.
void AVDevLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests see every line printed (also while no logger is open); an empty
// function ends it.
void SetAVDevLogSinkForTest(std::function<void(const std::string&)> sink);

}  // namespace WAVDevice

// The module's wide log function, handed to the video library and the audio
// layer: formats through the logger's wide print; nothing while it is not open.
void WLogPrintW(wchar_t const* format, ...);
