/*
 * Runs both room switches as event-driven procedures: Excute starts the work, and the outcome
 * reaches the notify object, often from a later event. Into a group room, the path goes from the
 * new session to OnSessionCreated, which sends the login, and on to OnLoginRep, which takes the
 * reply and starts the media login. The way back needs no room login and waits for the media
 * answer at most. The notify object must be set before Excute. The message handler passed to the
 * media login belongs to the procedure and is replaced on each run.
 */
#include "meetingcore/inroom/SwitchRoomActions.h"

#include <new>
#include <string>

#include "framecore/zarivuve/WUtf8.h"
#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/dispatch/IActionNotify.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/inroom/IRoomContext.h"
#include "meetingcore/inroom/InRoomMsgHandler.h"
#include "meetingcore/inroom/RoomLogin.h"
#include "platform/runloop/MainThread.h"

namespace {

// The room server asks for the room password.
constexpr int kRoomPasswordNeeded = 8457;

}  // namespace

// ---- shared ----

CSwitchRoomActionBase::CSwitchRoomActionBase(IRoomContext& context, SessionEventProcessor* processor)
    : m_Context(context), m_pEventProcessor(processor) {
    // The handler unregisters from the message manager: it goes before the
    // states are deleted.
    m_Context.AddWorkerStop(this, [this] {
        // The pointer is cleared as well, because Done, RenewMsgHandler and the destructor delete
        // it too.
        delete m_pMsgHandler;
        m_pMsgHandler = nullptr;
    });
}

CSwitchRoomActionBase::~CSwitchRoomActionBase() {
    // The registered callback captures this object, so it is withdrawn before anything is torn
    // down.
    m_Context.RemoveWorkerStop(this);
    Detach();
    delete m_pMsgHandler;
}

// The old handler is gone before the new one exists, so two never take results for the same
// procedure. Returns null when the allocation fails.
InRoomMsgHandler* CSwitchRoomActionBase::RenewMsgHandler() {
    delete m_pMsgHandler;
    m_pMsgHandler = new (std::nothrow) InRoomMsgHandler(this);
    return m_pMsgHandler;
}

void CSwitchRoomActionBase::Detach() {
    DetachConfEventCallback(m_pEventProcessor, this);
}

// Reached from StartupSuccess and from the cancel paths. A repeated call finds a null handler, and
// deleting null does nothing.
int CSwitchRoomActionBase::Done() {
    delete m_pMsgHandler;
    m_pMsgHandler = nullptr;
    Detach();
    return 1;
}

void CSwitchRoomActionBase::OnRoomLockedWaiting() {
    if (m_pNotify) m_pNotify->OnState(4);
}

void CSwitchRoomActionBase::OnAVMPLoginResult(int result) {
    // The counter is unsigned: without the test, an answer arriving at 0 would wrap it to
    // 4294967295 and success would no longer be reported. A failed media login counts as finished
    // too; its code is only logged.
    if (m_nLoginModuleCount > 0) --m_nLoginModuleCount;
    confcfg::DesktopLog("Login AV Server result = %d. m_nLoginModuleCount : %d\n", result,
                        static_cast<int>(m_nLoginModuleCount));
    OnInitCompleteNotifyServer();
}

void CSwitchRoomActionBase::OnInitCompleteNotifyServer() {
    confcfg::DesktopLog("OnInitCompleteNotifyServer. m_nLoginModuleCount : %d\n",
                        static_cast<int>(m_nLoginModuleCount));
    // Reached from the end of OnLoginRep and from the media answer. With a media login under way
    // the first call finds 1 and stays silent, and the answer lowers it to 0 and reports. With
    // none, the first call reports.
    if (m_nLoginModuleCount == 0 && m_Context.MainSessionID() != 0 && m_pNotify) m_pNotify->OnActionResult(0);
}

