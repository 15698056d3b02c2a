/*
 * Connects the interface to the core's data container and its user list. Calls check for the main
 * thread, narrow 64-bit ids to the widths the core takes, convert mirrors to core records or back,
 * and hand on the core's answer where there is one. initDataContainer must succeed before the
 * configuration and user adaptors exist; both borrow objects that belong to the container. Login
 * and network settings pass through two caches in the container: the interface fills and reads
 * them, and a separate save step writes them to the configuration.
 */
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"

#include <unistd.h>

#include <list>

#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/room/IUserManager.h"
#include "meetingcore/state/ConfStateController.h"
#include "platform/paths/Paths.h"
#include "platform/runloop/MainThread.h"

// ---------------------------------------------------------------- UserMgrAdaptor

UserMgrAdaptor::UserMgrAdaptor(IUserManager* userMgr) : m_pUserMgr(userMgr) {}

// Shared opening of the user messages: it declares u for the body and leaves with the given answer
// when there is no user manager. An empty argument makes a bare return for void messages.
#define QV_USERS_ENTRY(fail)      \
    QV_ASSERT_MAIN_THREAD();      \
    IUserManager* u = m_pUserMgr; \
    if (!u) return fail

int32_t UserMgrAdaptor::compareUser(const std::shared_ptr<RoomUserInfoObj>& user,
                                    const std::shared_ptr<RoomUserInfoObj>& ToUser2) {
    QV_USERS_ENTRY(0);
    RoomUserInfo a, b;
    // The results are not checked, so a user that cannot be converted is compared as a freshly
    // constructed record.
    QVTypeConvert::OCTOCPP(user, a);
    QVTypeConvert::OCTOCPP(ToUser2, b);
    return u->CompareUser(a, b);
}

void UserMgrAdaptor::setShowUserTree(BOOL show) {
    QV_USERS_ENTRY();
    u->SetShowUserTree(show);
}

BOOL UserMgrAdaptor::getShowUserTree() {
    QV_USERS_ENTRY(0);
    return u->GetShowUserTree();
}

BOOL UserMgrAdaptor::getUserTreeNodeList(std::vector<std::shared_ptr<DeptNodeInfoObj>>& nodes) {
    QV_USERS_ENTRY(0);
    std::list<DeptNodeInfo> list;
    const BOOL ok = u->GetUserTreeNodeList(list);
    // The nodes are appended whatever the core answered, and what the vector already held stays in
    // front. A caller that wants only the current tree passes an empty vector.
    for (const DeptNodeInfo& node : list) {
        auto item = std::make_shared<DeptNodeInfoObj>();
        QVTypeConvert::CPPTOOC(node, item);
        nodes.push_back(item);
    }
    return ok;
}

BOOL UserMgrAdaptor::hasDataUser() {
    QV_USERS_ENTRY(0);
    return u->HasDataUser();
}

uint64_t UserMgrAdaptor::getLocalUserID() {
    QV_USERS_ENTRY(0);
    return u->GetLocalUserID();
}

BOOL UserMgrAdaptor::getLocalUser(const std::shared_ptr<RoomUserInfoObj>& user) {
    QV_USERS_ENTRY(0);
    RoomUserInfo record;
    // The mirror is touched only after a successful lookup, so on NO it keeps its old contents.
    if (!u->GetLocalUser(record)) return 0;
    QVTypeConvert::CPPTOOC(record, user);
    return 1;
}

BOOL UserMgrAdaptor::getUser(uint64_t userID, const std::shared_ptr<RoomUserInfoObj>& Info) {
    QV_USERS_ENTRY(0);
    RoomUserInfo record;
    // Only the low 32 bits of the id reach the core, so 4294967297 asks for user 1. The other user
    // messages narrow their ids the same way.
    if (!u->GetUser(static_cast<uint32_t>(userID), record)) return 0;
    QVTypeConvert::CPPTOOC(record, Info);
    return 1;
}

BOOL UserMgrAdaptor::modifyUser(uint64_t userID, const std::shared_ptr<RoomUserInfoObj>& info) {
    QV_USERS_ENTRY(0);
    const uint32_t id = static_cast<uint32_t>(userID);
    // Fields the mirror does not carry keep what the list holds.
    RoomUserInfo record;
    // The stored record must be read before the mirror is laid over it; the other way round the
    // read would undo the changes. The lookup's answer is not checked: for an unknown id the
    // mirror goes onto a fresh record, and ModifyUser decides the result.
    u->GetUser(id, record);
    if (!QVTypeConvert::OCTOCPP(info, record)) return 0;
    return u->ModifyUser(id, record);
}

