// Play clock: where the audio of a remote user is in its own time line, so that video can be
// drawn in step with it. Position = T + (now - L) x R, T the last time stamp, L the tick when it
// was set, R the play rate.
#pragma once

#include <cstdint>
#include <mutex>

namespace AVQOS_TRANSFER {

class IPlaySyncTime {
public:
    virtual int SetTimeStamp(uint32_t timeStamp) = 0;
    virtual uint32_t GetTimeStamp() = 0;
    virtual int SetPlayRate(double rate) = 0;
    virtual double GetPlayRate() = 0;
    virtual uint32_t GetLastSyncTime() = 0;
    virtual int ResetTimeStamp() = 0;
};

class CAVPlaySyncTime : public IPlaySyncTime {
public:
    CAVPlaySyncTime();
    virtual ~CAVPlaySyncTime() = default;

    int SetTimeStamp(uint32_t timeStamp) override;
    uint32_t GetTimeStamp() override;
    int SetPlayRate(double rate) override;
    double GetPlayRate() override;
    uint32_t GetLastSyncTime() override;
    int ResetTimeStamp() override;

private:
    uint32_t m_timeStamp = 0;
    uint32_t m_lastSyncTime = 0;
    double m_playRate = 1.0;
    std::mutex m_lock;
};

}  // namespace AVQOS_TRANSFER
