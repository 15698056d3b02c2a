// CConfMainAction's requests of the user interface (IConfMainAction): one command each.
#include "meetingcore/inroom/ConfMainAction.h"

#include "meetingcore/inroom/IRoomContext.h"

// ---- requests: one command each ----

void CConfMainAction::SendFileInfo(std::list<uint32_t>& dstUsers, GUID const& fileGuid, char const* fileName,
                                   uint32_t fileSize, uint32_t checkCode, uint16_t srvAppID,
                                   char const* srvAddrLink) {
    // What goes out describes the file and where to find it; none of the parameters holds its
    // content. fileSize has 32 bits, so it can't express more than 4294967295.
    m_Context.Writer().WriteSendFileInfo(dstUsers, fileGuid, fileName, fileSize, checkCode, srvAppID,
                                         srvAddrLink);
}
// Reports on one file for one pair of users, with fileGuid telling which file is meant. The
// incoming counterpart, OnTransDataFileStatus, goes straight to the window.
void CConfMainAction::TransDataReceiveInfo(uint32_t srcUserID, uint32_t dstUserID, GUID const& fileGuid,
                                           uint8_t status) {
    m_Context.Writer().WriteTransDataReceiveInfo(srcUserID, dstUserID, fileGuid, status);
}
void CConfMainAction::CmdMeetingChar(uint32_t duration, char const* text, int32_t rollTime,
                                     uint32_t fontColor) {
    m_Context.Writer().WriteCmdMeetingChar(duration, text, rollTime, fontColor);
}
void CConfMainAction::CmdSilent() {
    m_Context.Writer().WriteCmdSilent();
}
void CConfMainAction::AllowKnockNotify(uint32_t userID, int8_t allow) {
    m_Context.Writer().WriteAllowKnockNotify(userID, allow);
}
// Sends the state and stores nothing. It differs from UserVNCState, whose counterpart
// OnUserVNCState changes a user's record.
void CConfMainAction::VNCControlState(uint32_t srcUserID, uint32_t dstUserID, uint8_t state) {
    m_Context.Writer().WriteVNCControlState(srcUserID, dstUserID, state);
}
void CConfMainAction::ControlCamera(uint32_t srcUserID, uint32_t dstUserID, uint8_t controlCode,
                                    uint8_t mediaID) {
    m_Context.Writer().WriteControlCamera(srcUserID, dstUserID, controlCode, mediaID);
}
// The result does not come back from this call but later, through OnAudioParamRep. A client that
// can't list its devices sends no answer, so the caller must not wait for one without a limit.
void CConfMainAction::AudioParamReq(uint32_t srcUserID, uint32_t dstUserID) {
    m_Context.Writer().WriteAudioParamReq(srcUserID, dstUserID);
}
// Sends param exactly as the caller filled it. The automatic answer in OnAudioParamReq does not
// pass through here; it builds its own reply and uses the writer directly.
void CConfMainAction::AudioParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteAudioParam& param) {
    m_Context.Writer().WriteAudioParamRep(srcUserID, dstUserID, param);
}
// Sending does not mean that the values take effect as given. OnSetAudioParam on the other side
// drops them if the sender is neither the server nor a chair, and clamps them otherwise.
void CConfMainAction::SetAudioParam(uint32_t srcUserID, uint32_t dstUserID, AudioParam& param) {
    m_Context.Writer().WriteSetAudioParam(srcUserID, dstUserID, param);
}
// Answered through OnVideoParamRep, and not at all by a client without video device 0.
void CConfMainAction::VideoParamReq(uint32_t srcUserID, uint32_t dstUserID) {
    m_Context.Writer().WriteVideoParamReq(srcUserID, dstUserID);
}
// A caller that fills param itself must give nMaxBitrate in thousands, as OnVideoParamReq does.
void CConfMainAction::VideoParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteVideoParam& param) {
    m_Context.Writer().WriteVideoParamRep(srcUserID, dstUserID, param);
}
// enableQos travels beside param because the receiver keeps it elsewhere: OnSetVideoParam puts it
// into the network settings, not into the video settings.
void CConfMainAction::SetVideoParam(uint32_t srcUserID, uint32_t dstUserID, VideoParam& param,
                                    int8_t enableQos) {
    m_Context.Writer().WriteSetVideoParam(srcUserID, dstUserID, param, enableQos);
}
void CConfMainAction::SetVVDev(uint32_t srcUserID, uint32_t dstUserID, int32_t virtualDevice) {
    m_Context.Writer().WriteSetVVDev(srcUserID, dstUserID, virtualDevice);
}
// The answer lists the created video devices of the client asked, not its capture devices, and
// arrives through OnCameraParamRep.
void CConfMainAction::CameraParamReq(uint32_t srcUserID, uint32_t dstUserID) {
    m_Context.Writer().WriteCameraParamReq(srcUserID, dstUserID);
}
void CConfMainAction::CameraParamRep(uint32_t srcUserID, uint32_t dstUserID,
                                     std::list<RemoteCameraParam>& params) {
    m_Context.Writer().WriteCameraParamRep(srcUserID, dstUserID, params);
}
// Carries one camera, the one named by nMediaID in param. Several cameras take one call apiece.
void CConfMainAction::SetCameraParam(uint32_t srcUserID, uint32_t dstUserID, RemoteCameraParam& param) {
    m_Context.Writer().WriteSetCameraParam(srcUserID, dstUserID, param);
}
void CConfMainAction::WndState(RoomWndState const& state, std::list<RECORD_VIDEOITEMPOS> const& positions,
                               int8_t validFullMode) {
    m_Context.Writer().WriteWndState(state, positions, validFullMode);
}
// The text is not shown from here; the window learns of chat messages through OnChatMsg.
void CConfMainAction::ChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text,
                              tagLOGFONTA const& font) {
    m_Context.Writer().WriteChatMsg(srcUserID, dstUserID, color, text, font);
}
// The room record is left alone: bRoomLock changes in OnSetRoomLock. Code that reads CurRoomInfo
// right after this call can still find the old value. The same holds for RoomMode and RoomRecord.
void CConfMainAction::RoomLock(uint8_t lock) {
    m_Context.Writer().WriteRoomLock(lock);
}
void CConfMainAction::RoomMode(uint8_t mode) {
    m_Context.Writer().WriteRoomMode(mode);
}
void CConfMainAction::RoomRecord(uint8_t record) {
    m_Context.Writer().WriteRoomRecord(record);
}
// The user's record keeps its old state until OnUserDataState runs, which for the local user also
// brings the whiteboard access up to date.
void CConfMainAction::UserDataState(uint32_t userID, uint8_t dataState) {
    m_Context.Writer().WriteUserDataState(userID, dataState);
}
void CConfMainAction::UserVNCState(uint32_t userID, uint8_t vncState) {
    m_Context.Writer().WriteUserVNCState(userID, vncState);
}
void CConfMainAction::UserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID) {
    m_Context.Writer().WriteUserMediaShare(userID, audioShareID, videoShareID);
}
// Playback is not muted by this call. That happens in OnUserAudioOutMute, and there just for the
// local user's ID.
void CConfMainAction::UserAudioOutMute(uint32_t userID, uint8_t mute) {
    m_Context.Writer().WriteUserAudioOutMute(userID, mute);
}
// State 2 is the one in which the receiving side narrows its audio to the partner, and a change
// from 2 to 0 undoes that; see OnUserPrivateTalkState2.
void CConfMainAction::UserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state) {
    m_Context.Writer().WriteUserPrivateTalkState(userID, dstUserID, state);
}
void CConfMainAction::UserVideoState(uint32_t userID, uint8_t mediaID, uint8_t state) {
    m_Context.Writer().WriteUserVideoState(userID, mediaID, state);
}
// OnUserAudioState compares state with kSpeaking to decide whether a client starts or stops
// receiving this user's audio.
void CConfMainAction::UserAudioState(uint32_t userID, uint8_t mediaID, uint8_t state) {
    m_Context.Writer().WriteUserAudioState(userID, mediaID, state);
}
// The nOperation of a channel must be set before the call. OnUserAVInfoState takes the audio
// channel when it is 1, adds a video channel on 1 and modifies one on 2; other values change
// nothing there.
void CConfMainAction::UserAvInfo(uint32_t userID, AudioChannel& audio,
                                 std::map<uint32_t, VideoChannel>& videos) {
    m_Context.Writer().WriteUserAvInfo(userID, audio, videos);
}
// Takes a whole record, but OnUserUpdateInfo copies just the sex, nickname, two phone numbers and
// mail address from it. Changes to rights or states need their own requests.
void CConfMainAction::UserUpdateInfo(RoomUserInfo const& user) {
    m_Context.Writer().WriteUserUpdateInfo(user);
}
void CConfMainAction::UserWBMarkState(uint32_t userID, uint8_t markState) {
    m_Context.Writer().WriteUserWBMarkState(userID, markState);
}
// OnCloseRoom hands reason to the window and has no parameter for description, so a user interface
// can't count on getting that text.
void CConfMainAction::CloseRoom(int32_t reason, char const* description) {
    m_Context.Writer().WriteCloseRoom(reason, description);
}
// Mind the order: the operator comes first here, while OnUserKicked takes the kicked user first.
void CConfMainAction::KickUser(uint32_t operatorUserID, uint32_t kickedUserID) {
    m_Context.Writer().WriteKickUser(operatorUserID, kickedUserID);
}
void CConfMainAction::InitComplete() {
    m_Context.Writer().WriteInitComplete();
}
// An offline list that reaches OnUserEnter does not end the wait for the first user list, because
// its front entry has state 1.
void CConfMainAction::ReqOfflines() {
    m_Context.Writer().WriteReqOfflines();
}
// Sends the request and closes no session; that remains a separate step for the caller.
void CConfMainAction::LogoutReq(uint32_t userID, uint32_t roomID, char const* roomSrvNodeID) {
    m_Context.Writer().WriteLogoutReq(userID, roomID, roomSrvNodeID);
}
void CConfMainAction::LoginReq(CLIENTTYPE clientType, TERMINALTYPE terminalType, char const* roomSrvNodeID,
                               uint32_t roomID, uint32_t userID, char const* userName, uint8_t userType,
                               char const* token, int32_t verifyMode, std::string roomPassword,
                               ClientCapability& capability, int32_t languageCode) {
    // roomPassword is this method's own copy, so it can be moved out without touching the caller's
    // string. It must not be read after this call.
    m_Context.Writer().WriteLoginReq(clientType, terminalType, roomSrvNodeID, roomID, userID, userName,
                                     userType, token, verifyMode, std::move(roomPassword), capability,
                                     languageCode);
}
void CConfMainAction::AVMixParamReq() {
    m_Context.Writer().WriteAVMixParamReq();
}
void CConfMainAction::SetAVMixParam(int8_t enableDefault, AudioMixParam const& audio,
                                    VideoMixParam const& video) {
    m_Context.Writer().WriteSetAVMixParam(enableDefault, audio, video);
}
// Nothing is saved here; the setting is written to the configuration when OnOSDParamNoitfy brings
// it in.
void CConfMainAction::SetOSDParam(VideoOSDParam const& osd) {
    m_Context.Writer().WriteSetOSDParam(osd);
}
// guid is what start, stop and acknowledgement have in common, so the caller has to keep it for
// the later calls.
void CConfMainAction::StartQuickRollCall(uint32_t srcUserID, std::list<uint32_t> const& dstUsers,
                                         GUID const& guid, uint32_t duration) {
    m_Context.Writer().WriteStartQuickRollCall(srcUserID, dstUsers, guid, duration);
}
// This class keeps no list of who was called, so the users must be passed again.
void CConfMainAction::StopQuickRollCall(uint32_t srcUserID, std::list<uint32_t> const& dstUsers,
                                        GUID const& guid) {
    m_Context.Writer().WriteStopQuickRollCall(srcUserID, dstUsers, guid);
}
void CConfMainAction::AckQuickRollCall(uint32_t srcUserID, uint32_t dstUserID, GUID const& guid) {
    m_Context.Writer().WriteAckQuickRollCall(srcUserID, dstUserID, guid);
}
// The outcome comes through OnReqChairRightRet, and the changed right itself through OnUserRight.
void CConfMainAction::ReqChairRight(uint8_t applyOrGiveUp, char const* chairPassword) {
    m_Context.Writer().WriteReqChairRight(applyOrGiveUp, chairPassword);
}
// The three chat switches of the room are independent: the handlers store them in separate fields,
// and setting one leaves the others as they are.
void CConfMainAction::RoomEnableChat(uint8_t enable) {
    m_Context.Writer().WriteRoomEnableChat(enable);
}
void CConfMainAction::RoomEnableP2PChat(uint8_t enable) {
    m_Context.Writer().WriteRoomEnableP2PChat(enable);
}
void CConfMainAction::RoomEnablePubChat(uint8_t enable) {
    m_Context.Writer().WriteRoomEnablePubChat(enable);
}
void CConfMainAction::RoomEnableSendFile(uint8_t enable) {
    m_Context.Writer().WriteRoomEnableSendFile(enable);
}
// On arrival, OnRoomEnableSaveWB also updates the whiteboard access mode, which the chat and file
// switches do not.
void CConfMainAction::RoomEnableSaveWB(uint8_t enable) {
    m_Context.Writer().WriteRoomEnableSaveWB(enable);
}
void CConfMainAction::RoomReservePresenterVideo(uint8_t enable) {
    m_Context.Writer().WriteRoomReservePresenterVideo(enable);
}
// Concerns one user's record, not the room's chat switch; neither handler changes the other's
// field.
void CConfMainAction::UserEnableChat(uint32_t userID, uint8_t enable) {
    m_Context.Writer().WriteUserEnableChat(userID, enable);
}
void CConfMainAction::VideoPollPreNotify(uint32_t srcUserID, uint32_t videoUserID, uint8_t mediaID,
                                         uint32_t remainTime) {
    m_Context.Writer().WriteVideoPollPreNotify(srcUserID, videoUserID, mediaID, remainTime);
}
// The full vote is sent at the start. StopVote and CloseVote name it by its ID alone, so that ID
// must match.
void CConfMainAction::StartVote(uint32_t srcUserID, std::list<uint32_t>& dstUsers, CVoteInfo const& vote) {
    m_Context.Writer().WriteStartVote(srcUserID, dstUsers, vote);
}
void CConfMainAction::StopVote(uint32_t srcUserID, uint32_t voteID) {
    m_Context.Writer().WriteStopVote(srcUserID, voteID);
}
void CConfMainAction::CloseVote(uint32_t srcUserID, uint32_t voteID) {
    m_Context.Writer().WriteCloseVote(srcUserID, voteID);
}
// Sends the whole vote to a list of users, whereas VoteResult sends one user's answers to a single
// receiver.
void CConfMainAction::BrdVoteResult(uint32_t srcUserID, std::list<uint32_t>& dstUsers,
                                    CVoteInfo const& vote) {
    m_Context.Writer().WriteBrdVoteResult(srcUserID, dstUsers, vote);
}
void CConfMainAction::VoteResult(uint32_t srcUserID, uint32_t dstUserID, uint32_t voteID, int8_t giveUp,
                                 std::list<VoteItemResult> const& results) {
    m_Context.Writer().WriteVoteResult(srcUserID, dstUserID, voteID, giveUp, results);
}
// The context's group rooms do not change here; they are added in OnCreateGroupRoomMsg.
void CConfMainAction::CreateGroupRoom(std::list<GroupRoomInfo>& rooms) {
    m_Context.Writer().WriteCreateGroupRoom(rooms);
}
void CConfMainAction::EnterGroupRoomReq(uint32_t groupRoomID,
                                        std::map<uint32_t, GroupRoomUser> const& users) {
    m_Context.Writer().WriteEnterGroupRoomReq(groupRoomID, users);
}
void CConfMainAction::EnterMainRoomReq(std::list<uint32_t> const& userIDs) {
    m_Context.Writer().WriteEnterMainRoomReq(userIDs);
}
// When a user's state becomes kInGroupRoom, OnUserGroupStateMsg stops receiving that user's audio.
void CConfMainAction::UserGroupState(uint32_t userID, uint8_t groupState) {
    m_Context.Writer().WriteUserGroupState(userID, groupState);
}
// sessionID goes out but has no counterpart in OnCloseGroupRoomMsg, which gets the room IDs alone.
void CConfMainAction::CloseGroupRoom(std::list<uint32_t>& groupRoomIDs, uint16_t sessionID) {
    m_Context.Writer().WriteCloseGroupRoom(groupRoomIDs, sessionID);
}
void CConfMainAction::ClientWaterMark(uint32_t srcUserID) {
    m_Context.Writer().WriteClientWaterMark(srcUserID);
}
void CConfMainAction::ClientWaterMarkRet(uint32_t srcUserID, uint32_t dstUserID) {
    m_Context.Writer().WriteClientWaterMarkRet(srcUserID, dstUserID);
}
void CConfMainAction::WaterMarkStat(bool state, int32_t timer) {
    m_Context.Writer().WriteWaterMarkStat(state, timer);
}
