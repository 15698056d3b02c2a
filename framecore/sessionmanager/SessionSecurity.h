// Payload security of session data packets.
//
// Type 1 is obfuscation, not security: a fixed key that every process
// speaking the protocol shares (the client and the local meeting service
// include this header). Payloads are never logged, whatever their type.
#pragma once

#include <cstdint>

// The one key of SESSION_SECURITY_XOR. Changing it breaks every peer that
// was built with the old value.
constexpr uint32_t kSessionXorKey = 0x5A3CC3A5u;

constexpr uint8_t SESSION_SECURITY_NONE = 0;
constexpr uint8_t SESSION_SECURITY_XOR = 1;

// A payload transform. Implementations are stateless; the transform keeps
// the length.
class ISessionSecurity {
public:
    virtual uint8_t GetSecurityType() = 0;
    virtual bool Init() = 0;
    virtual void Release() = 0;
    // False for a null source or destination or a destination smaller than
    // the source; otherwise writes srcLen transformed bytes to dst, sets both
    // out lengths to srcLen and returns true. Source and destination may be
    // the same buffer.
    virtual bool Encrypt(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst, uint32_t dstCapacity,
                         uint32_t& outLen2) = 0;
    virtual bool Decrypt(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst, uint32_t dstCapacity,
                         uint32_t& outLen2) = 0;

protected:
    virtual ~ISessionSecurity() = default;
    friend class CSessionSecurityFacroty;
};

// Type 0: the payload as it is.
class CSessionSecurityNone final : public ISessionSecurity {
public:
    uint8_t GetSecurityType() override { return SESSION_SECURITY_NONE; }
    bool Init() override { return true; }
    void Release() override {}
    bool Encrypt(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst, uint32_t dstCapacity,
                 uint32_t& outLen2) override;
    bool Decrypt(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst, uint32_t dstCapacity,
                 uint32_t& outLen2) override;
};

// Type 1: whole 4-byte groups from the first byte XORed with the key written
// big-endian; the last (length mod 4) bytes unchanged. Its own inverse.
class CSessionSecurityXor final : public ISessionSecurity {
public:
    uint8_t GetSecurityType() override { return SESSION_SECURITY_XOR; }
    bool Init() override { return true; }
    void Release() override {}
    bool Encrypt(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst, uint32_t dstCapacity,
                 uint32_t& outLen2) override;
    bool Decrypt(uint8_t* src, uint32_t srcLen, uint32_t& outLen, uint8_t* dst, uint32_t dstCapacity,
                 uint32_t& outLen2) override;

    static constexpr uint32_t m_dwKey = kSessionXorKey;
};

// The process's security objects (one shared instance per type). The name
// is spelled as the rest of the system knows it.
class CSessionSecurityFacroty {
public:
    // The shared instance for type 0 or 1, null for any other type.
    static ISessionSecurity* CreateSecurity(uint8_t type);
    // Nothing for null or a shared instance; any other object is deleted.
    static void FreeSecurity(ISessionSecurity* security);
    static bool IsSupported(uint8_t type) { return type < 2; }
    static uint32_t GetSupportCount() { return 2; }
    // 0 for a null buffer or a limit of 0; otherwise the supported types in
    // the order 0, 1 (as many as `max` allows) and their count.
    static uint32_t GetSecuritys(uint8_t* out, uint32_t max);
};
