// The action of the in-room states (main room and group room): the requests
// of the user interface while in the room (IConfMainAction), entering and
// leaving the room (IAction), and the receiver of every room command and
// session event while in the room (IConfEventCallback). It owns no room
// data: users live in the container's user managers, room flags in its
// current room, and every event goes to the IConfMainNotify of the state.
// Main thread only.
//
// One class, its sections in files of their own (as the command reader's):
// ConfMainAction.cc (entering, leaving, session events),
// ConfMainActionRequests.cc (IConfMainAction), ConfMainActionUsers.cc
// (users, their states, private talk), ConfMainActionRoom.cc (room
// switches, events passed on, group rooms), ConfMainActionRemoteParams.cc
// (settings other participants ask for or set).
#pragma once

#include <cstdint>
#include <deque>

#include "meetingcore/dispatch/IConfEventCallback.h"
#include "meetingcore/dispatch/IConfMainNotify.h"
#include "meetingcore/inroom/IConfMainAction.h"
#include "meetingcore/state/ConfProcedures.h"

// Declarations are enough here, as the class holds these types only by pointer or reference. The
// source file includes the full InRoomMsgHandler, which deleting it requires.
class InRoomMsgHandler;
class IRoomContext;
class SessionEventProcessor;

// One object plays three parts: the state drives it as a procedure, the user interface gets it
// from GetConfMainAction, and Attach registers it as the receiver of events. Expected order:
// construct, SetNotify, SetEventProcessor, then StartMeetingRoom or SwitchMainRoom, and finally
// ExitMeetingRoom or EndMeetingRoom. After either ending it can enter again, because Attach
// creates a new message handler when there is none.
class CConfMainAction : public IConfMainProcedure, public IConfMainAction, public IConfEventCallback {
public:
    // Keeps a reference to the context, which must outlive this object, since the destructor still
    // calls it. It also registers a worker-stop function there that deletes the message handler
    // early.
    explicit CConfMainAction(IRoomContext& context);
    // Detaches and frees, but does not leave the room; a caller that wants ExitRoom has to call
    // ExitMeetingRoom first.
    ~CConfMainAction() override;
    // A copy would own the same message handler and delete it a second time, and its address would
    // not be the one registered with the context.
    CConfMainAction(const CConfMainAction&) = delete;
    CConfMainAction& operator=(const CConfMainAction&) = delete;

    // ---- IAction ----
    // Leaves the room (the container's ExitRoom), then Done.
    int Cancel() override;
    // Detaches from the session events; the sessions stay open.
    int Done() override;
    // Enters the room: 1 on success, 0 without a notify or processor.
    int Excute() override;
    // Re-enters the main room on the return from a group room.
    int ExcuteSwitchMainRoom();

    // ---- IConfMainProcedure ----
    void SetNotify(IConfMainNotify* notify) override;
    // Only stores the pointer; the binding happens on entry. Change it only while detached, since
    // Done detaches from whichever processor is stored at that time, not from the one that was
    // bound.
    void SetEventProcessor(SessionEventProcessor* processor) override;
    // True when Excute returned 1. On false nothing was attached and nothing written, so the call
    // can be repeated once notify and processor are set.
    bool StartMeetingRoom() override;
    // Runs Cancel and drops its result: the context's ExitRoom comes first, then the detaching.
    void ExitMeetingRoom() override;
    // Unlike ExitMeetingRoom it does not call the context's ExitRoom. It stops the playback of
    // users with an audio source and detaches, which leaves the context ready for the next room.
    void EndMeetingRoom() override;
    // Needs a main-room session kept in the context. It takes that id over and sets the kept one
    // to 0, so it is good for one return per kept session.
    bool SwitchMainRoom() override;
    // The pointer is this very object: it is valid as long as the procedure lives and must not be
    // deleted by the receiver.
    IConfMainAction* GetConfMainAction() override { return this; }
    void ReconnectMeetingRoom() {}

