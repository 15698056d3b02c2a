// The mirrors of the media components' records that cross the audio and
// video wrappers, the payloads of their notifications, and the small
// interfaces of the objects whose sinks or clocks a wrapper hands on.
//
// Mirrors start at 0 (none has an initialiser of its own, except
// Video_CapEnc_ParamObj, which makes its two parts). Include freely: no core
// header comes with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"

class IPlaySyncTime;
class IVideoDataSink;

// tWAVEFORMATEX
class WaveFormatExObj {
public:
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

// MULTIAV_QOSSTATE: loss percentages over the senders (Up) and the
// receivers (Down).
class MultiavQosStateObj {
public:
    int32_t nUpMaxLostRate = 0;
    int32_t nUpMinLostRate = 0;
    int32_t nUpAvgLostRate = 0;
    int32_t nDownMaxLostRate = 0;
    int32_t nDownMinLostRate = 0;
    int32_t nDownAvgLostRate = 0;
};

// VideoMaxParam: the upper bounds of a video sender's automatic adjustment.
class VideoMaxParamObj {
public:
    int32_t nMaxWidth = 0;
    int32_t nMaxHeight = 0;
    int32_t nMaxFrameRate = 0;
    int32_t nMaxBitrate = 0;  // bit/s
};

class Video_Capture_ParamObj {
public:
    int32_t nCapDevIndex = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nFrameRate = 0;
    int32_t nVideoInputIndex = 0;
    int32_t nVideoStandand = 0;
    BOOL bVideoDenoise = 0;
    BOOL bVFlip = 0;
    int32_t nVideoCsp = 0;
};

class Video_Encoder_ParamObj {
public:
    int32_t nEncoderID = 0;
    int32_t nEncoderMode = 0;
    int32_t nFrameRate = 0;
    int32_t nVBRQuality = 0;
    int32_t nQuality = 0;
    int32_t nBitRate = 0;
    int32_t nKeyFrameInterval = 0;
};

class Video_CapEnc_ParamObj {
public:
    std::shared_ptr<Video_Capture_ParamObj> videoCaptureParamObj = std::make_shared<Video_Capture_ParamObj>();
    std::shared_ptr<Video_Encoder_ParamObj> videoEncoderParamObj = std::make_shared<Video_Encoder_ParamObj>();
};

// VideoRender_State: what a render shows (a local preview reports frame
// rate and size, bit rate and codec 0).
class VideoRender_StateObj {
public:
    int32_t nFrameRate = 0;
    int32_t nBitrate = 0;  // bit/s
    int32_t nEncoderID = 0;
    uint64_t dwWidth = 0;
    uint64_t dwHeight = 0;
};

// What a render notification carries to its target's action: the
// dictionary "nMsgID", "wParam", "lParam", "dwReserved". The render
// managers send message 200 with wParam 4097 (the render's state changed)
// and the render id as lParam.
struct RenderNotifyDict {
    uint32_t nMsgID = 0;
    uint64_t wParam = 0;  // the low 32 bits of the component's value
    uint64_t lParam = 0;  // likewise
    uint64_t dwReserved = 0;

    bool operator==(const RenderNotifyDict&) const = default;
};

// An object that hands a play clock to setSyncTime (getPlaySyncTimePtr).
class PlaySyncTimeOwner {
public:
    virtual IPlaySyncTime* getPlaySyncTimePtr() = 0;

protected:
    ~PlaySyncTimeOwner() = default;
};

// An object that hands a camera's data sink to addDataSink and
// removeDataSink (getVideoDataSink).
class VideoDataSinkOwner {
public:
    virtual IVideoDataSink* getVideoDataSink() = 0;

protected:
    ~VideoDataSinkOwner() = default;
};
