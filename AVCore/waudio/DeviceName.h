// Device names are kept in fixed fields of 64 bytes with the terminator,
// filled with ZARIVUVE::CopyToField: a longer UTF-8 name is cut at a
// character boundary, so it stays valid text.
#pragma once

#include <cstddef>

namespace WAudio {

constexpr size_t kDeviceNameSize = 64;

}  // namespace WAudio
