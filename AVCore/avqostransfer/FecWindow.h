// The receiving window of FEC groups that the group decoder (WFecDecoder) and the relay's
// regrouping engine (WFECServer) share: which group a frame belongs to, when the oldest group is
// given up, the jump over groups that never came, and the loss counters. What a group holds and
// what pushing it hands on stay with the owner. For those two classes only; no lock (the owner's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "AVCore/avqostransfer/FECFrame.h"

namespace AVQOS_TRANSFER {

// Group is the owner's record: a `number` (u16), `InUse()` and `Clear()`.
template <class Group>
class FecWindow {
public:
    // New parameters: both slots empty, nothing pushed yet; the frame counters restart, the count of
    // groups pushed keeps its value.
    void Open(int K, int N, int slotCount) {
        m_K = K;
        m_N = N;
        m_slotCount = slotCount;
        m_slot[0] = &m_records[0];
        m_slot[1] = &m_records[1];
        for (auto& r : m_records) r.Clear();
        m_lastPushed = -1;
        m_accounted = 0;
        m_lost = 0;
    }
    // No parameters in force: every frame is refused by the owner until the next Open.
    void Close() {
        for (auto& r : m_records) r.Clear();
        m_slotCount = 0;
        m_lastPushed = -1;
    }

    Group& Slot(int s) { return *m_slot[s]; }
    Group* Records() { return m_records; }
    int SlotCount() const { return m_slotCount; }
    // -1 while no group was pushed.
    int LastPushed() const { return m_lastPushed; }
    uint32_t GroupsPushed() const { return m_pushed; }

    // Frames of groups at or at most slot-count groups behind the last one pushed are stale.
    bool IsCurrent(unsigned group) const {
        if (m_lastPushed < 0) return true;
        const int g = static_cast<int>(group), L = m_lastPushed;
        if (g > L) return g - L < FEC_GROUP_MOD - 1 - m_slotCount;
        if (g < L) return L - g > m_slotCount;
        return false;
    }

    // The slot of a group now in the window, or -1.
    int Find(unsigned group) {
        for (int s = 0; s < m_slotCount; s++)
            if (m_slot[s]->InUse() && m_slot[s]->number == group) return s;
        return -1;
    }

    // The slot for a frame (group g, index i) of a group not in the window yet. The first frame after
    // Open opens the window at its group (opened is set). Otherwise the frame's place in the window
    // decides: older groups it passes are pushed (push as in PushOldest); when it passes them all,
    // the window jumps to g and the groups in between count as lost.
    template <class Push>
    int Place(unsigned g, unsigned i, Push&& push, bool& opened) {
        opened = false;
        if (m_lastPushed < 0) {
            Restart(g);
            opened = true;
            return 0;
        }
        const int dist = static_cast<int>((g + 2 * FEC_GROUP_MOD - m_lastPushed - 1) % FEC_GROUP_MOD);
        int d = dist;
        int p = static_cast<int>(i) + m_K * d;
        int pushes = 0;
        // A frame of group L + 2 with an index of maxR or more finishes group L + 1 (all its parity
        // has been sent); a frame for slot 1 while slot 0 is empty gives up the group that never came.
        while (!(p < m_N && (d <= 0 || m_slot[0]->InUse()))) {
            PushOldest(push);
            p -= m_K;
            d--;
            if (++pushes == m_slotCount) {
                const uint32_t skipped = static_cast<uint32_t>(dist - pushes);
                m_accounted += skipped * m_K;
                if (m_pushed > 0) m_lost += skipped * m_K;
                m_pushed++;
                Restart(g);
                return 0;
            }
        }
        if (!m_slot[d]->InUse()) m_slot[d]->number = static_cast<uint16_t>(g);
        return d;
    }

    // Gives up the oldest group: push(group) hands on or regenerates what it can and returns how many
    // of its K data frames it never had; those count as lost once a group has been pushed before (an
    // empty slot loses all K). The slot is then cleared, renumbered and becomes the newest.
    template <class Push>
    void PushOldest(Push&& push) {
        m_accounted += m_K;
        Group& g = *m_slot[0];
        const bool counts = m_pushed > 0;
        const uint32_t missing = g.InUse() ? static_cast<uint32_t>(push(g)) : static_cast<uint32_t>(m_K);
        if (counts) m_lost += missing;
        m_pushed++;
        Group* freed = m_slot[0];
        for (int s = 0; s + 1 < m_slotCount; s++) m_slot[s] = m_slot[s + 1];
        m_slot[m_slotCount - 1] = freed;
        freed->Clear();
        freed->number = static_cast<uint16_t>((freed->number + m_slotCount) % FEC_GROUP_MOD);
        m_lastPushed = (m_lastPushed + 1) % FEC_GROUP_MOD;
    }

    // Percent of data frames lost since the last call; lost receives their count; both restart.
    uint32_t LossRate(uint32_t& lost) {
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

private:
    // Every slot emptied and numbered g, g + 1, ...; g - 1 counts as the last group pushed.
    void Restart(unsigned g) {
        m_lastPushed = static_cast<int>((g + FEC_GROUP_MOD - 1) % FEC_GROUP_MOD);
        for (int s = 0; s < m_slotCount; s++) {
            m_slot[s]->Clear();
            m_slot[s]->number = static_cast<uint16_t>((g + s) % FEC_GROUP_MOD);
        }
    }

    int m_K = 0;
    int m_N = 0;
    Group m_records[2];
    Group* m_slot[2] = {&m_records[0], &m_records[1]};
    int m_slotCount = 0;
    int m_lastPushed = -1;
    uint32_t m_accounted = 0;
    uint32_t m_lost = 0;
    uint32_t m_pushed = 0;
};

// Gives a group (with `storage` and `frame`) its K frame buffers of
// payloadLen bytes in one block, kept while the size stays; false when
// memory runs out.
template <class Group>
bool AllocateGroupFrames(Group& g, int K, int payloadLen) {
    const size_t need = static_cast<size_t>(K) * payloadLen;
    if (g.storage.size() == need) return true;
    try {
        g.storage.assign(need, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int j = 0; j < K; j++) g.frame[j] = g.storage.data() + static_cast<size_t>(j) * payloadLen;
    return true;
}

}  // namespace AVQOS_TRANSFER
