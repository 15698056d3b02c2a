// The ids of the conference commands ("cmd" elements) on the front-server
// and room sessions, and of the commands relayed inside 6700. Shared by the
// command writer (CConfMsgProcessor), the parser and the relay reader; any
// module may include it. A name is the writer operation without "Write" for
// what the client sends, and the callback for what it receives
// ("kOnLoginRep" is read into OnLoginRep); a relayed command, the same id
// both ways, has the writer's name. The local service keeps the bare
// numbers on purpose, as an independent check of these.
#pragma once

#include <cstdint>

namespace meetingcore::cmdid {

// ---- front server -------------------------------------------------------------
inline constexpr uint16_t kFrontUserLoginReq = 30000;
inline constexpr uint16_t kOnFrontUserLoginRep = 30001;
inline constexpr uint16_t kFrontRoomListReq = 30002;
inline constexpr uint16_t kOnFrontRoomListRep = 30003;
inline constexpr uint16_t kFrontRoomLoginReq = 30004;
inline constexpr uint16_t kOnFrontRoomLoginRep = 30005;
inline constexpr uint16_t kFrontRoomLoginOutReq = 30008;
inline constexpr uint16_t kOnFrontRoomLoginOutRep = 30009;
inline constexpr uint16_t kFrontUserLogoutReq = 30010;
inline constexpr uint16_t kOnFrontUserLoginOutRep = 30011;

// ---- room server: client to room ----------------------------------------------
inline constexpr uint16_t kLoginReq = 6501;
inline constexpr uint16_t kReqOfflines = 6503;
// Both ways: the chair admits a knocking user; the room tells the others.
inline constexpr uint16_t kAllowKnockNotify = 6504;
inline constexpr uint16_t kLogoutReq = 6505;
inline constexpr uint16_t kKickUser = 6506;
inline constexpr uint16_t kCloseRoom = 6507;
inline constexpr uint16_t kUserAvInfo = 6508;
// One id for every user-state operation (WriteUserDataState and the rest).
inline constexpr uint16_t kUserState = 6509;
// One id for every room-switch operation (WriteRoomMode and the rest).
inline constexpr uint16_t kRoomState = 6510;
inline constexpr uint16_t kReqChairRight = 6511;
inline constexpr uint16_t kChatMsg = 6512;
inline constexpr uint16_t kWndState = 6513;
inline constexpr uint16_t kCmdSilent = 6514;
inline constexpr uint16_t kCmdMeetingChar = 6515;
inline constexpr uint16_t kSendFileInfo = 6516;
inline constexpr uint16_t kInitComplete = 6517;
// Room data; its "msg" is kWaterMarkState.
inline constexpr uint16_t kWaterMarkStat = 6519;
inline constexpr uint16_t kAVMixParamReq = 6520;
inline constexpr uint16_t kSetAVMixParam = 6521;
inline constexpr uint16_t kSetOSDParam = 6522;
inline constexpr uint16_t kCreateGroupRoom = 6523;
inline constexpr uint16_t kEnterGroupRoomReq = 6524;
inline constexpr uint16_t kCloseGroupRoom = 6525;
inline constexpr uint16_t kEnterMainRoomReq = 6526;

// ---- room server: room to client ----------------------------------------------
inline constexpr uint16_t kOnLoginRep = 6601;
inline constexpr uint16_t kOnUserEnter = 6602;
// The offline users, read into OnUserEnter too.
inline constexpr uint16_t kOnOfflineUserEnter = 6603;
inline constexpr uint16_t kOnKnockUserNotify = 6604;
inline constexpr uint16_t kOnUserLeave = 6605;
inline constexpr uint16_t kOnUserKicked = 6606;
inline constexpr uint16_t kOnCloseRoom = 6607;
inline constexpr uint16_t kOnUserAVInfoState = 6608;
inline constexpr uint16_t kOnUserState = 6609;
inline constexpr uint16_t kOnRoomState = 6610;
inline constexpr uint16_t kOnReqChairRightRet = 6611;
inline constexpr uint16_t kOnChatMsg = 6612;
inline constexpr uint16_t kOnWndState = 6613;
inline constexpr uint16_t kOnSilentNotify = 6614;
inline constexpr uint16_t kOnMeetingCharNotify = 6615;
inline constexpr uint16_t kOnSendFileNotify = 6616;
inline constexpr uint16_t kOnRoomLockedWaiting = 6617;
inline constexpr uint16_t kOnSysMsg = 6618;
// Room data: read and ignored.
inline constexpr uint16_t kOnRoomData = 6619;
inline constexpr uint16_t kOnAVMixParamRep = 6620;
inline constexpr uint16_t kOnOSDParamNoitfy = 6622;
inline constexpr uint16_t kOnCreateGroupRoomMsg = 6623;
inline constexpr uint16_t kOnUserEnterGroupRoomRep = 6624;
inline constexpr uint16_t kOnCloseGroupRoomMsg = 6625;
inline constexpr uint16_t kOnUserEnterMainRoomRep = 6626;
// The range of room commands the parser reads (kAllowKnockNotify besides).
inline constexpr uint16_t kFirstRoomToClient = kOnLoginRep;
inline constexpr uint16_t kLastRoomToClient = kOnUserEnterMainRoomRep;

// ---- relayed between users (inside kRelay's "msg") ---------------------------
inline constexpr uint16_t kRelay = 6700;
inline constexpr uint16_t kVNCControlState = 6701;
inline constexpr uint16_t kControlCamera = 6702;
inline constexpr uint16_t kSetVideoParam = 6705;
inline constexpr uint16_t kTransDataReceiveInfo = 6706;
inline constexpr uint16_t kSetVVDev = 6707;
inline constexpr uint16_t kCameraParamReq = 6708;
inline constexpr uint16_t kCameraParamRep = 6709;
inline constexpr uint16_t kSetCameraParam = 6710;
inline constexpr uint16_t kAudioParamReq = 6718;
inline constexpr uint16_t kAudioParamRep = 6719;
inline constexpr uint16_t kVideoParamRep = 6720;
inline constexpr uint16_t kStartQuickRollCall = 6721;
inline constexpr uint16_t kStopQuickRollCall = 6722;
inline constexpr uint16_t kAckQuickRollCall = 6723;
inline constexpr uint16_t kSetAudioParam = 6735;
inline constexpr uint16_t kVideoParamReq = 6737;
inline constexpr uint16_t kVideoPollPreNotify = 6738;
inline constexpr uint16_t kStartVote = 6739;
inline constexpr uint16_t kStopVote = 6740;
inline constexpr uint16_t kCloseVote = 6741;
inline constexpr uint16_t kBrdVoteResult = 6742;
inline constexpr uint16_t kVoteResult = 6743;
inline constexpr uint16_t kClientWaterMark = 6748;
inline constexpr uint16_t kClientWaterMarkRet = 6749;
// The "msg" of kWaterMarkStat's room data.
inline constexpr uint16_t kWaterMarkState = 6750;

}  // namespace meetingcore::cmdid
