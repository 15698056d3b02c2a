// Console lines of the audio library (capture chain, jitter buffer, echo
// canceller). They are diagnostics only and never reach the user. Standard
// output until a sink is set: the device module sets one through
// WAudio_SetLogFunc, which writes them to its logger "AVDevice".
#pragma once

#include <functional>
#include <string>

namespace WAUDIOFILTER {

// printf-style; the text is written as given (most lines end in "\n").
void AudioLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests capture the lines; an empty function restores standard output.
void SetAudioLogSink(std::function<void(const std::string&)> sink);

}  // namespace WAUDIOFILTER
