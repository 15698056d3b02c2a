/*
 * Reads the monotonic clock as 32-bit milliseconds, so setting the system time does not move it;
 * it wraps after about 49.7 days.
 */
#include "AVCore/WVideo/VideoClock.h"

#include <time.h>

namespace WVideo {

uint32_t VideoTickMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

}  // namespace WVideo
