/*
 * Drives room entry as a chain of asynchronous requests: a step sends its request, records the
 * awaited reply in m_eWait through WaitFor, and the login reply callbacks drop whatever does not
 * match that wait before they start the next step. Session IDs, the current room and the cached
 * login parameters live in the container, so a later step depends on what earlier replies stored
 * there. The media and file sign-ins run side by side and are joined by a counter in
 * OnInitCompleteNotifyServer. A failed step usually leaves the room through the container and
 * tells the window; a missing component only marks the room as incomplete.
 */
#include "meetingcore/procedures/StartupRoomAction.h"

#include <algorithm>

#include "framecore/zarivuve/WUtf8.h"
#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/container/OwnedMsgHandler.h"
#include "meetingcore/dispatch/FileNotifyDispatcher.h"
#include "meetingcore/dispatch/IActionNotify.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/inroom/RoomLogin.h"
#include "meetingcore/log/DesktopLog.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/SessionMsgHandler.h"
#include "platform/runloop/MainThread.h"

using meetingcore::DesktopLogPrint;

CStartupRoomAction::CStartupRoomAction(CConfDataContainer* container, SessionEventProcessor* processor,
                                       ProcedureOptions options)
    : m_pEventProcessor(processor), m_pContainer(container), m_Options(std::move(options)) {
    m_pReplyTimer = MakeReplyTimer(m_Options);
    // The registered function captures this, which is why the destructor takes it back before
    // anything else.
    m_pContainer->AddWorkerStop(this, [this]() { Done(); });
}

CStartupRoomAction::~CStartupRoomAction() {
    m_pContainer->RemoveWorkerStop(this);
    m_ClientUpdate.Stop();
    delete m_pMsgHandler;
    m_pMsgHandler = nullptr;
    // The timer's function also captures this, so it must not fire once the object is gone.
    m_pReplyTimer->Cancel();
    Detach();
}

void CStartupRoomAction::Detach() {
    DetachConfEventCallback(m_pEventProcessor, this);
}

// An ID of 0 stands for no session in the container. Without the first test, an event carrying 0
// would match whichever of the two sessions is not open.
bool CStartupRoomAction::IsOwnSession(uint16_t sessionId) const {
    return sessionId != 0 &&
           (sessionId == m_pContainer->m_wLoginSessionID || sessionId == m_pContainer->m_wMainSessionID);
}

// m_eWait is both the filter for replies and the record that OnReplyTimeout reads to learn which
// step went unanswered, so steps change it here and not directly.
void CStartupRoomAction::WaitFor(Wait what) {
    m_eWait = what;
    // A locked room waits for the chair, not for the server: the user may
    // wait as long as he likes, and cancel.
    if (what == Wait::Nothing || what == Wait::Admission) {
        m_pReplyTimer->Cancel();
        return;
    }
    m_pReplyTimer->Start(m_Options.replyTimeoutMs, [this]() { OnReplyTimeout(); });
}

// Returns 0 only when no window is attached. A start that fails later still returns 1, because the
// failure goes to the window through m_pNotify.
int CStartupRoomAction::Excute() {
    QV_ASSERT_MAIN_THREAD();
    DesktopLogPrint("CStartupRoomAction::Excute.\n");
    if (!m_pNotify) return 0;
    // A second attempt on the same object must not report the missing media or files of the first.
    m_bMediaFailed = m_bFileFailed = false;
    m_bWaitAVMP = m_bWaitFile = false;
    m_nLoginModuleCount = 0;
    if (m_nStartupMode == 1) {
        LoginFrontRoom();
    } else {
        CheckUpdate();
    }
    return 1;
}

// Done alone leaves the sessions and the room untouched, which is what StartupSuccess needs;
// cancelling therefore calls ExitRoom first.
int CStartupRoomAction::Cancel() {
    DesktopLogPrint("CStartupRoomAction::Cancel.\n");
    m_pContainer->ExitRoom();
    return Done();
}

int CStartupRoomAction::Done() {
    DesktopLogPrint("CStartupRoomAction::Done.\n");
    m_ClientUpdate.Stop();
    delete m_pMsgHandler;
    m_pMsgHandler = nullptr;
    // With the wait at Nothing and both component flags cleared, login replies and sign-in answers
    // that still arrive are dropped by their callbacks.
    WaitFor(Wait::Nothing);
    m_bWaitAVMP = m_bWaitFile = false;
    m_nLoginModuleCount = 0;
    Detach();
    return 1;
}

