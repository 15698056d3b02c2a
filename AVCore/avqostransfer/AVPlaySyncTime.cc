#include "AVCore/avqostransfer/AVPlaySyncTime.h"

#include <cmath>

#include "AVCore/avqostransfer/QosClock.h"
#include "framecore/zarivuve/WMutex.h"

namespace AVQOS_TRANSFER {

CAVPlaySyncTime::CAVPlaySyncTime() {
    ResetTimeStamp();
}

HRESULT CAVPlaySyncTime::SetTimeStamp(uint32_t timeStamp) {
    ZARIVUVE::WMutexLock guard(m_lock);
    m_timeStamp = timeStamp;
    m_lastSyncTime = QosGetTickCount();
    return S_OK;
}

uint32_t CAVPlaySyncTime::GetTimeStamp() {
    ZARIVUVE::WMutexLock guard(m_lock);
    // The tick is read under the lock, so a SetTimeStamp on another thread cannot land between the
    // read and the anchor and make the elapsed time negative. The 32-bit difference wraps like the
    // tick; the product is kept in 64 bits before the position is cut to 32 bits.
    const int64_t elapsed = static_cast<int64_t>(static_cast<uint32_t>(QosGetTickCount() - m_lastSyncTime));
    double pos = static_cast<double>(m_timeStamp) + static_cast<double>(elapsed) * m_playRate;
    if (!std::isfinite(pos)) pos = m_timeStamp;
    constexpr double kLimit = 9.0e18;
    if (pos > kLimit) pos = kLimit;
    if (pos < -kLimit) pos = -kLimit;
    const int64_t whole = static_cast<int64_t>(pos);  // toward zero
    return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

HRESULT CAVPlaySyncTime::SetPlayRate(double rate) {
    {
        ZARIVUVE::WMutexLock guard(m_lock);
        if (rate == m_playRate) return S_OK;
    }
    // Re-anchor first so the position does not jump; both through the interface.
    SetTimeStamp(GetTimeStamp());
    ZARIVUVE::WMutexLock guard(m_lock);
    m_playRate = rate;
    return S_OK;
}

double CAVPlaySyncTime::GetPlayRate() {
    ZARIVUVE::WMutexLock guard(m_lock);
    return m_playRate;
}

uint32_t CAVPlaySyncTime::GetLastSyncTime() {
    ZARIVUVE::WMutexLock guard(m_lock);
    return m_lastSyncTime;
}

HRESULT CAVPlaySyncTime::ResetTimeStamp() {
    ZARIVUVE::WMutexLock guard(m_lock);
    m_timeStamp = 0;
    m_lastSyncTime = 0;
    m_playRate = 1.0;
    return S_OK;
}

}  // namespace AVQOS_TRANSFER
