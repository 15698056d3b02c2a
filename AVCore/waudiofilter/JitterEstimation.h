// Adaptive start delay of a jitter buffer. While a source plays, every
// packet's lead over the schedule set by the packet that started playback is
// recorded; at each underrun the start delay rises at once to the largest
// lead plus 40 ms (at most 300 ms), or, after more than 5 s of audio, shrinks
// by a quarter of its excess over that target.
#pragma once

#include <cstdint>

namespace WAUDIOFILTER {

class CJitterEstimation {
public:
    static constexpr uint32_t kInitialStartDelay = 80;
    static constexpr uint32_t kLeadMargin = 40;
    static constexpr uint32_t kMaxStartDelay = 300;
    static constexpr uint32_t kShrinkAfterMs = 4999;  // more than this received

    CJitterEstimation() = default;
    virtual ~CJitterEstimation() = default;

    uint32_t GetStartDelay() const { return m_nStartDelay; }
    void OnStartTimeStamp(uint32_t timeStamp, uint32_t duration);
    void OnDataTimeStamp(uint32_t timeStamp, uint32_t duration);
    void OnEnd();
    void Reset();

    uint32_t MinLead() const { return m_nMinLead; }
    uint32_t MaxLead() const { return m_nMaxLead; }
    uint32_t ReceivedDuration() const { return m_nReceived; }

private:
    void ClearStatistics();

    uint32_t m_nStartDelay = kInitialStartDelay;
    uint32_t m_nFirstTimeStamp = 0;
    uint32_t m_nStartTime = 0;  // local ms; 0 = not measuring
    uint32_t m_nReceived = 0;
    uint32_t m_nMinLead = 0xFFFFFFFFu;
    uint32_t m_nMaxLead = 0;
};

}  // namespace WAUDIOFILTER