void CStartupRoomAction::ExitStartupMeetingRoom() {
    Cancel();
    // Comes after Cancel, so the procedure has stopped waiting and has detached before the state
    // changes.
    if (m_pContainer->m_pStateController) m_pContainer->m_pStateController->setCurState(ConfState_None);
}

void CStartupRoomAction::InputLoginPwd(const std::string& password) {
    if (password.empty()) {
        if (m_pNotify) m_pNotify->InputRoomPassword(std::string());
        return;
    }
    // The service list from the front room login is still in m_CurRoomInfo, so the retry opens the
    // room session directly and does not ask the front server again.
    m_pContainer->m_LoginParamCache.strRoomPassword = password;
    CreateMainSession();
}

// 1. The update check (full sequence only).
void CStartupRoomAction::CheckUpdate() {
    const bool started =
        StartUpdateCheck(*m_pContainer, m_ClientUpdate, m_pMsgHandler, this, m_Options, [this]() {
            if (m_pNotify) m_pNotify->OnState(1);
        });
    // A check that could not be started is reported like one that failed, as a session that could
    // not be created.
    if (!started && m_pNotify) m_pNotify->OnSessionCreateFailed();
}

// 2. Its result.
void CStartupRoomAction::OnUpdateResult(int result) {
    QV_ASSERT_MAIN_THREAD();
    DesktopLogPrint("CStartupRoomAction::OnUpdateResult : %d.\n", result);
    // Stored before the switch, since the no-update case opens the login session from this
    // container at once. An empty link keeps the cached one.
    if (!m_ClientUpdate.GetAddrLink().empty())
        m_pContainer->m_LoginParamCache.strLoginAddrLink = m_ClientUpdate.GetAddrLink();
    switch (result) {
        case UPDATE_RESULT_NONE:
            CreateLoginSession();
            break;
        case UPDATE_RESULT_NOLINK:
        case UPDATE_RESULT_FAILED:
            if (m_pNotify) m_pNotify->OnSessionCreateFailed();
            break;
        // The sequence stops here until the window decides; StartupMeetingRoomWithOutCheckUpdate
        // is the entry that goes on to the login session. The first argument is 1 for a required
        // update and 0 for an optional one.
        case UPDATE_RESULT_OPTIONAL:
        case UPDATE_RESULT_REQUIRED:
            if (m_pNotify)
                m_pNotify->OnNeedUpdate(result == UPDATE_RESULT_REQUIRED ? 1 : 0,
                                        m_ClientUpdate.GetNewVersion(), m_ClientUpdate.GetDownloadURLs());
            break;
        default:
            break;
    }
}

// 3. The login session.
void CStartupRoomAction::CreateLoginSession() {
    if (!m_pNotify) return;
    CConfDataContainer& c = *m_pContainer;
    // Set before the session is opened, so that its events find this object; the failure branch
    // below takes it back.
    if (m_pEventProcessor) m_pEventProcessor->SetConfEventCallback(this);
    const uint16_t id = OpenLoginSession(c);
    if (id == 0) {
        Detach();
        m_pNotify->OnSessionCreateFailed();
        return;
    }
    if (m_pEventProcessor) m_pEventProcessor->SetSessionID(id);
    // OnSessionCreated recognises the session by this value, so it has to be stored before that
    // event is handled.
    c.m_wLoginSessionID = id;
    // The login request itself is only written in OnSessionCreated, so this one timeout covers
    // both opening the session and the reply.
    WaitFor(Wait::FrontUserLogin);
}

// 4. A session is up; 9. the room session is up.
void CStartupRoomAction::OnSessionCreated(uint16_t sessionId) {
    CConfDataContainer& c = *m_pContainer;
    DesktopLogPrint("OnSessionCreated :wSessionID:%ld .\n", static_cast<long>(sessionId));
    if (sessionId == 0) return;
    if (sessionId == c.m_wMainSessionID) {
        if (m_pNotify) m_pNotify->OnState(3);
        LoginMeetingRoom();
        return;
    }
    // In mode 1 the user has signed in already and the login session is merely reused, so no user
    // login is sent.
    if (sessionId == c.m_wLoginSessionID && m_nStartupMode == 0) WriteFrontUserLogin(c);
}

