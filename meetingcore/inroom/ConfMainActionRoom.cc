// CConfMainAction's room commands about the room: its switches, what is passed on to the window as it comes,
// group rooms.
#include "meetingcore/inroom/ConfMainAction.h"

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/inroom/IRoomContext.h"

// ---- room switches ----

void CConfMainAction::OnSetRoomMode(unsigned char mode) {
    // Stored before the window is told, so that a callback which reads the room record finds the
    // new mode. The other switches keep the same order.
    m_Context.CurRoomInfo().bRoomMode = mode;
    if (m_pNotify) m_pNotify->OnSetRoomMode(mode);
}
void CConfMainAction::OnSetRoomLock(unsigned char lock) {
    m_Context.CurRoomInfo().bRoomLock = lock;
    // Without a window the lock is still stored; just the notice is skipped.
    if (m_pNotify) m_pNotify->OnSetRoomLock(lock);
}
void CConfMainAction::OnSetRoomRecord(unsigned char record) {
    // The field is signed and the window's parameter is not: a record value of 255 is stored as -1
    // but passed on as 255. Compare with zero rather than with a large number.
    m_Context.CurRoomInfo().bEnableRecord = static_cast<int8_t>(record);
    if (m_pNotify) m_pNotify->OnSetRoomRecord(record);
}
void CConfMainAction::OnRoomEnableChat(signed char enable) {
    // Changes the general chat switch alone. The private and public switches keep their values, so
    // a reader must look at the three fields together.
    m_Context.CurRoomInfo().bEnableChat = enable;
    if (m_pNotify) m_pNotify->OnRoomEnableChat(enable);
}
void CConfMainAction::OnRoomEnableP2PChat(signed char enable) {
    m_Context.CurRoomInfo().bEnableP2PChat = enable;
    if (m_pNotify) m_pNotify->OnRoomEnableP2PChat(enable);
}
void CConfMainAction::OnRoomEnablePubChat(signed char enable) {
    m_Context.CurRoomInfo().bEnablePubChat = enable;
    if (m_pNotify) m_pNotify->OnRoomEnablePubChat(enable);
}
void CConfMainAction::OnRoomEnableSendFile(signed char enable) {
    m_Context.CurRoomInfo().bEnableSendFile = enable;
    if (m_pNotify) m_pNotify->OnRoomEnableSendFile(enable);
}
void CConfMainAction::OnRoomEnableSaveWB(signed char enable) {
    m_Context.CurRoomInfo().bEnableSaveWB = enable;
    // Must follow the assignment, so that an access mode worked out from the room record sees the
    // new switch, and precede the notice, so that the window finds the mode up to date.
    m_Context.UpdateWBAccessMode();
    if (m_pNotify) m_pNotify->OnRoomEnableSaveWB(enable);
}
void CConfMainAction::OnRoomReservePresenterVideo(signed char enable) {
    m_Context.CurRoomInfo().bReservePresenterVideo = enable;
    if (m_pNotify) m_pNotify->OnRoomReservePresenterVideo(enable);
}

// ---- events passed on as they come ----

