// The meeting room's callback object: CMeetingRoomNotify implements the
// core's in-room callback (every event of the room, then the meeting-room
// state's own four slots) and sends each event to one receiver, a
// MeetingRoomStateDelegate held weakly, converting records into new mirrors
// and texts into UTF-8 strings (nullopt for null or not UTF-8). With no
// receiver nothing is delivered.
//
// The receiver gets the events the meeting window shows: users and their
// states, the room's switches, chat, layout, parameters set by others,
// knocking, system messages, rights, kicks, the room's closing, a vote's
// stop, group-room states, the session's state and the main room's users
// coming, going and changing media while the local user is in a group
// room. A list of users arrives as one OnUserEnter each. The other
// declared messages (captions, parameter replies, files, roll calls, votes,
// group rooms, the main room's other events) are sent only when the
// receiver asks for every event (setDeliversAllEvents); the window does not
// show them, a script playing the window does.
//
// MeetingRoomEvents is the forwarding itself, for any room state whose
// callback carries the in-room events; CMeetingRoomNotify adds the
// meeting-room state's slots, which deliver nothing. Made and owned by
// MeetingRoomStateAdaptor; main thread only.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"
#include "meetingcore/state/ConfStateCallbacks.h"

template <typename Base>
class MeetingRoomEvents : public Base {
public:
    void setReceiver(const std::weak_ptr<MeetingRoomStateDelegate>& receiver) { m_Receiver = receiver; }
    std::shared_ptr<MeetingRoomStateDelegate> receiver() const { return m_Receiver.lock(); }
    void setDeliversAllEvents(bool all) { m_bAll = all; }
    bool deliversAllEvents() const { return m_bAll; }

