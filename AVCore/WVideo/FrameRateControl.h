// Lets frames through at no more than a target rate (frames per second).
#pragma once

#include <atomic>
#include <cstdint>

#include "AVCore/WVideo/VideoClock.h"

namespace WVideo {

class CFrameRateControl {
public:
    explicit CFrameRateControl(VideoClock clock = ZARIVUVE::timeGetTime);
    virtual ~CFrameRateControl();

    // Ignored for fps <= 0; capped at 30.
    void SetFrameRate(int fps);
    int GetFrameRate() const { return static_cast<int>(m_target.load()); }
    // True when the calling frame may pass, by the clock's time now.
    bool RateControl();
    bool RateControlAt(uint32_t now);

private:
    uint32_t m_windowStart = 0;  // 0: not started
    uint32_t m_passed = 0;
    std::atomic<uint32_t> m_target{15};
    VideoClock m_clock;
};

}  // namespace WVideo
