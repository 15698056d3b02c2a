#include "meetingcore/inroom/ConfMainAction.h"

#include <cstdio>
#include <new>

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/inroom/IRoomContext.h"
#include "meetingcore/inroom/InRoomMsgHandler.h"
#include "meetingcore/inroom/RoomParamRules.h"
#include "platform/runloop/MainThread.h"

namespace {

constexpr uint8_t kAudioPublished = 2;
constexpr uint8_t kPrivateTalkOn = 2;
constexpr uint8_t kUserStaysListed = 1;
constexpr uint8_t kChairRight = 3;
constexpr uint8_t kInGroupRoom = 2;
constexpr uint8_t kDataStateOn = 2;
// The server's own relays carry no user as their source.
constexpr uint32_t kServerUserID = 0;
constexpr int kDeviceNameLength = 256;

// What a server record may not overwrite: this client's own bookkeeping.
// Every user keeps its playback source (the source is this client's, not
// the server's) and the video channels it is receiving; the local user also
// keeps its audio channel and video channels, which describe its own
// devices.
void KeepLocalFields(RoomUserInfo const& stored, RoomUserInfo& merged, bool localUser) {
    if (localUser) {
        merged.audioChannel = stored.audioChannel;
        merged.vclMgr = stored.vclMgr;
        merged.bEnableWaterMark = stored.bEnableWaterMark;
        return;
    }
    merged.audioChannel.dwSourceID = stored.audioChannel.dwSourceID;
    CVideoChannelManager old = stored.vclMgr;
    for (auto& [id, channel] : merged.vclMgr.GetChannelMap()) {
        if (old.IsRecvVideo(static_cast<uint8_t>(id))) channel.bRecvVideo = 1;
    }
}

}  // namespace

CConfMainAction::CConfMainAction(IRoomContext& context) : m_Context(context) {
    // The handler unregisters from the message manager: it goes before the
    // states are deleted.
    m_Context.AddWorkerStop(this, [this] {
        delete m_pMsgHandler;
        m_pMsgHandler = nullptr;
    });
}

CConfMainAction::~CConfMainAction() {
    m_Context.RemoveWorkerStop(this);
    DetachConfEventCallback(m_pEventProcessor, this);
    delete m_pMsgHandler;
    m_pMsgHandler = nullptr;
    m_PrivateTalkQueue.clear();
}

// ---- IAction and the operations of the states ----

void CConfMainAction::SetNotify(IConfMainNotify* notify) {
    m_pNotify = notify;
}

void CConfMainAction::SetEventProcessor(SessionEventProcessor* processor) {
    m_pEventProcessor = processor;
}

bool CConfMainAction::StartMeetingRoom() {
    return Excute() != 0;
}

void CConfMainAction::ExitMeetingRoom() {
    Cancel();
}

void CConfMainAction::EndMeetingRoom() {
    // A room switch follows: this room's users are set aside or dropped, and
    // the media transport signs in again. Their playback sources go back now;
    // the next room starts its own.
    IUserManager& users = m_Context.UserManager();
    std::vector<RoomUserInfo> all;
    users.GetUserList(all, USERLIST_WITH_OFFLINE | USERLIST_WITH_GROUP);
    for (RoomUserInfo const& user : all) {
        if (user.audioChannel.dwSourceID != 0) m_Context.StopRecvUserAudio(user.dwUserID);
    }
    Done();
}

bool CConfMainAction::SwitchMainRoom() {
    return ExcuteSwitchMainRoom() != 0;
}

void CConfMainAction::Attach(uint16_t sessionID) {
    m_pEventProcessor->SetConfEventCallback(this);
    m_pEventProcessor->SetSessionID(sessionID);
    if (!m_pMsgHandler) m_pMsgHandler = new (std::nothrow) InRoomMsgHandler(this);
}

void CConfMainAction::PushRoomSwitches() {
    RoomInfo& room = m_Context.CurRoomInfo();
    if (room.bRoomLock != 0) m_pNotify->OnSetRoomLock(room.bRoomLock);
    if (room.bEnableChat == 0) m_pNotify->OnRoomEnableChat(0);
    if (room.bEnableP2PChat == 0) m_pNotify->OnRoomEnableP2PChat(0);
    if (room.bEnablePubChat == 0) m_pNotify->OnRoomEnablePubChat(0);
    m_pNotify->OnRoomEnableSendFile(room.bEnableSendFile);
    m_pNotify->OnRoomEnableSaveWB(room.bEnableSaveWB);
    m_pNotify->OnRoomReservePresenterVideo(room.bReservePresenterVideo);
}

int CConfMainAction::Excute() {
    QV_ASSERT_MAIN_THREAD();
    confcfg::DesktopLog("enter CConfMainAction::Excute.");
    if (!m_pNotify) return 0;
    if (!m_pEventProcessor) {
        confcfg::DesktopLog("CConfMainAction::Excute: no session event processor.\n");
        return 0;
    }
    Attach(m_Context.MainSessionID());
    IConfMsgWriter& writer = m_Context.Writer();
    writer.WriteInitComplete();
    RoomUserInfo local;
    if (m_Context.UserManager().GetLocalUser(local) &&
        (local.audioChannel.bHasAudio || local.vclMgr.GetChannelCount() > 0)) {
        writer.WriteUserAvInfo(local.dwUserID, local.audioChannel, local.vclMgr.GetChannelMap());
    }
    PushRoomSwitches();
    confcfg::DesktopLog("CConfMainAction::Excute success.");
    return 1;
}

