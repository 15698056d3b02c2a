/*
 * Takes the client into a room, out of it and back from a group room to the main room, and passes
 * session and file-list events on to the state's notify. Entering binds this object to the session
 * event processor and creates the room message handler before it writes to the server or reports
 * room flags; Done takes both away again. The return to the main room reuses the session kept open
 * meanwhile and replays the stored users through the ordinary event methods. SetNotify and
 * SetEventProcessor have to come first, or entering fails.
 */
#include "meetingcore/inroom/ConfMainAction.h"

#include <new>

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/inroom/IRoomContext.h"
#include "meetingcore/inroom/InRoomMsgHandler.h"
#include "platform/runloop/MainThread.h"

CConfMainAction::CConfMainAction(IRoomContext& context) : m_Context(context) {
    // The handler unregisters from the message manager: it goes before the
    // states are deleted.
    m_Context.AddWorkerStop(this, [this] {
        delete m_pMsgHandler;
        m_pMsgHandler = nullptr;
    });
}

CConfMainAction::~CConfMainAction() {
    // The registered function captures this object, so it is withdrawn before anything is torn
    // down.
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
    // Offline and group users are asked for too, since they may still hold a playback source.
    users.GetUserList(all, USERLIST_WITH_OFFLINE | USERLIST_WITH_GROUP);
    for (RoomUserInfo const& user : all) {
        // A source id of 0 means there is no playback to stop.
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
    // An existing handler is kept, so a repeated Attach does not create a second one. If the
    // allocation fails, the pointer stays null and entering goes on.
    if (!m_pMsgHandler) m_pMsgHandler = new (std::nothrow) InRoomMsgHandler(this);
}

// Lock and chat flags are reported only when they differ from unlocked and enabled; the last three
// are reported whatever their value. An unlocked room with only public chat off gives
// OnRoomEnablePubChat(0) and then those three calls.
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
    // Both checks come before Attach, so a failed entry leaves nothing bound.
    if (!m_pNotify) return 0;
    if (!m_pEventProcessor) {
        confcfg::DesktopLog("CConfMainAction::Excute: no session event processor.\n");
        return 0;
    }
    Attach(m_Context.MainSessionID());
    IConfMsgWriter& writer = m_Context.Writer();
    writer.WriteInitComplete();
    m_bAwaitingUserList = true;
    RoomUserInfo local;
    // A client with neither audio nor a video channel has no devices to announce.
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
    // A reference into the context, so its value must be copied before it is cleared. With 7 kept,
    // Attach gets 7, MainSessionID becomes 7 and the kept id 0.
    uint16_t& kept = m_Context.MainRoomSessionID();
    Attach(kept);
    m_Context.MainSessionID() = kept;
    kept = 0;

    // Must precede PushRoomSwitches, which reads the current room's flags.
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
    // The local user's states are replayed one by one, and only where they differ from the
    // default.
    if (mainUsers.GetLocalUser(local)) {
        const uint32_t id = local.dwUserID;
        if (local.audioChannel.bState != AudioState::kOff)
            OnUserAudioState(id, local.audioChannel.bID, local.audioChannel.bState);
        if (local.bAudioOutMute != 0) OnUserAudioOutMute(id, local.bAudioOutMute);
        if (local.bDataState != DataState::kNone) OnUserDataState(id, local.bDataState);
        if (local.bEnableChat == 0) OnUserEnableChat(id, 0);
    }
    // Cleared only now, because the lists and the local user above are read from it.
    mainUsers.Clear();

    IConfMsgWriter& writer = m_Context.Writer();
    // The writer is pointed at the main session before the group state is written, or the message
    // would go out on the session set earlier.
    writer.SetSessionID(m_Context.MainSessionID());
    writer.WriteUserGroupState(m_Context.CurRoomInfo().dwRoomUserID, 0);
    return 1;
}

int CConfMainAction::Cancel() {
    // The room is left while the callback and handler are still in place; Done removes them
    // afterwards.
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

// ---- session, timer and file-list events ----

void CConfMainAction::OnSessionReconnecting(uint16_t sessionId) {
    // Without a notify the event is dropped, here and in the other forwarding methods below.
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
