/*
 * Learns from how early packets arrive how much audio to hold before playback starts.
 * OnStartTimeStamp fixes the reference pair of media and local time, OnDataTimeStamp widens the
 * lead range, and OnEnd turns it into a new delay and stops measuring until the next start.
 */
#include "AVCore/waudiofilter/JitterEstimation.h"

#include <algorithm>

#include "AVCore/waudiofilter/AudioLog.h"
#include "AVCore/waudiofilter/AudioTick.h"

namespace WAUDIOFILTER {

void CJitterEstimation::OnStartTimeStamp(uint32_t timeStamp, uint32_t duration) {
    (void)duration;
    m_nFirstTimeStamp = timeStamp;
    m_nStartTime = AudioTickMs();
}

void CJitterEstimation::OnDataTimeStamp(uint32_t timeStamp, uint32_t duration) {
    if (m_nStartTime == 0) return;
    m_nReceived += duration;
    // Lead = media time since the first packet minus local time since then.
    // Both differences are taken modulo 2^32 and the lead signed, so a packet
    // that arrives late (or out of order) has a negative lead.
    const int64_t media = static_cast<int32_t>(timeStamp - m_nFirstTimeStamp);
    const int64_t local = static_cast<uint32_t>(AudioTickMs() - m_nStartTime);
    // With a reference of 1000 at local time 5000, a packet stamped 1100 arriving at 5030 has a
    // lead of 100 - 30 = 70 ms.
    const int64_t lead = media - local;
    if (lead >= 0) {
        const uint32_t l = static_cast<uint32_t>(std::min<int64_t>(lead, 0xFFFFFFFE));
        m_nMinLead = std::min(m_nMinLead, l);
        m_nMaxLead = std::max(m_nMaxLead, l);
    } else {
        m_nMinLead = 0;
    }
}

void CJitterEstimation::OnEnd() {
    const uint32_t target =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t(m_nMaxLead) + kLeadMargin, kMaxStartDelay));
    bool adjusted = false;
    // A largest lead of 70 gives a target of 110: a delay of 80 jumps to 110, while 200 shrinks by
    // 90 / 4 = 22 to 178.
    if (m_nStartDelay < target) {
        m_nStartDelay = target;
        adjusted = true;
    } else if (m_nReceived > kShrinkAfterMs) {
        m_nStartDelay -= (m_nStartDelay - target) / 4;
        adjusted = true;
    }
    if (adjusted) {
        AudioLog("Adjust Jitter Buffer Start Delay,MinDelay = %d,MaxDelay = %d,StartDelay = %d.\n",
                 static_cast<int>(m_nMinLead), static_cast<int>(m_nMaxLead), static_cast<int>(m_nStartDelay));
    }
    ClearStatistics();
}

// Leaves the start delay alone, so what was learned carries over to the next playback; only Reset
// discards it.
void CJitterEstimation::ClearStatistics() {
    m_nFirstTimeStamp = 0;
    m_nStartTime = 0;
    m_nReceived = 0;
    m_nMinLead = 0xFFFFFFFFu;
    m_nMaxLead = 0;
}

void CJitterEstimation::Reset() {
    m_nStartDelay = kInitialStartDelay;
    ClearStatistics();
}

}  // namespace WAUDIOFILTER