    void OnActionResult(int code) override;
    void OnUserOnline(RoomUserInfo& user) override;
    void OnUserEnter(RoomUserInfo& user) override;
    void OnUserEnter(std::vector<RoomUserInfo>& users) override;
    void OnUserLeave(uint32_t userID) override;
    void OnSyncOver(int8_t over) override;
    void OnUserAVInfoState(uint32_t userID) override;
    void OnUserAudioState(uint32_t userID, uint8_t mediaID, uint8_t audioState) override;
    void OnUserDataState(uint32_t userID, uint8_t dataState) override;
    void OnUserVideoState(uint32_t userID, uint8_t state, uint8_t mediaID) override;
    void OnUserVNCState(uint32_t userID, uint8_t state) override;
    void OnUserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID) override;
    void OnUserAudioOutMute(uint32_t userID, uint8_t mute) override;
    void OnUserPrivateTalkState(uint32_t optUserID, uint32_t stateUserID, uint32_t dstUserID,
                                uint8_t newState, uint8_t oldState) override;
    void OnProprcessUserPrivateTalkState(PRIVATETALKINFO info) override;
    void OnUserUpdateInfo(RoomUserInfo const& user) override;
    void OnUserWBMarkState(uint32_t userID, uint8_t state) override;
    void OnSetRoomMode(uint8_t mode) override;
    void OnSetRoomLock(uint8_t lock) override;
    void OnSetRoomRecord(uint8_t record) override;
    void OnChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text,
                   tagLOGFONTA* font) override;
    void OnMeetingCharNotify(std::string text, int32_t rollTime, uint32_t color) override;
    void OnWndState(RoomWndState& state, std::list<RECORD_VIDEOITEMPOS> const& positions,
                    int8_t validFullMode) override;
    void OnVNCControlState(uint32_t srcUserID, uint32_t dstUserID, uint8_t state) override;
    void OnAudioParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteAudioParam& param) override;
    void OnVideoParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteVideoParam& param) override;
    void OnSetAudioParamByRemote(AudioParam& param) override;
    void OnSetVideoParamByRemote(VideoParam& param) override;
    void OnCameraParamRep(uint32_t srcUserID, uint32_t dstUserID,
                          std::list<RemoteCameraParam>& params) override;
    void OnKnockUserNotify(uint32_t userID, char const* displayName, int8_t inLine) override;
    void OnSendFileNotify(uint32_t srcUserID, GUID& guid, std::string& name, uint32_t size,
                          uint32_t checkCode, uint16_t serverAppID, std::string& serverAddrLink) override;
    void OnTransDataFileStatus(uint32_t srcUserID, uint32_t dstUserID, GUID& guid, uint8_t value) override;
    void OnAVMixParamRep(AudioMixParam const& audio, VideoMixParam const& video) override;
    void OnSysMsg(int32_t type, char const* text) override;
    void OnStartQuickRollCall(uint32_t srcUserID, GUID const& guid, uint32_t duration) override;
    void OnStopQuickRollCall(uint32_t srcUserID, GUID const& guid) override;
    void OnAckQuickRollCall(uint32_t srcUserID, uint32_t dstUserID, GUID const& guid) override;
    void OnUserRight(uint32_t userID, uint8_t right) override;
    void OnReqChairRightRet(uint8_t right, int32_t result) override;
    void OnRoomEnableChat(int8_t enable) override;
    void OnRoomEnableP2PChat(int8_t enable) override;
    void OnRoomEnablePubChat(int8_t enable) override;
    void OnRoomEnableSendFile(int8_t enable) override;
    void OnRoomEnableSaveWB(int8_t enable) override;
    void OnRoomReservePresenterVideo(int8_t enable) override;
    void OnUserEnableChat(uint32_t userID, int8_t enable) override;
    void OnVideoPollPreNotify(uint32_t srcUserID, uint32_t videoUserID, uint8_t mediaID,
                              uint32_t remainTime) override;
    void OnOSDParamNoitfy(VideoOSDParam const& param) override;
    void OnSilentNotify() override;
    void OnUserKicked(uint32_t userID) override;
    void OnCloseRoom(int32_t reason) override;
    void OnStartVote(uint32_t srcUserID, CVoteInfo const& vote) override;
    void OnStopVote(uint32_t srcUserID, uint32_t voteID) override;
    void OnCloseVote(uint32_t srcUserID, uint32_t voteID) override;
    void OnBrdVoteResult(uint32_t srcUserID, CVoteInfo const& vote) override;
    void OnVoteResult(uint32_t srcUserID, uint32_t voteID, int8_t giveUp,
                      std::list<VoteItemResult> const& results) override;
    void OnAddFile(WFILELISTITEM const* item) override;
    void OnDelFile(GUID const* file) override;
    void OnAddDir(WFILELISTITEM const* item) override;
    void OnDelDir(GUID const* dir) override;
    void OnRenameRep(GUID const& file, wchar_t const* displayName, uint16_t result) override;
    void OnMoveFileRep(GUID const& file, GUID const& parent, uint16_t result) override;
    void OnCreateGroupRoomMsg(std::list<GroupRoomInfo> const& rooms) override;
    void OnUserGroupStateMsg(uint32_t userID, uint8_t state) override;
    void OnUserEnterGroupRoomRep(uint32_t userID, GroupRoomInfo const& room, uint8_t right) override;
    void OnUserEnterMainRoomRep(uint32_t userID) override;
    void OnCloseGroupRoomMsg(std::list<uint32_t>& roomIDs) override;
    void OnSessionReconnecting(uint16_t sessionID) override;
    void OnSessionReconnected(uint16_t sessionID) override;
    void OnSessionClosed(uint16_t sessionID) override;
    void OnMainRoomUserOnline(RoomUserInfo& user) override;
    void OnMainRoomUserEnter(RoomUserInfo& user) override;
    void OnMainRoomUserLeave(uint32_t userID) override;
    void OnMainRoomUserAVInfoState(uint32_t userID) override;
    void OnMainRoomUserAudioState(uint32_t userID, uint8_t mediaID, uint8_t audioState) override;
    void OnMainRoomUserDataState(uint32_t userID, uint8_t dataState) override;
    void OnMainRoomUserVideoState(uint32_t userID, uint8_t state, uint8_t mediaID) override;
    void OnMainRoomUserAudioOutMute(uint32_t userID, uint8_t mute) override;
    void OnMainRoomUserPrivateTalkState(uint32_t optUserID, uint32_t stateUserID, uint32_t dstUserID,
                                        uint8_t newState, uint8_t oldState) override;
    void OnMainRoomUserRight(uint32_t userID, uint8_t right) override;
    void OnMainRoomUserEnableChat(uint32_t userID, int8_t enable) override;
    void OnMainRoomUserGroupStateMsg(uint32_t userID, uint8_t state) override;
    void OnMainRoomUserUpdateInfo(RoomUserInfo const& user) override;
    void OnMainRoomUserKicked(uint32_t userID) override;
    void OnMainRoomCloseRoom(int32_t reason) override;
    void OnMainRoomChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text,
                           tagLOGFONTA* font) override;
    void OnMainRoomSysMsg(int32_t type, char const* text) override;

protected:
    // The receiver of an event the window shows; of another event only when
    // every event is asked for. Null: nothing to send.
    std::shared_ptr<MeetingRoomStateDelegate> Shown() const;
    std::shared_ptr<MeetingRoomStateDelegate> Unshown() const;

private:
    std::weak_ptr<MeetingRoomStateDelegate> m_Receiver;
    bool m_bAll = false;
};

class CMeetingRoomNotify final : public MeetingRoomEvents<MainRoomConfStateCallback> {
public:
    void didStartMain() override;
    void didExecuteSwitchMain() override;
    void didSwitchToGroup() override;
    void didExitRoom() override;
    // The core never calls it.
    void OnSetWaterMark(bool state, int32_t time) override;
};
