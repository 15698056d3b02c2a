// Packs video samples into frames of exactly the current frame length (at most 1,000 bytes):
//   start segment   type 1 (key) or 2, counter 0, u16 segment length, u32 sample length, data
//   continuation    type 3, counter 1, 2, ... (mod 256), u16 segment length, data
//   end marker      a single byte 4 when the last segment does not reach the end of the frame
// A frame leaves only when fewer than 9 bytes are left in it.
#pragma once

#include <cstdint>

#include "AVCore/avqostransfer/AVQosDefs.h"

namespace AVQOS_TRANSFER {

constexpr int QOS_PACK_MAX_FRAME = 1000;
constexpr uint8_t QOS_SEG_KEYSTART = 1;
constexpr uint8_t QOS_SEG_START = 2;
constexpr uint8_t QOS_SEG_CONT = 3;
constexpr uint8_t QOS_SEG_END = 4;

class CFramePacker {
public:
    CFramePacker();
    virtual ~CFramePacker();
    CFramePacker(const CFramePacker&) = delete;
    CFramePacker& operator=(const CFramePacker&) = delete;

    void SetCallback(IFramePacketCallback* target) { m_pTarget = target; }
    // Lengths over 1,000, or too short to hold a start head and one byte, are ignored.
    void SetFrameLen(int len);
    int GetFrameLen() const { return m_nFrameLen; }
    void WriteSample(signed char key, uint8_t* data, uint32_t len);
    // Forgets the bytes of the current, unfinished frame.
    void Release() { m_nUsed = 0; }
    int GetUsed() const { return m_nUsed; }

private:
    // Writes one piece of a sample from m_nUsed on, splitting it into continuations as frames fill.
    void PutPiece(bool start, uint8_t type, uint32_t sampleLen, const uint8_t* data, uint32_t n,
                  uint8_t& counter);
    // Re-cuts the buffered segments after the frame length was lowered.
    void CheckFrameBufferLen();
    void TryOutFrame();

    IFramePacketCallback* m_pTarget = nullptr;
    int m_nFrameLen = 0;
    uint8_t* m_pBuffer = nullptr;  // the frame being filled
    uint8_t* m_pRecut = nullptr;   // scratch copy while re-cutting
    int m_nUsed = 0;
};

}  // namespace AVQOS_TRANSFER
