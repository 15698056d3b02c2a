/*
 * Inflates compressed bytes from an attached source into a buffer that serves as the read window.
 * setUnderlying sets the source and its byte allowance; a read that runs short enters overrun,
 * which calls decompress until one item fits; reset drains the remaining allowance and detaches.
 * The zlib state outlives each attachment, so successive sources must continue one stream.
 */
#include "appshare/rdr/ZlibInStream.h"

#include "appshare/rdr/Exception.h"

namespace rdr {

namespace {
constexpr int kDefaultBufSize = 16384;
}

ZlibInStream::ZlibInStream(int bufSize) : m_bufSize(bufSize > 0 ? bufSize : kDefaultBufSize) {
    m_zs = z_stream{};
    // Comes before the allocation, so a failure here leaves no buffer behind.
    if (inflateInit(&m_zs) != Z_OK) throw Exception("ZlibInStream: inflateInit failed");
    m_start = new U8[m_bufSize];
    ptr = end = m_start;
}

ZlibInStream::~ZlibInStream() {
    delete[] m_start;
    inflateEnd(&m_zs);
}

void ZlibInStream::setUnderlying(InStream* is, int bytesIn) {
    m_underlying = is;
    m_bytesIn = bytesIn > 0 ? bytesIn : 0;
    // Counts only bytes that were read, so pos() carries on across attachments and dropped output
    // is left out.
    m_offset += static_cast<int>(ptr - m_start);
    ptr = end = m_start;
}

void ZlibInStream::reset() {
    m_offset += static_cast<int>(ptr - m_start);
    ptr = end = m_start;
    if (!m_underlying) return;
    int discarded = 0;
    // The rest must still pass through inflate, or the next rectangle would meet a zlib state that
    // is out of step.
    while (m_bytesIn > 0) {
        decompress(true);
        discarded += static_cast<int>(end - m_start);
        end = m_start;
        if (discarded > kMaxTrailingOutput) {
            m_underlying = nullptr;
            throw Exception("ZlibInStream: data beyond the rectangle");
        }
    }
    m_underlying = nullptr;
}

int ZlibInStream::pos() {
    return m_offset + static_cast<int>(ptr - m_start);
}

int ZlibInStream::overrun(int itemSize, int nItems, bool wait) {
    if (itemSize > m_bufSize) throw Exception("ZlibInStream overrun: max itemSize exceeded");
    if (!m_underlying) throw Exception("ZlibInStream overrun: no underlying stream");

    // Unread bytes move to the front to free space behind them; ptr changes last because the
    // offset and end are adjusted by its old distance.
    if (end != ptr) memmove(m_start, ptr, end - ptr);
    m_offset += static_cast<int>(ptr - m_start);
    end -= ptr - m_start;
    ptr = m_start;

    while (end - ptr < itemSize) {
        if (!decompress(wait)) return 0;
    }
    long long have = (end - ptr) / itemSize;
    return static_cast<int>(have < nItems ? have : nItems);
}

bool ZlibInStream::decompress(bool wait) {
    m_zs.next_out = const_cast<U8*>(end);
    m_zs.avail_out = static_cast<uInt>(m_start + m_bufSize - end);
    if (m_bytesIn > 0) {
        if (m_underlying->check(1, 1, wait) == 0) return false;
        int n = m_underlying->avail();
        // Keeps inflate from consuming source bytes that lie beyond the allowance.
        if (n > m_bytesIn) n = m_bytesIn;
        m_zs.next_in = const_cast<U8*>(m_underlying->getptr());
        m_zs.avail_in = static_cast<uInt>(n);
    } else {
        // Nothing left to take: zlib may still hold output of earlier input.
        m_zs.next_in = nullptr;
        m_zs.avail_in = 0;
    }
    const U8* in = m_zs.next_in;
    int rc = inflate(&m_zs, Z_SYNC_FLUSH);
    // Z_STREAM_END and a call without progress also throw, which ends the callers' loops when no
    // more output can come.
    if (rc != Z_OK) throw Exception("ZlibInStream: inflate failed");
    if (in) {
        int used = static_cast<int>(m_zs.next_in - in);
        m_bytesIn -= used;
        m_underlying->setptr(m_underlying->getptr() + used);
    }
    end = m_zs.next_out;
    return true;
}

}  // namespace rdr
