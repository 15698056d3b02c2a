// The in-room events that the conference core reports to the user interface
// (the bridge implements them). Every call comes on the main thread; the
// arguments are valid for the duration of the call.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/dispatch/IActionNotify.h"

// Declares the calls by which a running conference room tells its user interface what changed:
// users and their media states, room switches, chat, parameters, votes, shared files, group rooms
// and session state. Data flows one way, from core to receiver, and every operation returns void,
// so a receiver cannot refuse an event or report a failure. File events arrive through
// FileNotifyDispatcher, which updates its room file list first and then calls its receivers in
// order. Calls about the main room have their own OnMainRoom names, so a client in a group room
// can keep the two user sets apart. The parameter types are only declared here, so an implementer
// must include their definitions.
struct AudioMixParam;
struct AudioParam;
struct GroupRoomInfo;
struct RECORD_VIDEOITEMPOS;
struct RemoteAudioParam;
struct RemoteCameraParam;
struct RemoteVideoParam;
struct RoomUserInfo;
struct RoomWndState;
struct VideoMixParam;
struct VideoOSDParam;
struct VideoParam;
struct VoteItemResult;
struct WFILELISTITEM;
struct tagLOGFONTA;
class CVoteInfo;

// One private-talk state change. States: 2 the two users talk privately,
// 1 is copied onto the partner's record as well, 0 ends a private talk.
struct PRIVATETALKINFO {
    uint32_t dwOptUserID;    // who made the change
    uint32_t dwStateUserID;  // whose state changes
    uint32_t dwDstUserID;    // the partner
    uint8_t bPrivateTalkState;
};

