/*
 * Starts the conference core, holds the state of the entered room and its sessions, moves between
 * a main room and its group rooms, and takes everything down again. Init brings up the framework,
 * loggers, network service and session manager in turn, and then wires the message writer and the
 * handlers to them. Room state lives in one current set (room info, server info, config, users,
 * session id) and one saved main-room set. A switch to a group room moves the current set into the
 * saved one, and ReadySwitchMainRoom copies the room data back. ExitRoom logs out of whatever
 * sessions are open, and Release calls it while the session manager and framework still run.
 */
#include "meetingcore/container/ConfDataContainer.h"

#include <algorithm>
#include <new>

#include "framecore/framework/FrameLog.h"
#include "framecore/framework/FrameWorkHost.h"
#include "framecore/xmlprotocolparser/SessionManagerSink.h"
#include "framecore/zarivuve/WUtf8.h"
#include "meetingcore/config/ConfConfig.h"
#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/container/OwnedMsgHandler.h"
#include "meetingcore/dispatch/CommonMsgHandler.h"
#include "meetingcore/dispatch/FileNotifyDispatcher.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/log/DesktopLog.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/SessionMsgHandler.h"
#include "meetingcore/vote/VoteInfo.h"
#include "platform/runloop/MainThread.h"

using meetingcore::DesktopLogPrint;

namespace {

// At most 256 characters, as the framework's path fields hold.
std::wstring WidePath(const std::string& utf8) {
    // The cut comes after conversion, so the limit counts wide characters and not UTF-8 bytes: a
    // 300-letter ASCII path ends up as its first 256 letters.
    std::wstring wide = ZARIVUVE::Utf8ToWideReplacing(utf8);
    if (wide.size() > 256) wide.resize(256);
    return wide;
}

}  // namespace

CConfDataContainer* CConfDataContainer::getInstance() {
    // Built on the first call, which C++ makes safe against a second concurrent first call, and
    // destroyed at program exit.
    static CConfDataContainer instance;
    return &instance;
}

CConfDataContainer::CConfDataContainer() {
    m_pConfConfig = new CConfConfig();
    m_pFileNotifyDispatcher = new FileNotifyDispatcher();
    m_pStateController = new ConfStateController();
    // The vote result report names the voters from the room's users.
    CVoteInfo::SetUserManager(&m_UserManager);
}

CConfDataContainer::~CConfDataContainer() {
    CVoteInfo::SetUserManager(nullptr);
    // The procedures let go of their threads and handlers before the states
    // that own them go (the controller deletes them under its lock).
    auto stops = m_lsWorkerStops;
    // Runs over a copy because a stop may call RemoveWorkerStop, which would otherwise erase the
    // entry being run. Release leaves the list as it is, so a stop whose owner is still registered
    // runs here a second time and has to tolerate that.
    for (auto& entry : stops) entry.second();
    // The handlers go first: they unregister from the message manager.
    delete m_pCommonMsgHandler;
    // This handler was given raw pointers to the state controller and the event processor manager,
    // and the controller one to the manager, so deletion goes from user to used. After Release
    // both handler pointers are null and these deletes do nothing.
    delete m_pSessionMsgHandler;
    delete m_pStateController;
    delete m_pEventProcessorMgr;
    delete m_pFileNotifyDispatcher;
    delete m_pSessionSink;
    delete m_pConfConfig;
}

