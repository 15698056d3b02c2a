// Stage stamps of the media path for latency breakdowns: with QV_MEDIA_STAGES
// set to a folder, each process appends "stage key value microseconds" lines
// to stages.<pid> there. Off (one relaxed load) when the variable is unset.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "framecore/zarivuve/WMutex.h"

namespace ZARIVUVE {

inline FILE* StageTraceFile() {
    static FILE* file = []() -> FILE* {
        const char* dir = std::getenv("QV_MEDIA_STAGES");
        if (!dir || !*dir) return nullptr;
        const std::string path = std::string(dir) + "/stages." + std::to_string(getpid());
        return std::fopen(path.c_str(), "a");
    }();
    return file;
}

// key: the sample's identity (a capture tick or a frame header time);
// value: anything the stage wants to record beside it.
inline void StageStamp(const char* stage, uint32_t key, long long value = 0) {
    FILE* f = StageTraceFile();
    if (!f) return;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const long long us = static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    // One line at a time from every thread of the process.
    static constinit WMutex lock;
    WMutexLock hold(lock);
    std::fprintf(f, "%s %u %lld %lld\n", stage, key, value, us);
    std::fflush(f);
}

inline bool StageTraceOn() {
    return StageTraceFile() != nullptr;
}

}  // namespace ZARIVUVE
