// NoOpMeetingRoomStateDelegate: every message of MeetingRoomStateDelegate
// implemented as nothing, so that a receiver (a window, a test) overrides only
// the few it handles. Main thread, like the delegate.
#pragma once

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"

// Gives a receiver an empty body for every pure virtual of MeetingRoomStateDelegate, so a class
// derived from it compiles with just the messages it cares about and can be made on its own. Calls
// arrive through the delegate's virtual table: a message the derived class overrides goes there,
// any other ends here with no log, answer or stored state. The class keeps no members, so an
// override has no need to call the base version and no order between messages is imposed here. A
// pure virtual added to the delegate leaves this class abstract, and its receivers no longer
// build, until an empty body is added here too.
class NoOpMeetingRoomStateDelegate : public MeetingRoomStateDelegate {
public:
    // The override keyword makes the compiler compare each signature with the delegate's. Derived
    // receivers need it as well: without it, a method with a slightly different parameter list
    // merely hides this one, and the message still ends in the empty body.
    void OnUserOnline(const RoomUserInfoObjPtr&) override {}
    void OnUserEnter(const RoomUserInfoObjPtr&) override {}
    // The list comes by non-const reference, so an override may move entries out of it; this body
    // leaves the caller's vector as it was.
    void OnUserListEnter(std::vector<RoomUserInfoObjPtr>&) override {}
    void OnUserLeave(uint64_t) override {}
    void OnSyncOver(BOOL) override {}
    void OnUserAVInfoState(uint64_t) override {}
    // The media id comes before the state here, while OnUserVideoState takes the state before the
    // id. Both are uint8_t, so swapped names in an override compile without a word.
    void OnUserAudioState(uint64_t, uint8_t, uint8_t) override {}
    void OnUserDataState(uint64_t, uint8_t) override {}
    void OnUserVideoState(uint64_t, uint8_t, uint8_t) override {}
    void OnUserVNCState(uint64_t, uint8_t) override {}
    void OnUserMediaShare(uint64_t, uint8_t, uint8_t) override {}
    void OnUserAudioOutMute(uint64_t, uint8_t) override {}
    // Three ids and two states of equal types follow one another: the operating user, the user
    // whose state changed, the destination, then the new state and the old one. Take the order
    // from the delegate, as the compiler cannot catch a mix-up.
    void OnUserPrivateTalkState(uint64_t, uint64_t, uint64_t, uint8_t, uint8_t) override {}
    void OnProprcessUserPrivateTalkState(const std::shared_ptr<PrivatetalkInfoObj>&) override {}
    void OnUserUpdateInfo(const RoomUserInfoObjPtr&) override {}
    void OnUserWBMarkState(uint64_t, uint8_t) override {}
    void OnSetRoomMode(uint8_t) override {}
    void OnSetRoomLock(uint8_t) override {}
    void OnSetRoomRecord(uint8_t) override {}
    // The colour is a plain number here, but a QVColorObj pointer in OnMainRoomChatMsg, so one
    // override's parameter list cannot be copied to the other. The text is optional: test it
    // before reading, since nullopt is distinct from an empty string.
    void OnChatMsg(uint64_t, uint64_t, uint64_t, const QVText&, const std::shared_ptr<QVFontObj>&) override {}
    void OnMeetingCharNotify(const QVText&, int64_t, const std::shared_ptr<QVColorObj>&) override {}
    void OnWndState(const std::shared_ptr<RoomWndStateObj>&,
                    std::vector<std::shared_ptr<RecordVideoItemPosObj>>&, BOOL) override {}
    void OnVNCControlState(uint64_t, uint64_t, uint8_t) override {}
    void OnAudioParamRep(uint64_t, uint64_t, const std::shared_ptr<RemoteAudioParamObj>&) override {}
    void OnVideoParamRep(uint64_t, uint64_t, const std::shared_ptr<RemoteVideoParamObj>&) override {}
    void OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>&) override {}
    void OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>&) override {}
    void OnCameraParamRep(uint64_t, uint64_t, std::vector<std::shared_ptr<RemoteCameraParamObj>>&) override {}
    void OnKnockUserNotify(uint64_t, const QVText&, BOOL) override {}
    void OnSendFileNotify(uint64_t, const _guid_adaptor&, const QVText&, uint64_t, uint64_t, uint64_t,
                          const QVText&) override {}
    void OnTransDataFileStatus(uint64_t, uint64_t, const _guid_adaptor&, uint8_t) override {}
    void OnAVMixParamRep(const std::shared_ptr<AudioMixParamObj>&,
                         const std::shared_ptr<VideoMixParamObj>&) override {}
    void OnSysMsg(int64_t, const QVText&) override {}
    void OnStartQuickRollCall(uint64_t, const _guid_adaptor&, uint64_t) override {}
    void OnStopQuickRollCall(uint64_t, const _guid_adaptor&) override {}
    void OnAckQuickRollCall(uint64_t, uint64_t, const _guid_adaptor&) override {}
    void OnUserRight(uint64_t, uint8_t) override {}
    // The result is signed, so a negative code stays negative; an override that stores it in an
    // unsigned type loses that.
    void OnReqChairRightRet(uint8_t, int64_t) override {}
    void OnRoomEnableChat(BOOL) override {}
    void OnRoomEnableP2PChat(BOOL) override {}
    void OnRoomEnablePubChat(BOOL) override {}
    void OnRoomEnableSendFile(BOOL) override {}
    void OnRoomEnableSaveWB(BOOL) override {}
    void OnRoomReservePresenterVideo(BOOL) override {}
    void OnUserEnableChat(uint64_t, BOOL) override {}
    void OnVideoPollPreNotify(uint64_t, uint64_t, uint8_t, uint64_t) override {}
    void OnOSDParamNoitfy(const std::shared_ptr<VideoOSDParamObj>&) override {}
    void OnSilentNotify() override {}
    void OnUserKicked(uint64_t) override {}
    void OnCloseRoom(int64_t) override {}
    void OnStartVote(uint64_t, const std::shared_ptr<CVoteInfoObj>&) override {}
    // The user id comes first and the vote id second, both uint64_t; OnCloseVote keeps the same
    // order.
    void OnStopVote(uint64_t, uint64_t) override {}
    void OnCloseVote(uint64_t, uint64_t) override {}
    void OnBrdVoteResult(uint64_t, const std::shared_ptr<CVoteInfoObj>&) override {}
    void OnVoteResult(uint64_t, uint64_t, BOOL, std::vector<std::shared_ptr<VoteItemResultObj>>&) override {}
    void OnAddFile(const std::shared_ptr<FileListItemObj>&) override {}
    void OnDelFile(const _guid_adaptor&) override {}
    void OnAddDir(const std::shared_ptr<FileListItemObj>&) override {}
    void OnDelDir(const _guid_adaptor&) override {}
    void OnRenameRep(const _guid_adaptor&, const QVText&, uint64_t) override {}
    // The moved entry's guid comes before its new parent's, and both have the same type.
    void OnMoveFileRep(const _guid_adaptor&, const _guid_adaptor&, uint64_t) override {}
    void OnCreateGroupRoomMsg(std::vector<std::shared_ptr<GroupRoomInfoObj>>&) override {}
    void OnUserGroupStateMsg(uint64_t, uint8_t) override {}
    void OnUserEnterGroupRoomRep(uint64_t, const std::shared_ptr<GroupRoomInfoObj>&, uint8_t) override {}
    void OnUserEnterMainRoomRep(uint64_t) override {}
    void OnCloseGroupRoomMsg(std::vector<uint64_t>&) override {}
    void OnSessionReconnecting(uint64_t) override {}
    void OnSessionReconnected(uint64_t) override {}
    // Being empty, this body starts no recovery: a receiver that must react to a closed session
    // has to override it.
    void OnSessionClosed(uint64_t) override {}
    // The main-room messages are separate virtuals and do not forward to their counterparts above.
    // A receiver that overrides OnUserOnline alone hears nothing of users announced through this
    // one.
    void OnMainRoomUserOnline(const RoomUserInfoObjPtr&) override {}
    void OnMainRoomUserEnter(const RoomUserInfoObjPtr&) override {}
    void OnMainRoomUserLeave(uint64_t) override {}
    void OnMainRoomUserAVInfoState(uint64_t) override {}
    void OnMainRoomUserAudioState(uint64_t, uint8_t, uint8_t) override {}
    void OnMainRoomUserDataState(uint64_t, uint8_t) override {}
    void OnMainRoomUserVideoState(uint64_t, uint8_t, uint8_t) override {}
    void OnMainRoomUserAudioOutMute(uint64_t, uint8_t) override {}
    void OnMainRoomUserPrivateTalkState(uint64_t, uint64_t, uint64_t, uint8_t, uint8_t) override {}
    void OnMainRoomUserRight(uint64_t, uint8_t) override {}
    void OnMainRoomUserEnableChat(uint64_t, BOOL) override {}
    void OnMainRoomUserGroupStateMsg(uint64_t, uint8_t) override {}
    void OnMainRoomUserUpdateInfo(const RoomUserInfoObjPtr&) override {}
    void OnMainRoomUserKicked(uint64_t) override {}
    void OnMainRoomCloseRoom(int64_t) override {}
    void OnMainRoomChatMsg(uint64_t, uint64_t, const std::shared_ptr<QVColorObj>&, const QVText&,
                           const std::shared_ptr<QVFontObj>&) override {}
    void OnMainRoomSysMsg(int64_t, const QVText&) override {}
    void OnSetWaterMark(BOOL, int64_t) override {}
    void OnCallInvitationMsg(std::vector<std::shared_ptr<CallUserInfoObj>>&) override {}
    void OnHangupMsg(const std::shared_ptr<CallUserInfoObj>&) override {}
    void OnStateMsg(const std::shared_ptr<CallUserInfoObj>&) override {}
    void OnCallListMsg(const std::shared_ptr<CallUserInfoObj>&) override {}
};
