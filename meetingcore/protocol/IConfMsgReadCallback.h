// What the command reader reports: one operation per received command (or,
// for the user and room state commands, per field present). Every operation
// does nothing by default, so a receiver overrides only what it needs. The
// arguments are valid for the duration of the call.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/config/ConfigParams.h"
#include "meetingcore/protocol/RelayRecords.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/records/UserRecords.h"
#include "meetingcore/vote/VoteInfo.h"

class IConfMsgReadCallback {
public:
    virtual ~IConfMsgReadCallback() = default;

    virtual void OnFrontUserLoginRep(int /*result*/, LocalDoMainInfo& /*info*/) {}
    virtual void OnFrontRoomListRep(int /*result*/, std::list<RoomInfo>& /*rooms*/) {}
    virtual void OnFrontRoomLoginRep(int /*result*/, RoomInfo& /*room*/) {}
    virtual void OnFrontRoomLoginOutRep() {}
    virtual void OnFrontUserLoginOutRep() {}
    virtual void OnSilentNotify() {}
    virtual void OnMeetingCharNotify(std::string /*content*/, int /*rollTime*/, unsigned int /*fontColor*/) {}
    virtual void OnLoginRep(int /*result*/, std::list<DeptNodeInfo>& /*nodes*/,
                            std::list<DeptNodeInfo>& /*depts*/, RoomInfo& /*room*/, RoomConfig& /*config*/,
                            RoomUserInfo& /*user*/, VideoParam& /*videoParam*/, RoomSrvInfo& /*servers*/) {}
    virtual void OnRoomLockedWaiting() {}
    virtual void OnUserEnter(std::vector<RoomUserInfo>& /*users*/) {}
    virtual void OnUserLeave(unsigned int /*userID*/) {}
    virtual void OnUserKicked(unsigned int /*kickID*/, unsigned int /*userID*/) {}
    virtual void OnCloseRoom(int /*reason*/) {}
    virtual void OnUserAVInfoState(unsigned int /*userID*/, signed char /*hasAudio*/,
                                   signed char /*hasVideo*/, AudioChannel& /*audio*/,
                                   std::map<unsigned int, VideoChannel>& /*videos*/) {}
    virtual void OnUserAudioState(unsigned int /*userID*/, unsigned char /*channelID*/,
                                  unsigned char /*state*/) {}
    virtual void OnUserDataState(unsigned int /*userID*/, unsigned char /*state*/) {}
    virtual void OnUserVideoState(unsigned int /*userID*/, std::map<unsigned int, VideoChannel>& /*videos*/) {
    }
    virtual void OnUserVNCState(unsigned int /*userID*/, unsigned char /*state*/) {}
    virtual void OnUserMediaShare(unsigned int /*userID*/, unsigned char /*audioShareID*/,
                                  unsigned char /*videoShareID*/) {}
    virtual void OnUserAudioOutMute(unsigned int /*userID*/, unsigned char /*mute*/) {}
    virtual void OnUserPrivateTalkState(unsigned int /*optUserID*/, unsigned int /*userID*/,
                                        unsigned int /*dstUserID*/, unsigned char /*state*/) {}
    virtual void OnUserUpdateInfo(const RoomUserInfo& /*user*/) {}
    virtual void OnUserWBMarkState(unsigned int /*userID*/, unsigned char /*state*/) {}
    virtual void OnSetRoomMode(unsigned char /*mode*/) {}
    virtual void OnSetRoomLock(unsigned char /*lock*/) {}
    virtual void OnSetRoomRecord(unsigned char /*record*/) {}
    // `font` is null when the message carries none.
    virtual void OnChatMsg(unsigned int /*src*/, unsigned int /*dst*/, unsigned int /*color*/,
                           const char* /*text*/, tagLOGFONTA* /*font*/) {}
    virtual void OnWndState(RoomWndState& /*state*/, const std::list<RECORD_VIDEOITEMPOS>& /*positions*/,
                            signed char /*validFullMode*/) {}
    virtual void OnVNCControlState(unsigned int /*src*/, unsigned int /*dst*/, unsigned char /*state*/) {}
    virtual void OnControlCamera(unsigned int /*src*/, unsigned int /*dst*/, unsigned char /*cmd*/,
                                 unsigned char /*mediaID*/) {}
    virtual void OnAudioParamReq(unsigned int /*src*/, unsigned int /*dst*/) {}
    virtual void OnAudioParamRep(unsigned int /*src*/, unsigned int /*dst*/, RemoteAudioParam& /*param*/) {}
    virtual void OnSetAudioParam(unsigned int /*src*/, unsigned int /*dst*/, AudioParam& /*param*/) {}
    virtual void OnSetVVDev(unsigned int /*src*/, unsigned int /*dst*/, int /*vvDev*/) {}
    virtual void OnVideoParamReq(unsigned int /*src*/, unsigned int /*dst*/) {}
    virtual void OnVideoParamRep(unsigned int /*src*/, unsigned int /*dst*/, RemoteVideoParam& /*param*/) {}
    virtual void OnSetVideoParam(unsigned int /*src*/, unsigned int /*dst*/, signed char /*enableQos*/,
                                 VideoParam& /*param*/) {}
    virtual void OnCameraParamReq(unsigned int /*src*/, unsigned int /*dst*/) {}
    virtual void OnCameraParamRep(unsigned int /*src*/, unsigned int /*dst*/,
                                  std::list<RemoteCameraParam>& /*params*/) {}
    virtual void OnSetCameraParam(unsigned int /*src*/, unsigned int /*dst*/, RemoteCameraParam& /*param*/) {}
    virtual void OnKnockUserNotify(unsigned int /*userID*/, const char* /*displayName*/,
                                   signed char /*online*/) {}
    virtual void OnAllowKnockUserNotify(unsigned int /*userID*/, signed char /*allow*/) {}
    virtual void OnSendFileNotify(unsigned int /*src*/, GUID& /*fileGuid*/, std::string& /*name*/,
                                  unsigned int /*size*/, unsigned int /*checkCode*/,
                                  unsigned short /*srvAppID*/, std::string& /*srvAddrLink*/) {}
    virtual void OnTransDataFileStatus(unsigned int /*src*/, unsigned int /*dst*/, GUID& /*fileGuid*/,
                                       unsigned char /*recvState*/) {}
    virtual void OnAVMixParamRep(const AudioMixParam& /*audio*/, const VideoMixParam& /*video*/) {}
    virtual void OnOSDParamNoitfy(const VideoOSDParam& /*osd*/) {}
    virtual void OnSysMsg(int /*type*/, const char* /*msg*/) {}
    virtual void OnStartQuickRollCall(unsigned int /*src*/, const GUID& /*guid*/, unsigned int /*duration*/) {
    }
    virtual void OnStopQuickRollCall(unsigned int /*src*/, const GUID& /*guid*/) {}
    virtual void OnAckQuickRollCall(unsigned int /*src*/, unsigned int /*dst*/, const GUID& /*guid*/) {}
    virtual void OnUserRight(unsigned int /*userID*/, unsigned char /*right*/) {}
    virtual void OnReqChairRightRet(unsigned char /*chairRight*/, int /*result*/) {}
    virtual void OnRoomEnableChat(signed char /*enable*/) {}
    virtual void OnRoomEnableP2PChat(signed char /*enable*/) {}
    virtual void OnRoomEnablePubChat(signed char /*enable*/) {}
    virtual void OnRoomEnableSendFile(signed char /*enable*/) {}
    virtual void OnRoomEnableSaveWB(signed char /*enable*/) {}
    virtual void OnRoomReservePresenterVideo(signed char /*enable*/) {}
    virtual void OnUserEnableChat(unsigned int /*userID*/, signed char /*enable*/) {}
    virtual void OnVideoPollPreNotify(unsigned int /*src*/, unsigned int /*userID*/,
                                      unsigned char /*mediaID*/, unsigned int /*remainTime*/) {}
    virtual void OnStartVote(unsigned int /*src*/, const CVoteInfo& /*vote*/) {}
    virtual void OnStopVote(unsigned int /*src*/, unsigned int /*voteID*/) {}
    virtual void OnCloseVote(unsigned int /*src*/, unsigned int /*voteID*/) {}
    virtual void OnBrdVoteResult(unsigned int /*src*/, const CVoteInfo& /*vote*/) {}
    virtual void OnVoteResult(unsigned int /*src*/, unsigned int /*voteID*/, signed char /*giveUp*/,
                              const std::list<VoteItemResult>& /*results*/) {}
    virtual void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& /*rooms*/) {}
    virtual void OnUserGroupStateMsg(unsigned int /*userID*/, unsigned char /*state*/) {}
    virtual void OnUserEnterGroupRoomRep(unsigned int /*srcUserID*/, const GroupRoomInfo& /*room*/,
                                         unsigned char /*right*/) {}
    virtual void OnUserEnterMainRoomRep(unsigned int /*srcUserID*/) {}
    virtual void OnCloseGroupRoomMsg(std::list<unsigned int>& /*roomIDs*/) {}
    // Never called by the reader: no received command maps to them.
    virtual void OnSendWaterMark(unsigned int /*userID*/) {}
    virtual void OnRetWaterMark(unsigned int /*userID*/) {}
    virtual void OnSetWaterMark(bool /*state*/, int /*timer*/) {}
};
