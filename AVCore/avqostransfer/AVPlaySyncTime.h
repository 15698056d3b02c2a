// The play clock the media transport keeps per remote user (and the video render buffer for itself).
#pragma once

#include <cstdint>
#include <mutex>

#include "AVCore/avqostransfer/IPlaySyncTime.h"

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
    uint32_t m_timeStamp = 0;
    uint32_t m_lastSyncTime = 0;
    double m_playRate = 1.0;
    std::mutex m_lock;
};

}  // namespace AVQOS_TRANSFER
