// Another user's audio, video and camera settings, as the relayed parameter
// commands carry them (the configuration records of ConfigParams.h with the
// other user's device names). Device names are wide (32-bit) text.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "meetingcore/config/ConfigParams.h"

struct RemoteAudioParam {
    AudioParam param;
    std::list<std::wstring> lsPlayDevice;
    std::list<std::wstring> lsCapDevice;
};

struct RemoteVideoParamItem {
    VideoParam param;
    std::wstring szCapDevice;
    std::list<std::wstring> lsInput;  // the device's video inputs
};

struct RemoteVideoParam {
    int32_t nMaxVideoWidth = 0;
    int32_t nMaxVideoHeight = 0;
    int32_t nMaxQuality = 0;
    int32_t nMaxBitrate = 0;
    int32_t nMaxFrameRate = 0;
    int32_t nIndexCur = 0;  // index of the current item
    int8_t bEnableQos = 0;
    std::list<RemoteVideoParamItem> lsVideoParam;
};

// The pan-tilt camera of one of another user's video channels.
struct RemoteCameraParam {
    int32_t nMediaID = 0;
    std::wstring strName;
    CameraParam param;
};
