// The conference core's one process-wide object. It starts the framework
// (component factory, loggers, network service, session manager), owns the
// configuration, the protocol writer, the user managers, the state
// controller and the event routing, keeps the ids of the core's own sessions
// and the current room's data, and owns every component of the room while a
// room is entered. The bridge and the procedures reach everything through
// it, partly through public members.
//
// Main thread only. The one access from another thread is the update
// check's, which works on a copy taken on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "meetingcore/config/IConfConfig.h"
#include "meetingcore/container/ComponentInterfaces.h"
#include "meetingcore/dispatch/IConfEventCallback.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/room/UserManager.h"

class CommonMsgHandler;
class OwnedCommonMsgHandler;
class ConfStateController;
class EventProcessorMgr;
class FileNotifyDispatcher;
class SessionMsgHandler;
class CSessionManagerSink;

// Device errors of the audio and video settings operations (m_nErrorCode).
constexpr uint32_t CONF_DEVERR_NONE = 0;
constexpr uint32_t CONF_DEVERR_AUDIO_CAPTURE = 256;
constexpr uint32_t CONF_DEVERR_AUDIO_PLAY = 257;
constexpr uint32_t CONF_DEVERR_VIDEO_CAPTURE = 258;

class CConfDataContainer : public IConfEventCallback {
public:
    // The process-wide container, built on first call.
    static CConfDataContainer* getInstance();

    // Makes the writer, the two user managers, the configuration, the
    // file-list dispatcher and the state controller (with it the message
    // manager). Tests make their own containers; the client uses
    // getInstance().
    CConfDataContainer();
    // Frees what the container made itself; Release comes first.
    virtual ~CConfDataContainer();
    CConfDataContainer(const CConfDataContainer&) = delete;
    CConfDataContainer& operator=(const CConfDataContainer&) = delete;

    // Start-up: configuration, framework, loggers, network service, session
    // manager, writer, handlers. The configuration's paths are set before.
    // `localDir` is the user's data folder (UTF-8) or null. A failed Init
    // leaves what it started; Release undoes it.
    bool Init(char const* localDir);
    // Shutdown, once, before the application ends. A second call frees
    // nothing twice.
    void Release();
    // Leaves every room and front-server login and destroys the components.
    void ExitRoom();

    // Close the session (nothing is sent first) and set the id to 0; nothing
    // when the id is 0.
    void CloseLoginSession();
    void CloseMainSession();
    void CloseMainRoomSessionID();

    // Always true.
    bool ApplyNetParam(NetworkParam& param);
    // The proxy setting handed to the network service (IWNetwork::SetProxy);
    // false when it refuses it or there is no network service to take it
    // (the sessions then go direct).
    bool ApplyProxy(WNET_PROXY& proxy);

    void OnTimer(uint32_t timerId) override;

    // ---- components ----
    bool CreateComponent();
    bool LoginMediaAVMP(WBASE_NOTIFY* notify);
    bool InitFileComponent();
    bool LoginFileSvr();
    bool InitWBComponent(WBASE_NOTIFY* notify);
    void DestroyComponent();

    IWMultiWhiteBoard* CreateWhiteBoard(void* adaptor);
    void UpdateWBAccessMode();
    bool ApplyDocShareParam(DocShareParam& param);
    void OnAddWB();
    void OnCloseWBReq(uint32_t id);
    void OnSelectWB(uint32_t id, bool select);
    void OnAddWBNotify(uint32_t id, char const* name);
    void OnCloseWBNotify(uint32_t id);
    void OnSelectWBNotify(uint32_t id, bool select);

    bool StartAudioDevices();
    bool ApplyAudioParam(AudioParam& param);
    void AdjustAudioParam(AudioParam& param);
    void InitAudioDevName();
    void ApplyCapDev(int index);
    void ApplyPlayDev(int index);
    void ApplyCapDevWhileAdd();
    void ApplyPlayDevWhileAdd();
    int GetCapDevWhileAdd();
    int GetPlayDevWhileAdd();
    bool GetDefaultCapDev(std::string& name);
    bool GetDefaultPlayDev(std::string& name);
    void OnDeviceChange(uint64_t wParam, int64_t lParam);
    void DeviceChangeActive();