BOOL UserMgrAdaptor::removeUser(uint64_t userID) {
    QV_USERS_ENTRY(0);
    u->RemoveUser(static_cast<uint32_t>(userID));
    // The 1 says only that there was a user manager to ask, not that the user was in the list.
    return 1;
}

BOOL UserMgrAdaptor::modifyUserOffline(uint64_t userID) {
    QV_USERS_ENTRY(0);
    u->UserOffline(static_cast<uint32_t>(userID));
    // As with removeUser, the answer does not tell whether the id was known.
    return 1;
}

uint64_t UserMgrAdaptor::getOnlineCount() {
    QV_USERS_ENTRY(0);
    return u->GetOnlineUserCount();
}

// ---------------------------------------------------------------- ConfDataContainerAdaptor

ConfDataContainerAdaptor* ConfDataContainerAdaptor::getInstance() {
    // Made on the first call and bound to the container's single instance. The language runs this
    // initialisation once even if threads race for it, and because the object is on the heap, no
    // destructor runs at process exit.
    static ConfDataContainerAdaptor* instance =
        new ConfDataContainerAdaptor(*CConfDataContainer::getInstance());
    return instance;
}

ConfDataContainerAdaptor::ConfDataContainerAdaptor(CConfDataContainer& container) : m_Container(container) {}

BOOL ConfDataContainerAdaptor::initDataContainer() {
    QV_ASSERT_MAIN_THREAD();
    // A path set by the caller wins; only an empty one falls back to "config.xml" in the resource
    // folder.
    const std::string file = str_configFilePath.empty()
                                 ? platform::paths::join(platform::paths::resourceFolder(), "config.xml")
                                 : str_configFilePath;
    // Checked before the container is touched, so a missing or unreadable file fails with nothing
    // changed.
    if (access(file.c_str(), R_OK) != 0) return 0;
    CConfDataContainer& c = m_Container;
    // The configuration object must already exist here, before Init, because the paths are set on
    // it first.
    c.m_pConfConfig->SetConfigPath(file.c_str(), str_localDirPath.c_str());
    // A start-up that failed is reported: nothing would work behind it.
    if (!c.Init(str_localDirPath.c_str())) return 0;
    // Reached only after a successful Init, so a failed start leaves both adaptors as they were. A
    // repeated successful call puts new adaptors in place, while anyone holding an earlier shared
    // pointer keeps the old one.
    config = std::make_shared<ConfConfigAdaptor>(c.m_pConfConfig);
    userMgr = std::make_shared<UserMgrAdaptor>(&c.m_UserManager);
    return 1;
}

int32_t ConfDataContainerAdaptor::getAppStep() {
    QV_ASSERT_MAIN_THREAD();
    // 0 covers two cases, no state controller and a state outside the four below, and the caller
    // cannot tell them apart.
    if (!m_Container.m_pStateController) return 0;
    switch (m_Container.m_pStateController->getCurState()) {
        case ConfState_Login:
            return 1;
        case ConfState_SelectRoom:
            return 2;
        case ConfState_StartupRoom:
            return 3;
        case ConfState_MainRoom:
            return 4;
        default:
            return 0;
    }
}

void ConfDataContainerAdaptor::releaseDataContainer() {
    QV_ASSERT_MAIN_THREAD();
    m_Container.Release();
}

void ConfDataContainerAdaptor::destroyComponent() {
    QV_ASSERT_MAIN_THREAD();
    m_Container.DestroyComponent();
}

void ConfDataContainerAdaptor::exitRoom() {
    QV_ASSERT_MAIN_THREAD();
    m_Container.ExitRoom();
}

BOOL ConfDataContainerAdaptor::readySwitchGroupRoom(uint64_t groupRoomID) {
    QV_ASSERT_MAIN_THREAD();
    return m_Container.ReadySwitchGroupRoom(static_cast<uint32_t>(groupRoomID));
}

BOOL ConfDataContainerAdaptor::readySwitchMainRoom() {
    QV_ASSERT_MAIN_THREAD();
    return m_Container.ReadySwitchMainRoom();
}