    // ---- IConfMainAction ----
    void SendFileInfo(std::list<uint32_t>& dstUsers, GUID const& fileGuid, char const* fileName,
                      uint32_t fileSize, uint32_t checkCode, uint16_t srvAppID,
                      char const* srvAddrLink) override;
    // Its receiving counterpart is OnTransDataFileStatus, which brings the same four values.
    void TransDataReceiveInfo(uint32_t srcUserID, uint32_t dstUserID, GUID const& fileGuid,
                              uint8_t status) override;
    // OnMeetingCharNotify, the receiving side, has text, roll time and colour but no duration.
    void CmdMeetingChar(uint32_t duration, char const* text, int32_t rollTime, uint32_t fontColor) override;
    void CmdSilent() override;
    void AllowKnockNotify(uint32_t userID, int8_t allow) override;
    void VNCControlState(uint32_t srcUserID, uint32_t dstUserID, uint8_t state) override;
    void ControlCamera(uint32_t srcUserID, uint32_t dstUserID, uint8_t controlCode, uint8_t mediaID) override;
    // Settings of another participant take three calls: Req asks, Rep answers with a Remote...
    // structure, Set changes them. Video and camera settings follow the same scheme, and each call
    // has an On... counterpart for the receiving side.
    void AudioParamReq(uint32_t srcUserID, uint32_t dstUserID) override;
    void AudioParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteAudioParam& param) override;
    void SetAudioParam(uint32_t srcUserID, uint32_t dstUserID, AudioParam& param) override;
    void VideoParamReq(uint32_t srcUserID, uint32_t dstUserID) override;
    void VideoParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteVideoParam& param) override;
    // Mind the order: enableQos comes last here, but before the parameters in OnSetVideoParam.
    void SetVideoParam(uint32_t srcUserID, uint32_t dstUserID, VideoParam& param, int8_t enableQos) override;
    void SetVVDev(uint32_t srcUserID, uint32_t dstUserID, int32_t virtualDevice) override;
    void CameraParamReq(uint32_t srcUserID, uint32_t dstUserID) override;
    // The answer is a list, so one reply can describe several cameras, while SetCameraParam
    // changes a single one.
    void CameraParamRep(uint32_t srcUserID, uint32_t dstUserID,
                        std::list<RemoteCameraParam>& params) override;
    void SetCameraParam(uint32_t srcUserID, uint32_t dstUserID, RemoteCameraParam& param) override;
    void WndState(RoomWndState const& state, std::list<RECORD_VIDEOITEMPOS> const& positions,
                  int8_t validFullMode) override;
    void ChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text,
                 tagLOGFONTA const& font) override;
    void RoomLock(uint8_t lock) override;
    void RoomMode(uint8_t mode) override;
    void RoomRecord(uint8_t record) override;
    void UserDataState(uint32_t userID, uint8_t dataState) override;
    void UserVNCState(uint32_t userID, uint8_t vncState) override;
    void UserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID) override;
    void UserAudioOutMute(uint32_t userID, uint8_t mute) override;
    void UserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state) override;
    // Names one channel by its media id, whereas the receiving OnUserVideoState is handed a whole
    // map of channels.
    void UserVideoState(uint32_t userID, uint8_t mediaID, uint8_t state) override;
    void UserAudioState(uint32_t userID, uint8_t mediaID, uint8_t state) override;
    // Excute does not go through this request on entry; it writes the local user's audio and video
    // channels with the writer directly.
    void UserAvInfo(uint32_t userID, AudioChannel& audio, std::map<uint32_t, VideoChannel>& videos) override;
    void UserUpdateInfo(RoomUserInfo const& user) override;
    void UserWBMarkState(uint32_t userID, uint8_t markState) override;
    void CloseRoom(int32_t reason, char const* description) override;
    void KickUser(uint32_t operatorUserID, uint32_t kickedUserID) override;
    // Excute sends its own init-complete through the writer, so entering a room does not depend on
    // this call.
    void InitComplete() override;
    void ReqOfflines() override;
    void LogoutReq(uint32_t userID, uint32_t roomID, char const* roomSrvNodeID) override;
    void LoginReq(CLIENTTYPE clientType, TERMINALTYPE terminalType, char const* roomSrvNodeID,
                  uint32_t roomID, uint32_t userID, char const* userName, uint8_t userType, char const* token,
                  int32_t verifyMode, std::string roomPassword, ClientCapability& capability,
                  int32_t languageCode) override;
    void AVMixParamReq() override;
    void SetAVMixParam(int8_t enableDefault, AudioMixParam const& audio, VideoMixParam const& video) override;
    void SetOSDParam(VideoOSDParam const& osd) override;
    void StartQuickRollCall(uint32_t srcUserID, std::list<uint32_t> const& dstUsers, GUID const& guid,
                            uint32_t duration) override;
    void StopQuickRollCall(uint32_t srcUserID, std::list<uint32_t> const& dstUsers,
                           GUID const& guid) override;
    void AckQuickRollCall(uint32_t srcUserID, uint32_t dstUserID, GUID const& guid) override;
    void ReqChairRight(uint8_t applyOrGiveUp, char const* chairPassword) override;
    // The enable flags are uint8_t in the requests and signed char in the matching On... methods.
    // 0 and 1 read the same in both; a value above 127 would turn negative.
    void RoomEnableChat(uint8_t enable) override;
    void RoomEnableP2PChat(uint8_t enable) override;
    void RoomEnablePubChat(uint8_t enable) override;
    void RoomEnableSendFile(uint8_t enable) override;
    void RoomEnableSaveWB(uint8_t enable) override;
    void RoomReservePresenterVideo(uint8_t enable) override;
    void UserEnableChat(uint32_t userID, uint8_t enable) override;
    void VideoPollPreNotify(uint32_t srcUserID, uint32_t videoUserID, uint8_t mediaID,
                            uint32_t remainTime) override;
    void StartVote(uint32_t srcUserID, std::list<uint32_t>& dstUsers, CVoteInfo const& vote) override;
    void StopVote(uint32_t srcUserID, uint32_t voteID) override;
    void CloseVote(uint32_t srcUserID, uint32_t voteID) override;
    void BrdVoteResult(uint32_t srcUserID, std::list<uint32_t>& dstUsers, CVoteInfo const& vote) override;
    void VoteResult(uint32_t srcUserID, uint32_t dstUserID, uint32_t voteID, int8_t giveUp,
                    std::list<VoteItemResult> const& results) override;
    void CreateGroupRoom(std::list<GroupRoomInfo>& rooms) override;
    void EnterGroupRoomReq(uint32_t groupRoomID, std::map<uint32_t, GroupRoomUser> const& users) override;
    void EnterMainRoomReq(std::list<uint32_t> const& userIDs) override;
    void UserGroupState(uint32_t userID, uint8_t groupState) override;
    // Names the session explicitly. In a group room two can be open at once, the group's own and
    // the main room's kept one.
    void CloseGroupRoom(std::list<uint32_t>& groupRoomIDs, uint16_t sessionID) override;
    void ClientWaterMark(uint32_t srcUserID) override;
    void ClientWaterMarkRet(uint32_t srcUserID, uint32_t dstUserID) override;
    void WaterMarkStat(bool state, int32_t timer) override;

    // ---- session, timer and file-list events ----
    void OnSessionReconnecting(uint16_t sessionId) override;
    // The id is passed on unchanged, so the notify can tell which session has recovered.
    void OnSessionReconnected(uint16_t sessionId) override;
    // Passing on the closing neither detaches nor leaves the room; that takes ExitMeetingRoom or
    // EndMeetingRoom. In a group room the id may be that of the kept main-room session, so a
    // receiver should compare it before it treats the current room as lost.
    void OnSessionClosed(uint16_t sessionId) override;
    // Goes to the context rather than the notify, so timers work even when no notify is set.
    void OnTimer(uint32_t timerId) override;
    // The file-list events hand their pointers and references straight through without a copy; a
    // receiver that needs the data after the call has to copy it.
    void OnAddFile(WFILELISTITEM const* item) override;
    void OnDelFile(GUID const* file) override;
    void OnAddDir(WFILELISTITEM const* item) override;
    void OnDelDir(GUID const* dir) override;
    // The result code is not examined here, so failed renames reach the notify too. OnMoveFileRep
    // does the same for moves.
    void OnRenameRep(GUID const& file, wchar_t const* newName, uint16_t result) override;
    void OnMoveFileRep(GUID const& file, GUID const& newParent, uint16_t result) override;

    // ---- room commands ----
    void OnUserEnter(std::vector<RoomUserInfo>& users) override;
    void OnUserLeave(unsigned int userID) override;
    void OnUserKicked(unsigned int kickID, unsigned int userID) override;
    void OnCloseRoom(int reason) override;
    void OnUserAVInfoState(unsigned int userID, signed char audioValid, signed char videoValid,
                           AudioChannel& audio, std::map<unsigned int, VideoChannel>& videos) override;
    // Called for room commands and also by ExcuteSwitchMainRoom, which replays the local user's
    // stored state on the return to the main room. So it must not assume that a server message has
    // just arrived. The same holds for OnUserDataState, OnUserAudioOutMute and OnUserEnableChat.
    void OnUserAudioState(unsigned int userID, unsigned char mediaID, unsigned char state) override;
    void OnUserDataState(unsigned int userID, unsigned char state) override;
    void OnUserVideoState(unsigned int userID, std::map<unsigned int, VideoChannel>& videos) override;
    void OnUserVNCState(unsigned int userID, unsigned char state) override;
    void OnUserMediaShare(unsigned int userID, unsigned char audioShareID,
                          unsigned char videoShareID) override;
    void OnUserAudioOutMute(unsigned int userID, unsigned char mute) override;
    void OnUserPrivateTalkState(unsigned int optUserID, unsigned int userID, unsigned int dstUserID,
                                unsigned char state) override;
    // One private-talk change, applied in arrival order.
    virtual void OnUserPrivateTalkState2(uint32_t optUserID, uint32_t userID, uint32_t dstUserID,
                                         uint8_t state);
    void OnUserUpdateInfo(const RoomUserInfo& user) override;
    void OnUserWBMarkState(unsigned int userID, unsigned char state) override;
    void OnSetRoomMode(unsigned char mode) override;
    void OnSetRoomLock(unsigned char lock) override;
    // The return to the main room does not use this method: it reports the record flag to the
    // notify directly, because the current room already holds the value.
    void OnSetRoomRecord(unsigned char record) override;
    void OnChatMsg(unsigned int src, unsigned int dst, unsigned int color, const char* text,
                   tagLOGFONTA* font) override;
    void OnWndState(RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& positions,
                    signed char validFullMode) override;
    void OnSilentNotify() override;
    void OnMeetingCharNotify(std::string content, int rollTime, unsigned int fontColor) override;
    void OnVNCControlState(unsigned int src, unsigned int dst, unsigned char state) override;
    void OnAudioParamReq(unsigned int src, unsigned int dst) override;
    void OnAudioParamRep(unsigned int src, unsigned int dst, RemoteAudioParam& param) override;
    void OnSetAudioParam(unsigned int src, unsigned int dst, AudioParam& param) override;
    void OnVideoParamReq(unsigned int src, unsigned int dst) override;
    void OnVideoParamRep(unsigned int src, unsigned int dst, RemoteVideoParam& param) override;
    // Here enableQos stands before the parameters, the reverse of the request SetVideoParam.
    void OnSetVideoParam(unsigned int src, unsigned int dst, signed char enableQos,
                         VideoParam& param) override;
    void OnCameraParamReq(unsigned int src, unsigned int dst) override;
    void OnCameraParamRep(unsigned int src, unsigned int dst, std::list<RemoteCameraParam>& params) override;
    void OnSetCameraParam(unsigned int src, unsigned int dst, RemoteCameraParam& param) override;
    void OnKnockUserNotify(unsigned int userID, const char* displayName, signed char online) override;
    void OnSendFileNotify(unsigned int src, GUID& fileGuid, std::string& name, unsigned int size,
                          unsigned int checkCode, unsigned short srvAppID, std::string& srvAddrLink) override;
    void OnTransDataFileStatus(unsigned int src, unsigned int dst, GUID& fileGuid,
                               unsigned char recvState) override;
    void OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) override;
    void OnOSDParamNoitfy(const VideoOSDParam& osd) override;
    void OnSysMsg(int type, const char* msg) override;
    void OnStartQuickRollCall(unsigned int src, const GUID& guid, unsigned int duration) override;
    void OnStopQuickRollCall(unsigned int src, const GUID& guid) override;
    void OnAckQuickRollCall(unsigned int src, unsigned int dst, const GUID& guid) override;
    void OnUserRight(unsigned int userID, unsigned char right) override;
    void OnReqChairRightRet(unsigned char chairRight, int result) override;
    // This and the following room-flag methods serve changes made during the meeting. On entry
    // PushRoomSwitches reports the flags to the notify itself, from the current room.
    void OnRoomEnableChat(signed char enable) override;
    void OnRoomEnableP2PChat(signed char enable) override;
    void OnRoomEnablePubChat(signed char enable) override;
    void OnRoomEnableSendFile(signed char enable) override;
    void OnRoomEnableSaveWB(signed char enable) override;
    void OnRoomReservePresenterVideo(signed char enable) override;
    // The replay in ExcuteSwitchMainRoom calls this with 0 only, and only if the local user's chat
    // is off; enabled chat counts as the default and is not reported.
    void OnUserEnableChat(unsigned int userID, signed char enable) override;
    void OnVideoPollPreNotify(unsigned int src, unsigned int userID, unsigned char mediaID,
                              unsigned int remainTime) override;
    void OnStartVote(unsigned int src, const CVoteInfo& vote) override;
    void OnStopVote(unsigned int src, unsigned int voteID) override;
    void OnCloseVote(unsigned int src, unsigned int voteID) override;
    void OnBrdVoteResult(unsigned int src, const CVoteInfo& vote) override;
    void OnVoteResult(unsigned int src, unsigned int voteID, signed char giveUp,
                      const std::list<VoteItemResult>& results) override;
    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& rooms) override;
    void OnUserGroupStateMsg(unsigned int userID, unsigned char state) override;
    void OnUserEnterGroupRoomRep(unsigned int srcUserID, const GroupRoomInfo& room,
                                 unsigned char right) override;
    // The switch back is the work of ExcuteSwitchMainRoom, which moves session, room flags,
    // department tree and users over to the current room.
    void OnUserEnterMainRoomRep(unsigned int srcUserID) override;
    void OnCloseGroupRoomMsg(std::list<unsigned int>& roomIDs) override;