// Every operation is pure, unlike the empty defaults of IConfEventCallback: a new event added here
// stops each concrete receiver from compiling until it defines it. OnActionResult from the base
// must be defined too.
class IConfMainNotify : public IActionNotify {
public:
    virtual void OnUserOnline(RoomUserInfo& user) = 0;
    // The argument type picks the overload: one record comes here, a vector goes to the next. Both
    // take a non-const reference, so a caller needs a modifiable object and cannot pass a
    // temporary.
    virtual void OnUserEnter(RoomUserInfo& user) = 0;
    virtual void OnUserEnter(std::vector<RoomUserInfo>& users) = 0;
    virtual void OnUserLeave(uint32_t userID) = 0;
    virtual void OnSyncOver(int8_t over) = 0;
    virtual void OnUserAVInfoState(uint32_t userID) = 0;
    // The media id comes before the state here, the reverse of OnUserVideoState. The types are
    // equal, so a mix-up compiles: the values (7, 2, 1) mean media 2 in state 1 here, but state 2
    // on media 1 there.
    virtual void OnUserAudioState(uint32_t userID, uint8_t mediaID, uint8_t audioState) = 0;
    virtual void OnUserDataState(uint32_t userID, uint8_t dataState) = 0;
    // One event per channel; the state comes before the media id.
    virtual void OnUserVideoState(uint32_t userID, uint8_t state, uint8_t mediaID) = 0;
    virtual void OnUserVNCState(uint32_t userID, uint8_t state) = 0;
    virtual void OnUserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID) = 0;
    virtual void OnUserAudioOutMute(uint32_t userID, uint8_t mute) = 0;
    // The ids follow the field order of PRIVATETALKINFO, and the new state comes before the old
    // one: 0 then 2 reports that a pair stopped talking privately.
    virtual void OnUserPrivateTalkState(uint32_t optUserID, uint32_t stateUserID, uint32_t dstUserID,
                                        uint8_t newState, uint8_t oldState) = 0;
    // The record comes by value and holds plain integers only, so a receiver may keep it after the
    // call, unlike the reference and pointer arguments of other events.
    virtual void OnProprcessUserPrivateTalkState(PRIVATETALKINFO info) = 0;
    virtual void OnUserUpdateInfo(RoomUserInfo const& user) = 0;
    virtual void OnUserWBMarkState(uint32_t userID, uint8_t state) = 0;
    virtual void OnSetRoomMode(uint8_t mode) = 0;
    virtual void OnSetRoomLock(uint8_t lock) = 0;
    virtual void OnSetRoomRecord(uint8_t record) = 0;
    // `font` is null when the message carries none.
    virtual void OnChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text,
                           tagLOGFONTA* font) = 0;
    virtual void OnMeetingCharNotify(std::string text, int32_t rollTime, uint32_t color) = 0;
    virtual void OnWndState(RoomWndState& state, std::list<RECORD_VIDEOITEMPOS> const& positions,
                            int8_t validFullMode) = 0;
    virtual void OnVNCControlState(uint32_t srcUserID, uint32_t dstUserID, uint8_t state) = 0;
    virtual void OnAudioParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteAudioParam& param) = 0;
    virtual void OnVideoParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteVideoParam& param) = 0;
    // Unlike the two reports above, this and the video form name no user, so a receiver cannot
    // tell from the call who made the change.
    virtual void OnSetAudioParamByRemote(AudioParam& param) = 0;
    virtual void OnSetVideoParamByRemote(VideoParam& param) = 0;
    virtual void OnCameraParamRep(uint32_t srcUserID, uint32_t dstUserID,
                                  std::list<RemoteCameraParam>& params) = 0;
    virtual void OnKnockUserNotify(uint32_t userID, char const* displayName, int8_t inLine) = 0;
    // The guid, name and server link are references to the caller's objects. A download that goes
    // on after this call needs its own copies of them.
    virtual void OnSendFileNotify(uint32_t srcUserID, GUID& guid, std::string& name, uint32_t size,
                                  uint32_t checkCode, uint16_t serverAppID, std::string& serverAddrLink) = 0;
    virtual void OnTransDataFileStatus(uint32_t srcUserID, uint32_t dstUserID, GUID& guid, uint8_t value) = 0;
    virtual void OnAVMixParamRep(AudioMixParam const& audio, VideoMixParam const& video) = 0;
    virtual void OnSysMsg(int32_t type, char const* text) = 0;
    // The stop and acknowledge events carry a guid but no duration, so a receiver that shows the
    // remaining time has to keep the duration from this call.
    virtual void OnStartQuickRollCall(uint32_t srcUserID, GUID const& guid, uint32_t duration) = 0;
    virtual void OnStopQuickRollCall(uint32_t srcUserID, GUID const& guid) = 0;
    virtual void OnAckQuickRollCall(uint32_t srcUserID, uint32_t dstUserID, GUID const& guid) = 0;
    virtual void OnUserRight(uint32_t userID, uint8_t right) = 0;
    virtual void OnReqChairRightRet(uint8_t right, int32_t result) = 0;
    virtual void OnRoomEnableChat(int8_t enable) = 0;
    virtual void OnRoomEnableP2PChat(int8_t enable) = 0;
    virtual void OnRoomEnablePubChat(int8_t enable) = 0;
    virtual void OnRoomEnableSendFile(int8_t enable) = 0;
    virtual void OnRoomEnableSaveWB(int8_t enable) = 0;
    virtual void OnRoomReservePresenterVideo(int8_t enable) = 0;
    virtual void OnUserEnableChat(uint32_t userID, int8_t enable) = 0;
    virtual void OnVideoPollPreNotify(uint32_t srcUserID, uint32_t videoUserID, uint8_t mediaID,
                                      uint32_t remainTime) = 0;
    virtual void OnOSDParamNoitfy(VideoOSDParam const& param) = 0;
    virtual void OnSilentNotify() = 0;
    virtual void OnUserKicked(uint32_t userID) = 0;
    virtual void OnCloseRoom(int32_t reason) = 0;
    // Only this event and OnBrdVoteResult carry the whole vote. Stop, close and OnVoteResult give
    // just its id, so a receiver must keep what it wants to show for them.
    virtual void OnStartVote(uint32_t srcUserID, CVoteInfo const& vote) = 0;
    virtual void OnStopVote(uint32_t srcUserID, uint32_t voteID) = 0;
    virtual void OnCloseVote(uint32_t srcUserID, uint32_t voteID) = 0;
    virtual void OnBrdVoteResult(uint32_t srcUserID, CVoteInfo const& vote) = 0;
    virtual void OnVoteResult(uint32_t srcUserID, uint32_t voteID, int8_t giveUp,
                              std::list<VoteItemResult> const& results) = 0;
    // An entry announced again arrives here again, while the room's list replaces it in place. A
    // receiver with its own view should look the id up before it appends.
    virtual void OnAddFile(WFILELISTITEM const* item) = 0;
    // The entry has already left the room's list, so a lookup by this id fails. Anything still
    // needed, such as the name, must come from the receiver's own data.
    virtual void OnDelFile(GUID const* file) = 0;
    virtual void OnAddDir(WFILELISTITEM const* item) = 0;
    virtual void OnDelDir(GUID const* dir) = 0;
    // Failed renames are passed on as well: only with result 0 did the room's list change. The
    // list keeps at most 63 characters of the name, as its field of 64 includes the terminator.
    virtual void OnRenameRep(GUID const& file, wchar_t const* displayName, uint16_t result) = 0;
    // As with renames, a result other than 0 means that the entry stayed under its old parent, so
    // check it before moving anything on screen.
    virtual void OnMoveFileRep(GUID const& file, GUID const& parent, uint16_t result) = 0;
    virtual void OnCreateGroupRoomMsg(std::list<GroupRoomInfo> const& rooms) = 0;
    virtual void OnUserGroupStateMsg(uint32_t userID, uint8_t state) = 0;
    virtual void OnUserEnterGroupRoomRep(uint32_t userID, GroupRoomInfo const& room, uint8_t right) = 0;
    virtual void OnUserEnterMainRoomRep(uint32_t userID) = 0;
    virtual void OnCloseGroupRoomMsg(std::list<uint32_t>& roomIDs) = 0;
    virtual void OnSessionReconnecting(uint16_t sessionID) = 0;
    virtual void OnSessionReconnected(uint16_t sessionID) = 0;
    // This is a different function from the OnSessionClosed without arguments in the login, room
    // selection and startup callbacks. A class that implements both kinds must define both.
    virtual void OnSessionClosed(uint16_t sessionID) = 0;
    // Main-room twins of the user events, for a client in a group room.
    virtual void OnMainRoomUserOnline(RoomUserInfo& user) = 0;
    // There is no vector form for the main room, so several users entering take one call each.
    virtual void OnMainRoomUserEnter(RoomUserInfo& user) = 0;
    virtual void OnMainRoomUserLeave(uint32_t userID) = 0;
    virtual void OnMainRoomUserAVInfoState(uint32_t userID) = 0;
    virtual void OnMainRoomUserAudioState(uint32_t userID, uint8_t mediaID, uint8_t audioState) = 0;
    virtual void OnMainRoomUserDataState(uint32_t userID, uint8_t dataState) = 0;
    // Keeps the order of OnUserVideoState, state before media id, while the audio twin above has
    // the media id first.
    virtual void OnMainRoomUserVideoState(uint32_t userID, uint8_t state, uint8_t mediaID) = 0;
    virtual void OnMainRoomUserAudioOutMute(uint32_t userID, uint8_t mute) = 0;
    virtual void OnMainRoomUserPrivateTalkState(uint32_t optUserID, uint32_t stateUserID, uint32_t dstUserID,
                                                uint8_t newState, uint8_t oldState) = 0;
    virtual void OnMainRoomUserRight(uint32_t userID, uint8_t right) = 0;
    virtual void OnMainRoomUserEnableChat(uint32_t userID, int8_t enable) = 0;
    virtual void OnMainRoomUserGroupStateMsg(uint32_t userID, uint8_t state) = 0;
    virtual void OnMainRoomUserUpdateInfo(RoomUserInfo const& user) = 0;
    virtual void OnMainRoomUserKicked(uint32_t userID) = 0;
    virtual void OnMainRoomCloseRoom(int32_t reason) = 0;
    virtual void OnMainRoomChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text,
                                   tagLOGFONTA* font) = 0;
    virtual void OnMainRoomSysMsg(int32_t type, char const* text) = 0;

protected:
    // Protected and not virtual: nobody can delete a receiver through this interface. Whoever
    // registers one keeps ownership and must take it off the dispatcher's list before destroying
    // it.
    ~IConfMainNotify() = default;
};
