// The eight state objects. The bridge calls their operations on the main
// thread; an operation never does its work at once: it records the new
// current state where that applies, may tell its procedure to prepare or
// cancel, and posts a state event, which the state current at dispatch time
// handles later.
#pragma once

#include "meetingcore/state/ConfStateCallbacks.h"
#include "meetingcore/state/ConfStateController.h"

class ConfStateController;
class IConfMainAction;
class SessionEventProcessor;

// Common ground: the controller and the post of state events.
class ConfStateBase : public ConfState {
public:
    explicit ConfStateBase(ConfStateController* controller) : m_pController(controller) {}

protected:
    void PostStateEvent(ConfStateEvent event);
    void SetCurrent();
    // The session event processor of this state, or null.
    SessionEventProcessor* OwnEventProcessor();
    // The state event of a 1125 message, or -1 for any other message.
    static int StateEventOf(void* msg);

    ConfStateController* m_pController;
};

class NoneConfState : public ConfStateBase {
public:
    explicit NoneConfState(ConfStateController* controller) : ConfStateBase(controller) {}
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_None; }

    void StartLoginServer();
    void StartUpRoom();

    // Set directly by the bridge.
    NoneConfStateCallBack* m_pCallBack = nullptr;
};

class LoginConfState : public ConfStateBase {
public:
    explicit LoginConfState(ConfStateController* controller);
    ~LoginConfState() override;
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_Login; }

    void SetCallback(LoginConfStateCallback* callback);
    LoginConfStateCallback* GetCallback() const { return m_pCallback; }
    void CheakUpdate();
    void LoginServer();
    void CancelLogin();
    void StartSelectRoom();

private:
    ILoginServerAction* m_pAction = nullptr;
    LoginConfStateCallback* m_pCallback = nullptr;
};

class SelectRoomConfState : public ConfStateBase {
public:
    explicit SelectRoomConfState(ConfStateController* controller);
    ~SelectRoomConfState() override;
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_SelectRoom; }

    void SetCallback(SelectRoomConfStateCallback* callback);
    SelectRoomConfStateCallback* GetCallback() const { return m_pCallback; }
    void SelectRoom();
    void SelectedRoom();
    void CancelSelectRoom();

private:
    ISelectRoomAction* m_pAction = nullptr;
    SelectRoomConfStateCallback* m_pCallback = nullptr;
};

class StartupRoomConfState : public ConfStateBase {
public:
    explicit StartupRoomConfState(ConfStateController* controller);
    ~StartupRoomConfState() override;
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_StartupRoom; }

    void SetCallback(StartuptRoomConfStateCallback* callback);
    StartuptRoomConfStateCallback* GetCallback() const { return m_pCallback; }
    void StartupMeetingRoom();
    void StartupMeetingRoomWhenUserSelectedRoom();
    void StartupMeetingRoomWhenUpdateLater();
    void StartupMeetingRoomWhenInputRoomPassWord();
    void CancelStartup();
    void ExitStartupMeetingRoom();
    void StartupSuccess();

private:
    IStartupRoomAction* m_pAction = nullptr;
    StartuptRoomConfStateCallback* m_pCallback = nullptr;
};

class MainRoomConfState : public ConfStateBase {
public:
    explicit MainRoomConfState(ConfStateController* controller) : ConfStateBase(controller) {}
    ~MainRoomConfState() override;
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_MainRoom; }

    // Also the notify of a running in-room action, so that a callback that
    // goes away can be taken back while in the room.
    void SetCallBack(MainRoomConfStateCallback* callback);
    MainRoomConfStateCallback* GetCallBack() const { return m_pCallback; }
    // The in-room operations of the current stay, or null outside a room.
    IConfMainAction* GetAction();
    void StartMainMeetingRoom();
    void ExitMainMeetingRoom();
    void SwitchToGroup();
    void ExecuteSwitchMain();

private:
    IConfMainProcedure* m_pAction = nullptr;
    MainRoomConfStateCallback* m_pCallback = nullptr;
};

class GroupRoomConfState : public ConfStateBase {
public:
    explicit GroupRoomConfState(ConfStateController* controller) : ConfStateBase(controller) {}
    ~GroupRoomConfState() override;
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_GroupRoom; }

    // Also the notify of a running in-room action.
    void SetCallback(GroupRoomConfStateCallback* callback);
    GroupRoomConfStateCallback* GetCallback() const { return m_pCallback; }
    void StartGroupMeetingRoom();
    void ExitGroupMeetingRoom();
    void SwitchToMain();

private:
    IConfMainProcedure* m_pAction = nullptr;
    GroupRoomConfStateCallback* m_pCallback = nullptr;
};

class SwitchGroupConfState : public ConfStateBase {
public:
    explicit SwitchGroupConfState(ConfStateController* controller);
    ~SwitchGroupConfState() override;
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_SwitchGroup; }

    void SetCallback(SwitchGroupConfStateCallback* callback);
    SwitchGroupConfStateCallback* GetCallback() const { return m_pCallback; }
    void Switch();
    void CancelSwitch();
    void SwitchSuccess();

private:
    IStartupRoomAction* m_pAction = nullptr;
    SwitchGroupConfStateCallback* m_pCallback = nullptr;
};

class SwitchMainConfState : public ConfStateBase {
public:
    explicit SwitchMainConfState(ConfStateController* controller);
    ~SwitchMainConfState() override;
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_SwitchMain; }

    void SetCallback(SwitchMainConfStateCallback* callback);
    SwitchMainConfStateCallback* GetCallback() const { return m_pCallback; }
    void Switch();
    void CancelSwitch();
    void SwitchSuccess();

private:
    IStartupRoomAction* m_pAction = nullptr;
    SwitchMainConfStateCallback* m_pCallback = nullptr;
};