bool CConfDataContainer::Init(char const* localDir) {
    QV_ASSERT_MAIN_THREAD();
    // The event processor manager is created only after the session manager has started, so a
    // failed Init doesn't count as started here.
    if (m_pEventProcessorMgr) {
        DesktopLogPrint("CConfDataContainer::Init: already started.\n");
        return true;
    }
    m_pConfConfig->LoadConfig(nullptr);
    ClientConfig config;
    m_pConfConfig->ReadClientConfig(config);
    const std::wstring product = WidePath(config.strProductName);

    HRESULT hr;
    // Without a folder the framework gets neither path nor product name; the product name then
    // only goes to the logger below.
    if (!localDir) {
        hr = FWInitFrameWorkFromPath(1, nullptr, nullptr, &m_pComponentFactory);
    } else {
        const std::wstring dir = WidePath(localDir);
        hr = FWInitFrameWorkFromPath(0, product.c_str(), dir.c_str(), &m_pComponentFactory);
    }
    // A success code without a factory also counts as failure, so the line logged here can show hr
    // = 00000000.
    if (FAILED(hr) || !m_pComponentFactory) {
        // A framework started by someone else hands out no factory.
        DesktopLogPrint("FWInitFrameWorkFromPath failed,hr = %08x.\n", static_cast<unsigned>(hr));
        return false;
    }

    FWInitLogger(m_pComponentFactory, product.c_str(), 3, 2);
    // The desktop log is global and is made only if none exists. If it can't be made, the pointer
    // stays null and start-up goes on.
    if (!g_pDesktopLog.load()) {
        IWLog* log = nullptr;
        if (SUCCEEDED(FWInitExLogger(m_pComponentFactory, L"QVDeskTop", 3, 2, &log)))
            g_pDesktopLog.store(log);
    }

    // The update check and the sessions run without it (direct connections);
    // only a proxy setting needs it.
    void* network = nullptr;
    hr = m_pComponentFactory->QueryInterface(IID_IWNetwork, &network);
    if (FAILED(hr) || !network) {
        DesktopLogPrint("QueryInterface IID_IWNetwork failed,hr = %08x.\n", static_cast<unsigned>(hr));
        m_pNetwork = nullptr;
    } else {
        m_pNetwork = static_cast<IWNetwork*>(network);
    }

    void* sessions = nullptr;
    hr =
        m_pComponentFactory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr, &sessions);
    if (FAILED(hr) || !sessions) {
        DesktopLogPrint("CreateComponent CLSID_SessionManager2 failed,hr = %08x.\n",
                        static_cast<unsigned>(hr));
        return false;
    }
    m_pSessionManager = static_cast<ISessionManager2*>(sessions);
    if (FAILED(m_pSessionManager->Start())) {
        DesktopLogPrint("Start session manager failed.\n");
        return false;
    }

    // The writer sends through the sink and the sink works on the started session manager, which
    // fixes the order of these steps.
    m_pSessionSink = new CSessionManagerSink(m_pSessionManager);
    m_ConfMsgProcessor.Init(m_pSessionSink);
    CVideoChannelManager::SetMsgWriter(&m_ConfMsgProcessor);

    SysParam sys;
    m_pConfConfig->ReadSysParam(sys);
    m_UserManager.SetShowUserTree(sys.bShowDept);
    m_MainRoomUserManager.SetShowUserTree(sys.bShowDept);

    m_nErrorCode = CONF_DEVERR_NONE;
    m_pEventProcessorMgr = new EventProcessorMgr();
    // Passes the address, not the value, so the manager sees the id change when a group room
    // switch sets it or ExitRoom clears it.
    m_pEventProcessorMgr->SetMainRoomSessionSource(&m_wMainRoomSessionID);
    m_pSessionMsgHandler = new SessionMsgHandler();
    m_pSessionMsgHandler->SetConfStateController(m_pStateController);
    m_pSessionMsgHandler->SetEventProcessorMgr(m_pEventProcessorMgr);
    m_pSessionMsgHandler->SetSessionManager(m_pSessionManager);
    m_pStateController->SetEventProcessorMgr(m_pEventProcessorMgr);
    m_pCommonMsgHandler = new OwnedCommonMsgHandler(this);
    return true;
}

