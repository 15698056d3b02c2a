// The viewer's RFB out-stream: collects what the writer produces and sends
// each flush as one VncData message through the frame protocol. Its buffer
// grows by exactly what a message lacks and never shrinks. Destroying it
// sends nothing: unflushed bytes are dropped. Viewer thread only.
#pragma once

#include <cstdint>

#include "appshare/rdr/OutStream.h"

class CVncMPMsgProcessor;

namespace VNCHOST {

class CVNCHostOutStream : public rdr::OutStream {
public:
    // The processor is not owned and may be null (flushes then go nowhere).
    CVNCHostOutStream(CVncMPMsgProcessor* processor, int bufferSize);
    ~CVNCHostOutStream() override;

    // Bytes written since the last flush.
    int length() override { return static_cast<int>(ptr - m_buffer); }
    // One VncData message of exactly the written bytes, also of none.
    void flush() override;
    uint32_t GetSendingDataLength() const;
    int GetBufferSize() const { return m_bufferSize; }

private:
    int overrun(int itemSize, int nItems) override;

    uint8_t* m_buffer;
    int m_bufferSize;
    CVncMPMsgProcessor* m_processor;
};

}  // namespace VNCHOST
