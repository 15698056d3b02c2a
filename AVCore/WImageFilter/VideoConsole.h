// Console lines of the video libraries (image filters, codec plug-ins, video library).
//
// Every diagnostic of these libraries goes through VideoConsolePrint, so that
// the lines can later be switched to the framework's named logger "AVDevice"
// in this one place. LOG-SEAM: replace the body of VideoConsolePrint once the
// framework's loggers exist in the tree.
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