void CConfDataContainer::Release() {
    QV_ASSERT_MAIN_THREAD();
    // Threads and handlers of the procedures end before anything they use
    // goes.
    auto stops = m_lsWorkerStops;
    for (auto& entry : stops) entry.second();

    // Leaving writes logout requests to the open sessions, so it has to come before the session
    // manager is stopped and the writer released.
    ExitRoom();

    if (m_pSessionManager) {
        m_pSessionManager->Stop();
        m_pSessionManager->Release();
        m_pSessionManager = nullptr;
    }
    if (m_pNetwork) {
        m_pNetwork->Release();
        m_pNetwork = nullptr;
    }
    m_ConfMsgProcessor.Release();
    // The video channel writer is a static setting shared by all containers. It is cleared only if
    // it still points at this one, so another container's writer stays in place.
    if (CVideoChannelManager::GetMsgWriter() == &m_ConfMsgProcessor)
        CVideoChannelManager::SetMsgWriter(nullptr);
    // The handler is deleted further down; until then it must not keep a pointer to the session
    // manager released above.
    if (m_pSessionMsgHandler) m_pSessionMsgHandler->SetSessionManager(nullptr);

    // Loggers last, and before the framework: its log centre deletes every
    // logger, and a line written to a deleted logger would write to freed
    // memory.
    if (IWLog* log = g_pDesktopLog.exchange(nullptr)) FWReleaseExLogger(log);
    FWReleaseLogger();
    // Only a container that obtained a factory shuts the framework down, and it gives the factory
    // back first.
    if (m_pComponentFactory) {
        m_pComponentFactory->Release();
        m_pComponentFactory = nullptr;
        FWReleaseFrameWork();
    }

    delete m_pCommonMsgHandler;
    m_pCommonMsgHandler = nullptr;
    delete m_pSessionMsgHandler;
    m_pSessionMsgHandler = nullptr;
    // The states keep pointers to their processors: they stay until the
    // container goes (the controller is not told to drop them).
    delete m_pSessionSink;
    m_pSessionSink = nullptr;
}

CommonMsgHandler* CConfDataContainer::GetCommonMsgHandler() const {
    return m_pCommonMsgHandler;
}

void CConfDataContainer::AddWorkerStop(void const* owner, std::function<void()> stop) {
    // Keeps one stop per owner: adding a second one for the same owner replaces the first.
    RemoveWorkerStop(owner);
    m_lsWorkerStops.emplace_back(owner, std::move(stop));
}

void CConfDataContainer::RemoveWorkerStop(void const* owner) {
    m_lsWorkerStops.remove_if([owner](const auto& entry) { return entry.first == owner; });
}

void CConfDataContainer::LogoutFrontOnLoginSession(RoomInfo const& room) {
    // The writer addresses the session set last, so the login session is selected before the two
    // requests, and it is closed only once both are written.
    m_ConfMsgProcessor.SetSessionID(m_wLoginSessionID);
    m_ConfMsgProcessor.WriteFrontRoomLoginOutReq(room.strRoomNodeID.c_str(), room.dwRoomID);
    m_ConfMsgProcessor.WriteFrontUserLogoutReq();
    CloseLoginSession();
}

// Only writes the request; the caller closes the session afterwards. The writer stays set to this
// session.
void CConfDataContainer::LogoutRoomOn(uint16_t sessionID, RoomInfo const& room) {
    m_ConfMsgProcessor.SetSessionID(sessionID);
    m_ConfMsgProcessor.WriteLogoutReq(room.dwRoomUserID, room.dwRoomID, room.strRoomSrvNodeID.c_str());
}

void CConfDataContainer::ExitRoom() {
    QV_ASSERT_MAIN_THREAD();
    DesktopLogPrint("Start to exit room.\n");
    if (m_pMultiAVMP) m_pMultiAVMP->Logout();
    if (m_wLoginSessionID != 0) LogoutFrontOnLoginSession(m_CurRoomInfo);
    // In a group room the main session belongs to the group room, and m_CurRoomInfo describes it.
    // The main room's own session is held in m_wMainRoomSessionID with m_MainRoomInfo, so each
    // logout pairs the id with the matching room. Outside a group room that second id is normally
    // 0 and its block is skipped.
    if (m_wMainSessionID != 0) {
        LogoutRoomOn(m_wMainSessionID, m_CurRoomInfo);
        CloseMainSession();
    }
    if (m_wMainRoomSessionID != 0) {
        LogoutRoomOn(m_wMainRoomSessionID, m_MainRoomInfo);
        CloseMainRoomSessionID();
    }
    DestroyComponent();
    m_dwMixerSourceID = 0;
    m_bInGroupRoom = 0;
    m_UserManager.Clear();
    m_MainRoomUserManager.Clear();
    // The group rooms belong to the room being left. The room list in m_lsRoomInfo and
    // m_CurRoomInfo are kept.
    m_lsGroupRoomInfo.clear();
    if (m_pFileNotifyDispatcher) m_pFileNotifyDispatcher->ClearRoomFileList();
    DesktopLogPrint("Finished to exit room.\n");
}