BOOL ConfDataContainerAdaptor::applyNetParam(const std::shared_ptr<NetworkParamObj>& param) {
    QV_ASSERT_MAIN_THREAD();
    NetworkParam record;
    // The conversion fails for nil, and the container's running network settings are then left
    // alone.
    if (!QVTypeConvert::OCTOCPP(param, record)) return 0;
    return m_Container.ApplyNetParam(record);
}

BOOL ConfDataContainerAdaptor::startRecvVideo(uint64_t userID, uint64_t RenderID, uint64_t MediaID) {
    QV_ASSERT_MAIN_THREAD();
    // The user and render ids keep 32 bits but the media id only 8, so a MediaID of 256 would
    // arrive as channel 0.
    return m_Container.StartRecvVideo(static_cast<uint32_t>(userID), static_cast<uint32_t>(RenderID),
                                      static_cast<uint8_t>(MediaID));
}

void ConfDataContainerAdaptor::stopRecvVideo(uint64_t userID, uint64_t MediaID) {
    QV_ASSERT_MAIN_THREAD();
    m_Container.StopRecvVideo(static_cast<uint32_t>(userID), static_cast<uint8_t>(MediaID));
}

void ConfDataContainerAdaptor::startRecvUserAudio(uint64_t userID) {
    QV_ASSERT_MAIN_THREAD();
    m_Container.StartRecvUserAudio(static_cast<uint32_t>(userID));
}

void ConfDataContainerAdaptor::stopRecvUserAudio(uint64_t userID) {
    QV_ASSERT_MAIN_THREAD();
    m_Container.StopRecvUserAudio(static_cast<uint32_t>(userID));
}

BOOL ConfDataContainerAdaptor::startVideoDevices(uint8_t index) {
    QV_ASSERT_MAIN_THREAD();
    return m_Container.StartVideoDevices(index);
}

BOOL ConfDataContainerAdaptor::setVideoDeviceParam(uint8_t index) {
    QV_ASSERT_MAIN_THREAD();
    return m_Container.SetVideoDeviceParam(index);
}

BOOL ConfDataContainerAdaptor::applyVideoParam(const std::shared_ptr<VideoParamObj>& param) {
    QV_ASSERT_MAIN_THREAD();
    if (!param) return 0;
    // These four values are set on the caller's own mirror, so the caller sees them afterwards and
    // whatever it had put there is lost. The interval is twice the frame rate, for example 30 for
    // a rate of 15. The multiplication is done unsigned because signed overflow would be
    // undefined.
    param->nKeyFrameInterval = static_cast<int32_t>(static_cast<uint32_t>(param->nFrameRate) * 2u);
    param->nEncoderMode = 2;
    param->nEncoderID = 3;
    param->bAutoAdjust = 1;
    VideoParam record;
    // The result needs no check, since nil was turned away above.
    QVTypeConvert::OCTOCPP(param, record);
    return m_Container.ApplyVideoParam(record);
}

void ConfDataContainerAdaptor::enableVideoDevices(BOOL enable) {
    QV_ASSERT_MAIN_THREAD();
    // BOOL can hold values other than 0 and 1; the comparison makes a plain bool of it.
    m_Container.EnableVideoDevices(enable != 0);
}

BOOL ConfDataContainerAdaptor::startAudioDevices() {
    QV_ASSERT_MAIN_THREAD();
    return m_Container.StartAudioDevices();
}

BOOL ConfDataContainerAdaptor::applyAudioParam(const std::shared_ptr<AudioParamObj>& param) {
    QV_ASSERT_MAIN_THREAD();
    AudioParam record;
    // A nil mirror ends here with NO, so the devices are never given a default record by accident.
    if (!QVTypeConvert::OCTOCPP(param, record)) return 0;
    return m_Container.ApplyAudioParam(record);
}

BOOL ConfDataContainerAdaptor::applyCameraParem(const std::shared_ptr<CameraParamObj>& param,
                                                uint8_t MediaID) {
    QV_ASSERT_MAIN_THREAD();
    CameraParam record;
    if (!QVTypeConvert::OCTOCPP(param, record)) return 0;
    return m_Container.ApplyCameraParem(record, MediaID);
}

void ConfDataContainerAdaptor::resetErrorCode() {
    QV_ASSERT_MAIN_THREAD();
    m_Container.m_nErrorCode = CONF_DEVERR_NONE;
}

