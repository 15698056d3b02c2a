// Millisecond tick of the audio library: a 32-bit count of the monotonic
// clock that wraps at 2^32 (compare ticks by unsigned subtraction).
// TODO(framework): use ZARIVUVE::timeGetTime once the base library has it;
// the test hook then moves to the framework's injectable clock.
#pragma once

#include <cstdint>

namespace WAUDIOFILTER {

uint32_t AudioTickMs();

// Replaces the tick source (tests drive time by hand); null restores the
// monotonic clock.
using AudioTickSource = uint32_t (*)();
void SetAudioTickSource(AudioTickSource source);

}  // namespace WAUDIOFILTER