    bool StartVideoDevices(uint8_t channel);
    bool SetVideoDeviceParam(uint8_t channel);
    bool ApplyVideoParam(VideoParam& param);
    void EnableVideoDevices(bool enable);
    bool ApplyCameraParem(CameraParam& param, uint8_t channel);
    // Capture and encoder parameters of a channel's settings, within the
    // configured limits.
    void BuildCapEncParam(VideoParam const& param, Video_CapEnc_Param& out);
    void CheckVideoParam(Video_CapEnc_Param& param);

    bool StartRecvVideo(uint32_t userID, uint32_t renderID, uint8_t mediaID);
    void StopRecvVideo(uint32_t userID, uint8_t mediaID);
    void StartRecvUserAudio(uint32_t userID);
    void StopRecvUserAudio(uint32_t userID);

    IVncViewMP* StartVncViewEx(uint32_t hostUserID, VNCViewConfig& config, WBASE_NOTIFY const& notify);
    IVncViewMP* StartVncView(uint32_t hostUserID, VNCViewConfig& config);
    void StopVncView();

    // Media sharing is not available: nothing starts, nothing is there to stop.
    bool StartMediaShare(wchar_t* path, void* mediaInfo);
    void StopMediaShare();
    void MediaShareNext();
    void* GetMediaGraber();
    bool ApplyMediaShareParam(MediaShareParam& param);

    void AssuranceDataQuality();

    // ---- rooms and group rooms ----
    void AddRoomListInfo(std::list<RoomInfo>& rooms);
    bool GetRoomInfo(int index, RoomInfo& room);
    int GetCurrentRoomIndex();
    bool SetCurrentRoomIndex(int index);

    void AddGroupRoom(std::list<GroupRoomInfo> const& rooms);
    void DelGroupRoom(std::list<uint32_t>& ids);
    bool GetGroupRoomInfo(uint32_t id, GroupRoomInfo& room);
    void UpdateGroupRoomInfo(GroupRoomInfo const& room);
    std::list<GroupRoomInfo> const& GetGroupRoomList() const { return m_lsGroupRoomInfo; }

    bool ReadySwitchGroupRoom(uint32_t groupRoomID);
    bool ReadySwitchMainRoom();
    bool SwitchGroupRoom(WBASE_NOTIFY* notify);
    bool SwitchMainRoom(WBASE_NOTIFY* notify);
    void CommonReadySwitchRoom();
    void CommonSwitchRoom(WBASE_NOTIFY* notify);
    bool EnableChangeWnd();

    // What the procedures hold that runs on its own (the update checks'
    // threads, their message handlers): Release, and the destructor, end it
    // all before the loggers, the framework and the states go. The owner
    // removes its entry before it is destroyed.
    void AddWorkerStop(void const* owner, std::function<void()> stop);
    void RemoveWorkerStop(void const* owner);

    // ---- access for the procedures and the bridge ----
    IComponentFactory* GetComponentFactory() const { return m_pComponentFactory; }
    FileNotifyDispatcher* GetFileNotifyDispatcher() const { return m_pFileNotifyDispatcher; }
    EventProcessorMgr* GetEventProcessorMgr() const { return m_pEventProcessorMgr; }
    CommonMsgHandler* GetCommonMsgHandler() const;
    RoomSrvInfo& GetRoomSrvInfo() { return m_RoomSrvInfo; }
    RoomConfig& GetRoomConfig() { return m_RoomConfig; }
    LocalDoMainInfo& GetLocalDoMainInfo() { return m_LocalDoMainInfo; }
    uint32_t GetMixerSourceID() const { return m_dwMixerSourceID; }
    std::vector<std::string> const& GetCapDevNames() const { return m_vecCapDevName; }
    std::vector<std::string> const& GetPlayDevNames() const { return m_vecPlayDevName; }

