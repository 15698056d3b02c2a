/*
 * Wraps each frame in an FEC header and, when parity is in use, puts one parity frame of the
 * previous group before it. AdjustFECParam has to succeed before Encode writes anything. Two
 * groups of raw frames are held in m_held: m_cur fills while the other slot feeds the parity, and
 * they swap after K frames.
 */
#include "AVCore/avqostransfer/WFecEncoder.h"

#include <cstring>
#include <new>

#include "AVCore/avqostransfer/FECFrame.h"

namespace AVQOS_TRANSFER {

void WFecEncoder::Destroy() {
    if (m_code) wfec_free(m_code);
    m_code = nullptr;
    std::vector<uint8_t>().swap(m_held);
}

bool WFecEncoder::AdjustFECParam(int K, int R, int frameLen, int maxR) {
    if (K < 1 || K > FEC_MAX_K || R < 0 || R > FEC_MAX_R || maxR < 0 || maxR > FEC_MAX_R || R > maxR ||
        frameLen <= 0)
        return false;
    if (frameLen != m_frameLen || K != m_K || maxR != m_maxR) {
        Destroy();
        // Until this change is accepted the encoder writes nothing.
        m_K = 0;
        m_N = 0;
        m_frameLen = 0;
        m_maxR = 0;
        m_slotCount = 1;
        // maxR 0 gives one slot and no codec; 1 to K gives two, as K 4, maxR 4 is 11 / 4 = 2; more
        // than K gives three and is refused.
        int slots = (2 * K - 1 + maxR) / K;
        if (slots >= 3) return false;
        if (maxR > 0) {
            m_code = wfec_new(K, K + maxR);
            if (!m_code) return false;
            try {
                m_held.assign(static_cast<size_t>(slots) * K * frameLen, 0);
            } catch (const std::bad_alloc&) {
                // Frees the codec too, so the failed change leaves the encoder in its empty state.
                Destroy();
                return false;
            }
        }
        m_slotCount = slots;
        m_K = K;
        m_maxR = maxR;
        m_frameLen = frameLen;
        m_group = 0;
        m_next = 0;
        m_cur = 0;
        m_havePrev = false;
    }
    // Set on every accepted call, so a new R applies from the next frame, even within a group.
    m_N = K + R;
    return true;
}

void WFecEncoder::Encode(uint8_t* frame, int len, uint8_t* out, int& count, int& outFrameLen) {
    // A refused frame leaves count and outFrameLen as the caller had them, so preset count to 0.
    if (frame == nullptr || out == nullptr || m_frameLen <= 0 || len != m_frameLen) return;
    outFrameLen = len + FEC_FRAME_HEADER;
    count = 0;
    uint8_t* w = out;
    if (m_slotCount == 2) {
        std::memcpy(Held(m_cur, m_next), frame, len);
        // Each data index carries the parity of the same rank. With K 8 and R 6, N is 14: indices
        // 0 to 5 bring parity 8 to 13, while 6 and 7 bring none.
        int parity = m_K + m_next;
        if (m_havePrev && parity < m_N) {
            int prev = m_cur ^ 1;
            uint8_t* src[FEC_MAX_K];
            for (int j = 0; j < m_K; j++) src[j] = Held(prev, j);
            WFECFrame_SetHeader(w, (m_group - 1u) % FEC_GROUP_MOD, parity, parity == m_N - 1);
            wfec_encode(m_code, src, w + FEC_FRAME_HEADER, parity, len);
            w += outFrameLen;
            count++;
        }
    }
    // A data frame is flagged as last only when R is 0; otherwise the final parity frame carries
    // the flag.
    WFECFrame_SetHeader(w, m_group % FEC_GROUP_MOD, m_next, m_next == m_N - 1);
    std::memcpy(w + FEC_FRAME_HEADER, frame, len);
    count++;
    if (++m_next >= m_K) {
        m_next = 0;
        m_group++;
        if (m_slotCount == 2) {
            m_cur ^= 1;
            m_havePrev = true;
        }
    }
}

}  // namespace AVQOS_TRANSFER
