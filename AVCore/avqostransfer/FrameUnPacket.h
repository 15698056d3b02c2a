// Reassembles samples from the packed frames the FEC decoder hands on. After any gap (a missing
// continuation, a sample starting while one is incomplete) nothing is handed on until the next
// key-start segment; the first sample handed on is always a key sample.
#pragma once

#include <cstdint>

#include "AVCore/avqostransfer/AVQosDefs.h"

namespace AVQOS_TRANSFER {

constexpr uint32_t QOS_UNPACK_MAX_SAMPLE = 2097151;

class CFrameUnPacket {
public:
    CFrameUnPacket();
    virtual ~CFrameUnPacket();
    CFrameUnPacket(const CFrameUnPacket&) = delete;
    CFrameUnPacket& operator=(const CFrameUnPacket&) = delete;

    void SetCallback(IFrameUnPackCallback* target) { m_pTarget = target; }
    void WriteFrame(uint8_t* frame, uint32_t len);
    // Grows the reassembly buffer to hold need bytes; false only when memory runs out.
    bool CheckBuffer(uint32_t need);

    uint32_t GetCapacity() const { return m_nCapacity; }
    bool IsBroken() const { return m_bBroken != 0; }

private:
    IFrameUnPackCallback* m_pTarget = nullptr;
    uint8_t* m_pBuffer = nullptr;
    uint32_t m_nCapacity = 0;
    uint8_t m_bBroken = 1;
    uint32_t m_nExpected = 0;
    uint32_t m_nCollected = 0;
    uint8_t m_nType = 0;
    uint8_t m_nLastCounter = 0;
};

}  // namespace AVQOS_TRANSFER
