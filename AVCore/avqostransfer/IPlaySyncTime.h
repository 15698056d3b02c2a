// The play clock of one remote user, shared by the media transport (which owns the clocks) and the
// media engine: the audio side sets it from the time stamp of every packet it plays, the video side
// reads it to draw frames in step with the sound. Position = T + (now - L) x R, with T the last time
// stamp, L the local tick when it was set and R the play rate.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/ComponentIds.h"  // IID_IPlaySyncTime
#include "framecore/zarivuve/WBaseDefs.h"

class IPlaySyncTime {
public:
    virtual HRESULT SetTimeStamp(uint32_t timeStamp) = 0;
    virtual uint32_t GetTimeStamp() = 0;
    virtual HRESULT SetPlayRate(double rate) = 0;
    virtual double GetPlayRate() = 0;
    virtual uint32_t GetLastSyncTime() = 0;
    virtual HRESULT ResetTimeStamp() = 0;

protected:
    // The clocks are owned and deleted by the media transport; users only hold pointers, and
    // setting a user's clock to another (or none) returns once a call into the old one is over.
    ~IPlaySyncTime() = default;
};
