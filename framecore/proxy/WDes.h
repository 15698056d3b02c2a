// Single-block DES (FIPS 46-3) in ECB mode, as NTLM uses it for the LM hash
// and the challenge responses. No chaining and no triple-DES: nothing here
// needs them.
#pragma once

#include <cstdint>

namespace WNET_NETWORK {

// The 16 round keys of one 64-bit key (48 bits each, in the low bits).
struct DesKeySchedule {
    uint64_t subkeys[16];
};

// Parity bits (the lowest bit of each key byte) are ignored.
void DesSetKey(uint8_t const key[8], DesKeySchedule& schedule);
void DesEncryptBlock(DesKeySchedule const& schedule, uint8_t const in[8], uint8_t out[8]);
void DesDecryptBlock(DesKeySchedule const& schedule, uint8_t const in[8], uint8_t out[8]);

// Spreads 56 key bits over 8 bytes, 7 bits in the high bits of each byte
// (the lowest bit, DES parity, stays 0).
void DesExpandKey56(uint8_t const key7[7], uint8_t key8[8]);

// Encrypts one block with a 7-byte key.
void DesEncrypt56(uint8_t const key7[7], uint8_t const in[8], uint8_t out[8]);

}  // namespace WNET_NETWORK