// 5. The front user login reply.
void CStartupRoomAction::OnFrontUserLoginRep(int result, LocalDoMainInfo& info) {
    CConfDataContainer& c = *m_pContainer;
    DesktopLogPrint("OnFront Login Response,result = %d,userid = %d.\n", result,
                    static_cast<int>(info.LocalUserID));
    if (m_nStartupMode == 1 || m_eWait != Wait::FrontUserLogin) return;
    WaitFor(Wait::Nothing);
    if (result == 0) {
        // Must precede LoginFrontRoom, which may take the room's node ID from this record.
        c.GetLocalDoMainInfo() = info;
        LoginFrontRoom();
        return;
    }
    c.ExitRoom();
    if (m_pNotify) m_pNotify->OnActionResult(result);
}

// 6. The front room login.
void CStartupRoomAction::LoginFrontRoom() {
    CConfDataContainer& c = *m_pContainer;
    // Mode 1 relies on a session opened earlier, which may have been closed by now.
    if (c.m_wLoginSessionID == 0) {
        if (m_pNotify) m_pNotify->OnSessionClosed();
        return;
    }
    if (m_pEventProcessor) {
        // In mode 1 CreateLoginSession has not run, so the events of the open session are directed
        // to this object here.
        m_pEventProcessor->SetConfEventCallback(this);
        m_pEventProcessor->SetSessionID(c.m_wLoginSessionID);
    }
    // A room without a node ID is looked up in the user's own node.
    if (c.m_CurRoomInfo.strRoomNodeID.empty())
        c.m_CurRoomInfo.strRoomNodeID = c.GetLocalDoMainInfo().LocalNodeID;
    ClientConfig config;
    c.m_pConfConfig->ReadClientConfig(config);
    c.m_ConfMsgProcessor.SetSessionID(c.m_wLoginSessionID);
    c.m_ConfMsgProcessor.WriteFrontRoomLoginReq(c.m_CurRoomInfo.strRoomNodeID.c_str(),
                                                c.m_CurRoomInfo.dwRoomID, config.wRoomAppID);
    WaitFor(Wait::FrontRoomLogin);
}

// 7. Its reply.
void CStartupRoomAction::OnFrontRoomLoginRep(int result, RoomInfo& room) {
    CConfDataContainer& c = *m_pContainer;
    DesktopLogPrint("OnFrontRoom Login Response,Result = %d.\n", result);
    if (m_eWait != Wait::FrontRoomLogin || c.m_wLoginSessionID == 0) return;
    WaitFor(Wait::Nothing);
    // Admission without a service list is no success, because CreateMainSession builds the room
    // server's link from that list.
    if (result == 0 && !room.lsService.empty()) {
        RoomInfo& cur = c.m_CurRoomInfo;
        // Copied field by field, so that members not taken from the reply, such as wRoomAppID,
        // keep their values; CreateMainSession still needs that one.
        cur.dwRoomID = room.dwRoomID;
        cur.strRoomNodeID = room.strRoomNodeID;
        cur.nVerifyMode = room.nVerifyMode;
        cur.bUserRight = room.bUserRight;
        cur.dwRoomUserID = room.dwRoomUserID;
        cur.strToken = room.strToken;
        cur.strRoomSrvNodeID = room.strRoomSrvNodeID;
        cur.lsService = room.lsService;
        NetworkParam net = c.m_NetworkParamCache;
        c.ApplyNetParam(net);
        c.CloseLoginSession();
        CreateMainSession();
        return;
    }
    // Result 0 gets here only with an empty service list. It is replaced because OnActionResult(0)
    // would tell the window that the room was entered.
    if (result == 0) {
        DesktopLogPrint("OnFrontRoom Login Response,Result = %d,Not Found Service List.\n", result);
        result = CONF_ERR_NO_ROOM_SERVER;
    }
    // The logout has to be written while the login session is still open, hence before ExitRoom.
    c.m_ConfMsgProcessor.SetSessionID(c.m_wLoginSessionID);
    c.m_ConfMsgProcessor.WriteFrontRoomLoginOutReq(c.m_CurRoomInfo.strRoomNodeID.c_str(),
                                                   c.m_CurRoomInfo.dwRoomID);
    c.ExitRoom();
    if (m_pNotify) m_pNotify->OnActionResult(result);
}

