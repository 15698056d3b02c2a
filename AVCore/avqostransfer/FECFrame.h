// FEC frame: u16 little-endian header, then the payload.
//   bits 0-9 group number (mod 1,024), bit 10 last frame the sender sends for the group,
//   bits 11-15 index in the group (0..K-1 data, K..K+R-1 parity).
#pragma once

#include <cstdint>

namespace AVQOS_TRANSFER {

struct FECFRAME {
    uint8_t header[2];
};

constexpr int FEC_FRAME_HEADER = 2;
constexpr int FEC_GROUP_MOD = 1024;
constexpr int FEC_MAX_K = 16;
constexpr int FEC_MAX_R = 16;

inline uint16_t WFECFrame_Header(const FECFRAME* f) {
    return static_cast<uint16_t>(f->header[0] | (f->header[1] << 8));
}
inline uint16_t WFECFrame_GetSeqnum(const FECFRAME* f) {
    return WFECFrame_Header(f) & 0x3FF;
}
inline uint8_t WFECFrame_GetSubSeqnum(const FECFRAME* f) {
    return static_cast<uint8_t>(WFECFrame_Header(f) >> 11);
}
inline bool WFECFrame_IsLastSubSeqnum(const FECFRAME* f) {
    return (WFECFrame_Header(f) & 0x400) != 0;
}

inline void WFECFrame_SetHeader(uint8_t* frame, unsigned group, unsigned index, bool last) {
    uint16_t h = static_cast<uint16_t>((group & 0x3FF) | (last ? 0x400 : 0) | ((index & 0x1F) << 11));
    frame[0] = static_cast<uint8_t>(h);
    frame[1] = static_cast<uint8_t>(h >> 8);
}

inline const FECFRAME* AsFecFrame(const uint8_t* p) {
    return reinterpret_cast<const FECFRAME*>(p);
}

}  // namespace AVQOS_TRANSFER