int CConfMainAction::ExcuteSwitchMainRoom() {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pNotify) return 0;
    if (!m_pEventProcessor) {
        confcfg::DesktopLog("CConfMainAction::ExcuteSwitchMainRoom: no session event processor.\n");
        return 0;
    }
    uint16_t& kept = m_Context.MainRoomSessionID();
    Attach(kept);
    m_Context.MainSessionID() = kept;
    kept = 0;

    m_Context.CurRoomInfo() = m_Context.MainRoomInfo();
    m_pNotify->OnSetRoomRecord(static_cast<uint8_t>(m_Context.CurRoomInfo().bEnableRecord));
    PushRoomSwitches();

    IUserManager& mainUsers = m_Context.MainRoomUserManager();
    IUserManager& users = m_Context.UserManager();
    std::list<DeptNodeInfo> tree;
    mainUsers.GetNodeList(tree);
    users.SetNodeList(tree);
    mainUsers.GetDeptList(tree);
    users.SetDeptList(tree);

    std::vector<RoomUserInfo> others;
    mainUsers.GetUserList(others, USERLIST_WITH_OFFLINE | USERLIST_WITH_GROUP);
    OnUserEnter(others);

    RoomUserInfo local;
    if (mainUsers.GetLocalUser(local)) {
        const uint32_t id = local.dwUserID;
        if (local.audioChannel.bState != 0)
            OnUserAudioState(id, local.audioChannel.bID, local.audioChannel.bState);
        if (local.bAudioOutMute != 0) OnUserAudioOutMute(id, local.bAudioOutMute);
        if (local.bDataState != 0) OnUserDataState(id, local.bDataState);
        if (local.bEnableChat == 0) OnUserEnableChat(id, 0);
    }
    mainUsers.Clear();

    IConfMsgWriter& writer = m_Context.Writer();
    writer.SetSessionID(m_Context.MainSessionID());
    writer.WriteUserGroupState(m_Context.CurRoomInfo().dwRoomUserID, 0);
    return 1;
}

int CConfMainAction::Cancel() {
    m_Context.ExitRoom();
    return Done();
}

int CConfMainAction::Done() {
    DetachConfEventCallback(m_pEventProcessor, this);
    delete m_pMsgHandler;
    m_pMsgHandler = nullptr;
    m_PrivateTalkQueue.clear();
    return 1;
}

// ---- requests: one command each ----