void CSwitchRoomActionBase::OnLoginFailed(int result) {
    confcfg::DesktopLog("OnLoginFailed :nResult:%d .\n", result);
    m_Context.CloseMainSession();
    // Asking for the password leaves the login session open and reports no result, so the
    // procedure is not ended by this refusal.
    if (result == kRoomPasswordNeeded) {
        if (m_pNotify) m_pNotify->InputRoomPassword(std::string());
        return;
    }
    if (m_Context.LoginSessionID() != 0) {
        IConfMsgWriter& writer = m_Context.Writer();
        RoomInfo& room = m_Context.CurRoomInfo();
        // The writer sends on the session it was last given, so it is pointed at the login session
        // first. The logout is written before that session closes.
        writer.SetSessionID(m_Context.LoginSessionID());
        writer.WriteFrontRoomLoginOutReq(room.strRoomNodeID.c_str(), room.dwRoomID);
        m_Context.CloseLoginSession();
    }
    if (m_pNotify) m_pNotify->OnActionResult(result);
}

// ---- into a group room ----

int CSwitchGroupRoomAction::Excute() {
    QV_ASSERT_MAIN_THREAD();
    // Refused before anything has changed, since no outcome could be reported.
    if (!m_pNotify) return 0;
    RenewMsgHandler();
    // Registered before the session is created, so that none of its events can come too early for
    // this object.
    if (m_pEventProcessor) m_pEventProcessor->SetConfEventCallback(this);
    RoomInfo& room = m_Context.CurRoomInfo();
    const std::string link = inroom::RoomServiceLink(room.lsService);
    // An empty link and a failed creation both end as id 0. That is reported like a connection
    // that fails later, and Excute still returns 1 because the notify object has been told.
    const uint16_t id = link.empty() ? 0 : m_Context.CreateRoomSession(link.c_str(), room.wRoomAppID);
    if (id == 0) {
        confcfg::DesktopLog("The group room's session could not be created.\n");
        OnSessionCreateFailed(0);
        return 1;
    }
    // OnSessionCreated compares its id with this one; if it were not stored here, the login would
    // never be sent.
    m_Context.MainSessionID() = id;
    if (m_pEventProcessor) m_pEventProcessor->SetSessionID(id);
    m_pNotify->OnState(2);
    m_pNotify->OnState(9);
    return 1;
}

int CSwitchGroupRoomAction::Cancel() {
    return Done();
}

void CSwitchGroupRoomAction::OnSessionCreated(uint16_t sessionId) {
    // Events of any other session are dropped, so the login goes out only on the session this
    // switch created.
    if (sessionId == 0 || sessionId != m_Context.MainSessionID()) return;
    IConfMsgWriter& writer = m_Context.Writer();
    writer.SetSessionID(sessionId);
    // The same name, type and password as the room start-up sent.
    inroom::WriteRoomLoginReq(writer, m_Context.Config(), m_Context.CurRoomInfo(),
                              m_Context.LoginParamCache());
}

void CSwitchGroupRoomAction::OnSessionClosed(uint16_t /*sessionId*/) {
    if (m_pNotify) m_pNotify->OnSessionClosed();
}

void CSwitchGroupRoomAction::OnSessionCreateFailed(uint16_t /*sessionId*/) {
    if (m_pNotify) m_pNotify->OnSessionCreateFailed();
}

