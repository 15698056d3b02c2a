// Millisecond tick of the audio library: ZARIVUVE::timeGetTime, a 32-bit
// count of the monotonic clock that wraps at 2^32 (compare ticks by unsigned
// subtraction).
//
// The one seam on top is for tests that stop the clock: the jitter, level
// and time-stamp rules are checked at exact milliseconds, and the base
// library's tick offset only shifts a clock that keeps running.
#pragma once

#include <cstdint>

namespace WAUDIOFILTER {

uint32_t AudioTickMs();

// Replaces the tick source (tests drive time by hand); null restores
// ZARIVUVE::timeGetTime.
using AudioTickSource = uint32_t (*)();
void SetAudioTickSource(AudioTickSource source);

}  // namespace WAUDIOFILTER
