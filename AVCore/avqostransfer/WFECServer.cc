#include "WFECServer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QosLog.h"

namespace AVQOS_TRANSFER {

void FecSrvGroup::Clear() {
    count = 0;
    lastSeen = 0;
    decoded = 0;
    std::memset(present, 0, sizeof(present));
    highest = 0;
    stored = 0;
}

void WFECServer::DestroyLocked() {
    if (m_decCode) wfec_free(m_decCode);
    if (m_encCode) wfec_free(m_encCode);
    m_decCode = m_encCode = nullptr;
    for (auto& r : m_records) {
        r.Clear();
        std::vector<uint8_t>().swap(r.storage);
    }
    std::vector<uint8_t>().swap(m_outStorage);
    m_outCount = 0;
    m_slotCount = 0;
    m_lastPushed = -1;
}

void WFECServer::Destroy() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    DestroyLocked();
}

bool WFECServer::SetFECParam(int K, int maxR, int frameDataLen) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (K < 1 || K > FEC_MAX_K || maxR < 0 || maxR > FEC_MAX_R || frameDataLen <= 0) {
        QosLogPrint("failed to create fec server,invalid param,k = %d,maxr = %d,framelen = %d.\n", K, maxR,
                    frameDataLen);
        return false;
    }
    if (m_decCode && K == m_K && maxR == m_maxR && frameDataLen == m_payloadLen) return true;
    DestroyLocked();
    m_K = m_N = m_maxR = m_payloadLen = 0;
    const int slots = (2 * K - 1 + maxR) / K;
    if (slots >= 3) {
        QosLogPrint("failed to create fec server,group overflow,k = %d,r = %d.\n", K, maxR);
        return false;
    }
    m_decCode = wfec_new(K, K + maxR);
    if (!m_decCode) {
        QosLogPrint("failed to create fec decoder,wfec_new failed,k = %d,r = %d.\n", K, maxR);
        return false;
    }
    m_encCode = wfec_new(K, K + maxR);
    if (!m_encCode) {
        QosLogPrint("failed to create fec encoder,wfec_new failed,k = %d,r = %d.\n", K, maxR);
        DestroyLocked();
        return false;
    }
    try {
        m_outStorage.assign(static_cast<size_t>(FEC_SERVER_MAX_OUT) * (frameDataLen + FEC_FRAME_HEADER), 0);
    } catch (const std::bad_alloc&) {
        DestroyLocked();
        return false;
    }
    for (int i = 0; i < FEC_SERVER_MAX_OUT; i++)
        m_out[i] = m_outStorage.data() + static_cast<size_t>(i) * (frameDataLen + FEC_FRAME_HEADER);
    m_K = K;
    m_maxR = maxR;
    m_N = K + maxR;
    m_payloadLen = frameDataLen;
    m_slotCount = slots;
    m_slot[0] = &m_records[0];
    m_slot[1] = &m_records[1];
    m_lastPushed = -1;
    m_accounted = 0;
    m_lost = 0;
    QosLogPrint("Set fec server param,k = %d,maxr = %d,framedatalen = %d.\n", K, maxR, frameDataLen);
    return true;
}

