// The play clock the media transport keeps per remote user (and the video render buffer for itself).
#pragma once

#include <cstdint>

#include "AVCore/avqostransfer/IPlaySyncTime.h"
#include "framecore/zarivuve/WMutex.h"

namespace AVQOS_TRANSFER {

class CAVPlaySyncTime : public IPlaySyncTime {
public:
    CAVPlaySyncTime();
    virtual ~CAVPlaySyncTime() = default;

    HRESULT SetTimeStamp(uint32_t timeStamp) override;
    uint32_t GetTimeStamp() override;
    HRESULT SetPlayRate(double rate) override;
    double GetPlayRate() override;
    uint32_t GetLastSyncTime() override;
    HRESULT ResetTimeStamp() override;

private:
    uint32_t m_timeStamp QV_GUARDED_BY(m_lock) = 0;
    uint32_t m_lastSyncTime QV_GUARDED_BY(m_lock) = 0;
    double m_playRate QV_GUARDED_BY(m_lock) = 1.0;
    ZARIVUVE::WMutex m_lock;
};

}  // namespace AVQOS_TRANSFER
