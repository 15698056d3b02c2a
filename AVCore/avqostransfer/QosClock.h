// Millisecond tick of the QoS library: a monotonic clock cut to 32 bits, wrapping at 2^32.
// Callers compare ticks by unsigned subtraction. Tests replace the source to drive time.
#pragma once

#include <cstdint>

namespace AVQOS_TRANSFER {

using QosTickSource = uint32_t (*)();

uint32_t QosGetTickCount();

// nullptr restores the monotonic clock. Not meant to be changed while the library runs.
void QosSetTickSource(QosTickSource source);

}  // namespace AVQOS_TRANSFER
