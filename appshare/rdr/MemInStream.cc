/*
 * Serves a caller's memory block as a single window, so overrun has nothing to refill and either
 * answers 0 or throws.
 */
#include "appshare/rdr/MemInStream.h"

#include "appshare/rdr/Exception.h"

namespace rdr {

MemInStream::MemInStream(const void* data, int length, const char* overrunText)
    : m_start(static_cast<const U8*>(data)), m_overrunText(overrunText) {
    reset(data, length);
}

void MemInStream::reset(const void* data, int length) {
    m_start = static_cast<const U8*>(data);
    ptr = m_start;
    // A null block or negative length gives an empty window.
    end = m_start ? m_start + (length > 0 ? length : 0) : m_start;
}

int MemInStream::overrun(int, int, bool wait) {
    if (!wait) return 0;
    throw Exception(m_overrunText);
}

}  // namespace rdr
