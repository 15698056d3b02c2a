// MeetingRoomStateAdaptor: the meeting window's way into the room (the
// meeting-room state, ConfStateEnum 5). The window makes it with itself as
// receiver (a MeetingRoomStateDelegate) and sends it every request the user
// makes inside the room; the room's events come back through its callback
// object, CMeetingRoomNotify. Binding works as for the other state adaptors
// (StateAdaptors.h).
//
// The in-room requests take the state's in-room operations at the time of
// the call; before startMeetingRoom, after exitMeetingRoom and after
// resetMeetingRoom they do nothing. Numbers are cut to the core's widths
// (ids and times to 32 bits, codes and indexes to signed 32 bits), texts go
// as UTF-8. No request answers; errors come back as events.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/CMeetingRoomNotify.h"
#include "Adaptor/MeetingCoreAdaptor/StateAdaptors.h"

class IConfMainAction;
class MainRoomConfState;

class MeetingRoomStateAdaptor final : public BaseStateAdaptor<MainRoomConfState, CMeetingRoomNotify,
                                                              MeetingRoomStateDelegate, ConfState_MainRoom> {
public:
    explicit MeetingRoomStateAdaptor(const std::weak_ptr<MeetingRoomStateDelegate>& receiver,
                                     CConfDataContainer* container = nullptr);

    // Every declared event reaches the receiver, also those the meeting
    // window does not show (CMeetingRoomNotify.h).
    void setDeliversAllEvents(BOOL all);

    // ---- the room ----
    // State 5 becomes current; the in-room action is made and started.
    void startMeetingRoom();
    // The room is left (media, front and room logouts) and the action goes.
    void exitMeetingRoom();
    // The room session closed: the stay's in-room action ends (what is still
    // open is logged out, the components go), so that the start-up's new
    // entry starts its own; no exit event follows.
    void reconnectMeetingRoom();
    // Forgets the state: requests do nothing until setUICallback binds again.
    void resetMeetingRoom();

    // ---- in-room requests ----
    // The colour object is not used (the caption goes with colour 0).
    void CmdMeetingChar(uint64_t duration, const std::string& szContent, int64_t nRollTime,
                        const std::shared_ptr<QVColorObj>& colorFont);
    void CmdSilent();
    void VNCControlState(uint64_t srcUserID, uint64_t dwDstUserID, uint8_t bState);
    void ControlCamera(uint64_t srcUserID, uint64_t dwDstUserID, uint8_t bCtrol, uint8_t bMediaID);
    void AudioParamReq(uint64_t srcUserID, uint64_t dwDstUserID);
    void VideoParamReq(uint64_t srcUserID, uint64_t dwDstUserID);
    void SetVVDev(uint64_t srcUserID, uint64_t dwDstUserID, int64_t nVDevIndex);
    void CameraParamReq(uint64_t srcUserID, uint64_t dwDstUserID);
    // Destination 0 is every user. The colour and font arguments are not
    // used: the message goes with colour 0 and the bridge's own font.
    void ChatMsg(uint64_t srcUserID, uint64_t dwDstUserID, const std::shared_ptr<QVColorObj>& dwColor,
                 const std::string& szText, const std::shared_ptr<QVFontObj>& logFont);
    void RoomLock(uint8_t lock);
    void RoomMode(uint8_t mode);
    void RoomRecord(uint8_t record);
    void UserDataState(uint64_t userID, uint8_t bDataState);
    void UserVNCState(uint64_t userID, uint8_t bVNCState);
    void UserMediaShare(uint64_t userID, uint8_t bAudioShareID, uint8_t bVideoShareID);
    void UserAudioOutMute(uint64_t userID, uint8_t bAudioOutMute);
    void UserPrivateTalkState(uint64_t userID, uint64_t dwDstUserID, uint8_t bState);
    void UserVideoState(uint64_t userID, uint8_t bID, uint8_t bState);
    void UserAudioState(uint64_t userID, uint8_t bID, uint8_t bState);
    // Sent only when both mirrors convert.
    void UserAvInfo(uint64_t userID, const std::shared_ptr<AudioChannelObj>& audioChannel,
                    const VideoChannelDict& mapVideoChannel);
    // Sent only when the mirror converts.
    void UserUpdateInfo(const std::shared_ptr<RoomUserInfoObj>& user);
    void UserWBMarkState(uint64_t userID, uint8_t bMarkState);
    void CloseRoom(int64_t code, const std::string& szDesc);
    void KickUser(uint64_t userID, uint64_t dwKickedUserID);
    void InitComplete();
    void ReqOfflines();
    void LogoutReq(uint64_t userID, uint64_t dwRoomID, const std::string& szRoomSrvNodeID);
    void AVMixParamReq();
    // The chair password goes to the room server only.
    void ReqChairRight(uint8_t apply, const std::string& szChairPwd);
    void RoomEnableChat(uint8_t enable);
    void RoomEnableP2PChat(uint8_t enable);
    void RoomEnablePubChat(uint8_t enable);
    void RoomEnableSendFile(uint8_t enable);
    void RoomEnableSaveWB(uint8_t enable);
    void RoomReservePresenterVideo(uint8_t enable);
    void UserEnableChat(uint64_t userID, uint8_t bEnableChat);
    void VideoPollPreNotify(uint64_t srcUserID, uint64_t dwVideoUserID, uint8_t bID, uint64_t dwRemainTime);

    // ---- the window layout, straight to the protocol writer ----
    void WndState(const std::shared_ptr<RoomWndStateObj>& state,
                  const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos, BOOL bValidFullMode);
    void WndStateEx(const std::shared_ptr<RoomWndStateObj>& state,
                    const std::shared_ptr<RoomWndStateObj>& forOldClient,
                    const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos,
                    BOOL bValidFullMode);

    // ---- requests that do nothing ----
    void SendFileInfo(const std::vector<uint64_t>& dstUsers, const _guid_adaptor& guidFile,
                      const std::string& szFileName, uint64_t dwFileSize, uint64_t dwCheckCode,
                      uint16_t wAppID, const std::string& szSrvLink);
    void TransDataReceiveInfo(uint64_t srcUserID, uint64_t dwDstUserID, const _guid_adaptor& guidFile,
                              uint8_t bStatus);
    void AllowKnockNotify(uint64_t userID, BOOL bAllow);
    void AudioParamRep(uint64_t srcUserID, uint64_t dwDstUserID,
                       const std::shared_ptr<RemoteAudioParamObj>& param);
    void SetAudioParam(uint64_t srcUserID, uint64_t dwDstUserID, const std::shared_ptr<AudioParamObj>& param);
    void VideoParamRep(uint64_t srcUserID, uint64_t dwDstUserID,
                       const std::shared_ptr<RemoteVideoParamObj>& param);
    void SetVideoParam(uint64_t srcUserID, uint64_t dwDstUserID, const std::shared_ptr<VideoParamObj>& param,
                       BOOL bEnableQos);
    void CameraParamRep(uint64_t srcUserID, uint64_t dwDstUserID,
                        const std::vector<std::shared_ptr<RemoteCameraParamObj>>& lsParam);
    void SetCameraParam(uint64_t srcUserID, uint64_t dwDstUserID,
                        const std::shared_ptr<RemoteCameraParamObj>& param);
    void LoginReq(const std::string& roomSrvNodeID, uint64_t dwRoomID, uint64_t dwUserID,
                  const std::string& szUserName, uint8_t bUserType, const std::string& szToken,
                  int64_t nVerifyMode, const std::string& strRoomPassword);
    void SetAVMixParam(BOOL enableDefault, const std::shared_ptr<AudioMixParamObj>& AudioParam,
                       const std::shared_ptr<VideoMixParamObj>& VideoParam);
    void SetOSDParam(const std::shared_ptr<VideoOSDParamObj>& param);
    void StartQuickRollCall(uint64_t srcUserID, const std::vector<uint64_t>& lsDstUserID,
                            const _guid_adaptor& guidRollCall, uint64_t dwDuration);
    void StopQuickRollCall(uint64_t srcUserID, const std::vector<uint64_t>& lsDstUserID,
                           const _guid_adaptor& guidRollCall);
    void AckQuickRollCall(uint64_t srcUserID, uint64_t dwDstUserID, const _guid_adaptor& guidRollCall);
    void StartVote(uint64_t srcUserID, const std::vector<uint64_t>& lsDstUser,
                   const std::shared_ptr<CVoteInfoObj>& info);
    void StopVote(uint64_t srcUserID, uint64_t dwVoteID);
    void CloseVote(uint64_t srcUserID, uint64_t dwVoteID);
    void BrdVoteResult(uint64_t srcUserID, const std::vector<uint64_t>& sDstUser,
                       const std::shared_ptr<CVoteInfoObj>& info);
    void VoteResult(uint64_t srcUserID, uint64_t dwDstUserID, uint64_t dwVoteID, BOOL bGiveup,
                    const std::vector<std::shared_ptr<VoteItemResultObj>>& result);
    void CreateGroupRoom(const std::vector<std::shared_ptr<GroupRoomInfoObj>>& rooms);
    void EnterGroupRoomReq(uint64_t groupRoomID, const GroupRoomUserDict& mapUser);
    void EnterMainRoomReq(const std::vector<uint64_t>& userIDs);
    void UserGroupState(uint64_t userID, uint8_t bState);
    void CloseGroupRoom(const std::vector<uint64_t>& roomIDs, uint64_t wSessionID);
    void ClientWaterMark(uint64_t userID);
    void ClientWaterMarkRet(uint64_t srcUserID, uint64_t dwUserID);
    void WaterMarkStat(BOOL state, int64_t nTime);
    void CallInvitation(const std::shared_ptr<CallUserInfoObj>& call);
    void CallInvitationByList(const std::vector<std::shared_ptr<CallUserInfoObj>>& calls);
    void Hangup(const std::shared_ptr<CallUserInfoObj>& call);
    void HangupByList(const std::vector<std::shared_ptr<CallUserInfoObj>>& calls);
    void GetInvitationList(uint64_t userID, uint64_t dwRoomID);

    // ---- the status bar ----
    // 0 when the room session is not up, 1 without a media transport,
    // otherwise 5 down to 1 by the media transport's loss (the larger of the
    // senders' largest and the receivers' smallest loss, in percent).
    int64_t checkNetState();

    // The chat font every chat message carries.
    static const tagLOGFONTA& ChatFont();

private:
    IConfMainAction* Action();
};
