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

// A state whose procedure is made with it and lives as long as it does.
// Without a procedure the state takes no callback and its operations do
// nothing.
template <typename Action, typename Callback>
class ProcedureConfState : public ConfStateBase {
public:
    ~ProcedureConfState() override { delete m_pAction; }

    void SetCallback(Callback* callback) {
        if (!m_pAction) return;
        m_pCallback = callback;
        m_pAction->SetNotify(callback);
    }
    Callback* GetCallback() const { return m_pCallback; }

protected:
    using ConfStateBase::ConfStateBase;

    // Tells the procedure, then posts the event.
    template <typename Op>
    void Forward(Op op, ConfStateEvent event) {
        if (!m_pAction) return;
        (m_pAction->*op)();
        PostStateEvent(event);
    }
    // The same for an operation that makes this state the current one.
    template <typename Op>
    void Enter(Op op, ConfStateEvent event) {
        if (!m_pAction) return;
        SetCurrent();
        (m_pAction->*op)();
        PostStateEvent(event);
    }

    Action* m_pAction = nullptr;
    Callback* m_pCallback = nullptr;
};

// A room state: its procedure lives from entering the room to leaving it.
// The callback is kept while outside, for the next stay.
template <typename Callback>
class RoomConfState : public ConfStateBase {
public:
    ~RoomConfState() override { delete m_pAction; }

protected:
    using ConfStateBase::ConfStateBase;

    void KeepCallback(Callback* callback) {
        m_pCallback = callback;
        if (m_pAction) m_pAction->SetNotify(callback);
    }
    // Makes the procedure and has it start; who names the operation in the
    // log line when the room is already entered.
    void EnterRoom(const char* who, bool (IConfMainProcedure::*start)(), ConfStateEvent event);
    // Has the procedure leave and drops it.
    void LeaveRoom(void (IConfMainProcedure::*leave)(), ConfStateEvent event);

    IConfMainProcedure* m_pAction = nullptr;
    Callback* m_pCallback = nullptr;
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

class LoginConfState : public ProcedureConfState<ILoginServerAction, LoginConfStateCallback> {
public:
    explicit LoginConfState(ConfStateController* controller);
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_Login; }

    void CheakUpdate();
    void LoginServer();
    void CancelLogin();
    void StartSelectRoom();
};

class SelectRoomConfState : public ProcedureConfState<ISelectRoomAction, SelectRoomConfStateCallback> {
public:
    explicit SelectRoomConfState(ConfStateController* controller);
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_SelectRoom; }

    void SelectRoom();
    void SelectedRoom();
    void CancelSelectRoom();
};

class StartupRoomConfState : public ProcedureConfState<IStartupRoomAction, StartuptRoomConfStateCallback> {
public:
    explicit StartupRoomConfState(ConfStateController* controller);
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_StartupRoom; }

    void StartupMeetingRoom();
    void StartupMeetingRoomWhenUserSelectedRoom();
    void StartupMeetingRoomWhenUpdateLater();
    void StartupMeetingRoomWhenInputRoomPassWord();
    void CancelStartup();
    void ExitStartupMeetingRoom();
    void StartupSuccess();
};

class MainRoomConfState : public RoomConfState<MainRoomConfStateCallback> {
public:
    explicit MainRoomConfState(ConfStateController* controller) : RoomConfState(controller) {}
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_MainRoom; }

    // Also the notify of a running in-room action, so that a callback that
    // goes away can be taken back while in the room.
    void SetCallBack(MainRoomConfStateCallback* callback) { KeepCallback(callback); }
    MainRoomConfStateCallback* GetCallBack() const { return m_pCallback; }
    // The in-room operations of the current stay, or null outside a room.
    IConfMainAction* GetAction();
    void StartMainMeetingRoom();
    void ExitMainMeetingRoom();
    // The room session closed and the user interface starts the room anew:
    // the stay's in-room action ends as an exit ends it (logouts on what is
    // still open, the components released), without the exit's event, which
    // would reach the start-up that follows. The next start makes a new one.
    void ReconnectMeetingRoom();
    void SwitchToGroup();
    void ExecuteSwitchMain();
};

class GroupRoomConfState : public RoomConfState<GroupRoomConfStateCallback> {
public:
    explicit GroupRoomConfState(ConfStateController* controller) : RoomConfState(controller) {}
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_GroupRoom; }

    // Also the notify of a running in-room action.
    void SetCallback(GroupRoomConfStateCallback* callback) { KeepCallback(callback); }
    GroupRoomConfStateCallback* GetCallback() const { return m_pCallback; }
    void StartGroupMeetingRoom();
    void ExitGroupMeetingRoom();
    void SwitchToMain();
};

class SwitchGroupConfState : public ProcedureConfState<IStartupRoomAction, SwitchGroupConfStateCallback> {
public:
    explicit SwitchGroupConfState(ConfStateController* controller);
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_SwitchGroup; }

    void Switch();
    void CancelSwitch();
    void SwitchSuccess();
};

class SwitchMainConfState : public ProcedureConfState<IStartupRoomAction, SwitchMainConfStateCallback> {
public:
    explicit SwitchMainConfState(ConfStateController* controller);
    bool handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_SwitchMain; }

    void Switch();
    void CancelSwitch();
    void SwitchSuccess();
};
