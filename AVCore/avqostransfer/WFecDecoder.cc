/*
 * Rebuilds the data frames of an FEC group from its data and parity frames and passes them to the
 * callback from inside Write. SetFECParam has to succeed first, because it creates the codec and
 * opens the window. Write checks a frame, finds or places its group and stores a sorted copy;
 * Deliver then works on the front group, handing on data, decoding if needed and pushing the
 * group. Nothing here takes a lock.
 */
#include "AVCore/avqostransfer/WFecDecoder.h"

#include <cstring>

#include "AVCore/avqostransfer/QosLog.h"

namespace AVQOS_TRANSFER {

void WFecDecoder::Destroy() {
    if (m_code) wfec_free(m_code);
    m_code = nullptr;
    m_window.Close();
    // Swapping with a temporary releases the memory; clear() would keep the capacity.
    for (int r = 0; r < 2; r++) std::vector<uint8_t>().swap(m_window.Records()[r].storage);
}

bool WFecDecoder::SetFECParam(int K, int R, int maxR, int frameDataLen) {
    if (K < 1 || K > FEC_MAX_K || R < 0 || R > FEC_MAX_R || maxR < 0 || maxR > FEC_MAX_R || R > maxR ||
        frameDataLen <= 0) {
        QosLogPrint("failed to create fec decoder,invalid param,k = %d,r = %d,maxr = %d,framelen = %d.\n", K,
                    R, maxR, frameDataLen);
        return false;
    }
    // R is left out of the comparison because the codec is built for K + maxR frames, so a new R
    // needs no new codec. After Destroy m_code is null and this shortcut cannot be taken.
    if (m_code && frameDataLen == m_payloadLen && K == m_K && maxR == m_maxR) return true;
    Destroy();
    // Zeroed before the steps that can fail, so a refused change leaves no old sizes behind, and
    // Write drops frames while m_code is null.
    m_K = 0;
    m_N = 0;
    m_maxR = 0;
    m_payloadLen = 0;
    // Groups spanned by K + maxR frames, rounded up: K 8, maxR 6 gives 21 / 8 = 2; K 4, maxR 5
    // gives 12 / 4 = 3 and is refused. Accepted settings therefore have maxR <= K.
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
    m_window.Open(K, m_N, slots);
    QosLogPrint("Set fec decoder param,k = %d,r = %d,maxr = %d,framedatalen = %d.\n", K, R, maxR,
                frameDataLen);
    return true;
}

bool WFecDecoder::AllocateFecGroup(FecGroup& g) {
    return AllocateGroupFrames(g, m_K, m_payloadLen);
}

bool WFecDecoder::IsValidFrame(unsigned group, unsigned index) {
    // The limit is K + maxR, not K + R, so parity sent under another R still passes.
    if (static_cast<int>(index) >= m_N) {
        QosLogPrint("FecDecoder Invalid subseqnum %d.\n", static_cast<int>(index));
        return false;
    }
    return m_window.IsCurrent(group);
}

FecGroup* WFecDecoder::FindFecGroup(unsigned group) {
    const int s = m_window.Find(group);
    return s < 0 ? nullptr : &m_window.Slot(s);
}

// Inserts by index and returns false for a duplicate or for a group that already holds K frames,
// which is enough to decode.
bool WFecDecoder::InsertGroup(FecGroup& g, const uint8_t* payload, unsigned index, bool last) {
    if (g.count >= m_K) return false;
    int pos = 0;
    while (pos < g.count && g.index[pos] < index) pos++;
    if (pos < g.count && g.index[pos] == index) return false;
    if (!AllocateFecGroup(g)) return false;
    // Takes the first spare buffer and moves pointers, not payloads. With indices 0, 2, 3 held,
    // index 1 goes to position 1 in buffer 3 and the later two shift up, so no buffer is lost or
    // shared.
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

// Frames below next were handed on earlier and count as held. With K 4, next 1 and indices 0, 2, 5
// held, it hands on 2 and returns 4 - 2 = 2.
int WFecDecoder::HandRest(FecGroup& g) {
    int held = 0;
    for (int j = 0; j < g.count; j++) {
        if (g.index[j] >= m_K) continue;
        held++;
        if (g.index[j] >= g.next) Hand(g, j);
    }
    return m_K - held;
}

void WFecDecoder::PushGroup() {
    m_window.PushOldest([this](FecGroup& g) { return HandRest(g); });
}

void WFecDecoder::Deliver(bool anyIndex) {
    while (m_window.Slot(0).InUse()) {
        FecGroup& g = m_window.Slot(0);
        for (int j = 0; j < g.count && g.index[j] < m_K; j++) {
            // Without anyIndex a gap stops delivery: with next 0 and index 1 held, nothing is
            // handed on. With anyIndex, frame 1 goes out and next becomes 2.
            if (g.index[j] == g.next || (anyIndex && g.index[j] > g.next)) {
                Hand(g, j);
                g.next = g.index[j] + 1;
            }
        }
        if (g.next >= m_K) {
            // All data frames are out, so the group leaves without decoding, even if parity is
            // still on its way.
            PushGroup();
        } else if (g.count == m_K) {
            int idx[FEC_MAX_K];
            for (int j = 0; j < m_K; j++) idx[j] = g.index[j];
            if (wfec_decode(m_code, g.frame, idx, m_payloadLen) == 0) {
                // After a successful decode position j holds data frame j, so the labels are
                // rewritten for HandRest. On failure the old labels stay, and the frames that
                // never came count as lost.
                for (int j = 0; j < m_K; j++) g.index[j] = static_cast<uint8_t>(j);
            }
            PushGroup();
        } else if (g.lastSeen) {
            // The group's last frame has arrived with fewer than K held, so the group is given up
            // rather than waited for.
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
        // The first frame after setup opens the window whatever its index.
        const int s = m_window.Place(
            g, i, [this](FecGroup& old) { return HandRest(old); }, anyIndex);
        target = &m_window.Slot(s);
    }
    // A frame that was not stored changes nothing, so there is nothing new to deliver.
    if (!InsertGroup(*target, payload, i, last)) return;
    Deliver(anyIndex);
}

uint32_t WFecDecoder::GetFECPacketLostRate(uint32_t& lost) {
    return m_window.LossRate(lost);
}

}  // namespace AVQOS_TRANSFER