// 8. The room session.
void CStartupRoomAction::CreateMainSession() {
    CConfDataContainer& c = *m_pContainer;
    DesktopLogPrint("CreateMainSession.\n");
    // The password entries come here directly and depend on the list an earlier front room login
    // stored.
    if (c.m_CurRoomInfo.lsService.empty()) return;
    if (m_pEventProcessor) m_pEventProcessor->SetConfEventCallback(this);
    WBASE_NOTIFY notify{};
    if (c.m_pSessionMsgHandler) c.m_pSessionMsgHandler->GetSessionNotify(notify);
    const std::string link = inroom::RoomServiceLink(c.m_CurRoomInfo.lsService);
    // A room session left from an earlier attempt (the password prompt
    // closes it; a repeated event would not) is not kept twice.
    if (c.m_wMainSessionID != 0) c.CloseMainSession();
    // A missing session manager or message handler gives 0, the same as a refused session, so both
    // end in the one failure branch below.
    const uint16_t id = c.m_pSessionManager && c.m_pSessionMsgHandler
                            ? c.m_pSessionManager->CreateSession(link.c_str(), SESSIONTYPE_RELIABLE,
                                                                 c.m_CurRoomInfo.wRoomAppID, &notify)
                            : 0;
    if (id == 0) {
        OnSessionCreateFailed(0);
        return;
    }
    c.m_wMainSessionID = id;
    if (m_pEventProcessor) m_pEventProcessor->SetSessionID(id);
    if (m_pNotify) m_pNotify->OnState(2);
    // Covers opening the room session as well as the login reply, since the login is only sent
    // once the session is up.
    WaitFor(Wait::RoomLogin);
}

// 9. The room login.
void CStartupRoomAction::LoginMeetingRoom() {
    CConfDataContainer& c = *m_pContainer;
    // The message processor is shared by both sessions and was last pointed at the login session
    // by the front room login.
    c.m_ConfMsgProcessor.SetSessionID(c.m_wMainSessionID);
    inroom::WriteRoomLoginReq(c.m_ConfMsgProcessor, *c.m_pConfConfig, c.m_CurRoomInfo, c.m_LoginParamCache);
}

// 10. A locked room: the chair admits the user.
void CStartupRoomAction::OnRoomLockedWaiting() {
    // A repeated notice finds the wait at Admission and is ignored, so step 4 is reported once per
    // login.
    if (m_eWait != Wait::RoomLogin) return;
    DesktopLogPrint("CStartupRoomAction: the room is locked, waiting to be admitted.\n");
    WaitFor(Wait::Admission);
    if (m_pNotify) m_pNotify->OnState(4);
}

// 11. The room login reply.
void CStartupRoomAction::OnLoginRep(int result, std::list<DeptNodeInfo>& nodes,
                                    std::list<DeptNodeInfo>& depts, RoomInfo& room, RoomConfig& config,
                                    RoomUserInfo& self, VideoParam& videoParam, RoomSrvInfo& servers) {
    CConfDataContainer& c = *m_pContainer;
    DesktopLogPrint("OnLoginRoom Response,Result = %d.\n", result);
    // The reply comes either straight after the request or after the chair has admitted the user,
    // so both waits are valid here.
    if ((m_eWait != Wait::RoomLogin && m_eWait != Wait::Admission) || c.m_wMainSessionID == 0) return;
    WaitFor(Wait::Nothing);
    if (result != 0) {
        OnLoginFailed(result);
        return;
    }
    RoomInfo& cur = c.m_CurRoomInfo;
    inroom::TakeRoomSettings(cur, room);
    cur.bWaterMarkState = room.bWaterMarkState;
    // A list that is already filled, for example by the room selection, is left alone.
    if (c.m_lsRoomInfo.empty()) c.m_lsRoomInfo.push_back(cur);

    c.GetRoomConfig() = config;
    c.m_pConfConfig->AdjustByRoomConfig(config);
    ClientConfig client;
    // Read after AdjustByRoomConfig, because this copy supplies the video limits and the device
    // switches used below.
    c.m_pConfConfig->ReadClientConfig(client);

    RoomUserInfo local =
        inroom::AddRoomLocalUser(c.m_UserManager, cur, self, c.m_LoginParamCache, nodes, depts, 1);
    c.GetRoomSrvInfo() = servers;

    if (m_pNotify) m_pNotify->OnState(5);
    m_nLoginModuleCount = 0;
    InitRoom();

    // The camera settings are written to the configuration before StartLocalDevices sets up the
    // cameras.
    if (cur.bUserSrvAVSetting) TakeServerVideoParam(videoParam, client.config);
    StartLocalDevices(client, local);
    if (m_pNotify) m_pNotify->OnState(8);
    DesktopLogPrint("Starting initialize room.\n");
    // StartLocalDevices changed only this copy of the user's record. It is written back when there
    // is a microphone or at least one camera entry.
    if (local.audioChannel.bHasAudio || local.vclMgr.GetChannelCount() > 0)
        c.m_UserManager.ModifyUser(local.dwUserID, local);
    // Called directly because there may be no sign-in to wait for: with the count at 0 it reports
    // success at once, otherwise it starts the wait.
    OnInitCompleteNotifyServer();
}

