// The millisecond clock of the video pipeline: frame-rate limiting and the
// time in every video frame header. Injectable so that tests run on virtual time.
#pragma once

#include <cstdint>
#include <functional>

namespace WVideo {

using VideoClock = std::function<uint32_t()>;

// Milliseconds of the monotonic clock, cut to 32 bits (wraps at 2^32; compare
// by unsigned subtraction). CLOCK-SEAM: becomes ZARIVUVE::timeGetTime once the
// framework's time functions exist in the tree.
uint32_t VideoTickMs();

}  // namespace WVideo