void CConfDataContainer::CloseLoginSession() {
    if (m_wLoginSessionID == 0) return;
    if (m_pSessionManager) m_pSessionManager->CloseSession(m_wLoginSessionID);
    // The id is zeroed even without a session manager, so a repeated call returns at the first
    // check.
    m_wLoginSessionID = 0;
}

void CConfDataContainer::CloseMainSession() {
    if (m_wMainSessionID == 0) return;
    if (m_pSessionManager) m_pSessionManager->CloseSession(m_wMainSessionID);
    m_wMainSessionID = 0;
}

void CConfDataContainer::CloseMainRoomSessionID() {
    if (m_wMainRoomSessionID == 0) return;
    if (m_pSessionManager) m_pSessionManager->CloseSession(m_wMainRoomSessionID);
    m_wMainRoomSessionID = 0;
}

bool CConfDataContainer::ApplyNetParam(NetworkParam& param) {
    if (m_pMultiAVMP) m_pMultiAVMP->EnableReuseUdpPort(param.bReuseUdpPort != 0);
    if (!m_pSessionManager) return true;
    if (param.bPreferLoginIP) {
        // With no login session there is no address to prefer, and the one set earlier stays in
        // force. The same happens if the session info can't be read.
        if (m_wLoginSessionID == 0) return true;
        SESSIONINFO info{};
        if (SUCCEEDED(m_pSessionManager->GetSessionInfo(m_wLoginSessionID, &info)))
            m_pSessionManager->SetPreferAddr(info.dwRemoteIP);
    } else {
        m_pSessionManager->SetPreferAddr(0);
    }
    return true;
}

bool CConfDataContainer::ApplyProxy(WNET_PROXY& proxy) {
    if (!m_pNetwork) {
        // Without a network service the result is false even for no proxy, but only a real proxy
        // setting is worth a log line.
        if (proxy.dwType != WNET_PROXY_NONE)
            DesktopLogPrint("No network service: the proxy setting (type %u) is not applied.\n",
                            static_cast<unsigned>(proxy.dwType));
        return false;
    }
    const int rc = m_pNetwork->SetProxy(&proxy);
    if (rc != 0)
        DesktopLogPrint("IWNetwork::SetProxy refused the proxy setting (type %u),rc = %d.\n",
                        static_cast<unsigned>(proxy.dwType), rc);
    return rc == 0;
}

void CConfDataContainer::OnTimer(uint32_t /*timerId*/) {}

// ---- rooms ----

void CConfDataContainer::AddRoomListInfo(std::list<RoomInfo>& rooms) {
    m_lsRoomInfo.insert(m_lsRoomInfo.end(), rooms.begin(), rooms.end());
}

bool CConfDataContainer::GetRoomInfo(int index, RoomInfo& room) {
    // The negative check comes before the cast to an unsigned size. With three rooms, indexes 0 to
    // 2 pass and 3 is refused, leaving `room` untouched.
    if (index < 0 || static_cast<size_t>(index) >= m_lsRoomInfo.size()) return false;
    room = *std::next(m_lsRoomInfo.begin(), index);
    return true;
}

