// The values of the records' state fields, each named once: the core
// compares and sets through these names, and the windows reach the same
// names through the bridge (Adaptor/MeetingCoreAdaptor/QVStateValues.h),
// whose mirrors carry the fields unchanged. Plain constants of the fields'
// own widths; include freely (nothing else comes with it).
#pragma once

#include <cstdint>

// A user's right in the room: RoomUserInfo::bUserRight, RoomInfo::bUserRight
// (this client's) and GroupRoomUser::bUserRight.
namespace UserRight {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kListener = 1;
inline constexpr uint8_t kAttender = 2;
inline constexpr uint8_t kChair = 3;
}  // namespace UserRight

// RoomUserInfo::bUserState.
namespace UserState {
inline constexpr uint8_t kOnline = 0;
inline constexpr uint8_t kOffline = 1;  // known, still listed, not in the room
}  // namespace UserState

// RoomUserInfo::bDataState: the data (main speaker) right. Requests carry
// kMain to grant and kNone to withdraw.
namespace DataState {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kAsking = 1;  // asks to become the main speaker
inline constexpr uint8_t kMain = 2;    // holds the data right and sends the window state
}  // namespace DataState

// AudioChannel::bState.
namespace AudioState {
inline constexpr uint8_t kOff = 0;
inline constexpr uint8_t kAsking = 1;    // asks to speak
inline constexpr uint8_t kSpeaking = 2;  // publishes audio
}  // namespace AudioState

// VideoChannel::bState.
namespace VideoState {
inline constexpr uint8_t kOff = 0;
inline constexpr uint8_t kBroadcast = 2;  // published: the others may receive it
inline constexpr uint8_t kUnknown = 255;  // what a channel manager answers for a channel it lacks
}  // namespace VideoState

// RoomUserInfo::bGroupState.
namespace GroupState {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kInGroupRoom = 2;
}  // namespace GroupState

// TerminalType of RoomUserInfo and of the client configuration.
namespace Terminal {
inline constexpr int32_t kComputer = 1;  // this client; a user record without the element
inline constexpr int32_t kHardware = 2;  // a hardware meeting terminal
inline constexpr int32_t kMobile = 3;
inline constexpr int32_t kTelephone = 4;
}  // namespace Terminal

// RoomWndState::bMode, and the configuration's initial window mode.
namespace LayoutMode {
inline constexpr uint8_t kStandard = 1;     // lists left, data centre, a video column right
inline constexpr uint8_t kTrain = 2;        // lists left, data right
inline constexpr uint8_t kVideo = 3;        // lists left, video right
inline constexpr uint8_t kOldStandard = 6;  // an older form, shown as kStandard
}  // namespace LayoutMode

// RoomWndState::bFull: what fills the screen.
namespace FullScreen {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kPanelsAside = 1;  // the side panels give way to the data area
inline constexpr uint8_t kData = 2;
inline constexpr uint8_t kVideo = 3;
}  // namespace FullScreen

// RoomWndState::bVideoRelayID: the video split. Other values are the number
// of tiles (1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64).
namespace VideoSplit {
inline constexpr uint8_t kColumn = 0;            // the standard layout's column of four
inline constexpr uint8_t kPictureInPicture = 3;  // one large tile with a small one over it
}  // namespace VideoSplit
