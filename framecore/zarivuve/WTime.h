// Millisecond time on the monotonic clock.
#pragma once

#include <cstdint>

namespace ZARIVUVE {

// Milliseconds of the monotonic clock since boot, cut to 32 bits like a
// system tick count: it wraps after about 49.7 days, so compare ticks by
// unsigned difference. Never follows changes of the time of day. Not 0 in
// practice, so 0 can keep meaning "not started".
uint32_t GetTickCount();
// The same value.
uint32_t timeGetTime();

// Added to every tick value (modulo 2^32), so that tests can run code across
// the wrap at 2^32 without waiting for it. 0 by default.
void SetTickCountOffset(uint32_t offsetMs);
uint32_t GetTickCountOffset();

// Sleeps at least `ms` milliseconds (the whole 32-bit range is valid).
void Sleep(uint32_t ms);

}  // namespace ZARIVUVE
