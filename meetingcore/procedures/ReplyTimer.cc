/*
 * Keeps one expiry pending on the run loop and tells it from earlier starts by number.
 */
#include "meetingcore/procedures/ReplyTimer.h"

#include <chrono>

void CRunLoopReplyTimer::Start(uint32_t ms, std::function<void()> onExpired) {
    Cancel();
    const uint64_t generation = ++m_qwGeneration;
    m_Timer = m_Receiver.addTimer(std::chrono::milliseconds(ms), [this, generation, onExpired]() {
        if (generation != m_qwGeneration) return;
        // Cleared before the callback runs; clearing it afterwards would lose the id of a timer
        // the callback started.
        m_Timer = 0;
        if (onExpired) onExpired();
    });
}

void CRunLoopReplyTimer::Cancel() {
    ++m_qwGeneration;
    if (m_Timer != 0) {
        m_Receiver.cancelTimer(m_Timer);
        m_Timer = 0;
    }
}

std::unique_ptr<IReplyTimer> MakeRunLoopReplyTimer() {
    return std::make_unique<CRunLoopReplyTimer>();
}