void CConfMainAction::SendFileInfo(std::list<uint32_t>& dstUsers, GUID const& fileGuid, char const* fileName,
                                   uint32_t fileSize, uint32_t checkCode, uint16_t srvAppID,
                                   char const* srvAddrLink) {
    m_Context.Writer().WriteSendFileInfo(dstUsers, fileGuid, fileName, fileSize, checkCode, srvAppID,
                                         srvAddrLink);
}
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
void CConfMainAction::VNCControlState(uint32_t srcUserID, uint32_t dstUserID, uint8_t state) {
    m_Context.Writer().WriteVNCControlState(srcUserID, dstUserID, state);
}
void CConfMainAction::ControlCamera(uint32_t srcUserID, uint32_t dstUserID, uint8_t controlCode,
                                    uint8_t mediaID) {
    m_Context.Writer().WriteControlCamera(srcUserID, dstUserID, controlCode, mediaID);
}
void CConfMainAction::AudioParamReq(uint32_t srcUserID, uint32_t dstUserID) {
    m_Context.Writer().WriteAudioParamReq(srcUserID, dstUserID);
}
void CConfMainAction::AudioParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteAudioParam& param) {
    m_Context.Writer().WriteAudioParamRep(srcUserID, dstUserID, param);
}
void CConfMainAction::SetAudioParam(uint32_t srcUserID, uint32_t dstUserID, AudioParam& param) {
    m_Context.Writer().WriteSetAudioParam(srcUserID, dstUserID, param);
}
void CConfMainAction::VideoParamReq(uint32_t srcUserID, uint32_t dstUserID) {
    m_Context.Writer().WriteVideoParamReq(srcUserID, dstUserID);
}
void CConfMainAction::VideoParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteVideoParam& param) {
    m_Context.Writer().WriteVideoParamRep(srcUserID, dstUserID, param);
}
void CConfMainAction::SetVideoParam(uint32_t srcUserID, uint32_t dstUserID, VideoParam& param,
                                    int8_t enableQos) {
    m_Context.Writer().WriteSetVideoParam(srcUserID, dstUserID, param, enableQos);
}
void CConfMainAction::SetVVDev(uint32_t srcUserID, uint32_t dstUserID, int32_t virtualDevice) {
    m_Context.Writer().WriteSetVVDev(srcUserID, dstUserID, virtualDevice);
}
void CConfMainAction::CameraParamReq(uint32_t srcUserID, uint32_t dstUserID) {
    m_Context.Writer().WriteCameraParamReq(srcUserID, dstUserID);
}
void CConfMainAction::CameraParamRep(uint32_t srcUserID, uint32_t dstUserID,
                                     std::list<RemoteCameraParam>& params) {
    m_Context.Writer().WriteCameraParamRep(srcUserID, dstUserID, params);
}
void CConfMainAction::SetCameraParam(uint32_t srcUserID, uint32_t dstUserID, RemoteCameraParam& param) {
    m_Context.Writer().WriteSetCameraParam(srcUserID, dstUserID, param);
}
void CConfMainAction::WndState(RoomWndState const& state, std::list<RECORD_VIDEOITEMPOS> const& positions,
                               int8_t validFullMode) {
    m_Context.Writer().WriteWndState(state, positions, validFullMode);
}
void CConfMainAction::ChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text,
                              tagLOGFONTA const& font) {
    m_Context.Writer().WriteChatMsg(srcUserID, dstUserID, color, text, font);
}
void CConfMainAction::RoomLock(uint8_t lock) {
    m_Context.Writer().WriteRoomLock(lock);
}
void CConfMainAction::RoomMode(uint8_t mode) {
    m_Context.Writer().WriteRoomMode(mode);
}
void CConfMainAction::RoomRecord(uint8_t record) {
    m_Context.Writer().WriteRoomRecord(record);
}
void CConfMainAction::UserDataState(uint32_t userID, uint8_t dataState) {
    m_Context.Writer().WriteUserDataState(userID, dataState);
}
void CConfMainAction::UserVNCState(uint32_t userID, uint8_t vncState) {
    m_Context.Writer().WriteUserVNCState(userID, vncState);
}
void CConfMainAction::UserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID) {
    m_Context.Writer().WriteUserMediaShare(userID, audioShareID, videoShareID);
}
void CConfMainAction::UserAudioOutMute(uint32_t userID, uint8_t mute) {
    m_Context.Writer().WriteUserAudioOutMute(userID, mute);
}
void CConfMainAction::UserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state) {
    m_Context.Writer().WriteUserPrivateTalkState(userID, dstUserID, state);
}
void CConfMainAction::UserVideoState(uint32_t userID, uint8_t mediaID, uint8_t state) {
    m_Context.Writer().WriteUserVideoState(userID, mediaID, state);
}
void CConfMainAction::UserAudioState(uint32_t userID, uint8_t mediaID, uint8_t state) {
    m_Context.Writer().WriteUserAudioState(userID, mediaID, state);
}
void CConfMainAction::UserAvInfo(uint32_t userID, AudioChannel& audio,
                                 std::map<uint32_t, VideoChannel>& videos) {
    m_Context.Writer().WriteUserAvInfo(userID, audio, videos);
}
void CConfMainAction::UserUpdateInfo(RoomUserInfo const& user) {
    m_Context.Writer().WriteUserUpdateInfo(user);
}
void CConfMainAction::UserWBMarkState(uint32_t userID, uint8_t markState) {
    m_Context.Writer().WriteUserWBMarkState(userID, markState);
}
void CConfMainAction::CloseRoom(int32_t reason, char const* description) {
    m_Context.Writer().WriteCloseRoom(reason, description);
}
void CConfMainAction::KickUser(uint32_t operatorUserID, uint32_t kickedUserID) {
    m_Context.Writer().WriteKickUser(operatorUserID, kickedUserID);
}
void CConfMainAction::InitComplete() {
    m_Context.Writer().WriteInitComplete();
}
void CConfMainAction::ReqOfflines() {
    m_Context.Writer().WriteReqOfflines();
}
void CConfMainAction::LogoutReq(uint32_t userID, uint32_t roomID, char const* roomSrvNodeID) {
    m_Context.Writer().WriteLogoutReq(userID, roomID, roomSrvNodeID);
}
void CConfMainAction::LoginReq(CLIENTTYPE clientType, TERMINALTYPE terminalType, char const* roomSrvNodeID,
                               uint32_t roomID, uint32_t userID, char const* userName, uint8_t userType,
                               char const* token, int32_t verifyMode, std::string roomPassword,
                               ClientCapability& capability, int32_t languageCode) {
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
void CConfMainAction::SetOSDParam(VideoOSDParam const& osd) {
    m_Context.Writer().WriteSetOSDParam(osd);
}
void CConfMainAction::StartQuickRollCall(uint32_t srcUserID, std::list<uint32_t> const& dstUsers,
                                         GUID const& guid, uint32_t duration) {
    m_Context.Writer().WriteStartQuickRollCall(srcUserID, dstUsers, guid, duration);
}
void CConfMainAction::StopQuickRollCall(uint32_t srcUserID, std::list<uint32_t> const& dstUsers,
                                        GUID const& guid) {
    m_Context.Writer().WriteStopQuickRollCall(srcUserID, dstUsers, guid);
}
void CConfMainAction::AckQuickRollCall(uint32_t srcUserID, uint32_t dstUserID, GUID const& guid) {
    m_Context.Writer().WriteAckQuickRollCall(srcUserID, dstUserID, guid);
}
void CConfMainAction::ReqChairRight(uint8_t applyOrGiveUp, char const* chairPassword) {
    m_Context.Writer().WriteReqChairRight(applyOrGiveUp, chairPassword);
}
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
void CConfMainAction::RoomEnableSaveWB(uint8_t enable) {
    m_Context.Writer().WriteRoomEnableSaveWB(enable);
}
void CConfMainAction::RoomReservePresenterVideo(uint8_t enable) {
    m_Context.Writer().WriteRoomReservePresenterVideo(enable);
}
void CConfMainAction::UserEnableChat(uint32_t userID, uint8_t enable) {
    m_Context.Writer().WriteUserEnableChat(userID, enable);
}
void CConfMainAction::VideoPollPreNotify(uint32_t srcUserID, uint32_t videoUserID, uint8_t mediaID,
                                         uint32_t remainTime) {
    m_Context.Writer().WriteVideoPollPreNotify(srcUserID, videoUserID, mediaID, remainTime);
}
void CConfMainAction::StartVote(uint32_t srcUserID, std::list<uint32_t>& dstUsers, CVoteInfo const& vote) {
    m_Context.Writer().WriteStartVote(srcUserID, dstUsers, vote);
}
void CConfMainAction::StopVote(uint32_t srcUserID, uint32_t voteID) {
    m_Context.Writer().WriteStopVote(srcUserID, voteID);
}
void CConfMainAction::CloseVote(uint32_t srcUserID, uint32_t voteID) {
    m_Context.Writer().WriteCloseVote(srcUserID, voteID);
}
void CConfMainAction::BrdVoteResult(uint32_t srcUserID, std::list<uint32_t>& dstUsers,
                                    CVoteInfo const& vote) {
    m_Context.Writer().WriteBrdVoteResult(srcUserID, dstUsers, vote);
}
void CConfMainAction::VoteResult(uint32_t srcUserID, uint32_t dstUserID, uint32_t voteID, int8_t giveUp,
                                 std::list<VoteItemResult> const& results) {
    m_Context.Writer().WriteVoteResult(srcUserID, dstUserID, voteID, giveUp, results);
}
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
void CConfMainAction::UserGroupState(uint32_t userID, uint8_t groupState) {
    m_Context.Writer().WriteUserGroupState(userID, groupState);
}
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

// ---- session, timer and file-list events ----

void CConfMainAction::OnSessionReconnecting(uint16_t sessionId) {
    if (m_pNotify) m_pNotify->OnSessionReconnecting(sessionId);
}
void CConfMainAction::OnSessionReconnected(uint16_t sessionId) {
    if (m_pNotify) m_pNotify->OnSessionReconnected(sessionId);
}
void CConfMainAction::OnSessionClosed(uint16_t sessionId) {
    // Whether to come back (the start-up's reconnect mode) is the user
    // interface's decision.
    if (m_pNotify) m_pNotify->OnSessionClosed(sessionId);
}
void CConfMainAction::OnTimer(uint32_t timerId) {
    m_Context.OnTimer(timerId);
}
void CConfMainAction::OnAddFile(WFILELISTITEM const* item) {
    if (m_pNotify) m_pNotify->OnAddFile(item);
}
void CConfMainAction::OnDelFile(GUID const* file) {
    if (m_pNotify) m_pNotify->OnDelFile(file);
}
void CConfMainAction::OnAddDir(WFILELISTITEM const* item) {
    if (m_pNotify) m_pNotify->OnAddDir(item);
}
void CConfMainAction::OnDelDir(GUID const* dir) {
    if (m_pNotify) m_pNotify->OnDelDir(dir);
}
void CConfMainAction::OnRenameRep(GUID const& file, wchar_t const* newName, uint16_t result) {
    if (m_pNotify) m_pNotify->OnRenameRep(file, newName, result);
}
void CConfMainAction::OnMoveFileRep(GUID const& file, GUID const& newParent, uint16_t result) {
    if (m_pNotify) m_pNotify->OnMoveFileRep(file, newParent, result);
}

// ---- users ----

bool CConfMainAction::MayHear(uint32_t userID, ClientConfig const& client) {
    const int32_t mode = client.ClientCapa.nClientMode;
    return userID != m_Context.UserManager().GetLocalUserID() && mode != 2 && mode != 3;
}

void CConfMainAction::OnUserEnter(std::vector<RoomUserInfo>& users) {
    ClientConfig client;
    m_Context.Config().ReadClientConfig(client);
    IUserManager& manager = m_Context.UserManager();
    const uint32_t localID = manager.GetLocalUserID();
    for (RoomUserInfo const& announced : users) {
        RoomUserInfo copy = announced;
        const uint32_t id = copy.dwUserID;
        RoomUserInfo stored;
        const bool known = manager.GetUser(id, stored);
        if (known) {
            KeepLocalFields(stored, copy, id == localID);
            manager.ModifyUser(id, copy);
        } else {
            copy.audioChannel.dwSourceID = 0;
            manager.AddUser(copy);
        }
        if (m_Context.HasMediaTransport() && MayHear(id, client)) {
            // One source per user: a re-announcement with audio keeps the
            // one it has, one without audio gives it back.
            if (copy.audioChannel.bState == kAudioPublished) {
                m_Context.StartRecvUserAudio(id);
            } else if (copy.audioChannel.dwSourceID != 0) {
                m_Context.StopRecvUserAudio(id);
            }
            manager.GetUser(id, copy);
        }
        if (!m_pNotify) continue;
        if (known) {
            m_pNotify->OnUserOnline(copy);
        } else {
            m_pNotify->OnUserEnter(copy);
        }
    }
}

void CConfMainAction::OnUserLeave(unsigned int userID) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    const bool known = manager.GetUser(userID, user);
    if (known) {
        if (m_Context.HasMediaTransport() &&
            (user.audioChannel.bState == kAudioPublished || user.audioChannel.dwSourceID != 0)) {
            m_Context.StopRecvUserAudio(userID);
        }
        manager.UserOffline(userID);
    }
    if (m_pNotify) m_pNotify->OnUserLeave(userID);
    if (known && user.bUserType != kUserStaysListed) manager.RemoveUser(userID);
}

