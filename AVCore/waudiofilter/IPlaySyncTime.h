// Play clock of one remote user: the audio source sets it from the capture
// time of every packet it plays, the video side reads it for lip sync.
// TODO(media-transport): this interface belongs with the media interfaces;
// move it there (with IID_IPlaySyncTime 96BEFA63-F721-465A-AD48-32A46391BE69)
// when the play clock lands.
#pragma once

#include <cstdint>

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
    ~IPlaySyncTime() = default;  // owned by the media transport, not deleted through this interface
};
