/*
 * Gathers written bytes in one heap buffer and hands them to the message processor on flush, which
 * also rewinds the buffer for reuse. When a write does not fit, overrun enlarges the buffer and
 * sends nothing, so a message is not split however long it gets, up to kVncMaxMessage.
 */
#include "appshare/WVncMP/VNCHostOutStream.h"

#include <cstring>

#include "appshare/WVncMP/VncMPMsgProcessor.h"
#include "appshare/WVncMP/VncMpLog.h"
#include "appshare/rdr/Exception.h"

namespace VNCHOST {

CVNCHostOutStream::CVNCHostOutStream(CVncMPMsgProcessor* processor, int bufferSize)
    : m_bufferSize(bufferSize > 0 ? bufferSize : 1), m_processor(processor) {
    m_buffer = new uint8_t[m_bufferSize];
    ptr = m_buffer;
    end = m_buffer + m_bufferSize;
}

CVNCHostOutStream::~CVNCHostOutStream() {
    delete[] m_buffer;
}

void CVNCHostOutStream::flush() {
    if (m_processor) m_processor->WriteData(m_buffer, static_cast<uint32_t>(ptr - m_buffer));
    ptr = m_buffer;
}

uint32_t CVNCHostOutStream::GetSendingDataLength() const {
    return m_processor ? m_processor->GetSendingDataLength() : 0;
}

int CVNCHostOutStream::overrun(int itemSize, int nItems) {
    int used = static_cast<int>(ptr - m_buffer);
    // Adds the whole request to the old size: 100 bytes with 90 used and 5 items of 4 become 120,
    // which leaves 30 free and returns 5. The 64-bit arithmetic keeps the product from overflowing
    // before the limit is checked.
    long long newSize = static_cast<long long>(m_bufferSize) + static_cast<long long>(itemSize) * nItems;
    // A message of the frame protocol is shorter than this anyway.
    if (newSize > static_cast<long long>(kVncMaxMessage))
        throw rdr::Exception("CVNCHostOutStream: message too long");
    uint8_t* grown = new uint8_t[newSize];
    if (used) memcpy(grown, m_buffer, used);
    delete[] m_buffer;
    VncMpLog("overrun success,old memory size = %d,data length = %d,new memory size = %d.\n", m_bufferSize,
             used, static_cast<int>(newSize));
    m_buffer = grown;
    m_bufferSize = static_cast<int>(newSize);
    ptr = m_buffer + used;
    end = m_buffer + m_bufferSize;
    // No more than nItems is reported, even if more would fit.
    long long fits = (end - ptr) / itemSize;
    return static_cast<int>(fits < nItems ? fits : nItems);
}

}  // namespace VNCHOST
