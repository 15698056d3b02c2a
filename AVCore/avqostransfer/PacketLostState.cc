#include "AVCore/avqostransfer/PacketLostState.h"

#include <algorithm>

#include "AVCore/avqostransfer/QosClock.h"
#include "framecore/zarivuve/WMutex.h"

namespace AVQOS_TRANSFER {

namespace {
// Sequence numbers further apart than this are a jump (a restarted stream), not loss.
constexpr uint16_t kMaxGap = 255;
}  // namespace

void CPacketLostState::OnReceivePacket(uint16_t seq, uint32_t bytes) {
    ZARIVUVE::WMutexLock guard(m_lock);
    if (m_first) {
        m_lastSeq = seq;
        m_expected = 1;
        m_lost = 0;
        m_bytes = bytes;
        m_windowStart = QosGetTickCount();
        m_first = 0;
        return;
    }
    if (seq == m_lastSeq) return;
    // Differences are taken modulo 2^16 like the counter itself, so the wrap from 65,535 to 0
    // is an ordinary step and losses around it are counted.
    const uint16_t ahead = static_cast<uint16_t>(seq - m_lastSeq);
    const uint16_t behind = static_cast<uint16_t>(m_lastSeq - seq);
    if (ahead <= kMaxGap) {
        const uint32_t gap = ahead - 1u;
        if (gap >= m_maxRun) m_maxRun = static_cast<uint8_t>(gap);
        m_lost += gap;
        m_expected += ahead;
        m_lastSeq = seq;
        m_bytes += bytes;
    } else if (behind <= kMaxGap) {
        m_bytes += bytes;  // a late unit
    } else {
        m_lastSeq = seq;
        m_expected += 1;
        m_bytes += bytes;
    }
}

void CPacketLostState::State(AVQosState& state) {
    ZARIVUVE::WMutexLock guard(m_lock);
    const uint32_t now = QosGetTickCount();
    const uint32_t elapsed = now - m_windowStart;
    if (elapsed > 0 && m_expected > 0) {
        state.pld = m_maxRun;
        state.plr =
            static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(m_lost) * 100 / m_expected, 100));
        state.bitrate = static_cast<uint32_t>(static_cast<uint64_t>(m_bytes) * 8 / elapsed);
        m_expected = 0;
        m_lost = 0;
        m_bytes = 0;
        m_maxRun = 0;
        m_windowStart = now;
    } else {
        state.bitrate = 0;
        state.plr = 0;
        state.pld = 0;
    }
}

uint32_t CPacketLostState::GetWindowUnits() {
    ZARIVUVE::WMutexLock guard(m_lock);
    return m_expected;
}

bool CPacketLostState::HasReceived() {
    ZARIVUVE::WMutexLock guard(m_lock);
    return m_first == 0;
}

}  // namespace AVQOS_TRANSFER
