/*
 * Forwards FEC frames and regenerates those missing from their groups. SetFECParam has to succeed
 * first, as it creates the codes, the output table and the window. Write then empties the table
 * and feeds each frame to WriteFrame, which finds or opens the group, stores up to K frames,
 * decodes once K are in and puts the arriving frame out last. The private helpers share the groups
 * and the table and rely on the caller holding the lock.
 */
#include "AVCore/avqostransfer/WFECServer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "AVCore/avqostransfer/QosLog.h"
#include "framecore/zarivuve/WLock.h"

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
    m_window.Close();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    for (int r = 0; r < 2; r++) std::vector<uint8_t>().swap(m_window.Records()[r].storage);
    std::vector<uint8_t>().swap(m_outStorage);
    m_outCount = 0;
}

void WFECServer::Destroy() {
    ZARIVUVE::WAutoLock guard(&m_lock);
    DestroyLocked();
}

bool WFECServer::SetFECParam(int K, int maxR, int frameDataLen) {
    ZARIVUVE::WAutoLock guard(&m_lock);
    if (K < 1 || K > FEC_MAX_K || maxR < 0 || maxR > FEC_MAX_R || frameDataLen <= 0) {
        QosLogPrint("failed to create fec server,invalid param,k = %d,maxr = %d,framelen = %d.\n", K, maxR,
                    frameDataLen);
        return false;
    }
    // Unchanged parameters keep the groups in progress.
    if (m_decCode && K == m_K && maxR == m_maxR && frameDataLen == m_payloadLen) return true;
    DestroyLocked();
    m_K = m_N = m_maxR = m_payloadLen = 0;
    // K + maxR divided by K, rounded up. K = 10 with maxR = 10 gives 2, with maxR = 11 gives 3 and
    // is refused. So m_N stays within 2 x K, the size that present is made for.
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
    // These pointers lead into m_outStorage and have to be set again whenever it is reallocated.
    for (int i = 0; i < FEC_SERVER_MAX_OUT; i++)
        m_out[i] = m_outStorage.data() + static_cast<size_t>(i) * (frameDataLen + FEC_FRAME_HEADER);
    m_K = K;
    m_maxR = maxR;
    m_N = K + maxR;
    m_payloadLen = frameDataLen;
    m_window.Open(K, m_N, slots);
    QosLogPrint("Set fec server param,k = %d,maxr = %d,framedatalen = %d.\n", K, maxR, frameDataLen);
    return true;
}

bool WFECServer::AllocateFecGroup(FecSrvGroup& g) {
    return AllocateGroupFrames(g, m_K, m_payloadLen);
}

bool WFECServer::IsValidFrame(unsigned group, unsigned index) {
    if (static_cast<int>(index) >= m_N) {
        QosLogPrint("Invalid subseqnum %d.\n", static_cast<int>(index));
        return false;
    }
    return m_window.IsCurrent(group);
}

uint8_t* WFECServer::NextOutput() {
    // The table is bounded; a frame that does not fit is not forwarded rather than written past it.
    if (m_outCount >= FEC_SERVER_MAX_OUT) {
        if (m_dropped++ == 0) QosLogPrint("fec server output table full,k = %d.\n", m_K);
        return nullptr;
    }
    // The slot is not taken yet; the caller fills it and then advances m_outCount.
    return m_out[m_outCount];
}

// Needs a decoded group, whose rows hold data frames 0 to K-1 in order. Marking the frame present
// makes WriteFrame drop the original if it still arrives late.
void WFECServer::OutputFrame(FecSrvGroup& g, unsigned index) {
    uint8_t* out = NextOutput();
    if (!out) return;
    WFECFrame_SetHeader(out, g.number, index, false);
    wfec_encode(m_encCode, g.frame, out + FEC_FRAME_HEADER, static_cast<int>(index), m_payloadLen);
    g.present[index] = 1;
    m_ordinal[m_outCount++] = static_cast<uint8_t>(g.count++);
}

int WFECServer::FinishGroup(FecSrvGroup& g) {
    if (g.decoded) {
        for (int x = g.highest + 1; x < m_N; x++)
            if (!g.present[x]) OutputFrame(g, static_cast<unsigned>(x));
        return 0;
    }
    // A group that was never decoded cannot be completed, so its absent data frames are just
    // counted: K = 4 with frames 0 and 2 present returns 2.
    int missing = 0;
    for (int x = 0; x < m_K; x++)
        if (!g.present[x]) missing++;
    return missing;
}

