// MeetingRoomStateDelegate: what the meeting window implements to hear the
// room's events through MeetingRoomStateAdaptor. Every message arrives on
// the main thread, from the core's in-room dispatch; records arrive as new
// mirrors of that one message. Ids, counts and times are the core's 32-bit
// values widened; result codes and times that the core signs are widened
// with their sign. A text that the core gave as null, or that is not UTF-8,
// arrives as nullopt.
//
// The adaptor sends a subset (CMeetingRoomNotify.h says which); the others
// are declared for the windows to implement and come only to a receiver
// that asks for every event. NoOpMeetingRoomStateDelegate implements all of
// them as nothing, for receivers that want a few.
//
// A receiver is owned by a std::shared_ptr; the adaptor holds it weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/CVoteInfoObj.h"
#include "Adaptor/MeetingCoreAdaptor/QVConfigDataTypeAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"

using QVText = std::optional<std::string>;
using RoomUserInfoObjPtr = std::shared_ptr<RoomUserInfoObj>;

class MeetingRoomStateDelegate {
public:
    virtual ~MeetingRoomStateDelegate() = default;

    // ---- users ----
    virtual void OnUserOnline(const RoomUserInfoObjPtr& user) = 0;
    virtual void OnUserEnter(const RoomUserInfoObjPtr& user) = 0;
    // Never sent: a list of users arrives as one OnUserEnter each.
    virtual void OnUserListEnter(std::vector<RoomUserInfoObjPtr>& users) = 0;
    virtual void OnUserLeave(uint64_t userID) = 0;
    virtual void OnSyncOver(BOOL over) = 0;
    virtual void OnUserAVInfoState(uint64_t userID) = 0;
    virtual void OnUserAudioState(uint64_t userID, uint8_t bMediaID, uint8_t bAudioState) = 0;
    virtual void OnUserDataState(uint64_t userID, uint8_t bDataState) = 0;
    virtual void OnUserVideoState(uint64_t userID, uint8_t bState, uint8_t bID) = 0;
    virtual void OnUserVNCState(uint64_t userID, uint8_t bVNCState) = 0;
    virtual void OnUserMediaShare(uint64_t userID, uint8_t bAudioShareID, uint8_t bVideoShareID) = 0;
    virtual void OnUserAudioOutMute(uint64_t userID, uint8_t bAudioOutMute) = 0;
    virtual void OnUserPrivateTalkState(uint64_t optUserID, uint64_t dwStateUserID, uint64_t dwDstUserID,
                                        uint8_t bPrivateTalkState, uint8_t bOldState) = 0;
    virtual void OnProprcessUserPrivateTalkState(const std::shared_ptr<PrivatetalkInfoObj>& info) = 0;
    virtual void OnUserUpdateInfo(const RoomUserInfoObjPtr& user) = 0;
    virtual void OnUserWBMarkState(uint64_t userID, uint8_t bWBMarkState) = 0;

    // ---- the room ----
    virtual void OnSetRoomMode(uint8_t mode) = 0;
    virtual void OnSetRoomLock(uint8_t lock) = 0;
    virtual void OnSetRoomRecord(uint8_t record) = 0;
    // The font is always nil.
    virtual void OnChatMsg(uint64_t srcUserID, uint64_t dwDstUserID, uint64_t dwColor, const QVText& szText,
                           const std::shared_ptr<QVFontObj>& font) = 0;
    virtual void OnMeetingCharNotify(const QVText& text, int64_t nRoolTime,
                                     const std::shared_ptr<QVColorObj>& colorFont) = 0;
    virtual void OnWndState(const std::shared_ptr<RoomWndStateObj>& state,
                            std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos,
                            BOOL bValidFullMode) = 0;
    virtual void OnVNCControlState(uint64_t srcUserID, uint64_t dwDstUserID, uint8_t bState) = 0;