bool WFECServer::AllocateFecGroup(FecSrvGroup& g) {
    const size_t need = static_cast<size_t>(m_K) * m_payloadLen;
    if (g.storage.size() == need) return true;
    try {
        g.storage.assign(need, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int j = 0; j < m_K; j++) g.frame[j] = g.storage.data() + static_cast<size_t>(j) * m_payloadLen;
    return true;
}

void WFECServer::ResetGroup(FecSrvGroup& g, unsigned number) {
    g.Clear();
    g.number = static_cast<uint16_t>(number % FEC_GROUP_MOD);
    // Decoding permutes the buffer pointers; any permutation of the group's buffers will do.
}

bool WFECServer::IsValidFrame(unsigned group, unsigned index) {
    if (static_cast<int>(index) >= m_N) {
        QosLogPrint("Invalid subseqnum %d.\n", static_cast<int>(index));
        return false;
    }
    if (m_lastPushed < 0) return true;
    const int g = static_cast<int>(group), L = m_lastPushed;
    if (g > L) return g - L < FEC_GROUP_MOD - 1 - m_slotCount;
    if (g < L) return L - g > m_slotCount;
    return false;
}

int WFECServer::FindFecGroup(unsigned group) {
    for (int s = 0; s < m_slotCount; s++)
        if (m_slot[s]->InUse() && m_slot[s]->number == group) return s;
    return -1;
}

uint8_t* WFECServer::NextOutput() {
    // The table is bounded; a frame that does not fit is not forwarded rather than written past it.
    if (m_outCount >= FEC_SERVER_MAX_OUT) {
        if (m_dropped++ == 0) QosLogPrint("fec server output table full,k = %d.\n", m_K);
        return nullptr;
    }
    return m_out[m_outCount];
}

void WFECServer::OutputFrame(FecSrvGroup& g, unsigned index) {
    uint8_t* out = NextOutput();
    if (!out) return;
    WFECFrame_SetHeader(out, g.number, index, false);
    wfec_encode(m_encCode, g.frame, out + FEC_FRAME_HEADER, static_cast<int>(index), m_payloadLen);
    g.present[index] = 1;
    m_ordinal[m_outCount++] = static_cast<uint8_t>(g.count++);
}

void WFECServer::PushGroup() {
    m_accounted += m_K;
    FecSrvGroup& g = *m_slot[0];
    const bool counts = m_pushed > 0;
    if (g.InUse()) {
        if (g.decoded) {
            for (int x = g.highest + 1; x < m_N; x++)
                if (!g.present[x]) OutputFrame(g, static_cast<unsigned>(x));
        } else if (counts) {
            for (int x = 0; x < m_K; x++)
                if (!g.present[x]) m_lost++;
        }
    } else if (counts) {
        m_lost += m_K;
    }
    m_pushed++;
    FecSrvGroup* freed = m_slot[0];
    for (int s = 0; s + 1 < m_slotCount; s++) m_slot[s] = m_slot[s + 1];
    m_slot[m_slotCount - 1] = freed;
    ResetGroup(*freed, freed->number + m_slotCount);
    m_lastPushed = (m_lastPushed + 1) % FEC_GROUP_MOD;
}

void WFECServer::WriteFrame(const uint8_t* frame) {
    const FECFRAME* f = AsFecFrame(frame);
    const unsigned g = WFECFrame_GetSeqnum(f);
    const unsigned i = WFECFrame_GetSubSeqnum(f);
    const bool last = WFECFrame_IsLastSubSeqnum(f);
    if (!IsValidFrame(g, i)) return;

    int d = FindFecGroup(g);
    if (d < 0) {
        if (m_lastPushed < 0) {
            m_lastPushed = static_cast<int>((g + FEC_GROUP_MOD - 1) % FEC_GROUP_MOD);
            for (int s = 0; s < m_slotCount; s++) ResetGroup(*m_slot[s], g + s);
            d = 0;
        } else {
            const int dist = static_cast<int>((g + 2 * FEC_GROUP_MOD - m_lastPushed - 1) % FEC_GROUP_MOD);
            d = dist;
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
                const uint32_t skipped = static_cast<uint32_t>(dist - pushes);
                m_accounted += skipped * m_K;
                if (m_pushed > 0) m_lost += skipped * m_K;
                m_pushed++;
                m_lastPushed = static_cast<int>((g + FEC_GROUP_MOD - 1) % FEC_GROUP_MOD);
                for (int s = 0; s < m_slotCount; s++) ResetGroup(*m_slot[s], g + s);
                d = 0;
            }
            if (!m_slot[d]->InUse()) m_slot[d]->number = static_cast<uint16_t>(g);
        }
    }
    FecSrvGroup& grp = *m_slot[d];
    if (grp.present[i]) return;

    // Older decoded groups keep pace with the stream: whatever the sender has sent of them by now
    // and did not arrive is regenerated.
    for (int j = 0; j < d; j++) {
        FecSrvGroup& older = *m_slot[j];
        if (!older.decoded) continue;
        const int upto = std::min(m_K * (d - j) + static_cast<int>(i), m_N - 1);
        for (int x = older.highest + 1; x <= upto; x++)
            if (!older.present[x]) OutputFrame(older, static_cast<unsigned>(x));
    }

    if (grp.stored < m_K && !grp.decoded) {
        if (!AllocateFecGroup(grp)) return;
        std::memcpy(grp.frame[grp.stored], frame + FEC_FRAME_HEADER, m_payloadLen);
        grp.index[grp.stored] = static_cast<int>(i);
        grp.stored++;
    }
    if (last) grp.lastSeen = 1;
    grp.present[i] = 1;
    if (i > grp.highest) grp.highest = static_cast<uint8_t>(i);

    if (grp.stored == m_K && !grp.decoded) {
        if (wfec_decode(m_decCode, grp.frame, grp.index, m_payloadLen) == 0) {
            for (int j = 0; j < m_K; j++) grp.index[j] = j;
            grp.decoded = 1;
            for (int x = 0; x < grp.highest; x++)
                if (!grp.present[x]) OutputFrame(grp, static_cast<unsigned>(x));
        }
    }

    uint8_t* out = NextOutput();
    if (!out) return;
    std::memcpy(out, frame, m_payloadLen + FEC_FRAME_HEADER);
    WFECFrame_SetHeader(out, g, i, false);
    m_ordinal[m_outCount++] = static_cast<uint8_t>(grp.count++);
}

void WFECServer::Write(uint8_t* frames, int frameLen, int count, uint8_t**& out, int& outLen, int& outCount,
                       uint8_t*& ordinals) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_outCount = 0;
    out = m_out;
    ordinals = m_ordinal;
    outLen = m_payloadLen + FEC_FRAME_HEADER;
    outCount = 0;
    if (frames == nullptr || m_decCode == nullptr || frameLen != m_payloadLen + FEC_FRAME_HEADER) return;
    for (int c = 0; c < count; c++) WriteFrame(frames + static_cast<size_t>(c) * frameLen);
    outCount = m_outCount;
}

uint32_t WFECServer::GetFECPacketLostRate(uint32_t& lost) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_accounted == 0) {
        lost = 0;
        return 0;
    }
    lost = m_lost;
    const uint32_t rate = static_cast<uint32_t>(static_cast<uint64_t>(m_lost) * 100 / m_accounted);
    m_accounted = 0;
    m_lost = 0;
    return rate;
}

}  // namespace AVQOS_TRANSFER
