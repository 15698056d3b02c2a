#include "AVCore/waudiofilter/AudioLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace WAUDIOFILTER {
namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

void AudioLog(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(SinkLock());
    if (Sink()) {
        Sink()(line);
    } else {
        std::fputs(line, stdout);
        std::fflush(stdout);
    }
}

void SetAudioLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> guard(SinkLock());
    Sink() = std::move(sink);
}

}  // namespace WAUDIOFILTER
