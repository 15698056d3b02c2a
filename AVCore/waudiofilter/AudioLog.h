// Console lines of the audio library (capture chain, jitter buffer, echo
// canceller). They are diagnostics only and never reach the user.
// TODO(framework): route through the framework's named logger "AVDevice"
// once the log centre is in the tree; keep the texts.
#pragma once

#include <functional>
#include <string>

namespace WAUDIOFILTER {

// printf-style; the text is written as given (most lines end in "\n").
void AudioLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests capture the lines; an empty function restores standard output.
void SetAudioLogSink(std::function<void(const std::string&)> sink);

}  // namespace WAUDIOFILTER
