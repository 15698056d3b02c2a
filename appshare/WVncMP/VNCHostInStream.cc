/*
 * Feeds the RFB reader from message memory, switching between two states. Normally ptr and end
 * point into the caller's message; after KeepRest they point into m_kept, and m_owned records
 * which holds. For each message the owner calls SetData, lets the reader run, then calls KeepRest
 * before the memory goes away.
 */
#include "appshare/WVncMP/VNCHostInStream.h"

#include <cstring>

#include "appshare/WVncMP/VncMpLog.h"
#include "appshare/rdr/Exception.h"

namespace VNCHOST {

void CVNCHostInStream::SetData(const uint8_t* data, uint32_t length) {
    QV_DCHECK_RUN_ON(&m_thread);
    if (!data) length = 0;
    if (ptr < end && !m_owned) {
        // Those bytes lie in memory that may be gone; nothing reads them.
        ptr = end = m_start = nullptr;
        m_total = 0;
        throw rdr::Exception("CVNCHostInStream: unread bytes of an earlier message were not kept");
    }
    if (ptr < end) {
        size_t rest = end - ptr;
        if (rest + length > kMaxPending) throw rdr::Exception("CVNCHostInStream: message too long");
        // Moves the unread bytes to the front before resize, which may reallocate and leave ptr
        // dangling. With 10 bytes kept and 4 read, 6 move down and 20 new ones make 26.
        if (ptr != m_kept.data()) memmove(m_kept.data(), ptr, rest);
        m_kept.resize(rest + length);
        if (length) memcpy(m_kept.data() + rest, data, length);
        m_start = ptr = m_kept.data();
        end = m_start + m_kept.size();
        m_total = static_cast<uint32_t>(m_kept.size());
        m_owned = true;
        return;
    }
    m_start = ptr = data;
    end = data ? data + length : data;
    m_total = length;
    m_owned = false;
}

void CVNCHostInStream::KeepRest() {
    QV_DCHECK_RUN_ON(&m_thread);
    if (ptr >= end || m_owned) return;
    size_t rest = end - ptr;
    m_kept.assign(ptr, end);
    m_start = ptr = m_kept.data();
    end = m_start + rest;
    m_total = static_cast<uint32_t>(rest);
    m_owned = true;
}

int CVNCHostInStream::overrun(int itemSize, int nItems, bool wait) {
    // Without wait, 0 tells the caller that nothing more can be read now.
    if (!wait) return 0;
    VncMpLog(
        "CVNCHostInStream::overrun,itemSize:%d,nItems:%d,buffer total size:%d,remain size:%d,msgType:%d.\n",
        itemSize, nItems, static_cast<int>(m_total), static_cast<int>(end - ptr), m_total ? m_start[0] : 0);
    throw rdr::Exception("CVNCHostInStream::overrun.");
}

}  // namespace VNCHOST