// The room's video setting, within this client's limits, for every camera.
void CStartupRoomAction::TakeServerVideoParam(const VideoParam& videoParam, const RoomConfig& limits) {
    CConfDataContainer& c = *m_pContainer;
    for (int i = 0; i < c.m_nVideoDevCount && i < MAX_VIDEOCHANNEL_COUNT; ++i) {
        VideoParam param;
        c.m_pConfConfig->ReadVideoParam(param, static_cast<uint8_t>(i));
        // The unsigned comparison also tames a negative value. A room width of 1920 with a limit
        // of 1280 gives 1280; a width of -1 becomes 4294967295 and so ends at the limit too.
        param.nWidth =
            static_cast<int32_t>(std::min(static_cast<uint32_t>(videoParam.nWidth), limits.dwVideoWidth));
        param.nHeigth =
            static_cast<int32_t>(std::min(static_cast<uint32_t>(videoParam.nHeigth), limits.dwVideoHeight));
        param.nEncoderID = videoParam.nEncoderID;
        param.nEncoderMode = 2;
        param.nVBRQuality = videoParam.nVBRQuality;
        // The limit is applied before scaling: a room value of 1500 with a limit of 1000 is stored
        // as 1000000.
        param.nBitrate = static_cast<int32_t>(
            std::min(static_cast<uint32_t>(videoParam.nBitrate), limits.dwVideoBitrate) * 1000);
        c.m_pConfConfig->WriteVideoParam(param, static_cast<uint8_t>(i));
    }
}

// The microphone and the cameras, each entered in the local user's record.
void CStartupRoomAction::StartLocalDevices(const ClientConfig& client, RoomUserInfo& local) {
    CConfDataContainer& c = *m_pContainer;
    if (client.config.bEnableAudio) {
        if (m_pNotify) m_pNotify->OnState(6);
        DesktopLogPrint("Starting initialize audio device.\n");
        // A microphone that does not start is only recorded in the user's record; the start-up
        // goes on.
        local.audioChannel.bHasAudio = c.StartAudioDevices() ? 1 : 0;
        DesktopLogPrint("Finished initialize audio device.\n");
        c.InitAudioDevName();
    }
    if (!client.config.bEnableVideo) return;
    if (m_pNotify) m_pNotify->OnState(7);
    DesktopLogPrint("Starting initialize video device.\n");
    // The first device object is asked for the names of all cameras, so without it no channel is
    // entered.
    if (c.m_pVideoDevice[0]) {
        for (int i = 0; i < c.m_nVideoDevCount && i < MAX_VIDEOCHANNEL_COUNT; ++i) {
            VideoChannel channel;
            channel.bID = static_cast<uint8_t>(i);
            channel.nOperation = 1;
            channel.bState = VideoState::kOff;
            channel.bRecvVideo = 0;
            if (!client.bUseVirtualChannel) {
                wchar_t name[256] = {};
                if (SUCCEEDED(c.m_pVideoDevice[0]->GetCapDeviceInfo(i, name, 256))) {
                    // A name that fills the whole buffer might come without a terminator, and the
                    // conversion reads up to one.
                    name[255] = L'\0';
                    channel.strName = ZARIVUVE::WideToUtf8Replacing(name);
                }
            }
            // The channel is added even when the camera could not be set up, then with bHasVideo
            // at 0, so channel numbers keep matching camera indexes.
            channel.bHasVideo = c.SetVideoDeviceParam(static_cast<uint8_t>(i)) ? 1 : 0;
            local.vclMgr.AddChannel(channel);
        }
    }
    DesktopLogPrint("Finished initialize video device.\n");
}

