// RecordingMeetingRoomDelegate: a MeetingRoomStateDelegate that writes every
// message it receives to a CallLog as one line, "Name(arg,arg)", with each
// mirror described by its main fields (BridgeDescribe.h) and each text as it
// came ("nil" for nullopt). It keeps the users it was sent. For tests of
// the bridge and of the windows; main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"
#include "Adaptor/MeetingCoreAdaptor/testing/BridgeDescribe.h"
#include "meetingcore/testing/CallLog.h"

namespace bridgetest {

// Turns each room message into one log line and does nothing else with it. The overrides share one
// path: D makes a string of each argument, and Note hands the method's name and those strings to
// the log in parameter order. The D overload for a single user mirror also stores the pointer in
// receivedUsers, so such a message leaves both a line and an object to inspect. Both members are
// public and keep growing, so a test that checks one phase on its own has to allow for earlier
// entries.
class RecordingMeetingRoomDelegate : public MeetingRoomStateDelegate {
public:
    // Room and main room messages go into the same log, so a test can check their order relative
    // to each other.
    qvtest::CallLog log;
    // Every user mirror received, in order.
    std::vector<RoomUserInfoObjPtr> receivedUsers;

    void OnUserOnline(const RoomUserInfoObjPtr& user) override { Note("OnUserOnline", D(user)); }
    void OnUserEnter(const RoomUserInfoObjPtr& user) override { Note("OnUserEnter", D(user)); }
    // The list comes as a non-const reference because the interface has it so, but it is only read
    // here. Two users give "[user(...) user(...)]", an empty list "[]".
    void OnUserListEnter(std::vector<RoomUserInfoObjPtr>& users) override {
        Note("OnUserListEnter", D(users));
    }
    void OnUserLeave(uint64_t userID) override { Note("OnUserLeave", D(userID)); }
    // BOOL prints as a number whichever arithmetic type the platform gives it, so expected lines
    // hold 1 or 0 and not YES or true.
    void OnSyncOver(BOOL over) override { Note("OnSyncOver", D(over)); }
    void OnUserAVInfoState(uint64_t userID) override { Note("OnUserAVInfoState", D(userID)); }
    void OnUserAudioState(uint64_t userID, uint8_t bMediaID, uint8_t bAudioState) override {
        Note("OnUserAudioState", D(userID), D(bMediaID), D(bAudioState));
    }
    void OnUserDataState(uint64_t userID, uint8_t bDataState) override {
        Note("OnUserDataState", D(userID), D(bDataState));
    }
    // The state comes before the id here, the reverse of OnUserAudioState. The line keeps that
    // order: user 7, state 1, id 2 reads "OnUserVideoState(7,1,2)".
    void OnUserVideoState(uint64_t userID, uint8_t bState, uint8_t bID) override {
        Note("OnUserVideoState", D(userID), D(bState), D(bID));
    }
    void OnUserVNCState(uint64_t userID, uint8_t bVNCState) override {
        Note("OnUserVNCState", D(userID), D(bVNCState));
    }
    // The audio id is logged before the video id. Both are bare numbers, so only the position
    // tells them apart.
    void OnUserMediaShare(uint64_t userID, uint8_t bAudioShareID, uint8_t bVideoShareID) override {
        Note("OnUserMediaShare", D(userID), D(bAudioShareID), D(bVideoShareID));
    }
    void OnUserAudioOutMute(uint64_t userID, uint8_t bAudioOutMute) override {
        Note("OnUserAudioOutMute", D(userID), D(bAudioOutMute));
    }
    // Three user ids come first, then the new state and the old one. Going from state 0 to 1 ends
    // the line in "1,0".
    void OnUserPrivateTalkState(uint64_t optUserID, uint64_t dwStateUserID, uint64_t dwDstUserID,
                                uint8_t bPrivateTalkState, uint8_t bOldState) override {
        Note("OnUserPrivateTalkState", D(optUserID), D(dwStateUserID), D(dwDstUserID), D(bPrivateTalkState),
             D(bOldState));
    }
    // The same subject as OnUserPrivateTalkState, but the values come in one mirror, so they stand
    // nested: "talk(1,2,3,1)", with no old state. The logged name copies the method's spelling,
    // and expected lines have to do the same.
    void OnProprcessUserPrivateTalkState(const std::shared_ptr<PrivatetalkInfoObj>& info) override {
        Note("OnProprcessUserPrivateTalkState", D(info));
    }
    void OnUserUpdateInfo(const RoomUserInfoObjPtr& user) override { Note("OnUserUpdateInfo", D(user)); }
    void OnUserWBMarkState(uint64_t userID, uint8_t bWBMarkState) override {
        Note("OnUserWBMarkState", D(userID), D(bWBMarkState));
    }
    void OnSetRoomMode(uint8_t mode) override { Note("OnSetRoomMode", D(mode)); }
    void OnSetRoomLock(uint8_t lock) override { Note("OnSetRoomLock", D(lock)); }
    void OnSetRoomRecord(uint8_t record) override { Note("OnSetRoomRecord", D(record)); }
    // The colour is a plain number in this message and is logged bare, as "255". OnMainRoomChatMsg
    // receives a colour mirror instead and logs "color(255)", so expected lines can't be shared
    // between the two.
    void OnChatMsg(uint64_t srcUserID, uint64_t dwDstUserID, uint64_t dwColor, const QVText& szText,
                   const std::shared_ptr<QVFontObj>& font) override {
        Note("OnChatMsg", D(srcUserID), D(dwDstUserID), D(dwColor), D(szText), D(font));
    }
    // The time is signed and keeps its minus sign. A missing colour shows as "nil" and still holds
    // its position.
    void OnMeetingCharNotify(const QVText& text, int64_t nRoolTime,
                             const std::shared_ptr<QVColorObj>& colorFont) override {
        Note("OnMeetingCharNotify", D(text), D(nRoolTime), D(colorFont));
    }
    // The window state is one nested "wnd(...)" argument, followed by the video positions as
    // user:media:position. Two positions read "[7:1:0 8:1:1]", and the BOOL closes the line.
    void OnWndState(const std::shared_ptr<RoomWndStateObj>& state,
                    std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos,
                    BOOL bValidFullMode) override {
        Note("OnWndState", D(state), D(lsVideoPos), D(bValidFullMode));
    }
    void OnVNCControlState(uint64_t srcUserID, uint64_t dwDstUserID, uint8_t bState) override {
        Note("OnVNCControlState", D(srcUserID), D(dwDstUserID), D(bState));
    }
    // Sender and receiver come first, then the device names:
    // "remoteaudio(capture=a|b,playback=c)".
    void OnAudioParamRep(uint64_t srcUserID, uint64_t dwDstUserID,
                         const std::shared_ptr<RemoteAudioParamObj>& param) override {
        Note("OnAudioParamRep", D(srcUserID), D(dwDstUserID), D(param));
    }
    void OnVideoParamRep(uint64_t srcUserID, uint64_t dwDstUserID,
                         const std::shared_ptr<RemoteVideoParamObj>& param) override {
        Note("OnVideoParamRep", D(srcUserID), D(dwDstUserID), D(param));
    }
    // The request is only written down; no audio setting is applied, so a test sees exactly the
    // values that were sent.
    void OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& param) override {
        Note("OnSetAudioParamByRemote", D(param));
    }
    void OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& param) override {
        Note("OnSetVideoParamByRemote", D(param));
    }
    // Each camera is shown as id:name, so two of them read "[0:Front 1:Back]".
    void OnCameraParamRep(uint64_t srcUserID, uint64_t dwDstUserID,
                          std::vector<std::shared_ptr<RemoteCameraParamObj>>& lsparam) override {
        Note("OnCameraParamRep", D(srcUserID), D(dwDstUserID), D(lsparam));
    }
    void OnKnockUserNotify(uint64_t userID, const QVText& szDisplayName, BOOL bInLine) override {
        Note("OnKnockUserNotify", D(userID), D(szDisplayName), D(bInLine));
    }
    // Size, check code and application id are neighbouring bare decimals, so a test has to keep
    // them in this order. A name or link without a value reads "nil" and does not shift the
    // arguments after it.
    void OnSendFileNotify(uint64_t srcUserID, const _guid_adaptor& guid, const QVText& strName,
                          uint64_t dwSize, uint64_t dwCheckCode, uint64_t wSrvAppID,
                          const QVText& strSrvAddrLink) override {
        Note("OnSendFileNotify", D(srcUserID), D(guid), D(strName), D(dwSize), D(dwCheckCode), D(wSrvAppID),
             D(strSrvAddrLink));
    }
    void OnTransDataFileStatus(uint64_t srcUserID, uint64_t dwDstUserID, const _guid_adaptor& guid,
                               uint8_t bValue) override {
        Note("OnTransDataFileStatus", D(srcUserID), D(dwDstUserID), D(guid), D(bValue));
    }
    // Either half may be null. It then reads "nil", so the line has two arguments in any case and
    // a test can see which half was missing.
    void OnAVMixParamRep(const std::shared_ptr<AudioMixParamObj>& audio,
                         const std::shared_ptr<VideoMixParamObj>& VideoParam) override {
        Note("OnAVMixParamRep", D(audio), D(VideoParam));
    }
    void OnSysMsg(int64_t type, const QVText& szMsg) override { Note("OnSysMsg", D(type), D(szMsg)); }
    // Start, stop and acknowledgement all log the guid in the same text form, so a test can match
    // the three lines of one roll call by it.
    void OnStartQuickRollCall(uint64_t srcUserID, const _guid_adaptor& guid, uint64_t dwDuration) override {
        Note("OnStartQuickRollCall", D(srcUserID), D(guid), D(dwDuration));
    }
    void OnStopQuickRollCall(uint64_t srcUserID, const _guid_adaptor& guid) override {
        Note("OnStopQuickRollCall", D(srcUserID), D(guid));
    }
    void OnAckQuickRollCall(uint64_t srcUserID, uint64_t dwDstUserID, const _guid_adaptor& guid) override {
        Note("OnAckQuickRollCall", D(srcUserID), D(dwDstUserID), D(guid));
    }
    void OnUserRight(uint64_t userID, uint8_t bUserRight) override {
        Note("OnUserRight", D(userID), D(bUserRight));
    }
    // The result is signed, so a negative code appears with its minus sign.
    void OnReqChairRightRet(uint8_t right, int64_t nResult) override {
        Note("OnReqChairRightRet", D(right), D(nResult));
    }
    void OnRoomEnableChat(BOOL enable) override { Note("OnRoomEnableChat", D(enable)); }
    void OnRoomEnableP2PChat(BOOL enable) override { Note("OnRoomEnableP2PChat", D(enable)); }
    void OnRoomEnablePubChat(BOOL enable) override { Note("OnRoomEnablePubChat", D(enable)); }
    void OnRoomEnableSendFile(BOOL enable) override { Note("OnRoomEnableSendFile", D(enable)); }
    void OnRoomEnableSaveWB(BOOL enable) override { Note("OnRoomEnableSaveWB", D(enable)); }
    void OnRoomReservePresenterVideo(BOOL enable) override { Note("OnRoomReservePresenterVideo", D(enable)); }
    void OnUserEnableChat(uint64_t userID, BOOL bEnableChat) override {
        Note("OnUserEnableChat", D(userID), D(bEnableChat));
    }
    // The 8-bit id stands between the video user and the remaining time and is logged as a number
    // like its neighbours.
    void OnVideoPollPreNotify(uint64_t srcUserID, uint64_t dwVideoUserID, uint8_t bID,
                              uint64_t dwRemainTime) override {
        Note("OnVideoPollPreNotify", D(srcUserID), D(dwVideoUserID), D(bID), D(dwRemainTime));
    }
    // The method's own spelling is used in the log here too. A part of the mirror that is not set
    // reads "nil", as in "osd(nil/nil)".
    void OnOSDParamNoitfy(const std::shared_ptr<VideoOSDParamObj>& param) override {
        Note("OnOSDParamNoitfy", D(param));
    }
    // The only message without arguments: Note gets an empty pack and passes just the name on.
    void OnSilentNotify() override { Note("OnSilentNotify"); }
    void OnUserKicked(uint64_t userID) override { Note("OnUserKicked", D(userID)); }
    void OnCloseRoom(int64_t reason) override { Note("OnCloseRoom", D(reason)); }
    // The vote is reduced to id, name and number of items, such as "vote(4,Lunch,2)". A change in
    // an item's text does not show in the line.
    void OnStartVote(uint64_t srcUserID, const std::shared_ptr<CVoteInfoObj>& info) override {
        Note("OnStartVote", D(srcUserID), D(info));
    }
    void OnStopVote(uint64_t srcUserID, uint64_t dwVoteID) override {
        Note("OnStopVote", D(srcUserID), D(dwVoteID));
    }
    void OnCloseVote(uint64_t srcUserID, uint64_t dwVoteID) override {
        Note("OnCloseVote", D(srcUserID), D(dwVoteID));
    }
    void OnBrdVoteResult(uint64_t srcUserID, const std::shared_ptr<CVoteInfoObj>& info) override {
        Note("OnBrdVoteResult", D(srcUserID), D(info));
    }
    // The results are listed as item:selections. Item 0 with choice 1 and item 1 with choices 0
    // and 2 read "[0:1 1:0+2]".
    void OnVoteResult(uint64_t srcUserID, uint64_t dwVoteID, BOOL bGiveup,
                      std::vector<std::shared_ptr<VoteItemResultObj>>& result) override {
        Note("OnVoteResult", D(srcUserID), D(dwVoteID), D(bGiveup), D(result));
    }
    void OnAddFile(const std::shared_ptr<FileListItemObj>& item) override { Note("OnAddFile", D(item)); }
    // A deletion is logged by guid, while OnAddFile shows name and size, so the two lines of one
    // file share no text to match by.
    void OnDelFile(const _guid_adaptor& guid) override { Note("OnDelFile", D(guid)); }
    void OnAddDir(const std::shared_ptr<FileListItemObj>& item) override { Note("OnAddDir", D(item)); }
    void OnDelDir(const _guid_adaptor& guid) override { Note("OnDelDir", D(guid)); }
    void OnRenameRep(const _guid_adaptor& guid, const QVText& wszFileDisaplayName,
                     uint64_t wResult) override {
        Note("OnRenameRep", D(guid), D(wszFileDisaplayName), D(wResult));
    }
    // The moved entry's guid comes before the parent's. Both have the same form, so swapped
    // arguments show only by position.
    void OnMoveFileRep(const _guid_adaptor& guid, const _guid_adaptor& guidParent,
                       uint64_t wResult) override {
        Note("OnMoveFileRep", D(guid), D(guidParent), D(wResult));
    }
    // Each room shows its id, theme and user ids, as in "[group(5,Math,7+8)]".
    void OnCreateGroupRoomMsg(std::vector<std::shared_ptr<GroupRoomInfoObj>>& rooms) override {
        Note("OnCreateGroupRoomMsg", D(rooms));
    }
    void OnUserGroupStateMsg(uint64_t userID, uint8_t bState) override {
        Note("OnUserGroupStateMsg", D(userID), D(bState));
    }
    void OnUserEnterGroupRoomRep(uint64_t userID, const std::shared_ptr<GroupRoomInfoObj>& info,
                                 uint8_t bRight) override {
        Note("OnUserEnterGroupRoomRep", D(userID), D(info), D(bRight));
    }
    void OnUserEnterMainRoomRep(uint64_t userID) override { Note("OnUserEnterMainRoomRep", D(userID)); }
    // Plain ids rather than mirrors, so two closed rooms read "[11 12]".
    void OnCloseGroupRoomMsg(std::vector<uint64_t>& roomIDs) override {
        Note("OnCloseGroupRoomMsg", D(roomIDs));
    }
    void OnSessionReconnecting(uint64_t sessionID) override { Note("OnSessionReconnecting", D(sessionID)); }
    void OnSessionReconnected(uint64_t sessionID) override { Note("OnSessionReconnected", D(sessionID)); }
    void OnSessionClosed(uint64_t sessionID) override { Note("OnSessionClosed", D(sessionID)); }
    // The main room messages carry their own names, so the same event in a group room and in the
    // main room can be told apart. The user mirror still goes into the same receivedUsers.
    void OnMainRoomUserOnline(const RoomUserInfoObjPtr& user) override {
        Note("OnMainRoomUserOnline", D(user));
    }
    void OnMainRoomUserEnter(const RoomUserInfoObjPtr& user) override {
        Note("OnMainRoomUserEnter", D(user));
    }
    void OnMainRoomUserLeave(uint64_t userID) override { Note("OnMainRoomUserLeave", D(userID)); }
    void OnMainRoomUserAVInfoState(uint64_t userID) override { Note("OnMainRoomUserAVInfoState", D(userID)); }
    void OnMainRoomUserAudioState(uint64_t userID, uint8_t bMediaID, uint8_t bAudioState) override {
        Note("OnMainRoomUserAudioState", D(userID), D(bMediaID), D(bAudioState));
    }
    void OnMainRoomUserDataState(uint64_t userID, uint8_t bDataState) override {
        Note("OnMainRoomUserDataState", D(userID), D(bDataState));
    }
    void OnMainRoomUserVideoState(uint64_t userID, uint8_t bState, uint8_t bID) override {
        Note("OnMainRoomUserVideoState", D(userID), D(bState), D(bID));
    }
    void OnMainRoomUserAudioOutMute(uint64_t userID, uint8_t bAudioOutMute) override {
        Note("OnMainRoomUserAudioOutMute", D(userID), D(bAudioOutMute));
    }
    void OnMainRoomUserPrivateTalkState(uint64_t optUserID, uint64_t dwStateUserID, uint64_t dwDstUserID,
                                        uint8_t bPrivateTalkState, uint8_t bOldState) override {
        Note("OnMainRoomUserPrivateTalkState", D(optUserID), D(dwStateUserID), D(dwDstUserID),
             D(bPrivateTalkState), D(bOldState));
    }
    void OnMainRoomUserRight(uint64_t userID, uint8_t bUserRight) override {
        Note("OnMainRoomUserRight", D(userID), D(bUserRight));
    }
    void OnMainRoomUserEnableChat(uint64_t userID, BOOL bEnableChat) override {
        Note("OnMainRoomUserEnableChat", D(userID), D(bEnableChat));
    }
    void OnMainRoomUserGroupStateMsg(uint64_t userID, uint8_t bState) override {
        Note("OnMainRoomUserGroupStateMsg", D(userID), D(bState));
    }
    void OnMainRoomUserUpdateInfo(const RoomUserInfoObjPtr& user) override {
        Note("OnMainRoomUserUpdateInfo", D(user));
    }
    void OnMainRoomUserKicked(uint64_t userID) override { Note("OnMainRoomUserKicked", D(userID)); }
    void OnMainRoomCloseRoom(int64_t reason) override { Note("OnMainRoomCloseRoom", D(reason)); }
    // The colour is a mirror here, not the number that OnChatMsg gets, and it may be "nil".
    void OnMainRoomChatMsg(uint64_t srcUserID, uint64_t dwDstUserID,
                           const std::shared_ptr<QVColorObj>& dwColor, const QVText& szText,
                           const std::shared_ptr<QVFontObj>& font) override {
        Note("OnMainRoomChatMsg", D(srcUserID), D(dwDstUserID), D(dwColor), D(szText), D(font));
    }
    void OnMainRoomSysMsg(int64_t type, const QVText& szMsg) override {
        Note("OnMainRoomSysMsg", D(type), D(szMsg));
    }
    void OnSetWaterMark(BOOL state, int64_t nTime) override { Note("OnSetWaterMark", D(state), D(nTime)); }
    // Each call reads just "call", so the line tells how many there were but not which: two give
    // "[call call]".
    void OnCallInvitationMsg(std::vector<std::shared_ptr<CallUserInfoObj>>& calls) override {
        Note("OnCallInvitationMsg", D(calls));
    }
    // Tells that the message came and whether it carried an object ("call" or "nil"); a test of
    // the call's fields needs another way to see them.
    void OnHangupMsg(const std::shared_ptr<CallUserInfoObj>& call) override { Note("OnHangupMsg", D(call)); }
    void OnStateMsg(const std::shared_ptr<CallUserInfoObj>& call) override { Note("OnStateMsg", D(call)); }
    void OnCallListMsg(const std::shared_ptr<CallUserInfoObj>& call) override {
        Note("OnCallListMsg", D(call));
    }

private:
    // The one place where lines enter the log. The name is a literal typed in each override, so
    // renaming a method does not change its log line. The arguments are temporary strings from D,
    // which forwarding lets the log take over without a copy.
    template <typename... Args>
    void Note(const char* name, Args&&... args) {
        log.Add(name, std::forward<Args>(args)...);
    }
    // Preferred to the template below for a single user pointer, because a non-template wins when
    // both match equally well. A list of users has another type and takes the template. No
    // override passes two users to one Note call, so the unspecified order in which arguments are
    // evaluated can't mix up receivedUsers.
    std::string D(const RoomUserInfoObjPtr& user) {
        // Stored before it is described, and stored even when null, in which case the line says
        // "nil". The pointer shares the mirror with the sender, so later changes show here but not
        // in the line already logged.
        receivedUsers.push_back(user);
        return Describe(user);
    }
    // Takes the arguments that are not a single user pointer and has no side effect. A type
    // without a Describe overload fails to compile here.
    template <typename T>
    std::string D(const T& value) {
        return Describe(value);
    }
};

}  // namespace bridgetest