void ConfDataContainerAdaptor::addGroupRoom(const std::vector<std::shared_ptr<GroupRoomInfoObj>>& rooms) {
    QV_ASSERT_MAIN_THREAD();
    std::list<GroupRoomInfo> list;
    for (const auto& room : rooms) {
        GroupRoomInfo record;
        // Entries that cannot be converted are skipped and the others keep their order. The
        // container is called even if the list ends up empty.
        if (QVTypeConvert::OCTOCPP(room, record)) list.push_back(record);
    }
    m_Container.AddGroupRoom(list);
}

void ConfDataContainerAdaptor::delGroupRoom(const std::vector<uint64_t>& roomIDs) {
    QV_ASSERT_MAIN_THREAD();
    std::list<uint32_t> ids;
    // Order and repeated ids are kept; each id is cut to its low 32 bits.
    for (uint64_t id : roomIDs) ids.push_back(static_cast<uint32_t>(id));
    m_Container.DelGroupRoom(ids);
}

BOOL ConfDataContainerAdaptor::getGroupRoomInfo(
    uint64_t groupRoomID, const std::shared_ptr<GroupRoomInfoObj>& GroupRoomInformation) {
    QV_ASSERT_MAIN_THREAD();
    GroupRoomInfo record;
    // On NO the caller's mirror is unchanged.
    if (!m_Container.GetGroupRoomInfo(static_cast<uint32_t>(groupRoomID), record)) return 0;
    QVTypeConvert::CPPTOOC(record, GroupRoomInformation);
    return 1;
}

void ConfDataContainerAdaptor::updateGroupRoomInfo(const std::shared_ptr<GroupRoomInfoObj>& room) {
    QV_ASSERT_MAIN_THREAD();
    GroupRoomInfo record;
    // The record sent is built from the mirror alone, without first reading the stored room as
    // modifyUser does for users.
    if (QVTypeConvert::OCTOCPP(room, record)) m_Container.UpdateGroupRoomInfo(record);
}

BOOL ConfDataContainerAdaptor::isGroupRoomMode() {
    QV_ASSERT_MAIN_THREAD();
    return m_Container.m_bInGroupRoom;
}

void ConfDataContainerAdaptor::closeLoginSession() {
    QV_ASSERT_MAIN_THREAD();
    m_Container.CloseLoginSession();
}

void ConfDataContainerAdaptor::closeMainSession() {
    QV_ASSERT_MAIN_THREAD();
    m_Container.CloseMainSession();
}

void ConfDataContainerAdaptor::closeMainRoomSessionID() {
    QV_ASSERT_MAIN_THREAD();
    m_Container.CloseMainRoomSessionID();
}

void ConfDataContainerAdaptor::addRoomListInfo(const std::vector<std::shared_ptr<RoomInfoObj>>& rooms) {
    QV_ASSERT_MAIN_THREAD();
    std::list<RoomInfo> list;
    for (const auto& room : rooms) {
        RoomInfo record;
        // Rooms that cannot be converted are left out, so positions in the container's list may
        // differ from positions in the caller's vector.
        if (QVTypeConvert::OCTOCPP(room, record)) list.push_back(record);
    }
    m_Container.AddRoomListInfo(list);
}

BOOL ConfDataContainerAdaptor::getRoomInfo(int32_t index,
                                           const std::shared_ptr<RoomInfoObj>& RoomInformation) {
    QV_ASSERT_MAIN_THREAD();
    RoomInfo record;
    // The index is not checked here; the container judges it, and a refused one leaves the mirror
    // unchanged.
    if (!m_Container.GetRoomInfo(index, record)) return 0;
    QVTypeConvert::CPPTOOC(record, RoomInformation);
    return 1;
}

int32_t ConfDataContainerAdaptor::getCurrentRoomIndex() {
    QV_ASSERT_MAIN_THREAD();
    return m_Container.GetCurrentRoomIndex();
}

BOOL ConfDataContainerAdaptor::setCurrentRoomIndexByRoomID(uint64_t roomID) {
    QV_ASSERT_MAIN_THREAD();
    // Counts positions in the container's room list until the first match. With rooms 10, 20 and
    // 30, the id 20 gives index 1.
    int32_t index = 0;
    for (const RoomInfo& room : m_Container.m_lsRoomInfo) {
        // The whole argument: an id above 32 bits matches no room.
        if (room.dwRoomID == roomID) break;
        ++index;
    }
    // Without a match the index equals the list's size, 3 in a list of three rooms, one past the
    // last entry. The container receives that value too and its answer decides.
    return m_Container.SetCurrentRoomIndex(index);
}