void CConfMainAction::OnUserKicked(unsigned int kickID, unsigned int userID) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(kickID, user)) return;
    if (kickID != manager.GetLocalUserID()) {
        // Someone else was removed: for this client that user has left.
        confcfg::DesktopLog("User %u was kicked by %u.\n", kickID, userID);
        OnUserLeave(kickID);
        return;
    }
    m_Context.CloseMainSession();
    m_Context.CloseLoginSession();
    if (m_pNotify) m_pNotify->OnUserKicked(kickID);
}

void CConfMainAction::OnCloseRoom(int reason) {
    m_Context.ExitRoom();
    if (m_pNotify) m_pNotify->OnCloseRoom(reason);
}

void CConfMainAction::OnUserAVInfoState(unsigned int userID, signed char audioValid, signed char videoValid,
                                        AudioChannel& audio, std::map<unsigned int, VideoChannel>& videos) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    if (audioValid && audio.nOperation == 1) {
        confcfg::DesktopLog("On User Audio Info,UserID = %d,HasAudio = %d,Operation = %d,MediaID = %d.\n",
                            static_cast<int>(userID), audio.bHasAudio, 1, audio.bID);
        AudioChannel announced = audio;
        // The announcement says what the user publishes; whether this client
        // receives it, and the user's audio state, stay as they are.
        announced.dwSourceID = user.audioChannel.dwSourceID;
        announced.bState = user.audioChannel.bState;
        if (userID == manager.GetLocalUserID()) {
            announced.nCapDevIndex = user.audioChannel.nCapDevIndex;
            announced.bHasAudio = user.audioChannel.bHasAudio;
        }
        user.audioChannel = announced;
    }
    if (videoValid) {
        for (auto& [key, channel] : videos) {
            if (channel.nOperation == 2) {
                user.vclMgr.ModifyChannel(channel.bID, channel);
            } else if (channel.nOperation == 1) {
                channel.bRecvVideo = 0;
                user.vclMgr.AddChannel(channel);
            }
        }
    }
    manager.ModifyUser(userID, user);
    if (m_pNotify) m_pNotify->OnUserAVInfoState(userID);
}

