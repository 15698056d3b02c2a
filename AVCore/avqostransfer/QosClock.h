// Millisecond tick of the QoS library: the base library's tick count (monotonic, 32 bits, wrapping
// at 2^32). Callers compare ticks by unsigned subtraction.
#pragma once

#include <cstdint>

namespace AVQOS_TRANSFER {

using QosTickSource = uint32_t (*)();

uint32_t QosGetTickCount();

// For tests that need the tick to stand still at hand-set milliseconds (the base tick only takes an
// offset and keeps running). nullptr restores ZARIVUVE::GetTickCount. Not meant to be changed while
// the library runs.
void QosSetTickSource(QosTickSource source);

}  // namespace AVQOS_TRANSFER
