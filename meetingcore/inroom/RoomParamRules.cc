/*
 * Makes settings usable by replacing, snapping or clamping them in place; nothing is rejected.
 * LimitsOf comes first for video: its result goes into ClampRemoteVideoParam, which snaps the size
 * and then bounds the other fields. Audio needs no room limits but takes the stored settings to
 * fall back on. The login name and type are both chosen by the same flag, so they cannot disagree.
 */
#include "meetingcore/inroom/RoomParamRules.h"

#include <algorithm>

namespace inroom {

namespace {

// The comparison is unsigned, so 4294967295 is caught before the cast and gives the largest value
// instead of -1. With a largest value of 1920, 0 gives 1920 and 1280 stays 1280.
int32_t Limit(uint32_t value, int32_t largest) {
    if (value == 0 || value > static_cast<uint32_t>(largest)) return largest;
    return static_cast<int32_t>(value);
}

// Any value but 0 counts as set, so -1 becomes 1.
int8_t Flag(int8_t value) {
    return value ? 1 : 0;
}

struct Size {
    int32_t width;
    int32_t height;
};
// Must stay in ascending order of both width and height: SnapVideoSize takes the last match as the
// largest and steps down by index.
constexpr Size kSizes[] = {{352, 288}, {640, 480}, {1280, 720}};

}  // namespace

VideoLimits LimitsOf(RoomConfig const& room) {
    VideoLimits limits;
    limits.nMaxWidth = Limit(room.dwVideoWidth, kMaxVideoWidth);
    limits.nMaxHeight = Limit(room.dwVideoHeight, kMaxVideoHeight);
    limits.nMaxFrameRate = Limit(room.dwVideoFrameRate, kMaxVideoFrameRate);
    // Multiplied only after the cap: at most 20000 * 1000 = 20000000, which fits in 32 bits.
    limits.nMaxBitrate = Limit(room.dwVideoBitrate, kMaxVideoBitrateKbps) * 1000;
    return limits;
}

void SnapVideoSize(VideoParam& param, VideoLimits const& limits) {
    int pick = 0;
    for (int i = 0; i < 3; ++i) {
        if (kSizes[i].width <= param.nWidth) pick = i;
    }
    // A request of 1300x400 picks 1280x720 by width alone; with limits of 1920x480 the height 720
    // is too large, so it drops to 640x480. Index 0 is the floor, so 352x288 results even when the
    // limits are smaller.
    while (pick > 0 && (kSizes[pick].width > limits.nMaxWidth || kSizes[pick].height > limits.nMaxHeight))
        --pick;
    param.nWidth = kSizes[pick].width;
    param.nHeigth = kSizes[pick].height;
}

void ClampRemoteVideoParam(VideoParam& param, VideoLimits const& limits) {
    SnapVideoSize(param, limits);
    param.nFrameRate = std::clamp(param.nFrameRate, 1, std::max(1, limits.nMaxFrameRate));
    // std::clamp needs a lower bound no greater than the upper one, hence the inner max. A room
    // limit of 8 kbit/s gives 8000, below the minimum, and the result is then 16000 for any
    // request.
    param.nBitrate =
        std::clamp(param.nBitrate, kMinVideoBitrate, std::max(kMinVideoBitrate, limits.nMaxBitrate));
    param.nVBRQuality = std::clamp(param.nVBRQuality, 0, 100);
    param.nKeyFrameInterval = std::clamp(param.nKeyFrameInterval, 1, kMaxKeyFrameInterval);
    param.nCapDevIndex = std::max(param.nCapDevIndex, 0);
    param.nVideoInput = std::max(param.nVideoInput, 0);
    param.nVideoStandand = std::max(param.nVideoStandand, 0);
    param.bAutoAdjust = Flag(param.bAutoAdjust);
    param.bDenoise = Flag(param.bDenoise);
    param.bShowSysTime = Flag(param.bShowSysTime);
    param.bShowUserName = Flag(param.bShowUserName);
    param.bVSlip = Flag(param.bVSlip);
}

void ClampRemoteAudioParam(AudioParam& param, AudioParam const& stored) {
    param.nCapVolume = std::clamp(param.nCapVolume, 0, 100);
    param.nPlayVolume = std::clamp(param.nPlayVolume, 0, 100);
    param.nCapDevIndex = std::max(param.nCapDevIndex, 0);
    param.nPlayDevIndex = std::max(param.nPlayDevIndex, 0);
    param.nCapInput = std::max(param.nCapInput, 0);
    // An id such as 3 or 12 is replaced by the stored one, not moved to the nearest bound, which
    // would select a codec nobody asked for.
    if (param.nEncoderID < kMinAudioCodecID || param.nEncoderID > kMaxAudioCodecID)
        param.nEncoderID = stored.nEncoderID;
    param.nAEC = std::max(param.nAEC, 0);
    param.nANS = std::max(param.nANS, 0);
    param.nFEC = std::max(param.nFEC, 0);
    param.nAGC = std::max(param.nAGC, 0);
    param.nVAD = std::max(param.nVAD, 0);
    param.bCapVolumeAutoAdjust = Flag(param.bCapVolumeAutoAdjust);
    param.bAutoAdjust = Flag(param.bAutoAdjust);
    // Unlike Flag, this turns a negative value into 0.
    param.bAudioEngine = std::clamp(param.bAudioEngine, 0, 1);
    param.strLastCapDevName = stored.strLastCapDevName;
    param.strLastPlayDevName = stored.strLastPlayDevName;
}

std::string RoomLoginUserName(LoginParam const& login) {
    return login.bLoginWithUnRegister ? login.strLastNickName : login.strLastUserName;
}

uint8_t RoomLoginUserType(LoginParam const& login) {
    return login.bLoginWithUnRegister ? 0 : 1;
}

}  // namespace inroom