void CConfMainAction::OnUserAudioState(unsigned int userID, unsigned char mediaID, unsigned char state) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    const uint8_t oldState = user.audioChannel.bState;
    ClientConfig client;
    m_Context.Config().ReadClientConfig(client);
    RoomUserInfo local;
    const bool haveLocal = manager.GetLocalUser(local);
    user.audioChannel.bState = state;
    manager.ModifyUser(userID, user);
    const bool inPrivateTalk = haveLocal && local.bPrivateTalkState == kPrivateTalkOn;
    if (!inPrivateTalk && MayHear(userID, client)) {
        if (state == kAudioPublished) {
            m_Context.StartRecvUserAudio(userID);
        } else if (oldState == kAudioPublished || user.audioChannel.dwSourceID != 0) {
            m_Context.StopRecvUserAudio(userID);
        }
    }
    if (m_pNotify) m_pNotify->OnUserAudioState(userID, mediaID, state);
}

void CConfMainAction::OnUserDataState(unsigned int userID, unsigned char state) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    user.bDataState = state;
    manager.ModifyUser(userID, user);
    if (userID == manager.GetLocalUserID()) m_Context.UpdateWBAccessMode();
    if (m_pNotify) m_pNotify->OnUserDataState(userID, state);
}

void CConfMainAction::OnUserVideoState(unsigned int userID, std::map<unsigned int, VideoChannel>& videos) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    for (auto& [key, channel] : videos) user.vclMgr.SetChannelState(channel.bID, channel.bState);
    manager.ModifyUser(userID, user);
    if (!m_pNotify) return;
    for (auto& [key, channel] : videos) m_pNotify->OnUserVideoState(userID, channel.bState, channel.bID);
}

void CConfMainAction::OnUserVNCState(unsigned int userID, unsigned char state) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    user.bVNCState = state;
    manager.ModifyUser(userID, user);
    if (m_pNotify) m_pNotify->OnUserVNCState(userID, state);
}

void CConfMainAction::OnUserWBMarkState(unsigned int userID, unsigned char state) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    user.bWBMarkState = state;
    manager.ModifyUser(userID, user);
    if (userID == manager.GetLocalUserID() && user.bDataState != kDataStateOn) m_Context.UpdateWBAccessMode();
    if (m_pNotify) m_pNotify->OnUserWBMarkState(userID, state);
}

void CConfMainAction::OnUserMediaShare(unsigned int userID, unsigned char audioShareID,
                                       unsigned char videoShareID) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    user.bAudioShareID = audioShareID;
    user.bVideoShareID = videoShareID;
    manager.ModifyUser(userID, user);
    if (m_pNotify) m_pNotify->OnUserMediaShare(userID, audioShareID, videoShareID);
}

void CConfMainAction::OnUserAudioOutMute(unsigned int userID, unsigned char mute) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    user.bAudioOutMute = mute;
    manager.ModifyUser(userID, user);
    if (userID == manager.GetLocalUserID()) m_Context.SetPlaySoftMute(static_cast<int8_t>(mute));
    if (m_pNotify) m_pNotify->OnUserAudioOutMute(userID, mute);
}