    // ---- device parameters ----
    virtual void OnAudioParamRep(uint64_t srcUserID, uint64_t dwDstUserID,
                                 const std::shared_ptr<RemoteAudioParamObj>& param) = 0;
    virtual void OnVideoParamRep(uint64_t srcUserID, uint64_t dwDstUserID,
                                 const std::shared_ptr<RemoteVideoParamObj>& param) = 0;
    virtual void OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& param) = 0;
    virtual void OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& param) = 0;
    virtual void OnCameraParamRep(uint64_t srcUserID, uint64_t dwDstUserID,
                                  std::vector<std::shared_ptr<RemoteCameraParamObj>>& lsparam) = 0;

    // ---- knocking, files, mixing, messages, roll calls ----
    virtual void OnKnockUserNotify(uint64_t userID, const QVText& szDisplayName, BOOL bInLine) = 0;
    virtual void OnSendFileNotify(uint64_t srcUserID, const _guid_adaptor& guid, const QVText& strName,
                                  uint64_t dwSize, uint64_t dwCheckCode, uint64_t wSrvAppID,
                                  const QVText& strSrvAddrLink) = 0;
    virtual void OnTransDataFileStatus(uint64_t srcUserID, uint64_t dwDstUserID, const _guid_adaptor& guid,
                                       uint8_t bValue) = 0;
    virtual void OnAVMixParamRep(const std::shared_ptr<AudioMixParamObj>& audio,
                                 const std::shared_ptr<VideoMixParamObj>& VideoParam) = 0;
    virtual void OnSysMsg(int64_t type, const QVText& szMsg) = 0;
    virtual void OnStartQuickRollCall(uint64_t srcUserID, const _guid_adaptor& guid, uint64_t dwDuration) = 0;
    virtual void OnStopQuickRollCall(uint64_t srcUserID, const _guid_adaptor& guid) = 0;
    virtual void OnAckQuickRollCall(uint64_t srcUserID, uint64_t dwDstUserID, const _guid_adaptor& guid) = 0;

    // ---- rights and switches ----
    virtual void OnUserRight(uint64_t userID, uint8_t bUserRight) = 0;
    virtual void OnReqChairRightRet(uint8_t right, int64_t nResult) = 0;
    virtual void OnRoomEnableChat(BOOL enable) = 0;
    virtual void OnRoomEnableP2PChat(BOOL enable) = 0;
    virtual void OnRoomEnablePubChat(BOOL enable) = 0;
    virtual void OnRoomEnableSendFile(BOOL enable) = 0;
    virtual void OnRoomEnableSaveWB(BOOL enable) = 0;
    virtual void OnRoomReservePresenterVideo(BOOL enable) = 0;
    virtual void OnUserEnableChat(uint64_t userID, BOOL bEnableChat) = 0;
    virtual void OnVideoPollPreNotify(uint64_t srcUserID, uint64_t dwVideoUserID, uint8_t bID,
                                      uint64_t dwRemainTime) = 0;
    virtual void OnOSDParamNoitfy(const std::shared_ptr<VideoOSDParamObj>& param) = 0;
    virtual void OnSilentNotify() = 0;
    // After the core has closed its room and login sessions.
    virtual void OnUserKicked(uint64_t userID) = 0;
    virtual void OnCloseRoom(int64_t reason) = 0;

    // ---- votes ----
    virtual void OnStartVote(uint64_t srcUserID, const std::shared_ptr<CVoteInfoObj>& info) = 0;
    virtual void OnStopVote(uint64_t srcUserID, uint64_t dwVoteID) = 0;
    virtual void OnCloseVote(uint64_t srcUserID, uint64_t dwVoteID) = 0;
    virtual void OnBrdVoteResult(uint64_t srcUserID, const std::shared_ptr<CVoteInfoObj>& info) = 0;
    virtual void OnVoteResult(uint64_t srcUserID, uint64_t dwVoteID, BOOL bGiveup,
                              std::vector<std::shared_ptr<VoteItemResultObj>>& result) = 0;

    // ---- the room's file list ----
    virtual void OnAddFile(const std::shared_ptr<FileListItemObj>& item) = 0;
    virtual void OnDelFile(const _guid_adaptor& guid) = 0;
    virtual void OnAddDir(const std::shared_ptr<FileListItemObj>& item) = 0;
    virtual void OnDelDir(const _guid_adaptor& guid) = 0;
    virtual void OnRenameRep(const _guid_adaptor& guid, const QVText& wszFileDisaplayName,
                             uint64_t wResult) = 0;
    virtual void OnMoveFileRep(const _guid_adaptor& guid, const _guid_adaptor& guidParent,
                               uint64_t wResult) = 0;

    // ---- group rooms ----
    virtual void OnCreateGroupRoomMsg(std::vector<std::shared_ptr<GroupRoomInfoObj>>& rooms) = 0;
    virtual void OnUserGroupStateMsg(uint64_t userID, uint8_t bState) = 0;
    virtual void OnUserEnterGroupRoomRep(uint64_t userID, const std::shared_ptr<GroupRoomInfoObj>& info,
                                         uint8_t bRight) = 0;
    virtual void OnUserEnterMainRoomRep(uint64_t userID) = 0;
    virtual void OnCloseGroupRoomMsg(std::vector<uint64_t>& roomIDs) = 0;

    // ---- the room's sessions ----
    virtual void OnSessionReconnecting(uint64_t sessionID) = 0;
    virtual void OnSessionReconnected(uint64_t sessionID) = 0;
    virtual void OnSessionClosed(uint64_t sessionID) = 0;

    // ---- the main room's users, while in a group room ----
    virtual void OnMainRoomUserOnline(const RoomUserInfoObjPtr& user) = 0;
    virtual void OnMainRoomUserEnter(const RoomUserInfoObjPtr& user) = 0;
    virtual void OnMainRoomUserLeave(uint64_t userID) = 0;
    virtual void OnMainRoomUserAVInfoState(uint64_t userID) = 0;
    virtual void OnMainRoomUserAudioState(uint64_t userID, uint8_t bMediaID, uint8_t bAudioState) = 0;
    virtual void OnMainRoomUserDataState(uint64_t userID, uint8_t bDataState) = 0;
    virtual void OnMainRoomUserVideoState(uint64_t userID, uint8_t bState, uint8_t bID) = 0;
    virtual void OnMainRoomUserAudioOutMute(uint64_t userID, uint8_t bAudioOutMute) = 0;
    virtual void OnMainRoomUserPrivateTalkState(uint64_t optUserID, uint64_t dwStateUserID,
                                                uint64_t dwDstUserID, uint8_t bPrivateTalkState,
                                                uint8_t bOldState) = 0;
    virtual void OnMainRoomUserRight(uint64_t userID, uint8_t bUserRight) = 0;
    virtual void OnMainRoomUserEnableChat(uint64_t userID, BOOL bEnableChat) = 0;
    virtual void OnMainRoomUserGroupStateMsg(uint64_t userID, uint8_t bState) = 0;
    virtual void OnMainRoomUserUpdateInfo(const RoomUserInfoObjPtr& user) = 0;
    virtual void OnMainRoomUserKicked(uint64_t userID) = 0;
    virtual void OnMainRoomCloseRoom(int64_t reason) = 0;
    virtual void OnMainRoomChatMsg(uint64_t srcUserID, uint64_t dwDstUserID,
                                   const std::shared_ptr<QVColorObj>& dwColor, const QVText& szText,
                                   const std::shared_ptr<QVFontObj>& font) = 0;
    virtual void OnMainRoomSysMsg(int64_t type, const QVText& szMsg) = 0;
    // The core never sends it.
    virtual void OnSetWaterMark(BOOL state, int64_t nTime) = 0;

    // ---- calls (the core has none) ----
    virtual void OnCallInvitationMsg(std::vector<std::shared_ptr<CallUserInfoObj>>& calls) = 0;
    virtual void OnHangupMsg(const std::shared_ptr<CallUserInfoObj>& call) = 0;
    virtual void OnStateMsg(const std::shared_ptr<CallUserInfoObj>& call) = 0;
    virtual void OnCallListMsg(const std::shared_ptr<CallUserInfoObj>& call) = 0;
};