// Component creation: media transport and devices, file manager, whiteboard.
void CStartupRoomAction::InitRoom() {
    CConfDataContainer& c = *m_pContainer;
    DesktopLogPrint("Starting initialize component.\n");
    const bool created = c.CreateComponent();
    ClientConfig client;
    c.m_pConfConfig->ReadClientConfig(client);
    // A client with audio and video both switched off loses nothing when the media transport
    // fails, so this is not reported to it.
    const bool wantsMedia = client.config.bEnableAudio || client.config.bEnableVideo;
    // A media transport that failed does not keep the file manager and the
    // whiteboard from starting; the window is told the room has no media.
    if (!created && wantsMedia) m_bMediaFailed = true;

    delete m_pMsgHandler;
    m_pMsgHandler = new OwnedCommonMsgHandler(this);

    if (created && c.m_pMultiAVMP) {
        WBASE_NOTIFY notify;
        m_pMsgHandler->GetAVMPNotify(notify);
        DesktopLogPrint("LoginMediaAVMP.\n");
        if (c.LoginMediaAVMP(&notify)) {
            // Flag and count rise together, and only for a sign-in that was really started. With
            // both started the count is 2; the file answer makes it 1, the media answer 0, and
            // that completes the room.
            m_bWaitAVMP = true;
            ++m_nLoginModuleCount;
            DesktopLogPrint("CConfDataContainer::getInstance()->GetMultiAVMP(). m_nLoginModuleCount:%d\n",
                            m_nLoginModuleCount);
        }
    }

    DesktopLogPrint("Initializing file manager component.\n");
    // The requester ID is given to the dispatcher before InitFileComponent starts the sign-in it
    // belongs to.
    if (FileNotifyDispatcher* files = c.GetFileNotifyDispatcher())
        files->SetLoginRequester(m_pMsgHandler->GetRequesterID());
    if (c.InitFileComponent()) {
        m_bWaitFile = true;
        ++m_nLoginModuleCount;
        DesktopLogPrint("CConfDataContainer::getInstance()->GetFileManager(). m_nLoginModuleCount:%d\n",
                        m_nLoginModuleCount);
    }

    DesktopLogPrint("Initializing whiteboard component.\n");
    WBASE_NOTIFY wb;
    m_pMsgHandler->GetWBNotify(wb);
    // The whiteboard raises no count, so completion does not wait for it.
    c.InitWBComponent(&wb);
    DesktopLogPrint("Finished initialize component.\n");
}

// 12. The component sign-ins.
void CStartupRoomAction::OnAVMPLoginResult(int result) {
    // The counter is unsigned: an extra answer at 0 would wrap it to 4294967295, and completion
    // would not be reached.
    if (!m_bWaitAVMP) return;
    m_bWaitAVMP = false;
    --m_nLoginModuleCount;
    if (result != 0) m_bMediaFailed = true;
    DesktopLogPrint("Login AV Server result = %d. m_nLoginModuleCount : %d\n", result, m_nLoginModuleCount);
    OnInitCompleteNotifyServer();
}

void CStartupRoomAction::OnFileServerLoginResult(int result) {
    if (!m_bWaitFile) return;
    m_bWaitFile = false;
    --m_nLoginModuleCount;
    if (result != 0) {
        m_bFileFailed = true;
        // The file manager is logged out, but the room stays open without shared files.
        if (m_pContainer->m_pFileManager) m_pContainer->m_pFileManager->Logout();
    }
    DesktopLogPrint("Login File Server Result = %d. m_nLoginModuleCount : %d\n", result, m_nLoginModuleCount);
    OnInitCompleteNotifyServer();
}

