// Gathers K frames into an FEC group and sends the R parity frames of each group interleaved with
// the data frames of the next group (parity first), so a burst rarely hits a group and its parity.
#pragma once

#include <cstdint>
#include <vector>

#include "AVCore/avqostransfer/wfec.h"

namespace AVQOS_TRANSFER {

class WFecEncoder {
public:
    WFecEncoder() = default;
    virtual ~WFecEncoder() { Destroy(); }
    WFecEncoder(const WFecEncoder&) = delete;
    WFecEncoder& operator=(const WFecEncoder&) = delete;

    // 1 <= K <= 16, 0 <= R <= maxR <= 16, maxR <= K, frameLen > 0. A change of R alone keeps the
    // groups running; a change of K, maxR or frameLen restarts the numbering.
    bool AdjustFECParam(int K, int R, int frameLen, int maxR);

    // One frame of exactly frameLen bytes in; 1 or 2 FEC frames (parity first) of len + 2 bytes
    // written to out, which must hold GetOutBufferSize() bytes. Nothing for a wrong length.
    void Encode(uint8_t* frame, int len, uint8_t* out, int& count, int& outFrameLen);

    int GetOutBufferSize() const { return (m_frameLen + 2) * m_slotCount; }
    void Destroy();

    int GetK() const { return m_K; }
    int GetN() const { return m_N; }
    int GetMaxR() const { return m_maxR; }
    int GetFrameLen() const { return m_frameLen; }

private:
    uint8_t* Held(int slot, int index) {
        return m_held.data() + (static_cast<size_t>(slot) * m_K + index) * static_cast<size_t>(m_frameLen);
    }

    wfec_parms* m_code = nullptr;
    int m_K = 0;
    int m_N = 0;
    int m_maxR = 0;
    int m_frameLen = 0;
    std::vector<uint8_t> m_held;  // slot count x K frames
    int m_slotCount = 1;
    uint16_t m_group = 0;
    uint8_t m_next = 0;
    int m_cur = 0;            // slot of the current group
    bool m_havePrev = false;  // the previous group's frames are held
};

}  // namespace AVQOS_TRANSFER
