/*
 * Formats a line into a fixed buffer, then hands it to the installed sink or, without one, to
 * standard output.
 */
#include "AVCore/waudiofilter/AudioLog.h"

#include <cstdarg>
#include <cstdio>

#include "framecore/zarivuve/WMutex.h"

namespace WAUDIOFILTER {
namespace {

struct SinkState {
    ZARIVUVE::WMutex lock;
    std::function<void(const std::string&)> sink QV_GUARDED_BY(lock);
};

// Made on first use, so a static constructor's log line finds it.
SinkState& State() {
    static SinkState state;
    return state;
}

}  // namespace

void AudioLog(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    SinkState& state = State();
    ZARIVUVE::WMutexLock guard(state.lock);
    if (state.sink) {
        // Called under the lock, so threads' lines arrive one at a time; text beyond 511
        // characters has already been cut off.
        state.sink(line);
    } else {
        std::fputs(line, stdout);
        std::fflush(stdout);
    }
}

void SetAudioLogSink(std::function<void(const std::string&)> sink) {
    SinkState& state = State();
    ZARIVUVE::WMutexLock guard(state.lock);
    state.sink = std::move(sink);
}

}  // namespace WAUDIOFILTER
