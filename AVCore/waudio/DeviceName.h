// Device names are kept in fixed fields (64 bytes with the terminator); a
// longer UTF-8 name is cut at a character boundary, so it stays valid text.
#pragma once

#include <cstddef>
#include <string>

namespace WAudio {

constexpr size_t kDeviceNameSize = 64;

// Copies `name` into `out` (size bytes including the terminating zero),
// cutting only between UTF-8 characters. Returns the bytes copied.
size_t CopyNameUtf8(const std::string& name, char* out, size_t size = kDeviceNameSize);

}  // namespace WAudio
