// What the state objects call on the procedures that do their work (login,
// room selection, room start-up, room switching and the in-room action).
// The procedure classes implement these; the state controller makes them
// through a ConfProcedureFactory, so that a state can be driven with any
// procedure, and with none (a state without its procedure ignores its
// operations and events).
#pragma once

#include <cstdint>
#include <functional>

class IConfMainAction;
class IConfMainNotify;
class ILoginActionNotify;
class ISelectRoomNotify;
class IStartupRoomNotify;
class SessionEventProcessor;

class IAction {
public:
    virtual int Cancel() = 0;
    virtual int Done() = 0;
    virtual int Excute() = 0;
    virtual ~IAction() = default;
};

class ILoginServerAction : public IAction {
public:
    virtual void SetNotify(ILoginActionNotify* notify) = 0;
    virtual void CheakUpdate() = 0;
    // 1 when the front-server session is being created, else 0.
    virtual int LoginServer() = 0;
    virtual void CancelLogin() = 0;
    virtual void LoginDone() = 0;
};

class ISelectRoomAction : public IAction {
public:
    virtual void SetNotify(ISelectRoomNotify* notify) = 0;
    virtual void StartSelectRoom() = 0;
    virtual void SelectedRoom() = 0;
    virtual void CancelSelectRoom() = 0;
};

// Also the base of the two room-switch procedures.
class IStartupRoomAction : public IAction {
public:
    virtual void SetNotify(IStartupRoomNotify* notify) = 0;
    // 0 the full sequence, 1 the room was chosen in the room list.
    virtual void SetStartupMode(uint32_t mode) = 0;
    virtual void StartupMeetingRoom() = 0;
    virtual void StartupMeetingRoomWithOutCheckUpdate() = 0;
    virtual void StartupMeetingRoomWhenInputRoomPassWord() = 0;
    virtual void CancelStartup() = 0;
    // Also makes state 0 current.
    virtual void ExitStartupMeetingRoom() = 0;
    virtual void StartupSuccess() = 0;
};

// The in-room action, made per stay in a room.
class IConfMainProcedure : public IAction {
public:
    virtual void SetNotify(IConfMainNotify* notify) = 0;
    // Given before StartMeetingRoom and SwitchMainRoom.
    virtual void SetEventProcessor(SessionEventProcessor* processor) = 0;
    virtual bool StartMeetingRoom() = 0;
    virtual void ExitMeetingRoom() = 0;
    // Leaves the action without leaving the room (switching rooms).
    virtual void EndMeetingRoom() = 0;
    virtual bool SwitchMainRoom() = 0;
    // The in-room operations the bridge calls.
    virtual IConfMainAction* GetConfMainAction() = 0;
};

// Each returns a new procedure owned by the state, or null. A state that
// gets null (or whose maker throws) has no procedure. The session event
// processor is that of the state being built.
struct ConfProcedureFactory {
    std::function<ILoginServerAction*(SessionEventProcessor*)> CreateLoginServerAction;
    std::function<ISelectRoomAction*(SessionEventProcessor*)> CreateSelectRoomAction;
    std::function<IStartupRoomAction*(SessionEventProcessor*)> CreateStartupRoomAction;
    std::function<IStartupRoomAction*(SessionEventProcessor*)> CreateSwitchGroupRoomAction;
    std::function<IStartupRoomAction*(SessionEventProcessor*)> CreateSwitchMainRoomAction;
    std::function<IConfMainProcedure*()> CreateConfMainAction;
};
