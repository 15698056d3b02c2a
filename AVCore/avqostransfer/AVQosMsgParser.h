// Writer and reader of the three QoS units (all fields little-endian):
//   data unit (kind 1):   u16 header {kind:4 = 1, frames:4, K-1:4, R-1:4}, u16 seq, frames x frameLen bytes
//   state unit (kind 2):  14 bytes, plr pld fplr bovr bplr bpld bfplr (u8 each), bc, bitrate, seq (u16)
//   window unit (kind 3): 0x13, u16 length = 7, u16 width, u16 height
#pragma once

#include <atomic>
#include <cstdint>

#include "AVCore/avqostransfer/AVQosDefs.h"

namespace AVQOS_TRANSFER {

constexpr uint32_t QOS_DATAUNIT_HEADER = 4;
constexpr uint32_t QOS_DATAUNIT_MAX_PAYLOAD = 1399;
constexpr int QOS_DATAUNIT_MAX_FRAMES = 15;
constexpr uint32_t QOS_STATEUNIT_LEN = 14;
constexpr uint32_t QOS_WNDUNIT_LEN = 7;

class CAVQosMsgParser {
public:
    CAVQosMsgParser() = default;
    virtual ~CAVQosMsgParser() = default;
    CAVQosMsgParser(const CAVQosMsgParser&) = delete;
    CAVQosMsgParser& operator=(const CAVQosMsgParser&) = delete;

    // False for a null processor.
    bool Init(IAVQosMsgProcessor* processor);
    void Release() {}
    void SetCallback(IAVQosMsgCallback* callback) { m_pCallback.store(callback, std::memory_order_release); }

    // Units go to the stored callback; without one they are built and dropped. A payload over 1,399
    // bytes is not sent; a unit of 16 or more frames (which the header cannot describe) is refused.
    void WriteDataUnit(int mediaType, int K, int R, uint16_t seq, uint8_t* frames, int frameCount,
                       uint32_t frameLen, uint32_t p1, uint32_t p2);
    void WriteState(AVQosState& state, uint16_t seq, uint32_t p1, uint32_t p2);
    void WriteVideoWndWidth(uint16_t width, uint16_t height, uint32_t p1, uint32_t p2);

    // Reads one unit and calls the processor. 0 for no data, no processor or an unknown kind; 1 for a
    // known kind that was dropped or handled; a data unit gives the processor's answer.
    int8_t Parse(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2);

    // Window-size reader that checks only the length and the version nibble.
    void ParseExData(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2);

private:
    std::atomic<IAVQosMsgProcessor*> m_pProcessor{nullptr};
    std::atomic<IAVQosMsgCallback*> m_pCallback{nullptr};
};

}  // namespace AVQOS_TRANSFER
