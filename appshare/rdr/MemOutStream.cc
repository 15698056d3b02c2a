/*
 * Collects output in one vector that doubles when full, so everything written stays contiguous.
 */
#include "appshare/rdr/MemOutStream.h"

#include "appshare/rdr/Exception.h"

namespace rdr {

MemOutStream::MemOutStream(int initialSize) : m_buffer(initialSize > 0 ? initialSize : 1) {
    ptr = m_buffer.data();
    end = ptr + m_buffer.size();
}

int MemOutStream::overrun(int itemSize, int nItems) {
    size_t used = ptr - m_buffer.data();
    size_t want = used + static_cast<size_t>(itemSize) * (nItems > 0 ? nItems : 1);
    // An int counts every length of the stream contract.
    if (want > 0x7fffffffu) throw Exception("MemOutStream overrun: too long");
    // With 1000 of 1024 bytes used, 100 items of 4 want 1400, so size becomes 2048.
    size_t size = m_buffer.size();
    while (size < want) size *= 2;
    if (size > 0x7fffffffu) size = 0x7fffffffu;
    m_buffer.resize(size);
    // resize may move the block, so both pointers are rebuilt from the saved count.
    ptr = m_buffer.data() + used;
    end = m_buffer.data() + m_buffer.size();
    long long fits = (end - ptr) / itemSize;
    return static_cast<int>(fits < nItems ? fits : nItems);
}

}  // namespace rdr