void CConfMainAction::OnChatMsg(unsigned int src, unsigned int dst, unsigned int color, const char* text,
                                tagLOGFONTA* font) {
    // text and font are passed on without a copy here. A window that needs them after the callback
    // should take its own.
    if (m_pNotify) m_pNotify->OnChatMsg(src, dst, color, text, font);
}
void CConfMainAction::OnWndState(RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& positions,
                                 signed char validFullMode) {
    if (m_pNotify) m_pNotify->OnWndState(state, positions, validFullMode);
}
void CConfMainAction::OnSilentNotify() {
    if (m_pNotify) m_pNotify->OnSilentNotify();
}
void CConfMainAction::OnMeetingCharNotify(std::string content, int rollTime, unsigned int fontColor) {
    // content is a copy owned by this method, so moving it saves a second one. With no window it
    // is simply dropped.
    if (m_pNotify) m_pNotify->OnMeetingCharNotify(std::move(content), rollTime, fontColor);
}
void CConfMainAction::OnVNCControlState(unsigned int src, unsigned int dst, unsigned char state) {
    if (m_pNotify) m_pNotify->OnVNCControlState(src, dst, state);
}
void CConfMainAction::OnAudioParamRep(unsigned int src, unsigned int dst, RemoteAudioParam& param) {
    // The values describe the other client's devices, so they are neither clamped nor written to
    // this client's configuration.
    if (m_pNotify) m_pNotify->OnAudioParamRep(src, dst, param);
}
void CConfMainAction::OnVideoParamRep(unsigned int src, unsigned int dst, RemoteVideoParam& param) {
    // A reader of param must know two conventions from OnVideoParamReq: an nIndexCur of -1 stands
    // for several enabled cameras, and nMaxBitrate is in thousands.
    if (m_pNotify) m_pNotify->OnVideoParamRep(src, dst, param);
}
void CConfMainAction::OnCameraParamRep(unsigned int src, unsigned int dst,
                                       std::list<RemoteCameraParam>& params) {
    // Entries are told apart by nMediaID, which SetCameraParam needs again to address the same
    // camera.
    if (m_pNotify) m_pNotify->OnCameraParamRep(src, dst, params);
}
void CConfMainAction::OnKnockUserNotify(unsigned int userID, const char* displayName, signed char online) {
    if (m_pNotify) m_pNotify->OnKnockUserNotify(userID, displayName, online);
}
void CConfMainAction::OnSendFileNotify(unsigned int src, GUID& fileGuid, std::string& name, unsigned int size,
                                       unsigned int checkCode, unsigned short srvAppID,
                                       std::string& srvAddrLink) {
    // An announcement alone: no transfer starts here, so fetching the file is left to the window.
    if (m_pNotify) m_pNotify->OnSendFileNotify(src, fileGuid, name, size, checkCode, srvAppID, srvAddrLink);
}
void CConfMainAction::OnTransDataFileStatus(unsigned int src, unsigned int dst, GUID& fileGuid,
                                            unsigned char recvState) {
    if (m_pNotify) m_pNotify->OnTransDataFileStatus(src, dst, fileGuid, recvState);
}
void CConfMainAction::OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) {
    // The mix settings are not kept in this class. Whoever needs them later must save them in the
    // callback or ask again with AVMixParamReq.
    if (m_pNotify) m_pNotify->OnAVMixParamRep(audio, video);
}
void CConfMainAction::OnSysMsg(int type, const char* msg) {
    if (m_pNotify) m_pNotify->OnSysMsg(type, msg);
}
void CConfMainAction::OnStartQuickRollCall(unsigned int src, const GUID& guid, unsigned int duration) {
    // No acknowledgement is sent from here; it takes a separate AckQuickRollCall with this guid.
    if (m_pNotify) m_pNotify->OnStartQuickRollCall(src, guid, duration);
}
void CConfMainAction::OnStopQuickRollCall(unsigned int src, const GUID& guid) {
    if (m_pNotify) m_pNotify->OnStopQuickRollCall(src, guid);
}
void CConfMainAction::OnAckQuickRollCall(unsigned int src, unsigned int dst, const GUID& guid) {
    if (m_pNotify) m_pNotify->OnAckQuickRollCall(src, dst, guid);
}
void CConfMainAction::OnReqChairRightRet(unsigned char chairRight, int result) {
    // Reports the outcome without touching the user's record. The right that MayChangeLocalDevices
    // checks is changed in OnUserRight.
    if (m_pNotify) m_pNotify->OnReqChairRightRet(chairRight, result);
}
void CConfMainAction::OnVideoPollPreNotify(unsigned int src, unsigned int userID, unsigned char mediaID,
                                           unsigned int remainTime) {
    if (m_pNotify) m_pNotify->OnVideoPollPreNotify(src, userID, mediaID, remainTime);
}
void CConfMainAction::OnStartVote(unsigned int src, const CVoteInfo& vote) {
    // No vote is remembered by this class. OnStopVote and OnCloseVote later bring just the ID, so
    // the window has to keep the vote to match them.
    if (m_pNotify) m_pNotify->OnStartVote(src, vote);
}
void CConfMainAction::OnStopVote(unsigned int src, unsigned int voteID) {
    if (m_pNotify) m_pNotify->OnStopVote(src, voteID);
}
void CConfMainAction::OnCloseVote(unsigned int src, unsigned int voteID) {
    if (m_pNotify) m_pNotify->OnCloseVote(src, voteID);
}
void CConfMainAction::OnBrdVoteResult(unsigned int src, const CVoteInfo& vote) {
    if (m_pNotify) m_pNotify->OnBrdVoteResult(src, vote);
}
void CConfMainAction::OnVoteResult(unsigned int src, unsigned int voteID, signed char giveUp,
                                   const std::list<VoteItemResult>& results) {
    // voteID is the link to the vote started earlier; results holds the answers of src alone.
    if (m_pNotify) m_pNotify->OnVoteResult(src, voteID, giveUp, results);
}
void CConfMainAction::OnUserEnterMainRoomRep(unsigned int srcUserID) {
    // The user's group state is not changed here; that is done by OnUserGroupStateMsg.
    if (m_pNotify) m_pNotify->OnUserEnterMainRoomRep(srcUserID);
}

void CConfMainAction::OnOSDParamNoitfy(const VideoOSDParam& osd) {
    // A failed save is logged and does not stop the notice: the window still gets the setting,
    // which is then missing from the stored configuration.
    if (!m_Context.Config().WriteOSDParam(osd))
        confcfg::DesktopLog("The on-screen display setting was not saved.\n");
    if (m_pNotify) m_pNotify->OnOSDParamNoitfy(osd);
}

// ---- group rooms ----

void CConfMainAction::OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& rooms) {
    // The rooms are added first, so the window can already look them up in the context during its
    // callback.
    m_Context.AddGroupRoom(rooms);
    if (m_pNotify) m_pNotify->OnCreateGroupRoomMsg(rooms);
}
void CConfMainAction::OnUserEnterGroupRoomRep(unsigned int srcUserID, const GroupRoomInfo& room,
                                              unsigned char right) {
    // Refreshes the room's record, not the user's: right is handed to the window and stored
    // nowhere here.
    m_Context.UpdateGroupRoomInfo(room);
    if (m_pNotify) m_pNotify->OnUserEnterGroupRoomRep(srcUserID, room, right);
}
void CConfMainAction::OnCloseGroupRoomMsg(std::list<unsigned int>& roomIDs) {
    // The rooms are deleted before the window hears of it. A window that wants a closed room's
    // details must have them from earlier.
    m_Context.DelGroupRoom(roomIDs);
    if (m_pNotify) m_pNotify->OnCloseGroupRoomMsg(roomIDs);
}
