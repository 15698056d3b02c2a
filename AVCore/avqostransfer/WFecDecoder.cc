#include "WFecDecoder.h"

#include <cstring>
#include <new>

#include "QosLog.h"

namespace AVQOS_TRANSFER {

void WFecDecoder::Destroy() {
    if (m_code) wfec_free(m_code);
    m_code = nullptr;
    for (auto& r : m_records) {
        r.Clear();
        std::vector<uint8_t>().swap(r.storage);
    }
    m_slotCount = 0;
    m_lastPushed = -1;
}

bool WFecDecoder::SetFECParam(int K, int R, int maxR, int frameDataLen) {
    if (K < 1 || K > FEC_MAX_K || R < 0 || R > FEC_MAX_R || maxR < 0 || maxR > FEC_MAX_R || R > maxR ||
        frameDataLen <= 0) {
        QosLogPrint("failed to create fec decoder,invalid param,k = %d,r = %d,maxr = %d,framelen = %d.\n", K,
                    R, maxR, frameDataLen);
        return false;
    }
    if (m_code && frameDataLen == m_payloadLen && K == m_K && maxR == m_maxR) return true;
    Destroy();
    m_K = 0;
    m_N = 0;
    m_maxR = 0;
    m_payloadLen = 0;
    int slots = (2 * K - 1 + maxR) / K;
    if (slots >= 3) {
        QosLogPrint("failed to create fec decoder,group overflow,k = %d,r = %d.\n", K, R);
        return false;
    }
    m_code = wfec_new(K, K + maxR);
    if (!m_code) {
        QosLogPrint("failed to create fec decoder,wfec_new failed,k = %d,r = %d.\n", K, R);
        return false;
    }
    m_K = K;
    m_maxR = maxR;
    m_N = K + maxR;
    m_payloadLen = frameDataLen;
    m_slotCount = slots;
    m_slot[0] = &m_records[0];
    m_slot[1] = &m_records[1];
    for (auto& r : m_records) r.Clear();
    m_lastPushed = -1;
    m_accounted = 0;
    m_lost = 0;
    QosLogPrint("Set fec decoder param,k = %d,r = %d,maxr = %d,framedatalen = %d.\n", K, R, maxR,
                frameDataLen);
    return true;
}

bool WFecDecoder::AllocateFecGroup(FecGroup& g) {
    size_t need = static_cast<size_t>(m_K) * m_payloadLen;
    if (g.storage.size() != need) {
        try {
            g.storage.assign(need, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int j = 0; j < m_K; j++) g.frame[j] = g.storage.data() + static_cast<size_t>(j) * m_payloadLen;
    }
    return true;
}

bool WFecDecoder::IsValidFrame(unsigned group, unsigned index) {
    if (static_cast<int>(index) >= m_N) {
        QosLogPrint("FecDecoder Invalid subseqnum %d.\n", static_cast<int>(index));
        return false;
    }
    if (m_lastPushed < 0) return true;
    int g = static_cast<int>(group), L = m_lastPushed;
    if (g > L) return g - L < FEC_GROUP_MOD - 1 - m_slotCount;
    if (g < L) return L - g > m_slotCount;
    return false;
}

FecGroup* WFecDecoder::FindFecGroup(unsigned group) {
    for (int s = 0; s < m_slotCount; s++)
        if (m_slot[s]->InUse() && m_slot[s]->number == group) return m_slot[s];
    return nullptr;
}

bool WFecDecoder::InsertGroup(FecGroup& g, const uint8_t* payload, unsigned index, bool last) {
    if (g.count >= m_K) return false;
    int pos = 0;
    while (pos < g.count && g.index[pos] < index) pos++;
    if (pos < g.count && g.index[pos] == index) return false;
    if (!AllocateFecGroup(g)) return false;
    uint8_t* buf = g.frame[g.count];
    for (int j = g.count; j > pos; j--) {
        g.frame[j] = g.frame[j - 1];
        g.index[j] = g.index[j - 1];
    }
    g.frame[pos] = buf;
    g.index[pos] = static_cast<uint8_t>(index);
    std::memcpy(buf, payload, m_payloadLen);
    g.count++;
    if (last) g.lastSeen = 1;
    return true;
}

void WFecDecoder::Hand(FecGroup& g, int position) {
    if (m_target)
        m_target->OnFrameCallback(g.frame[position], static_cast<uint32_t>(m_payloadLen), g.number,
                                  g.index[position]);
}

void WFecDecoder::PushGroup() {
    m_accounted += m_K;
    FecGroup& g = *m_slot[0];
    const bool counts = m_pushed > 0;
    if (g.InUse()) {
        int held = 0;
        for (int j = 0; j < g.count; j++) {
            if (g.index[j] >= m_K) continue;
            held++;
            if (g.index[j] >= g.next) Hand(g, j);
        }
        if (counts) m_lost += m_K - held;
    } else if (counts) {
        m_lost += m_K;
    }
    m_pushed++;
    FecGroup* freed = m_slot[0];
    for (int s = 0; s + 1 < m_slotCount; s++) m_slot[s] = m_slot[s + 1];
    m_slot[m_slotCount - 1] = freed;
    freed->Clear();
    freed->number = static_cast<uint16_t>((freed->number + m_slotCount) % FEC_GROUP_MOD);
    m_lastPushed = (m_lastPushed + 1) % FEC_GROUP_MOD;
}

void WFecDecoder::Deliver(bool anyIndex) {
    while (m_slot[0]->InUse()) {
        FecGroup& g = *m_slot[0];
        for (int j = 0; j < g.count && g.index[j] < m_K; j++) {
            if (g.index[j] == g.next || (anyIndex && g.index[j] > g.next)) {
                Hand(g, j);
                g.next = g.index[j] + 1;
            }
        }
        if (g.next >= m_K) {
            PushGroup();
        } else if (g.count == m_K) {
            int idx[FEC_MAX_K];
            for (int j = 0; j < m_K; j++) idx[j] = g.index[j];
            if (wfec_decode(m_code, g.frame, idx, m_payloadLen) == 0) {
                for (int j = 0; j < m_K; j++) g.index[j] = static_cast<uint8_t>(j);
            }
            PushGroup();
        } else if (g.lastSeen) {
            PushGroup();
        } else {
            break;
        }
    }
}

void WFecDecoder::Write(uint8_t* fecFrame, int len) {
    if (fecFrame == nullptr || m_code == nullptr || len != m_payloadLen + FEC_FRAME_HEADER) return;
    const FECFRAME* f = AsFecFrame(fecFrame);
    const unsigned g = WFECFrame_GetSeqnum(f);
    const unsigned i = WFECFrame_GetSubSeqnum(f);
    const bool last = WFECFrame_IsLastSubSeqnum(f);
    const uint8_t* payload = fecFrame + FEC_FRAME_HEADER;
    if (!IsValidFrame(g, i)) return;

    bool anyIndex = false;
    FecGroup* target = FindFecGroup(g);
    if (target == nullptr) {
        if (m_lastPushed < 0) {
            // First frame after setup: it opens the window whatever its index.
            m_lastPushed = static_cast<int>((g + FEC_GROUP_MOD - 1) % FEC_GROUP_MOD);
            for (int s = 0; s < m_slotCount; s++) {
                m_slot[s]->Clear();
                m_slot[s]->number = static_cast<uint16_t>((g + s) % FEC_GROUP_MOD);
            }
            target = m_slot[0];
            anyIndex = true;
        } else {
            const int dist = static_cast<int>((g + 2 * FEC_GROUP_MOD - m_lastPushed - 1) % FEC_GROUP_MOD);
            int d = dist;
            int p = static_cast<int>(i) + m_K * d;
            int pushes = 0;
            bool jumped = false;
            while (!(p < m_N && (d <= 0 || m_slot[0]->InUse()))) {
                PushGroup();
                p -= m_K;
                d--;
                if (++pushes == m_slotCount) {
                    jumped = true;
                    break;
                }
            }
            if (jumped) {
                // The window jumps to g: the groups in between never came.
                const uint32_t skipped = static_cast<uint32_t>(dist - pushes);
                m_accounted += skipped * m_K;
                if (m_pushed > 0) m_lost += skipped * m_K;
                m_pushed++;
                m_lastPushed = static_cast<int>((g + FEC_GROUP_MOD - 1) % FEC_GROUP_MOD);
                for (int s = 0; s < m_slotCount; s++) {
                    m_slot[s]->Clear();
                    m_slot[s]->number = static_cast<uint16_t>((g + s) % FEC_GROUP_MOD);
                }
                d = 0;
            }
            target = m_slot[d];
            if (!target->InUse()) target->number = static_cast<uint16_t>(g);
        }
    }
    if (!InsertGroup(*target, payload, i, last)) return;
    Deliver(anyIndex);
}

uint32_t WFecDecoder::GetFECPacketLostRate(uint32_t& lost) {
    if (m_accounted == 0) {
        lost = 0;
        return 0;
    }
    lost = m_lost;
    uint32_t rate = static_cast<uint32_t>(static_cast<uint64_t>(m_lost) * 100 / m_accounted);
    m_accounted = 0;
    m_lost = 0;
    return rate;
}

}  // namespace AVQOS_TRANSFER
