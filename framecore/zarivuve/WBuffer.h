// Pooled, reference-counted buffer of a WMemoryAllocator.
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WBaseObject.h"

namespace ZARIVUVE {

class WMemoryAllocator;
template <class, class>
class WSizeClassTable;

// A slice of one of its allocator's data blocks. The last Release does not
// delete it: it clears the length and the user value and goes back to its
// size class, with one reference for its next user.
class WBuffer : public WBaseObject {
public:
    WBuffer() = default;
    ~WBuffer() override = default;

    uint32_t Release() override;
    uint32_t AddRef() override;

    uint8_t* GetBuffer() const { return m_pData; }
    // The size of its class: at least what was asked for.
    uint32_t GetBufferSize() const { return m_dwBufferSize; }
    uint32_t GetLength() const { return m_dwLength; }
    // A length beyond the buffer size is refused and the length kept.
    bool SetLength(uint32_t length);
    uint64_t GetUserData() const { return m_qwUserData; }
    void SetUserData(uint64_t value) { m_qwUserData = value; }
    // Replaces the contents; false (nothing written) when n exceeds the size.
    bool WriteData(const uint8_t* data, uint32_t n);
    // Adds n bytes after the current length; false (nothing written) when
    // they would not fit.
    bool Append(const uint8_t* data, uint32_t n);

private:
    template <class, class>
    friend class WSizeClassTable;

    uint8_t* m_pData = nullptr;
    uint32_t m_dwBufferSize = 0;
    uint32_t m_dwLength = 0;
    uint64_t m_qwUserData = 0;
    WBuffer* m_pNextFree = nullptr;
    WMemoryAllocator* m_pAllocator = nullptr;
};

}  // namespace ZARIVUVE