void WFECServer::WriteFrame(const uint8_t* frame) {
    const FECFRAME* f = AsFecFrame(frame);
    const unsigned g = WFECFrame_GetSeqnum(f);
    const unsigned i = WFECFrame_GetSubSeqnum(f);
    const bool last = WFECFrame_IsLastSubSeqnum(f);
    if (!IsValidFrame(g, i)) return;

    int d = m_window.Find(g);
    // Groups given up here go through FinishGroup, which may put their remaining frames out ahead
    // of the current one.
    if (d < 0) {
        bool opened = false;
        d = m_window.Place(
            g, i, [this](FecSrvGroup& old) { return FinishGroup(old); }, opened);
    }
    FecSrvGroup& grp = m_window.Slot(d);
    if (grp.present[i]) return;

    // Older decoded groups keep pace with the stream: whatever the sender has sent of them by now
    // and did not arrive is regenerated.
    for (int j = 0; j < d; j++) {
        FecSrvGroup& older = m_window.Slot(j);
        if (!older.decoded) continue;
        // With K = 10 and m_N = 15, frame 2 of the next group means that the older one should have
        // reached 10 + 2 = 12, so its gaps up to 12 are filled. The cap is its last frame, 14.
        const int upto = std::min(m_K * (d - j) + static_cast<int>(i), m_N - 1);
        for (int x = older.highest + 1; x <= upto; x++)
            if (!older.present[x]) OutputFrame(older, static_cast<unsigned>(x));
    }

    if (grp.stored < m_K && !grp.decoded) {
        if (!AllocateFecGroup(grp)) return;
        std::memcpy(grp.frame[grp.stored], frame + FEC_FRAME_HEADER, m_payloadLen);
        // Rows fill in order of arrival, so the decoder needs the frame number of each row.
        grp.index[grp.stored] = static_cast<int>(i);
        grp.stored++;
    }
    if (last) grp.lastSeen = 1;
    grp.present[i] = 1;
    if (i > grp.highest) grp.highest = static_cast<uint8_t>(i);

    if (grp.stored == m_K && !grp.decoded) {
        if (wfec_decode(m_decCode, grp.frame, grp.index, m_payloadLen) == 0) {
            // Decoding leaves the data frames in order, and the index table is brought into line
            // with that.
            for (int j = 0; j < m_K; j++) grp.index[j] = j;
            grp.decoded = 1;
            // With K = 4 and frames 0, 1, 3 and 5 in, frames 2 and 4 are regenerated; frame 5
            // itself is copied out below.
            for (int x = 0; x < grp.highest; x++)
                if (!grp.present[x]) OutputFrame(grp, static_cast<unsigned>(x));
        }
    }

    uint8_t* out = NextOutput();
    if (!out) return;
    std::memcpy(out, frame, m_payloadLen + FEC_FRAME_HEADER);
    WFECFrame_SetHeader(out, g, i, false);
    // The ordinal counts output order within the group, so regenerated frames come before the
    // frame that completed it.
    m_ordinal[m_outCount++] = static_cast<uint8_t>(grp.count++);
}

void WFECServer::Write(uint8_t* frames, int frameLen, int count, uint8_t**& out, int& outLen, int& outCount,
                       uint8_t*& ordinals) {
    ZARIVUVE::WAutoLock guard(&m_lock);
    m_outCount = 0;
    out = m_out;
    ordinals = m_ordinal;
    outLen = m_payloadLen + FEC_FRAME_HEADER;
    // Set before the checks, so a refused call reports no frames instead of leaving the caller's
    // old count.
    outCount = 0;
    if (frames == nullptr || m_decCode == nullptr || frameLen != m_payloadLen + FEC_FRAME_HEADER) return;
    for (int c = 0; c < count; c++) WriteFrame(frames + static_cast<size_t>(c) * frameLen);
    outCount = m_outCount;
}

uint32_t WFECServer::GetFECPacketLostRate(uint32_t& lost) {
    ZARIVUVE::WAutoLock guard(&m_lock);
    return m_window.LossRate(lost);
}

}  // namespace AVQOS_TRANSFER
