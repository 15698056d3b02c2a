// The user interface's window onto the conference core's data container:
// ConfDataContainerAdaptor, the process-wide facade that starts the core,
// reports the application step, keeps the room list and the current room,
// holds the login windows' caches of the login and network settings and
// saves them, applies audio, video and network settings and manages group
// rooms and sessions; UserMgrAdaptor over the current room's user manager.
// Every record crosses through QVTypeConvert.
//
// Main thread only, except getInstance (safe under concurrent first calls).
// Before initDataContainer has answered YES, config and userMgr are nil. The
// host program installs the core's procedures and component modules
// (meetingcore/procedures/InstallProcedures.h, meetingcore/inroom/...) before
// initDataContainer; the facade only starts what it names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVConfigDataTypeAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"

class CConfDataContainer;
class IUserManager;

// The current room's users. Without a user manager it answers NO, 0 or
// leaves the mirror as it was, and changes do nothing. User ids are cut to
// 32 bits.
class UserMgrAdaptor {
public:
    // initWithUserMgr:
    explicit UserMgrAdaptor(IUserManager* userMgr);

    IUserManager* userMgr() const { return m_pUserMgr; }
    void setUserMgr(IUserManager* userMgr) { m_pUserMgr = userMgr; }

    // The display order: negative when the first comes first.
    int32_t compareUser(const std::shared_ptr<RoomUserInfoObj>& user,
                        const std::shared_ptr<RoomUserInfoObj>& ToUser2);
    void setShowUserTree(BOOL show);
    BOOL getShowUserTree();
    // Appends one node per department or node of the user tree.
    BOOL getUserTreeNodeList(std::vector<std::shared_ptr<DeptNodeInfoObj>>& nodes);
    BOOL hasDataUser();
    uint64_t getLocalUserID();
    // Fills the mirror when the user is known; NO and the mirror unchanged
    // when not.
    BOOL getLocalUser(const std::shared_ptr<RoomUserInfoObj>& user);
    BOOL getUser(uint64_t userID, const std::shared_ptr<RoomUserInfoObj>& Info);
    // Stores the mirror as the user's record in the local list (nothing is
    // sent to the room); NO for nil or an unknown user.
    BOOL modifyUser(uint64_t userID, const std::shared_ptr<RoomUserInfoObj>& info);
    BOOL removeUser(uint64_t userID);
    BOOL modifyUserOffline(uint64_t userID);
    uint64_t getOnlineCount();

private:
    IUserManager* m_pUserMgr;
};

class ConfDataContainerAdaptor {
public:
    // The one facade, over the process-wide container; never destroyed.
    static ConfDataContainerAdaptor* getInstance();
    // A facade over another container (tests).
    explicit ConfDataContainerAdaptor(CConfDataContainer& container);
    ConfDataContainerAdaptor(const ConfDataContainerAdaptor&) = delete;
    ConfDataContainerAdaptor& operator=(const ConfDataContainerAdaptor&) = delete;

    // The user's data folder, set before initDataContainer.
    std::string str_localDirPath;
    // The interface language's code, set and read by the user interface.
    std::string str_appLanCodeString;
    // The product configuration to start from; empty: "config.xml" of the
    // bundle's resources.
    std::string str_configFilePath;
    std::shared_ptr<ConfConfigAdaptor> config;
    std::shared_ptr<UserMgrAdaptor> userMgr;

    // Starts the core from the product configuration: NO, with nothing
    // started, when the file is missing; NO also when the core's start-up
    // fails (what failed is in the core's log).
    BOOL initDataContainer();
    // 1 login, 2 room selection, 3 room start-up, 4 meeting room, else 0.
    int32_t getAppStep();
    void releaseDataContainer();
    void destroyComponent();
    void exitRoom();
    BOOL readySwitchGroupRoom(uint64_t groupRoomID);
    BOOL readySwitchMainRoom();

    // The apply messages do nothing and answer NO for nil.
    BOOL applyNetParam(const std::shared_ptr<NetworkParamObj>& param);
    BOOL startRecvVideo(uint64_t userID, uint64_t RenderID, uint64_t MediaID);
    void stopRecvVideo(uint64_t userID, uint64_t MediaID);
    void startRecvUserAudio(uint64_t userID);
    void stopRecvUserAudio(uint64_t userID);
    BOOL startVideoDevices(uint8_t index);
    BOOL setVideoDeviceParam(uint8_t index);
    // Completes the caller's mirror first (key-frame interval twice the
    // frame rate, encoder mode 2, encoder 3, auto adjustment on).
    BOOL applyVideoParam(const std::shared_ptr<VideoParamObj>& param);
    void enableVideoDevices(BOOL enable);
    BOOL startAudioDevices();
    BOOL applyAudioParam(const std::shared_ptr<AudioParamObj>& param);
    BOOL applyCameraParem(const std::shared_ptr<CameraParamObj>& param, uint8_t MediaID);
    void resetErrorCode();

    void addGroupRoom(const std::vector<std::shared_ptr<GroupRoomInfoObj>>& rooms);
    void delGroupRoom(const std::vector<uint64_t>& roomIDs);
    // Fills the mirror when the group room is known; NO and the mirror
    // unchanged when not.
    BOOL getGroupRoomInfo(uint64_t groupRoomID,
                          const std::shared_ptr<GroupRoomInfoObj>& GroupRoomInformation);
    void updateGroupRoomInfo(const std::shared_ptr<GroupRoomInfoObj>& room);
    BOOL isGroupRoomMode();
    void closeLoginSession();
    void closeMainSession();
    void closeMainRoomSessionID();

    // Appends the rooms (nil elements skipped) to the container's room list.
    void addRoomListInfo(const std::vector<std::shared_ptr<RoomInfoObj>>& rooms);
    BOOL getRoomInfo(int32_t index, const std::shared_ptr<RoomInfoObj>& RoomInformation);
    // -1 when the current room is not in the list.
    int32_t getCurrentRoomIndex();
    // Makes the first room of the list with that id current; NO (nothing
    // changed) when there is none.
    BOOL setCurrentRoomIndexByRoomID(uint64_t roomID);
    // For a login by room number: the current room takes the id (and the
    // room application id of the product settings); its node id is emptied.
    void setCurrentRoomInfo(uint64_t roomID);
    BOOL getCurrentRoomInfo(const std::shared_ptr<RoomInfoObj>& room);
    void initAudioDevName();

    // The login windows' working copies of the login and network settings.
    void getLoginParamFromCache(const std::shared_ptr<LoginParamObj>& param);
    void getNetworkParamFromCache(const std::shared_ptr<NetworkParamObj>& param);
    // Replace the whole cache (nil leaves it as it was).
    void setLoginParamToCache(const std::shared_ptr<LoginParamObj>& param);
    void setLoginNetworkParamToCache(const std::shared_ptr<NetworkParamObj>& param);
    // Save both caches into the user settings: after an account login, and
    // after a login by room number, respectively.
    void saveLoginInfoCacheToConfigOnLoginAction();
    void saveLoginInfoCacheToConfigOnStartupAction();
    void saveLoginInfoCacheToConfig(BOOL onLoginAction);

    CConfDataContainer& container() const { return m_Container; }

private:
    CConfDataContainer& m_Container;
};
