/*
 * Builds the three kinds of unit in a stack buffer and passes them to the stored callback, and
 * takes received units apart for the stored processor, choosing by the low nibble of the first
 * byte. The buffer dies when the write call returns, so a callback that keeps the bytes has to
 * copy them. Both pointers are atomic and are read once per call, so the null test and the call
 * use the same object.
 */
#include "AVCore/avqostransfer/AVQosMsgParser.h"

#include <cstring>

#include "AVCore/avqostransfer/QosLog.h"

namespace AVQOS_TRANSFER {

namespace {

// Low byte first; bits above 16 are dropped, so 70000 would be written as 4464.
inline void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The header keeps K - 1 and R - 1 in four bits each; values below 2 are written as 0.
inline uint32_t Nibble(int v) {
    // K = 10 is stored as 9 and read back as 10. 16 is the largest value that survives: 17 gives
    // 16 % 16 = 0, which reads back as 1.
    return v >= 2 ? static_cast<uint32_t>(v - 1) % 16 : 0;
}

}  // namespace

bool CAVQosMsgParser::Init(IAVQosMsgProcessor* processor) {
    if (processor == nullptr) return false;
    m_pProcessor.store(processor, std::memory_order_release);
    return true;
}

void CAVQosMsgParser::WriteDataUnit(int mediaType, int K, int R, uint16_t seq, uint8_t* frames,
                                    int frameCount, uint32_t frameLen, uint32_t p1, uint32_t p2) {
    if (frameCount <= 0) return;
    // The product is taken in 64 bits so that a huge frameLen cannot wrap to a small number and
    // slip past the limit that guards the copy into unit.
    uint64_t size = static_cast<uint64_t>(frameCount) * frameLen;
    if (size > QOS_DATAUNIT_MAX_PAYLOAD) return;
    if (frameCount > QOS_DATAUNIT_MAX_FRAMES) {
        // The count does not fit its nibble; a unit sent anyway would be misread by every peer.
        QosLogPrint("Fuck,frames too big,frames = %d.\n", frameCount);
        return;
    }
    if (frames == nullptr && size > 0) return;
    uint8_t unit[QOS_DATAUNIT_HEADER + QOS_DATAUNIT_MAX_PAYLOAD];
    // Three frames with K = 10 and R = 4 give 1 + 0x30 + 0x900 + 0x3000 = 0x3931, sent as 31 39.
    // The frame count is stored as it is, not less one, so 0 can mean an empty unit.
    uint32_t header = 1u | (static_cast<uint32_t>(frameCount) << 4) | (Nibble(K) << 8) | (Nibble(R) << 12);
    PutU16(unit, header);
    PutU16(unit + 2, seq);
    if (size > 0) std::memcpy(unit + QOS_DATAUNIT_HEADER, frames, size);
    IAVQosMsgCallback* cb = m_pCallback.load(std::memory_order_acquire);
    if (cb) cb->OnDataUnit(mediaType, unit, static_cast<uint32_t>(size) + QOS_DATAUNIT_HEADER, p1, p2);
}

void CAVQosMsgParser::WriteState(AVQosState& state, uint16_t seq, uint32_t p1, uint32_t p2) {
    uint8_t unit[QOS_STATEUNIT_LEN];
    // The overload flag has no place in the unit. Each rate is cut to one byte, which percentages
    // fit; a pld above 255 keeps just its low 8 bits.
    unit[0] = 2;
    unit[1] = static_cast<uint8_t>(state.plr);
    unit[2] = static_cast<uint8_t>(state.pld);
    unit[3] = static_cast<uint8_t>(state.fplr);
    unit[4] = static_cast<uint8_t>(state.bovr);
    unit[5] = static_cast<uint8_t>(state.bplr);
    unit[6] = static_cast<uint8_t>(state.bpld);
    unit[7] = static_cast<uint8_t>(state.bfplr);
    PutU16(unit + 8, state.bc);
    PutU16(unit + 10, state.bitrate);
    PutU16(unit + 12, seq);
    IAVQosMsgCallback* cb = m_pCallback.load(std::memory_order_acquire);
    if (cb) cb->OnQosData(unit, QOS_STATEUNIT_LEN, p1, p2);
}

void CAVQosMsgParser::WriteVideoWndWidth(uint16_t width, uint16_t height, uint32_t p1, uint32_t p2) {
    uint8_t unit[QOS_WNDUNIT_LEN];
    unit[0] = 0x13;
    PutU16(unit + 1, QOS_WNDUNIT_LEN);
    PutU16(unit + 3, width);
    PutU16(unit + 5, height);
    IAVQosMsgCallback* cb = m_pCallback.load(std::memory_order_acquire);
    if (cb) cb->OnQosData(unit, QOS_WNDUNIT_LEN, p1, p2);
}

int8_t CAVQosMsgParser::Parse(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) {
    IAVQosMsgProcessor* proc = m_pProcessor.load(std::memory_order_acquire);
    if (data == nullptr || len == 0 || proc == nullptr) return 0;
    switch (data[0] & 0x0F) {
        case 3:
            // The unit's own length field must match what arrived, and the high nibble must be 1;
            // otherwise the unit is dropped but still answered with 1.
            if (len >= QOS_WNDUNIT_LEN && GetU16(data + 1) == len && (data[0] >> 4) == 1)
                proc->OnVideoWndWidth(GetU16(data + 3), GetU16(data + 5), p1, p2);
            return 1;
        case 2: {
            if (len != QOS_STATEUNIT_LEN) return 1;
            // Starts at zero because overload is not carried; the processor has to work it out for
            // itself.
            AVQosState state{};
            state.plr = data[1];
            state.pld = data[2];
            state.fplr = data[3];
            state.bovr = data[4];
            state.bplr = data[5];
            state.bpld = data[6];
            state.bfplr = data[7];
            state.bc = GetU16(data + 8);
            state.bitrate = GetU16(data + 10);
            proc->OnState(state, GetU16(data + 12), p1, p2);
            return 1;
        }
        case 1: {
            int frames = data[0] >> 4;
            // Under 5 bytes there is a header but no payload, and a count of 0 would divide by
            // zero below.
            if (len < 5 || frames == 0) return 1;
            uint16_t header = GetU16(data);
            int K = ((header >> 8) & 0x0F) + 1;
            int R = ((header >> 12) & 0x0F) + 1;
            // Bytes left over by the division are ignored: 302 payload bytes in 3 frames give
            // frameLen 100. A payload shorter than the count gives 0, so the processor must check
            // frameLen.
            uint32_t frameLen = (len - QOS_DATAUNIT_HEADER) / static_cast<uint32_t>(frames);
            return proc->OnDataUnit(K, R, GetU16(data + 2), data + QOS_DATAUNIT_HEADER, frames, frameLen, p1,
                                    p2);
        }
        default:
            return 0;
    }
}

void CAVQosMsgParser::ParseExData(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) {
    IAVQosMsgProcessor* proc = m_pProcessor.load(std::memory_order_acquire);
    if (data == nullptr || proc == nullptr || len < QOS_WNDUNIT_LEN || (data[0] >> 4) != 1) return;
    proc->OnVideoWndWidth(GetU16(data + 3), GetU16(data + 5), p1, p2);
}

}  // namespace AVQOS_TRANSFER