int CConfDataContainer::GetCurrentRoomIndex() {
    int index = 0;
    for (const RoomInfo& room : m_lsRoomInfo) {
        // Room ids are compared together with the node id, so the same number on another node is a
        // different room.
        if (room.dwRoomID == m_CurRoomInfo.dwRoomID && room.strRoomNodeID == m_CurRoomInfo.strRoomNodeID)
            return index;
        ++index;
    }
    return -1;
}

bool CConfDataContainer::SetCurrentRoomIndex(int index) {
    // A bad index returns false and leaves the current room as it was.
    return GetRoomInfo(index, m_CurRoomInfo);
}

void CConfDataContainer::AddGroupRoom(std::list<GroupRoomInfo> const& rooms) {
    // Appends without looking for duplicates; UpdateGroupRoomInfo is the call that merges by room
    // id.
    m_lsGroupRoomInfo.insert(m_lsGroupRoomInfo.end(), rooms.begin(), rooms.end());
}

void CConfDataContainer::DelGroupRoom(std::list<uint32_t>& ids) {
    for (uint32_t id : ids) {
        auto it = std::find_if(m_lsGroupRoomInfo.begin(), m_lsGroupRoomInfo.end(),
                               [id](const GroupRoomInfo& g) { return g.dwRoomID == id; });
        // An id that isn't in the list is skipped, and the remaining ids are still handled.
        if (it != m_lsGroupRoomInfo.end()) m_lsGroupRoomInfo.erase(it);
    }
}

bool CConfDataContainer::GetGroupRoomInfo(uint32_t id, GroupRoomInfo& room) {
    for (const GroupRoomInfo& g : m_lsGroupRoomInfo) {
        if (g.dwRoomID == id) {
            room = g;
            return true;
        }
    }
    return false;
}

void CConfDataContainer::UpdateGroupRoomInfo(GroupRoomInfo const& room) {
    for (GroupRoomInfo& g : m_lsGroupRoomInfo) {
        if (g.dwRoomID == room.dwRoomID) {
            // A known group room gets only its connection data renewed (server node, address,
            // token); its other fields, such as the theme, stay. An unknown one is appended whole.
            g.strRoomSrvNodeID = room.strRoomSrvNodeID;
            g.strSrvAddr = room.strSrvAddr;
            g.strToken = room.strToken;
            return;
        }
    }
    m_lsGroupRoomInfo.push_back(room);
}

void CConfDataContainer::CommonReadySwitchRoom() {
    if (m_pMultiAVMP) m_pMultiAVMP->Logout();
    // Runs before the callers overwrite m_CurRoomInfo, because the front logout names the room
    // being left. The main session is left alone here: one caller keeps it as the main room's
    // session, the other closes it.
    if (m_wLoginSessionID != 0) LogoutFrontOnLoginSession(m_CurRoomInfo);
    m_dwMixerSourceID = 0;
    if (m_pVncViewMP) StopVncView();
    StopMediaShare();
    if (m_pWhiteBoard) m_pWhiteBoard->Destroy();
}

