// The mirrors of the media components' records that cross the audio and
// video wrappers, the payloads of their notifications, and the small
// interfaces of the objects whose sinks or clocks a wrapper hands on.
//
// Each mirror is its field list (MirrorFields.h), written once: the class
// declares its members from it and the wrapper that fills the mirror
// generates its converter from it. Mirrors start at 0 (Video_CapEnc_ParamObj
// makes its two parts). Include freely: no core header comes with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/MirrorFields.h"

class IPlaySyncTime;
class IVideoDataSink;

// tWAVEFORMATEX
#define QV_WAVEFORMATEX_FIELDS(X)       \
    X(FIELD, uint16_t, wFormatTag)      \
    X(FIELD, uint16_t, nChannels)       \
    X(FIELD, uint32_t, nSamplesPerSec)  \
    X(FIELD, uint32_t, nAvgBytesPerSec) \
    X(FIELD, uint16_t, nBlockAlign)     \
    X(FIELD, uint16_t, wBitsPerSample)  \
    X(FIELD, uint16_t, cbSize)
class WaveFormatExObj {
public:
    QV_MIRROR_MEMBERS(QV_WAVEFORMATEX_FIELDS)
};

// MULTIAV_QOSSTATE: loss percentages over the senders (Up) and the
// receivers (Down).
#define QV_MULTIAVQOSSTATE_FIELDS(X)    \
    X(FIELD, int32_t, nUpMaxLostRate)   \
    X(FIELD, int32_t, nUpMinLostRate)   \
    X(FIELD, int32_t, nUpAvgLostRate)   \
    X(FIELD, int32_t, nDownMaxLostRate) \
    X(FIELD, int32_t, nDownMinLostRate) \
    X(FIELD, int32_t, nDownAvgLostRate)
class MultiavQosStateObj {
public:
    QV_MIRROR_MEMBERS(QV_MULTIAVQOSSTATE_FIELDS)
};

// VideoMaxParam: the upper bounds of a video sender's automatic adjustment.
#define QV_VIDEOMAXPARAM_FIELDS(X)   \
    X(FIELD, int32_t, nMaxWidth)     \
    X(FIELD, int32_t, nMaxHeight)    \
    X(FIELD, int32_t, nMaxFrameRate) \
    X(FIELD, int32_t, nMaxBitrate) /* bit/s */
class VideoMaxParamObj {
public:
    QV_MIRROR_MEMBERS(QV_VIDEOMAXPARAM_FIELDS)
};

#define QV_VIDEO_CAPTURE_PARAM_FIELDS(X) \
    X(FIELD, int32_t, nCapDevIndex)      \
    X(FIELD, int32_t, nWidth)            \
    X(FIELD, int32_t, nHeight)           \
    X(FIELD, int32_t, nFrameRate)        \
    X(FIELD, int32_t, nVideoInputIndex)  \
    X(FIELD, int32_t, nVideoStandand)    \
    X(FIELD, BOOL, bVideoDenoise)        \
    X(FIELD, BOOL, bVFlip)               \
    X(FIELD, int32_t, nVideoCsp)
class Video_Capture_ParamObj {
public:
    QV_MIRROR_MEMBERS(QV_VIDEO_CAPTURE_PARAM_FIELDS)
};

#define QV_VIDEO_ENCODER_PARAM_FIELDS(X) \
    X(FIELD, int32_t, nEncoderID)        \
    X(FIELD, int32_t, nEncoderMode)      \
    X(FIELD, int32_t, nFrameRate)        \
    X(FIELD, int32_t, nVBRQuality)       \
    X(FIELD, int32_t, nQuality)          \
    X(FIELD, int32_t, nBitRate)          \
    X(FIELD, int32_t, nKeyFrameInterval)
class Video_Encoder_ParamObj {
public:
    QV_MIRROR_MEMBERS(QV_VIDEO_ENCODER_PARAM_FIELDS)
};

#define QV_VIDEO_CAPENC_PARAM_FIELDS(X)                           \
    X(SUB, Video_Capture_ParamObj, videoCaptureParamObj, capture) \
    X(SUB, Video_Encoder_ParamObj, videoEncoderParamObj, encoder)
class Video_CapEnc_ParamObj {
public:
    QV_MIRROR_MEMBERS(QV_VIDEO_CAPENC_PARAM_FIELDS)
};

// VideoRender_State: what a render shows (a local preview reports frame
// rate and size, bit rate and codec 0).
#define QV_VIDEORENDER_STATE_FIELDS(X)      \
    X(FIELD, int32_t, nFrameRate)           \
    X(FIELD, int32_t, nBitrate) /* bit/s */ \
    X(FIELD, int32_t, nEncoderID)           \
    X(FIELD, uint64_t, dwWidth)             \
    X(FIELD, uint64_t, dwHeight)
class VideoRender_StateObj {
public:
    QV_MIRROR_MEMBERS(QV_VIDEORENDER_STATE_FIELDS)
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
