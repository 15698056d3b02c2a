/*
 * Implements the payload transforms and hands out the object for a type number. Both classes
 * forward Encrypt and Decrypt to one helper each, a plain copy or an XOR, since either operation
 * undoes itself. The objects hold no per-session data, so one instance of each serves all
 * sessions.
 */
#include "framecore/sessionmanager/SessionSecurity.h"

#include <cstring>

#include "framecore/zarivuve/WCopy.h"

namespace {

bool CheckArgs(uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity) {
    return src && dst && dstCapacity >= srcLen;
}

bool XorTransform(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst, uint32_t dstCapacity,
                  uint32_t& outLen2) {
    if (!CheckArgs(src, srcLen, dst, dstCapacity)) return false;
    const uint8_t key[4] = {static_cast<uint8_t>(kSessionXorKey >> 24),
                            static_cast<uint8_t>(kSessionXorKey >> 16),
                            static_cast<uint8_t>(kSessionXorKey >> 8), static_cast<uint8_t>(kSessionXorKey)};
    // Rounds down to a multiple of 4. For 15 bytes this is 12: the word loop does bytes 0 to 7,
    // the byte loop 8 to 11, and the last 3 stay unchanged.
    const uint32_t whole = srcLen & ~3u;
    // Eight bytes at a time (the key twice, in memory order): a byte loop ran at about a
    // twentieth of the rate and was half of a file transfer's sending thread.
    const uint8_t twice[8] = {key[0], key[1], key[2], key[3], key[0], key[1], key[2], key[3]};
    uint64_t key8 = 0;
    // Key and data are both loaded with memcpy, so the XOR pairs the same bytes on either byte
    // order and the buffers need no alignment.
    std::memcpy(&key8, twice, sizeof key8);
    uint32_t i = 0;
    for (; i + 8 <= whole; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, src + i, sizeof word);
        word ^= key8;
        std::memcpy(dst + i, &word, sizeof word);
    }
    // At most one 4-byte group is left. `i` enters as a multiple of 8, so `i & 3` starts at the
    // key's first byte.
    for (; i < whole; ++i) dst[i] = src[i] ^ key[i & 3];
    // When working in place the tail is already where it belongs.
    if (dst != src && srcLen > whole) std::memmove(dst + whole, src + whole, srcLen - whole);
    outLen = srcLen;
    outLen2 = srcLen;
    return true;
}

bool Copy(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst, uint32_t dstCapacity,
          uint32_t& outLen2) {
    if (!CheckArgs(src, srcLen, dst, dstCapacity)) return false;
    if (dst != src && srcLen) ZARIVUVE::MoveBytes(dst, src, srcLen);
    outLen = srcLen;
    outLen2 = srcLen;
    return true;
}

// Static storage, shared by every caller; these must never be deleted.
CSessionSecurityNone g_SecurityNone;
CSessionSecurityXor g_SecurityXor;

}  // namespace

bool CSessionSecurityNone::Encrypt(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst,
                                   uint32_t dstCapacity, uint32_t& outLen2) {
    return Copy(src, srcLen, outLen, dst, dstCapacity, outLen2);
}

bool CSessionSecurityNone::Decrypt(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst,
                                   uint32_t dstCapacity, uint32_t& outLen2) {
    return Copy(src, srcLen, outLen, dst, dstCapacity, outLen2);
}

bool CSessionSecurityXor::Encrypt(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst,
                                  uint32_t dstCapacity, uint32_t& outLen2) {
    return XorTransform(src, srcLen, outLen, dst, dstCapacity, outLen2);
}

bool CSessionSecurityXor::Decrypt(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst,
                                  uint32_t dstCapacity, uint32_t& outLen2) {
    return XorTransform(src, srcLen, outLen, dst, dstCapacity, outLen2);
}

ISessionSecurity* CSessionSecurityFacroty::CreateSecurity(uint8_t type) {
    switch (type) {
        case SESSION_SECURITY_NONE:
            return &g_SecurityNone;
        case SESSION_SECURITY_XOR:
            return &g_SecurityXor;
        default:
            return nullptr;
    }
}

void CSessionSecurityFacroty::FreeSecurity(ISessionSecurity* security) {
    // Lets callers hand back whatever CreateSecurity gave them, null included, without knowing
    // that it is shared.
    if (!security || security == &g_SecurityNone || security == &g_SecurityXor) return;
    delete security;
}

uint32_t CSessionSecurityFacroty::GetSecuritys(uint8_t* out, uint32_t max) {
    if (!out || max == 0) return 0;
    const uint32_t n = max < GetSupportCount() ? max : GetSupportCount();
    // The index doubles as the type number, which holds only while supported types run from 0
    // without gaps. A `max` of 1 yields type 0 alone.
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i);
    return n;
}
