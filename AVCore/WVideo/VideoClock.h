// The millisecond clock of the video pipeline: frame-rate limiting and the
// time in every video frame header. It is ZARIVUVE::timeGetTime (32 bits,
// wraps at 2^32; compare by unsigned subtraction).
//
// Each user takes the clock as an argument because tests check pacing and
// header times at exact milliseconds on a stopped clock; the base library's
// tick offset only shifts a clock that keeps running.
#pragma once

#include <cstdint>
#include <functional>

#include "framecore/zarivuve/WTime.h"

namespace WVideo {

using VideoClock = std::function<uint32_t()>;

}  // namespace WVideo