bool CConfDataContainer::ReadySwitchGroupRoom(uint32_t groupRoomID) {
    QV_ASSERT_MAIN_THREAD();
    // All refusals come before the first change, so a false result leaves the current room
    // running. Group rooms don't nest: the saved set has space for one main room.
    if (m_bInGroupRoom || m_wMainSessionID == 0) return false;
    GroupRoomInfo group;
    if (!GetGroupRoomInfo(groupRoomID, group) || group.strRoomSrvNodeID.empty() || group.strSrvAddr.empty())
        return false;
    DesktopLogPrint("Starting ReadyFromGrouRoom,GroupRoomID = %d.\n", static_cast<int>(groupRoomID));
    CommonReadySwitchRoom();

    const uint32_t localUserID = m_UserManager.GetLocalUserID();
    // Selected again because the front logout above may have left the writer on the login session.
    m_ConfMsgProcessor.SetSessionID(m_wMainSessionID);
    m_ConfMsgProcessor.WriteUserGroupState(localUserID, 2);
    // The session is handed over, not closed, so the main room connection survives the stay in the
    // group room. With main session 5, m_wMainRoomSessionID becomes 5 and m_wMainSessionID 0, free
    // for the group room's own session.
    m_wMainRoomSessionID = m_wMainSessionID;
    m_wMainSessionID = 0;
    m_UserManager.ResetVideoRecvState();

    // Saved after the video receive state was reset, so the stored users carry the reset state,
    // and before the fields below are overwritten.
    m_MainRoomInfo = m_CurRoomInfo;
    m_MainRoomSrvInfo = m_RoomSrvInfo;
    m_MainRoomConfig = m_RoomConfig;
    m_MainRoomUserManager = m_UserManager;

    // Only these fields change; the others, such as strRoomNodeID, keep the main room's values.
    // The local user keeps the same id in the group room, read before the user list is cleared.
    m_CurRoomInfo.dwRoomID = group.dwRoomID;
    m_CurRoomInfo.strRoomName = group.strTheme;
    m_CurRoomInfo.strRoomSrvNodeID = group.strRoomSrvNodeID;
    m_CurRoomInfo.strToken = group.strToken;
    m_CurRoomInfo.dwRoomUserID = localUserID;
    m_CurRoomInfo.lsService.clear();
    m_CurRoomInfo.lsService.push_back(RoomServiceInfo{group.strSrvAddr, std::string()});

    m_UserManager.Clear();
    DesktopLogPrint("Finished ReadyFromGrouRoom,GroupRoomID = %d.\n", static_cast<int>(groupRoomID));
    m_bInGroupRoom = 1;
    return true;
}

bool CConfDataContainer::ReadySwitchMainRoom() {
    QV_ASSERT_MAIN_THREAD();
    if (!m_bInGroupRoom) return false;
    DesktopLogPrint("Starting ReadySwitchMainRoom,MainRoomID = %d.\n",
                    static_cast<int>(m_MainRoomInfo.dwRoomID));
    CommonReadySwitchRoom();
    // This is the group room's session at this point. CommonReadySwitchRoom doesn't touch it, and
    // it is closed without a logout request.
    CloseMainSession();
    m_UserManager.Clear();
    m_RoomConfig = m_MainRoomConfig;
    m_CurRoomInfo = m_MainRoomInfo;
    m_RoomSrvInfo = m_MainRoomSrvInfo;
    DesktopLogPrint("Finished ReadySwitchMainRoom.\n");
    m_bInGroupRoom = 0;
    return true;
}

void CConfDataContainer::CommonSwitchRoom(WBASE_NOTIFY* notify) {
    if (m_pMultiAVMP) LoginMediaAVMP(notify);
}

bool CConfDataContainer::SwitchGroupRoom(WBASE_NOTIFY* notify) {
    // ReadySwitchGroupRoom sets this flag, so it must have succeeded first. The result is true
    // even without a media component, when there is nothing to log in.
    if (m_bInGroupRoom != 1) return false;
    DesktopLogPrint("Starting SwitchGroupRoom.\n");
    CommonSwitchRoom(notify);
    DesktopLogPrint("Finished SwitchGroupRoom.\n");
    return true;
}

bool CConfDataContainer::SwitchMainRoom(WBASE_NOTIFY* notify) {
    // The flag is 0 after ReadySwitchMainRoom, but also when no group room was ever entered.
    if (m_bInGroupRoom != 0) return false;
    DesktopLogPrint("Starting SwitchMainRoom.\n");
    CommonSwitchRoom(notify);
    DesktopLogPrint("Finished SwitchMainRoom.\n");
    return true;
}

bool CConfDataContainer::EnableChangeWnd() {
    // In room mode 0 with no data user anyone may change the window. Otherwise it takes the chair
    // right or the main data state, and a local user who isn't in the list is refused.
    if (m_CurRoomInfo.bRoomMode == 0 && !m_UserManager.HasDataUser()) return true;
    RoomUserInfo local;
    if (!m_UserManager.GetLocalUser(local)) return false;
    return local.bUserRight == UserRight::kChair || local.bDataState == DataState::kMain;
}
