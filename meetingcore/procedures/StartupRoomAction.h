// The room start-up state's procedure: from the start-up window into a room.
// Mode 0 (the full sequence) runs the update check, opens the login session
// and signs in to the front server; mode 1 (a room chosen in the room list)
// starts on the login session still open. Both then ask the front server for
// the room (30004), open the room session, sign in to the room (6501), store
// what the reply (6601) carries, create the components, start the devices
// and report success once the media and file servers have answered.
//
// Progress goes to the window as OnState(step), steps 1 to 8 as the table of
// the state callbacks gives them; two more steps tell that the room was
// entered without a part of it (see below). Main thread only, except the
// checker's own thread.
#pragma once

#include <cstdint>
#include <memory>

#include "meetingcore/dispatch/IConfEventCallback.h"
#include "meetingcore/procedures/ClientUpdate.h"
#include "meetingcore/procedures/ProcedureSupport.h"
#include "meetingcore/state/ConfProcedures.h"

class CConfDataContainer;
class OwnedCommonMsgHandler;
class IStartupRoomNotify;
class SessionEventProcessor;

// The front server admitted the user to the room but named no room server.
constexpr int CONF_ERR_NO_ROOM_SERVER = 8454;
// The room login needs the room password.
constexpr int CONF_ERR_ROOM_PASSWORD = 8457;

// Reported just before OnActionResult(0) when the room was entered without
// the media transport (it could not be made or started, or its sign-in
// failed or was not answered): the room has no audio and video.
constexpr int STARTUP_STEP_MEDIA_FAILED = 11;
// Likewise for the file server's sign-in: the room has no shared files.
constexpr int STARTUP_STEP_FILE_FAILED = 12;

class CStartupRoomAction : public IConfEventCallback, public IStartupRoomAction {
public:
    CStartupRoomAction(CConfDataContainer* container, SessionEventProcessor* processor,
                       ProcedureOptions options = {});
    ~CStartupRoomAction() override;

    // IStartupRoomAction
    void SetNotify(IStartupRoomNotify* notify) override { m_pNotify = notify; }
    void SetStartupMode(uint32_t mode) override { m_nStartupMode = mode; }
    void StartupMeetingRoom() override { Excute(); }
    void StartupMeetingRoomWithOutCheckUpdate() override { CreateLoginSession(); }
    void StartupMeetingRoomWhenInputRoomPassWord() override { CreateMainSession(); }
    void CancelStartup() override { Cancel(); }
    void ExitStartupMeetingRoom() override;
    void StartupSuccess() override { Done(); }

    // IAction
    int Cancel() override;
    int Done() override;
    int Excute() override;

    virtual void OnInitCompleteNotifyServer();
    virtual void OnLoginFailed(int result);

    // A non-empty password becomes the cached room password and the room
    // session is opened again; an empty one asks again.
    void InputLoginPwd(const std::string& password);

    // IConfEventCallback
    void OnUpdateResult(int result) override;
    void OnSessionCreated(uint16_t sessionId) override;
    void OnSessionCreateFailed(uint16_t sessionId) override;
    void OnSessionClosed(uint16_t sessionId) override;
    void OnFrontUserLoginRep(int result, LocalDoMainInfo& info) override;
    void OnFrontRoomLoginRep(int result, RoomInfo& room) override;
    void OnLoginRep(int result, std::list<DeptNodeInfo>& nodes, std::list<DeptNodeInfo>& depts,
                    RoomInfo& room, RoomConfig& config, RoomUserInfo& self, VideoParam& videoParam,
                    RoomSrvInfo& servers) override;
    void OnRoomLockedWaiting() override;
    void OnUserEnterGroupRoomRep(unsigned int srcUserID, const GroupRoomInfo& info,
                                 unsigned char right) override;
    void OnAVMPLoginResult(int result) override;
    void OnFileServerLoginResult(int result) override;
    void OnCMNotify(uint64_t, int64_t) override {}

    uint32_t GetLoginModuleCount() const { return m_nLoginModuleCount; }
    CClientUpdate& GetClientUpdate() { return m_ClientUpdate; }

protected:
    void CheckUpdate();
    void CreateLoginSession();
    void LoginFrontRoom();
    void CreateMainSession();
    void LoginMeetingRoom();
    void InitRoom();
    void TakeServerVideoParam(const VideoParam& videoParam, const RoomConfig& limits);
    void StartLocalDevices(const ClientConfig& client, RoomUserInfo& local);

    // What the procedure waits for; its reply timer runs while it waits.
    enum class Wait { Nothing, FrontUserLogin, FrontRoomLogin, RoomLogin, Admission, ComponentLogins };
    void WaitFor(Wait what);
    void OnReplyTimeout();
    void Detach();
    bool IsOwnSession(uint16_t sessionId) const;

    uint32_t m_nStartupMode = 0;
    uint32_t m_nLoginModuleCount = 0;
    IStartupRoomNotify* m_pNotify = nullptr;
    CClientUpdate m_ClientUpdate;
    SessionEventProcessor* m_pEventProcessor;
    OwnedCommonMsgHandler* m_pMsgHandler = nullptr;

    CConfDataContainer* m_pContainer;
    ProcedureOptions m_Options;
    std::unique_ptr<IReplyTimer> m_pReplyTimer;
    Wait m_eWait = Wait::Nothing;
    // One flag per component sign-in, so that a repeated or stray answer
    // cannot count twice.
    bool m_bWaitAVMP = false;
    bool m_bWaitFile = false;
    bool m_bMediaFailed = false;
    bool m_bFileFailed = false;
};
