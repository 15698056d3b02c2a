// Resizable byte buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

namespace ZARIVUVE {

// A block that grows on demand (its old contents are discarded when it does)
// and a count of valid bytes in it.
class WFlexBuffer {
public:
    WFlexBuffer() = default;
    explicit WFlexBuffer(uint32_t size) { CheckSize(size); }
    virtual ~WFlexBuffer() { delete[] m_pData; }

    WFlexBuffer(const WFlexBuffer&) = delete;
    WFlexBuffer& operator=(const WFlexBuffer&) = delete;

    virtual uint8_t* GetPtr() { return m_pData; }
    // Guarantees a block of at least n bytes (n is a size, not an offset);
    // null when it cannot be made.
    virtual uint8_t* GetPtr(uint32_t n) { return CheckSize(n) ? m_pData : nullptr; }
    // Replaces the contents with n bytes, growing the block when needed.
    virtual bool WriteData(const uint8_t* data, uint32_t n) {
        if (n > 0 && !data) return false;
        if (m_dwSize < n && !CheckSize(n)) return false;
        if (n > 0) std::memcpy(m_pData, data, n);
        m_dwDataLen = n;
        return true;
    }
    // A length beyond the block is refused (and the length kept): readers
    // trust it to bound what they read.
    virtual bool SetDataLen(uint32_t n) {
        if (n > m_dwSize) return false;
        m_dwDataLen = n;
        return true;
    }
    virtual uint32_t GetDataLen() { return m_dwDataLen; }
    virtual uint32_t GetSize() { return m_dwSize; }
    // When the block is smaller than n, replaces it by one of n bytes; the old
    // contents are not kept.
    virtual bool CheckSize(uint32_t n) {
        if (m_dwSize >= n) return true;
        delete[] m_pData;
        m_pData = new (std::nothrow) uint8_t[n];
        if (!m_pData) {
            m_dwSize = 0;
            m_dwDataLen = 0;
            return false;
        }
        m_dwSize = n;
        return true;
    }

private:
    uint32_t m_dwSize = 0;
    uint32_t m_dwDataLen = 0;
    uint8_t* m_pData = nullptr;
};

}  // namespace ZARIVUVE
