// Rules the in-room procedures apply to values that come from the room:
// settings that another participant asks this client to take, the limits of
// the room's configuration, and the name and password of a room login.
#pragma once

#include <cstdint>
#include <string>

#include "meetingcore/config/ConfigParams.h"
#include "meetingcore/records/ConfRecords.h"

namespace inroom {

// The room configuration's video limits made usable: 0 (unset) means the
// largest value this client supports, and nothing exceeds it.
struct VideoLimits {
    int32_t nMaxWidth;
    int32_t nMaxHeight;
    int32_t nMaxFrameRate;
    int32_t nMaxBitrate;  // bit/s
};

constexpr int32_t kMaxVideoWidth = 1920;
constexpr int32_t kMaxVideoHeight = 1080;
constexpr int32_t kMaxVideoFrameRate = 60;
constexpr int32_t kMinVideoBitrate = 16000;      // bit/s
constexpr int32_t kMaxVideoBitrateKbps = 20000;  // kbit/s
constexpr int32_t kMaxKeyFrameInterval = 600;
// Audio codec ids of the media engine.
constexpr int32_t kMinAudioCodecID = 4;
constexpr int32_t kMaxAudioCodecID = 11;

VideoLimits LimitsOf(RoomConfig const& room);

// A requested capture size snapped to the largest of 352x288, 640x480 and
// 1280x720 whose width does not exceed the requested width (352x288 for
// anything narrower than 640), then lowered while it exceeds the limits.
void SnapVideoSize(VideoParam& param, VideoLimits const& limits);

// A video setting asked for by another participant, within the limits:
// size snapped, frame rate 1 to the limit, bit rate 16 kbit/s to the limit,
// quality 0 to 100, key-frame interval 1 to 600, flags 0 or 1.
void ClampRemoteVideoParam(VideoParam& param, VideoLimits const& limits);

// An audio setting asked for by another participant: volumes 0 to 100,
// indices not negative, a codec outside the engine's ids and the device
// names kept from the stored ones, flags 0 or 1.
void ClampRemoteAudioParam(AudioParam& param, AudioParam const& stored);

// The room login's user name and type, as the room start-up sends them:
// the nickname and 0 for a sign-in without an account, else the account
// name and 1.
std::string RoomLoginUserName(LoginParam const& login);
uint8_t RoomLoginUserType(LoginParam const& login);

}  // namespace inroom
