/*
 * Decides frame by frame whether the average rate since the window start stays within the target.
 * The first call only starts the window and refuses its frame.
 */
#include "AVCore/WVideo/FrameRateControl.h"

namespace WVideo {

CFrameRateControl::CFrameRateControl(VideoClock clock) : m_clock(std::move(clock)) {}

CFrameRateControl::~CFrameRateControl() = default;

void CFrameRateControl::SetFrameRate(int fps) {
    if (fps <= 0) return;
    m_target = static_cast<uint32_t>(fps > 30 ? 30 : fps);
}

bool CFrameRateControl::RateControl() {
    return RateControlAt(m_clock ? m_clock() : ZARIVUVE::timeGetTime());
}

bool CFrameRateControl::RateControlAt(uint32_t now) {
    if (m_windowStart == 0) {
        m_windowStart = now;
        return false;
    }
    // At a target of 15, the first pass comes at 63 ms: 1000 / 63 is 15, while 1000 / 62 is 16.
    uint32_t elapsed = now - m_windowStart;
    if (elapsed == 0) return false;
    // The average rate since the window start, counting this frame.
    if ((m_passed + 1) * 1000u / elapsed > m_target.load()) return false;
    ++m_passed;
    if (elapsed >= 1000) {
        m_passed = 0;
        m_windowStart = now;
    }
    return true;
}

}  // namespace WVideo