void ConfDataContainerAdaptor::setCurrentRoomInfo(uint64_t roomID) {
    QV_ASSERT_MAIN_THREAD();
    ClientConfig config;
    // Without a configuration the application id set below is that of a freshly constructed
    // record.
    if (m_Container.m_pConfConfig) m_Container.m_pConfConfig->ReadClientConfig(config);
    // A reference, so the container's current room changes in place. Only the three fields below
    // are set; the others keep what the previous room left there.
    RoomInfo& room = m_Container.m_CurRoomInfo;
    room.dwRoomID = static_cast<uint32_t>(roomID);
    room.strRoomNodeID.clear();
    room.wRoomAppID = config.wRoomAppID;
}

BOOL ConfDataContainerAdaptor::getCurrentRoomInfo(const std::shared_ptr<RoomInfoObj>& room) {
    QV_ASSERT_MAIN_THREAD();
    // The answer is the converter's, so it tells whether the mirror could be filled and not
    // whether a room has been entered.
    return QVTypeConvert::CPPTOOC(m_Container.m_CurRoomInfo, room);
}

void ConfDataContainerAdaptor::initAudioDevName() {
    QV_ASSERT_MAIN_THREAD();
    m_Container.InitAudioDevName();
}

void ConfDataContainerAdaptor::getLoginParamFromCache(const std::shared_ptr<LoginParamObj>& param) {
    QV_ASSERT_MAIN_THREAD();
    // The conversion reads from a copy, separate from the cache itself.
    const LoginParam copy = m_Container.m_LoginParamCache;
    QVTypeConvert::CPPTOOC(copy, param);
}

void ConfDataContainerAdaptor::getNetworkParamFromCache(const std::shared_ptr<NetworkParamObj>& param) {
    QV_ASSERT_MAIN_THREAD();
    const NetworkParam copy = m_Container.m_NetworkParamCache;
    QVTypeConvert::CPPTOOC(copy, param);
}

void ConfDataContainerAdaptor::setLoginParamToCache(const std::shared_ptr<LoginParamObj>& param) {
    QV_ASSERT_MAIN_THREAD();
    LoginParam record;
    // The whole cached record is replaced, not merged: fields the mirror does not carry go back to
    // their initial values. If the conversion fails, the old cache stays.
    if (QVTypeConvert::OCTOCPP(param, record)) m_Container.m_LoginParamCache = record;
}

void ConfDataContainerAdaptor::setLoginNetworkParamToCache(const std::shared_ptr<NetworkParamObj>& param) {
    QV_ASSERT_MAIN_THREAD();
    NetworkParam record;
    // Replaces the network cache as a whole, by the same rule as the login cache.
    if (QVTypeConvert::OCTOCPP(param, record)) m_Container.m_NetworkParamCache = record;
}

void ConfDataContainerAdaptor::saveLoginInfoCacheToConfigOnLoginAction() {
    saveLoginInfoCacheToConfig(1);
}

void ConfDataContainerAdaptor::saveLoginInfoCacheToConfigOnStartupAction() {
    saveLoginInfoCacheToConfig(0);
}

// Saves only when the calling window matches the kind of login in the cache. With onLoginAction 1
// it goes on if bLoginWithUnRegister is 0, and with onLoginAction 0 if it is not 0; otherwise it
// returns without writing. Both windows can therefore call their method unconditionally, and the
// one that does not apply has no effect.
void ConfDataContainerAdaptor::saveLoginInfoCacheToConfig(BOOL onLoginAction) {
    QV_ASSERT_MAIN_THREAD();
    const LoginParam login = m_Container.m_LoginParamCache;
    // The login window saves after an account login, the start-up window
    // after a login by room number.
    if ((onLoginAction != 0) != (login.bLoginWithUnRegister == 0)) return;
    const NetworkParam network = m_Container.m_NetworkParamCache;
    // Without a configuration nothing is written, and both caches keep their contents.
    if (!m_Container.m_pConfConfig) return;
    // Login and network settings are two separate writes. Their answers are not passed on, as the
    // method returns nothing.
    m_Container.m_pConfConfig->WriteLoginParam(login);
    m_Container.m_pConfConfig->WriteNetParam(network);
}