void CConfMainAction::OnUserUpdateInfo(const RoomUserInfo& announced) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(announced.dwUserID, user)) return;
    user.bSex = announced.bSex;
    user.strNickName = announced.strNickName;
    user.strTel = announced.strTel;
    user.strMobile = announced.strMobile;
    user.strEMail = announced.strEMail;
    manager.ModifyUser(user.dwUserID, user);
    if (m_pNotify) m_pNotify->OnUserUpdateInfo(user);
}

void CConfMainAction::OnUserRight(unsigned int userID, unsigned char right) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    user.bUserRight = right;
    manager.ModifyUser(userID, user);
    if (userID == manager.GetLocalUserID()) m_Context.UpdateWBAccessMode();
    if (m_pNotify) m_pNotify->OnUserRight(userID, right);
}

void CConfMainAction::OnUserEnableChat(unsigned int userID, signed char enable) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    user.bEnableChat = static_cast<uint8_t>(enable);
    manager.ModifyUser(userID, user);
    if (m_pNotify) m_pNotify->OnUserEnableChat(userID, enable);
}

void CConfMainAction::OnUserGroupStateMsg(unsigned int userID, unsigned char state) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (manager.GetUser(userID, user)) {
        if (state == kInGroupRoom && userID != manager.GetLocalUserID() &&
            (user.audioChannel.bState == kAudioPublished || user.audioChannel.dwSourceID != 0) &&
            m_Context.HasMediaTransport()) {
            m_Context.StopRecvUserAudio(userID);
            manager.GetUser(userID, user);
        }
        user.bGroupState = state;
        manager.ModifyUser(userID, user);
    }
    if (m_pNotify) m_pNotify->OnUserGroupStateMsg(userID, state);
}

// ---- private talk ----

void CConfMainAction::OnUserPrivateTalkState(unsigned int optUserID, unsigned int userID,
                                             unsigned int dstUserID, unsigned char state) {
    PRIVATETALKINFO info{optUserID, userID, dstUserID, state};
    if (m_pNotify) m_pNotify->OnProprcessUserPrivateTalkState(info);
    const bool idle = m_PrivateTalkQueue.empty();
    m_PrivateTalkQueue.push_back(info);
    // A change that comes in while one is applied waits its turn.
    if (!idle) return;
    while (!m_PrivateTalkQueue.empty()) {
        PRIVATETALKINFO next = m_PrivateTalkQueue.front();
        OnUserPrivateTalkState2(next.dwOptUserID, next.dwStateUserID, next.dwDstUserID,
                                next.bPrivateTalkState);
        if (!m_PrivateTalkQueue.empty()) m_PrivateTalkQueue.pop_front();
    }
}

void CConfMainAction::OnUserPrivateTalkState2(uint32_t optUserID, uint32_t userID, uint32_t dstUserID,
                                              uint8_t state) {
    IUserManager& manager = m_Context.UserManager();
    const uint32_t localID = manager.GetLocalUserID();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    const bool local = userID == localID;
    const uint32_t oldPartner = local ? user.dwPrivateTalkDstUserID : 0;
    const uint8_t oldState = user.bPrivateTalkState;
    user.bPrivateTalkState = state;
    user.dwPrivateTalkDstUserID = dstUserID;
    manager.ModifyUser(userID, user);

    if (state == 1 && local) {
        RoomUserInfo partner;
        if (manager.GetUser(dstUserID, partner)) {
            partner.bPrivateTalkState = 1;
            partner.dwPrivateTalkDstUserID = localID;
            manager.ModifyUser(dstUserID, partner);
        }
    }

    ClientConfig client;
    m_Context.Config().ReadClientConfig(client);
    const int32_t mode = client.ClientCapa.nClientMode;
    if (local && mode != 2 && mode != 3) {
        const uint32_t everyone = USERLIST_WITH_OFFLINE | USERLIST_WITH_GROUP | USERLIST_WITH_LOCAL;
        if (state == 0 && oldState == kPrivateTalkOn) {
            m_Context.StopRecvUserAudio(oldPartner);
            std::vector<RoomUserInfo> all;
            manager.GetUserList(all, everyone);
            for (RoomUserInfo const& u : all) {
                if (u.audioChannel.bState == kAudioPublished) m_Context.StartRecvUserAudio(u.dwUserID);
            }
        } else if (state == kPrivateTalkOn) {
            std::vector<RoomUserInfo> all;
            manager.GetUserList(all, everyone);
            for (RoomUserInfo const& u : all) {
                if (u.audioChannel.bState == kAudioPublished) m_Context.StopRecvUserAudio(u.dwUserID);
            }
            m_Context.StartRecvUserAudio(dstUserID);
        }
    }
    if (m_pNotify) m_pNotify->OnUserPrivateTalkState(optUserID, userID, dstUserID, state, oldState);
}

// ---- room switches ----