void CSwitchGroupRoomAction::OnLoginRep(int result, std::list<DeptNodeInfo>& nodes,
                                        std::list<DeptNodeInfo>& depts, RoomInfo& reply,
                                        RoomConfig& roomConfig, RoomUserInfo& self,
                                        VideoParam& /*videoParam*/, RoomSrvInfo& servers) {
    confcfg::DesktopLog("OnLoginRoom Response,Result = %d.\n", result);
    if (result != 0) {
        OnLoginFailed(result);
        return;
    }
    RoomInfo& room = m_Context.CurRoomInfo();
    inroom::TakeRoomSettings(room, reply);
    // Done after the settings were taken, so a first entry holds them. A list that already has
    // entries is left alone.
    if (m_Context.RoomList().empty()) m_Context.RoomList().push_back(room);

    // The main room's configuration stays the container's: the return
    // applies it again.
    IConfConfig& config = m_Context.Config();
    // Adjusted before the read below, so the audio and video flags tested further down are those
    // valid in the group room.
    config.AdjustByRoomConfig(roomConfig);
    ClientConfig client;
    config.ReadClientConfig(client);

    IUserManager& users = m_Context.UserManager();
    RoomUserInfo local =
        inroom::AddRoomLocalUser(users, room, self, m_Context.LoginParamCache(), nodes, depts, 0);
    m_Context.RoomServers() = servers;

    // The count becomes 1 only if the media switch was started and a transport exists to answer
    // it. Otherwise it stays 0 and the call at the end reports success at once.
    m_nLoginModuleCount = 0;
    // The handler made in Excute can be missing after a failed allocation or a worker stop, so one
    // more attempt is made here.
    if (!m_pMsgHandler) RenewMsgHandler();
    if (m_pMsgHandler) {
        WBASE_NOTIFY notify;
        m_pMsgHandler->GetAVMPNotify(notify);
        if (m_Context.SwitchGroupRoom(&notify) && m_Context.HasMediaTransport()) m_nLoginModuleCount = 1;
    }

    // The devices keep running from the main room: nothing is started.
    if (client.config.bEnableAudio) local.audioChannel.bHasAudio = 1;
    if (client.config.bEnableVideo && m_Context.HasVideoDevice(0)) {
        const int count = m_Context.GetVideoDevCount();
        // With 3 devices the channels get ids 0, 1 and 2. Devices from MAX_VIDEOCHANNEL_COUNT on
        // get no channel.
        for (int i = 0; i < count && i < MAX_VIDEOCHANNEL_COUNT; ++i) {
            VideoChannel channel;
            channel.bID = static_cast<uint8_t>(i);
            channel.nOperation = 1;
            if (!client.bUseVirtualChannel) {
                std::wstring name;
                // If the lookup fails, the channel is still added, with its name unset.
                if (m_Context.GetVideoCapDeviceName(i, name))
                    channel.strName = ZARIVUVE::WideToUtf8Replacing(name);
            }
            channel.bHasVideo = 1;
            local.vclMgr.AddChannel(channel);
        }
    }
    // The user was added without these channels, so the record is written again, but only when
    // there is a channel to show.
    if (local.audioChannel.bHasAudio || local.vclMgr.GetChannelCount() > 0)
        users.ModifyUser(local.dwUserID, local);
    // Has to come last: with no media login pending it reports success, and by then the local user
    // must be complete.
    OnInitCompleteNotifyServer();
}

// ---- back to the main room ----

int CSwitchMainRoomAction::Excute() {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pNotify) return 0;
    m_pNotify->OnState(10);
    RoomConfig mainConfig = m_Context.RoomConfigOfRoom();
    m_Context.Config().AdjustByRoomConfig(mainConfig);

    IUserManager& mainUsers = m_Context.MainRoomUserManager();
    IUserManager& users = m_Context.UserManager();
    RoomUserInfo local;
    // The id is carried over in any case, but the record only if one was found, so no blank user
    // enters the list.
    const bool haveLocal = mainUsers.GetLocalUser(local);
    users.SetLocalUserID(mainUsers.GetLocalUserID());
    if (haveLocal) users.AddUser(local);

    InRoomMsgHandler* handler = RenewMsgHandler();
    bool loggingIn = false;
    if (handler) {
        WBASE_NOTIFY notify;
        handler->GetAVMPNotify(notify);
        // A media answer can be expected only when both hold.
        loggingIn = m_Context.SwitchMainRoom(&notify) && m_Context.HasMediaTransport();
    }
    // Without a pending answer nothing would call OnAVMPLoginResult, so success is reported here
    // and the switching state does not wait for good.
    if (!loggingIn) m_pNotify->OnActionResult(0);
    return 1;
}

int CSwitchMainRoomAction::Cancel() {
    m_Context.ExitRoom();
    return Done();
}

// Goes past the base class's login counter, which this procedure leaves at 0, and reports 0
// whatever the media result was.
void CSwitchMainRoomAction::OnAVMPLoginResult(int result) {
    confcfg::DesktopLog("Login AV Server result = %d.\n", result);
    if (m_pNotify) m_pNotify->OnActionResult(0);
}
