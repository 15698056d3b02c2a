// Console lines of the video libraries (image filters, codec plug-ins, video library).
//
// These libraries report on the standard output, not through a logger; every
// line goes through VideoConsolePrint so that tests can read them and the
// benchmark can quieten them.
#pragma once

#include <cstdarg>

namespace WImageFilter {

enum VideoConsoleLevel { kVideoConsoleDebug = 0, kVideoConsoleInfo = 1, kVideoConsoleError = 2 };

// printf-style; a line without a trailing newline gets one.
void VideoConsolePrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void VideoConsolePrintV(int level, const char* format, va_list args);

// Receives every line (all levels) instead of the standard output; null
// restores the standard output. Tests use it to read the lines.
using VideoConsoleSink = void (*)(int level, const char* line, void* context);
void VideoConsoleSetSink(VideoConsoleSink sink, void* context);

// Lines below this level are not written to the standard output (default: info).
void VideoConsoleSetLevel(int level);

}  // namespace WImageFilter
