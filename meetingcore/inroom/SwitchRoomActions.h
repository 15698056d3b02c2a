// The procedures of the two room-switching states: into a group room over a
// new room session while the main room's session stays open, and back to
// the main room over the session that stayed open. The caller prepares the
// container first (ReadySwitchGroupRoom / ReadySwitchMainRoom); both report
// through the switch state's IStartupRoomNotify, like the room start-up.
// Main thread only.
#pragma once

#include <cstdint>

#include "meetingcore/dispatch/IConfEventCallback.h"
#include "meetingcore/state/ConfProcedures.h"

class InRoomMsgHandler;
class IRoomContext;
class IStartupRoomNotify;
class SessionEventProcessor;

// What both switches share with the room start-up: the report, the media
// login answer, the refused login.
class CSwitchRoomActionBase : public IStartupRoomAction, public IConfEventCallback {
public:
    CSwitchRoomActionBase(IRoomContext& context, SessionEventProcessor* processor);
    ~CSwitchRoomActionBase() override;
    CSwitchRoomActionBase(const CSwitchRoomActionBase&) = delete;
    CSwitchRoomActionBase& operator=(const CSwitchRoomActionBase&) = delete;

    // ---- IStartupRoomAction ----
    void SetNotify(IStartupRoomNotify* notify) override { m_pNotify = notify; }
    void SetStartupMode(uint32_t /*mode*/) override {}
    void StartupMeetingRoom() override { Excute(); }
    void StartupMeetingRoomWithOutCheckUpdate() override {}
    void StartupMeetingRoomWhenInputRoomPassWord() override {}
    void CancelStartup() override { Cancel(); }
    void ExitStartupMeetingRoom() override { Cancel(); }
    void StartupSuccess() override { Done(); }

    // Deletes the message handler and detaches from the session events.
    int Done() override;

    void OnRoomLockedWaiting() override;
    void OnAVMPLoginResult(int result) override;

    // Success once no component login is outstanding and a room session
    // exists.
    virtual void OnInitCompleteNotifyServer();
    // The room login was refused: the room session is closed; 8457 asks for
    // the room password, any other code is passed on.
    virtual void OnLoginFailed(int result);

    // Tests: the handler that takes this procedure's component results.
    InRoomMsgHandler* GetMsgHandler() const { return m_pMsgHandler; }

protected:
    // A new handler for this procedure in place of the last one.
    InRoomMsgHandler* RenewMsgHandler();
    void Detach();

    IRoomContext& m_Context;
    IStartupRoomNotify* m_pNotify = nullptr;
    uint32_t m_nLoginModuleCount = 0;
    SessionEventProcessor* m_pEventProcessor;
    InRoomMsgHandler* m_pMsgHandler = nullptr;
};

// Into a group room (after ReadySwitchGroupRoom).
class CSwitchGroupRoomAction : public CSwitchRoomActionBase {
public:
    using CSwitchRoomActionBase::CSwitchRoomActionBase;

    // Creates the room session to the group room's server: 1, or 0 without
    // a notify.
    int Excute() override;
    // Only detaches: the main room's session and data stay aside.
    int Cancel() override;

    void OnSessionCreated(uint16_t sessionId) override;
    void OnSessionClosed(uint16_t sessionId) override;
    void OnSessionCreateFailed(uint16_t sessionId) override;
    void OnLoginRep(int result, std::list<DeptNodeInfo>& nodes, std::list<DeptNodeInfo>& depts,
                    RoomInfo& room, RoomConfig& config, RoomUserInfo& self, VideoParam& videoParam,
                    RoomSrvInfo& servers) override;
};

// Back to the main room (after ReadySwitchMainRoom).
class CSwitchMainRoomAction : public CSwitchRoomActionBase {
public:
    using CSwitchRoomActionBase::CSwitchRoomActionBase;

    // Re-applies the main room's configuration, carries the local user over
    // and logs the media transport in again: 1, or 0 without a notify.
    int Excute() override;
    // Leaves everything (the container's ExitRoom), then Done.
    int Cancel() override;

    // Any answer completes the return.
    void OnAVMPLoginResult(int result) override;
};
