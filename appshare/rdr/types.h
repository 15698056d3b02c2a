// Fixed-width integer names of the byte-stream library. Any code of the
// sharing core may include it.
#pragma once

#include <cstdint>

namespace rdr {

using U8 = uint8_t;
using U16 = uint16_t;
using U32 = uint32_t;
using U64 = uint64_t;
using S8 = int8_t;
using S16 = int16_t;
using S32 = int32_t;

}  // namespace rdr