// 13. Completion.
void CStartupRoomAction::OnInitCompleteNotifyServer() {
    DesktopLogPrint("OnInitCompleteNotifyServer. m_nLoginModuleCount : %d\n", m_nLoginModuleCount);
    if (m_nLoginModuleCount != 0) {
        // The timer starts only on the first pass. When one component has answered and the other
        // has not, the remaining one does not get a fresh timeout.
        if (m_eWait != Wait::ComponentLogins) WaitFor(Wait::ComponentLogins);
        return;
    }
    WaitFor(Wait::Nothing);
    // The room session may have gone in the meantime, and then there is no entry to report.
    if (m_pContainer->m_wMainSessionID == 0) return;
    DesktopLogPrint("Finished to startup room.\n");
    if (m_pNotify) {
        if (m_bMediaFailed) m_pNotify->OnState(STARTUP_STEP_MEDIA_FAILED);
        if (m_bFileFailed) m_pNotify->OnState(STARTUP_STEP_FILE_FAILED);
        m_pNotify->OnActionResult(0);
    }
}

void CStartupRoomAction::OnLoginFailed(int result) {
    CConfDataContainer& c = *m_pContainer;
    DesktopLogPrint("OnLoginFailed :nResult:%d .\n", result);
    c.CloseMainSession();
    // ExitRoom is not called here, so the room and its service list survive for the retry through
    // InputLoginPwd.
    if (result == CONF_ERR_ROOM_PASSWORD) {
        if (m_pNotify) m_pNotify->InputRoomPassword(std::string());
        return;
    }
    // After a normal front room login this session was closed already; the logout is sent only if
    // it is still open.
    if (c.m_wLoginSessionID != 0) {
        c.m_ConfMsgProcessor.SetSessionID(c.m_wLoginSessionID);
        c.m_ConfMsgProcessor.WriteFrontRoomLoginOutReq(c.m_CurRoomInfo.strRoomNodeID.c_str(),
                                                       c.m_CurRoomInfo.dwRoomID);
        c.CloseLoginSession();
    }
    if (m_pNotify) m_pNotify->OnActionResult(result);
}

void CStartupRoomAction::OnSessionCreateFailed(uint16_t sessionId) {
    DesktopLogPrint("OnSessionCreateFailed :wSessionID:%ld .\n", static_cast<long>(sessionId));
    // 0: the room session could not even be asked for.
    if (sessionId != 0 && !IsOwnSession(sessionId)) return;
    WaitFor(Wait::Nothing);
    m_pContainer->ExitRoom();
    if (m_pNotify) m_pNotify->OnSessionCreateFailed();
}

void CStartupRoomAction::OnSessionClosed(uint16_t sessionId) {
    DesktopLogPrint("OnSessionClosed :wSessionID:%ld .\n", static_cast<long>(sessionId));
    if (!IsOwnSession(sessionId)) return;
    // Compared before ExitRoom, and only a closed session that the processor currently serves
    // gives up the callback.
    if (m_pEventProcessor && sessionId == m_pEventProcessor->GetSessionID()) Detach();
    WaitFor(Wait::Nothing);
    m_pContainer->ExitRoom();
    if (m_pNotify) m_pNotify->OnSessionClosed();
}

void CStartupRoomAction::OnUserEnterGroupRoomRep(unsigned int /*srcUserID*/, const GroupRoomInfo& info,
                                                 unsigned char /*right*/) {
    // Independent of the sequence, so it is stored whatever the procedure is waiting for.
    m_pContainer->UpdateGroupRoomInfo(info);
}

void CStartupRoomAction::OnReplyTimeout() {
    CConfDataContainer& c = *m_pContainer;
    const Wait what = m_eWait;
    // Set directly because the timer has already fired; the old value was saved first, since it
    // decides between the two outcomes below.
    m_eWait = Wait::Nothing;
    DesktopLogPrint("CStartupRoomAction: no reply within %u ms (step %d).\n", m_Options.replyTimeoutMs,
                    static_cast<int>(what));
    if (what == Wait::ComponentLogins) {
        // The room is entered; what did not answer is missing from it.
        if (m_bWaitAVMP) m_bMediaFailed = true;
        if (m_bWaitFile) {
            m_bFileFailed = true;
            if (c.m_pFileManager) c.m_pFileManager->Logout();
        }
        // Clearing the flags makes late answers harmless, and the zero count lets the next call
        // report success with the missing parts marked.
        m_bWaitAVMP = m_bWaitFile = false;
        m_nLoginModuleCount = 0;
        OnInitCompleteNotifyServer();
        return;
    }
    // An earlier step left unanswered means no room was entered, so the whole attempt ends.
    Detach();
    c.ExitRoom();
    if (m_pNotify) m_pNotify->OnActionResult(CONF_ERR_REPLY_TIMEOUT);
}
