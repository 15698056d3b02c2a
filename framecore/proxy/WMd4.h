// MD4 message digest (RFC 1320). Only NTLM uses it, for the NT hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace WNET_NETWORK {

constexpr size_t kMd4DigestSize = 16;

void Md4(void const* data, size_t length, uint8_t digest[kMd4DigestSize]);

}  // namespace WNET_NETWORK