    // The framework's network service (IID_IWNetwork), null without one.
    IWNetwork* m_pNetwork = nullptr;
    ISessionManager2* m_pSessionManager = nullptr;
    SessionMsgHandler* m_pSessionMsgHandler = nullptr;

    IAudioDevice* m_pAudioDevice = nullptr;
    IVideoDevice* m_pVideoDevice[MAX_VIDEOCHANNEL_COUNT] = {};
    IVideoRenderManager* m_pRemoteRenderManager = nullptr;
    IVideoRenderManager* m_pLocalRenderManager[MAX_VIDEOCHANNEL_COUNT] = {};
    int32_t m_nVideoDevCount = 0;
    IMultiAVMP* m_pMultiAVMP = nullptr;
    IFileManager* m_pFileManager = nullptr;
    IWMultiWhiteBoard* m_pWhiteBoard = nullptr;
    IVncViewMP* m_pVncViewMP = nullptr;

    uint32_t m_nErrorCode = CONF_DEVERR_NONE;
    uint16_t m_wLoginSessionID = 0;
    uint16_t m_wMainSessionID = 0;
    RoomInfo m_CurRoomInfo;
    std::list<RoomInfo> m_lsRoomInfo;
    IConfConfig* m_pConfConfig = nullptr;
    CConfMsgProcessor m_ConfMsgProcessor;
    CUserManager m_UserManager;
    uint8_t m_bInGroupRoom = 0;
    ConfStateController* m_pStateController = nullptr;
    LoginParam m_LoginParamCache;
    NetworkParam m_NetworkParamCache;

private:
    // The in-room procedures' view of the container (meetingcore/inroom).
    friend class ContainerRoomContext;

    // Name of an audio device as UTF-8; false when it cannot be read.
    bool CapDevName(int index, std::string& name);
    bool PlayDevName(int index, std::string& name);
    void ApplyAudioSettingsToDevice(AudioParam const& param);
    void LogoutRoomOn(uint16_t sessionID, RoomInfo const& room);
    void LogoutFrontOnLoginSession(RoomInfo const& room);
    void LoadDevNames(std::vector<std::string>& play, std::vector<std::string>& cap);
    // The steps of CreateComponent: the cameras and their renders, then the
    // media plug-in with its sources (false when it cannot be had).
    void CreateVideoDevices(const RoomConfig& room);
    bool CreateMultiAVMP(const RoomConfig& room);
    // The sharing viewer made, initialised with the notify and started.
    IVncViewMP* OpenVncView(uint32_t hostUserID, VNCViewConfig& config, WBASE_NOTIFY const& notify);

    IComponentFactory* m_pComponentFactory = nullptr;
    RoomSrvInfo m_RoomSrvInfo;
    RoomConfig m_RoomConfig;
    LocalDoMainInfo m_LocalDoMainInfo;
    std::list<GroupRoomInfo> m_lsGroupRoomInfo;
    uint32_t m_dwMixerSourceID = 0;
    RoomInfo m_MainRoomInfo;
    RoomSrvInfo m_MainRoomSrvInfo;
    RoomConfig m_MainRoomConfig;
    uint16_t m_wMainRoomSessionID = 0;
    CUserManager m_MainRoomUserManager;
    std::vector<std::string> m_vecCapDevName;
    std::vector<std::string> m_vecPlayDevName;
    OwnedCommonMsgHandler* m_pCommonMsgHandler = nullptr;
    FileNotifyDispatcher* m_pFileNotifyDispatcher = nullptr;
    EventProcessorMgr* m_pEventProcessorMgr = nullptr;
    CSessionManagerSink* m_pSessionSink = nullptr;
    std::list<std::pair<void const*, std::function<void()>>> m_lsWorkerStops;
    // Names loaded before the last device change, for the *WhileAdd calls.
    std::vector<std::string> m_vecCapDevNameBefore;
    std::vector<std::string> m_vecPlayDevNameBefore;
};
