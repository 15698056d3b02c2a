/*
 * Counts references to a pooled buffer and bounds what is written into it; the count reaching zero
 * sends the buffer back to its allocator, not the heap.
 */
#include "framecore/zarivuve/WBuffer.h"

#include "framecore/zarivuve/WCopy.h"
#include "framecore/zarivuve/WMemoryAllocator.h"

namespace ZARIVUVE {

uint32_t WBuffer::AddRef() {
    return WBaseObject::AddRef();
}

uint32_t WBuffer::Release() {
    {
        // The inner scope drops the lock before Free, since the buffer may serve a new user from
        // then on.
        WAutoLock lock(&m_Lock);
        if (m_dwRefCount == 0) return 0;
        if (--m_dwRefCount != 0) return m_dwRefCount;
        m_dwLength = 0;
        m_qwUserData = 0;
    }
    // Nobody holds the buffer now; its class takes it back and gives it the
    // reference of its next user.
    if (m_pAllocator) m_pAllocator->Free(this);
    return 0;
}

bool WBuffer::SetLength(uint32_t length) {
    if (length > m_dwBufferSize) return false;
    m_dwLength = length;
    return true;
}

bool WBuffer::WriteData(const uint8_t* data, uint32_t n) {
    if (!m_pData || n > m_dwBufferSize || (n > 0 && !data)) return false;
    if (n > 0) CopyBytes(m_pData, data, n);
    m_dwLength = n;
    return true;
}

bool WBuffer::Append(const uint8_t* data, uint32_t n) {
    // Subtracting avoids overflow in length + n: with size 2048 and length 2000, 48 bytes fit and
    // 49 are refused.
    if (!m_pData || n > m_dwBufferSize - m_dwLength || (n > 0 && !data)) return false;
    if (n > 0) CopyBytes(m_pData + m_dwLength, data, n);
    m_dwLength += n;
    return true;
}

}  // namespace ZARIVUVE