void CConfMainAction::OnSetRoomMode(unsigned char mode) {
    m_Context.CurRoomInfo().bRoomMode = mode;
    if (m_pNotify) m_pNotify->OnSetRoomMode(mode);
}
void CConfMainAction::OnSetRoomLock(unsigned char lock) {
    m_Context.CurRoomInfo().bRoomLock = lock;
    if (m_pNotify) m_pNotify->OnSetRoomLock(lock);
}
void CConfMainAction::OnSetRoomRecord(unsigned char record) {
    m_Context.CurRoomInfo().bEnableRecord = static_cast<int8_t>(record);
    if (m_pNotify) m_pNotify->OnSetRoomRecord(record);
}
void CConfMainAction::OnRoomEnableChat(signed char enable) {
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
    if (m_pNotify) m_pNotify->OnMeetingCharNotify(std::move(content), rollTime, fontColor);
}
void CConfMainAction::OnVNCControlState(unsigned int src, unsigned int dst, unsigned char state) {
    if (m_pNotify) m_pNotify->OnVNCControlState(src, dst, state);
}
void CConfMainAction::OnAudioParamRep(unsigned int src, unsigned int dst, RemoteAudioParam& param) {
    if (m_pNotify) m_pNotify->OnAudioParamRep(src, dst, param);
}
void CConfMainAction::OnVideoParamRep(unsigned int src, unsigned int dst, RemoteVideoParam& param) {
    if (m_pNotify) m_pNotify->OnVideoParamRep(src, dst, param);
}
void CConfMainAction::OnCameraParamRep(unsigned int src, unsigned int dst,
                                       std::list<RemoteCameraParam>& params) {
    if (m_pNotify) m_pNotify->OnCameraParamRep(src, dst, params);
}
void CConfMainAction::OnKnockUserNotify(unsigned int userID, const char* displayName, signed char online) {
    if (m_pNotify) m_pNotify->OnKnockUserNotify(userID, displayName, online);
}
void CConfMainAction::OnSendFileNotify(unsigned int src, GUID& fileGuid, std::string& name, unsigned int size,
                                       unsigned int checkCode, unsigned short srvAppID,
                                       std::string& srvAddrLink) {
    if (m_pNotify) m_pNotify->OnSendFileNotify(src, fileGuid, name, size, checkCode, srvAppID, srvAddrLink);
}
void CConfMainAction::OnTransDataFileStatus(unsigned int src, unsigned int dst, GUID& fileGuid,
                                            unsigned char recvState) {
    if (m_pNotify) m_pNotify->OnTransDataFileStatus(src, dst, fileGuid, recvState);
}
void CConfMainAction::OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) {
    if (m_pNotify) m_pNotify->OnAVMixParamRep(audio, video);
}
void CConfMainAction::OnSysMsg(int type, const char* msg) {
    if (m_pNotify) m_pNotify->OnSysMsg(type, msg);
}
void CConfMainAction::OnStartQuickRollCall(unsigned int src, const GUID& guid, unsigned int duration) {
    if (m_pNotify) m_pNotify->OnStartQuickRollCall(src, guid, duration);
}
void CConfMainAction::OnStopQuickRollCall(unsigned int src, const GUID& guid) {
    if (m_pNotify) m_pNotify->OnStopQuickRollCall(src, guid);
}
void CConfMainAction::OnAckQuickRollCall(unsigned int src, unsigned int dst, const GUID& guid) {
    if (m_pNotify) m_pNotify->OnAckQuickRollCall(src, dst, guid);
}
void CConfMainAction::OnReqChairRightRet(unsigned char chairRight, int result) {
    if (m_pNotify) m_pNotify->OnReqChairRightRet(chairRight, result);
}
void CConfMainAction::OnVideoPollPreNotify(unsigned int src, unsigned int userID, unsigned char mediaID,
                                           unsigned int remainTime) {
    if (m_pNotify) m_pNotify->OnVideoPollPreNotify(src, userID, mediaID, remainTime);
}
void CConfMainAction::OnStartVote(unsigned int src, const CVoteInfo& vote) {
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
    if (m_pNotify) m_pNotify->OnVoteResult(src, voteID, giveUp, results);
}
void CConfMainAction::OnUserEnterMainRoomRep(unsigned int srcUserID) {
    if (m_pNotify) m_pNotify->OnUserEnterMainRoomRep(srcUserID);
}

void CConfMainAction::OnOSDParamNoitfy(const VideoOSDParam& osd) {
    if (!m_Context.Config().WriteOSDParam(osd))
        confcfg::DesktopLog("The on-screen display setting was not saved.\n");
    if (m_pNotify) m_pNotify->OnOSDParamNoitfy(osd);
}

// ---- group rooms ----

void CConfMainAction::OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& rooms) {
    m_Context.AddGroupRoom(rooms);
    if (m_pNotify) m_pNotify->OnCreateGroupRoomMsg(rooms);
}
void CConfMainAction::OnUserEnterGroupRoomRep(unsigned int srcUserID, const GroupRoomInfo& room,
                                              unsigned char right) {
    m_Context.UpdateGroupRoomInfo(room);
    if (m_pNotify) m_pNotify->OnUserEnterGroupRoomRep(srcUserID, room, right);
}
void CConfMainAction::OnCloseGroupRoomMsg(std::list<unsigned int>& roomIDs) {
    m_Context.DelGroupRoom(roomIDs);
    if (m_pNotify) m_pNotify->OnCloseGroupRoomMsg(roomIDs);
}

// ---- settings asked for or set by other participants ----

bool CConfMainAction::MayChangeLocalDevices(uint32_t srcUserID) {
    if (srcUserID == kServerUserID) return true;
    RoomUserInfo source;
    return m_Context.UserManager().GetUser(srcUserID, source) && source.bUserRight == kChairRight;
}