private:
    // Needs m_pEventProcessor to be set; both callers check it first. It sets the callback and
    // session id and creates the message handler if there is none.
    void Attach(uint16_t sessionID);
    // Needs m_pNotify to be set and the current room's flags to be filled in, which is why
    // ExcuteSwitchMainRoom copies the main room's info before calling it.
    void PushRoomSwitches();
    // The client may hear the user: not the local user, and a client mode
    // that receives other users' audio.
    bool MayHear(uint32_t userID, ClientConfig const& client);
    // A relayed change of this client's devices is taken only from a chair
    // or from the server.
    bool MayChangeLocalDevices(uint32_t srcUserID);

    // Source of the session ids, room flags, user managers and message writer. Several of its
    // getters return references that this class writes through, for example to set MainSessionID
    // or clear the kept one.
    IRoomContext& m_Context;
    // Private-talk changes waiting for their turn. Done and the destructor empty it, so changes
    // not yet applied are dropped and do not leak into the next room.
    std::deque<PRIVATETALKINFO> m_PrivateTalkQueue;
    // Not owned. It stays null until SetEventProcessor, and then the destructor passes that null
    // to DetachConfEventCallback.
    SessionEventProcessor* m_pEventProcessor = nullptr;
    // Owned. Created by Attach and deleted by Done, the destructor or the worker-stop function,
    // whichever comes first; each sets it to null, so the later ones delete nothing. It can also
    // be null while in the room, if the allocation failed.
    InRoomMsgHandler* m_pMsgHandler = nullptr;
    // Not owned. Null until SetNotify, so the session and file-list events test it before use,
    // while PushRoomSwitches relies on the check made on entry.
    IConfMainNotify* m_pNotify = nullptr;
    // Set when the room is told that this client is ready: the server's next
    // list of the users present is the room as it stood at entry, after which
    // the client is in sync (OnSyncOver) and later lists are arrivals.
    bool m_bAwaitingUserList = false;
};