void CConfMainAction::OnSetAudioParam(unsigned int src, unsigned int /*dst*/, AudioParam& param) {
    if (!MayChangeLocalDevices(src)) {
        confcfg::DesktopLog("Audio settings from user %u ignored: not a chair.\n", src);
        return;
    }
    AudioParam stored;
    m_Context.Config().ReadAudioParam(stored);
    inroom::ClampRemoteAudioParam(param, stored);
    m_Context.ApplyAudioParam(param);
    if (m_pNotify) m_pNotify->OnSetAudioParamByRemote(param);
}

void CConfMainAction::OnSetVideoParam(unsigned int src, unsigned int /*dst*/, signed char enableQos,
                                      VideoParam& param) {
    if (!MayChangeLocalDevices(src)) {
        confcfg::DesktopLog("Video settings from user %u ignored: not a chair.\n", src);
        return;
    }
    IConfConfig& config = m_Context.Config();
    NetworkParam net;
    config.ReadNetParam(net);
    const int8_t qos = enableQos ? 1 : 0;
    if (net.bEnableQos != qos) {
        net.bEnableQos = qos;
        config.WriteNetParam(net);
        m_Context.ApplyNetParam(net);
    }
    ClientConfig client;
    config.ReadClientConfig(client);
    inroom::ClampRemoteVideoParam(param, inroom::LimitsOf(client.config));
    std::printf("apply video param :w:%d,h%d,b:%d,f:%d.\n", param.nWidth, param.nHeigth, param.nBitrate,
                param.nFrameRate);
    m_Context.ApplyVideoParam(param);
    if (m_pNotify) m_pNotify->OnSetVideoParamByRemote(param);
}

void CConfMainAction::OnSetCameraParam(unsigned int /*src*/, unsigned int /*dst*/, RemoteCameraParam& param) {
    m_Context.ApplyCameraParem(param.param, static_cast<uint8_t>(param.nMediaID));
}

void CConfMainAction::OnAudioParamReq(unsigned int src, unsigned int dst) {
    RemoteAudioParam reply;
    if (!m_Context.GetAudioDeviceNames(reply.lsCapDevice, reply.lsPlayDevice)) return;
    m_Context.Config().ReadAudioParam(reply.param);
    m_Context.Writer().WriteAudioParamRep(dst, src, reply);
}

void CConfMainAction::OnVideoParamReq(unsigned int src, unsigned int dst) {
    if (!m_Context.HasVideoDevice(0)) return;
    IConfConfig& config = m_Context.Config();
    ClientConfig client;
    config.ReadClientConfig(client);
    NetworkParam net;
    config.ReadNetParam(net);
    const inroom::VideoLimits limits = inroom::LimitsOf(client.config);
    RemoteVideoParam reply;
    reply.nMaxVideoWidth = limits.nMaxWidth;
    reply.nMaxVideoHeight = limits.nMaxHeight;
    reply.nMaxBitrate = limits.nMaxBitrate / 1000;
    reply.nMaxFrameRate = limits.nMaxFrameRate;
    reply.nMaxQuality = 100;
    reply.bEnableQos = net.bEnableQos;
    VideoParam first;
    config.ReadVideoParam(first, 0);
    reply.nIndexCur = client.config.bEnableMultiVideo ? -1 : first.nCapDevIndex;

    int count = m_Context.GetVideoCapDeviceCount();
    if (count > MAX_VIDEOCHANNEL_COUNT) count = MAX_VIDEOCHANNEL_COUNT;
    if (count < 0) count = 0;
    confcfg::DesktopLog("OnVideoParamReq, Device Count = %d.\n", count);
    const int created = m_Context.GetVideoDevCount();
    for (int i = 0; i < count; ++i) {
        RemoteVideoParamItem item;
        m_Context.GetVideoCapDeviceName(i, item.szCapDevice);
        if (item.szCapDevice.size() >= kDeviceNameLength) item.szCapDevice.resize(kDeviceNameLength - 1);
        config.ReadVideoParam(item.param, static_cast<uint8_t>(i));
        int device = i < created ? i : 0;
        if (!m_Context.HasVideoDevice(device) && i == first.nCapDevIndex) device = 0;
        if (m_Context.HasVideoDevice(device) && item.param.nCapDevIndex == i)
            m_Context.GetVideoInputNames(device, item.lsInput);
        item.param.nCapDevIndex = i;
        reply.lsVideoParam.push_back(std::move(item));
    }
    m_Context.Writer().WriteVideoParamRep(dst, src, reply);
}

void CConfMainAction::OnCameraParamReq(unsigned int src, unsigned int /*dst*/) {
    int created = m_Context.GetVideoDevCount();
    if (created <= 0 || !m_Context.HasVideoDevice(0)) return;
    if (created > MAX_VIDEOCHANNEL_COUNT) created = MAX_VIDEOCHANNEL_COUNT;
    IConfConfig& config = m_Context.Config();
    std::list<RemoteCameraParam> cameras;
    for (int i = 0; i < created; ++i) {
        RemoteCameraParam camera;
        camera.nMediaID = i;
        VideoParam video;
        config.ReadVideoParam(video, static_cast<uint8_t>(i));
        m_Context.GetVideoCapDeviceName(video.nCapDevIndex, camera.strName);
        config.ReadCameraParam(camera.param, static_cast<uint8_t>(i));
        cameras.push_back(std::move(camera));
    }
    m_Context.Writer().WriteCameraParamRep(m_Context.UserManager().GetLocalUserID(), src, cameras);
}
