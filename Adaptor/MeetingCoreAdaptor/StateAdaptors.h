// The state adaptors: one per conference state that a window drives. A
// window controller (the application delegate for the idle state) makes its
// adaptor once with itself as receiver; the adaptor finds the core's state
// object, gives the state its callback object (StateNotify.h) and offers the
// state's operations as messages without arguments. The operations return at
// once; what they cause comes back later, on the main thread, as messages to
// the receiver.
//
// Binding: the constructor (initWithUICallback:) binds the receiver;
// setUICallback re-points the same callback object to another receiver and
// hands it to the state again (after MeetingRoomStateAdaptor's
// resetMeetingRoom it also finds the state again). An adaptor that goes
// takes its callback object back from the state, unless another adaptor has
// bound the state since. Without a state object every operation does
// nothing.
//
// Main thread only. The container is the process-wide one unless a test
// hands another.
#pragma once

#include <memory>

#include "Adaptor/MeetingCoreAdaptor/StateDelegates.h"
#include "Adaptor/MeetingCoreAdaptor/StateNotify.h"
#include "meetingcore/state/ConfStateEnum.h"

class CConfDataContainer;
class LoginConfState;
class NoneConfState;
class SelectRoomConfState;
class StartupRoomConfState;
class SwitchGroupConfState;
class SwitchMainConfState;

// What every adaptor offers its owner.
template <typename Delegate>
class BaseStateAdaptorProtocol {
public:
    virtual ~BaseStateAdaptorProtocol() = default;
    virtual void setUICallback(const std::weak_ptr<Delegate>& receiver) = 0;
};

// The binding every state adaptor shares: the state object (not owned: the
// core's state controller keeps it) and the callback object (owned).
template <typename State, typename Notify, typename Delegate, ConfStateEnum kState>
class BaseStateAdaptor : public BaseStateAdaptorProtocol<Delegate> {
public:
    BaseStateAdaptor(const BaseStateAdaptor&) = delete;
    BaseStateAdaptor& operator=(const BaseStateAdaptor&) = delete;

    void setUICallback(const std::weak_ptr<Delegate>& receiver) override;

    // The callback object the state was given (tests).
    Notify* notify() const { return m_pNotify.get(); }
    State* state() const { return m_pAction; }

protected:
    BaseStateAdaptor(const std::weak_ptr<Delegate>& receiver, CConfDataContainer* container);
    ~BaseStateAdaptor() override;

    CConfDataContainer* m_pContainer;
    State* m_pAction = nullptr;
    std::unique_ptr<Notify> m_pNotify;

private:
    // The state last handed the callback, kept when m_pAction is forgotten.
    State* m_pBound = nullptr;
};

class NoneStateAdaptor final
    : public BaseStateAdaptor<NoneConfState, NoneStateNotify, NoneStateDelegate, ConfState_None> {
public:
    explicit NoneStateAdaptor(const std::weak_ptr<NoneStateDelegate>& receiver,
                              CConfDataContainer* container = nullptr);
    // State 0 becomes current; the core answers with enterIntoLoginView.
    void StartLoginServer();
};

class LoginStateAdaptor final
    : public BaseStateAdaptor<LoginConfState, CLoginServerNotify, LoginStateDelegate, ConfState_Login> {
public:
    explicit LoginStateAdaptor(const std::weak_ptr<LoginStateDelegate>& receiver,
                               CConfDataContainer* container = nullptr);
    // State 2 becomes current and the update check runs: OnNotNeedUpdate or
    // OnNeedUpdate_updataVersion_downloadUrl.
    void checkNeedUpdate();
    // The front-server login: OnActionResult.
    void loginServer();
    void cancelLogin();
    // Does nothing.
    void loginDone();
};

class SelectRoomStateAdaptor final : public BaseStateAdaptor<SelectRoomConfState, CSelectRoomNotify,
                                                             SelectRoomStateDelegate, ConfState_SelectRoom> {
public:
    explicit SelectRoomStateAdaptor(const std::weak_ptr<SelectRoomStateDelegate>& receiver,
                                    CConfDataContainer* container = nullptr);
    // State 3 becomes current and the room list is asked for: LoadRoomList.
    void StartSelectRoom();
    // The room made current (ConfDataContainerAdaptor) is taken.
    void SelectedRoom();
    void CancelSelectRoom();
};

class StartUpRoomStateAdaptor final
    : public BaseStateAdaptor<StartupRoomConfState, CStartupRoomNotify, StartupRoomStateDelegate,
                              ConfState_StartupRoom> {
public:
    explicit StartUpRoomStateAdaptor(const std::weak_ptr<StartupRoomStateDelegate>& receiver,
                                     CConfDataContainer* container = nullptr);
    // State 4 becomes current; the whole start-up (update check, login
    // session, front user login, front room login, room login).
    void StartupMeetingRoom();
    // The same from the front room login on, after the room list.
    void StartupMeetingRoomWhenUserSelectedRoom();
    // Goes on without the update.
    void StartupMeetingRoomWhenUpdateLater();
    // The room login again, with the room password of the login cache.
    void StartupMeetingRoomWhenInputRoomPassWord();
    void CancelStartup();
    // Abandons the start-up; state 0 becomes current.
    void ExitStartupMeetingRoom();
    // Ends the start-up before the meeting window starts the room.
    void StartupSuccess();
};

class SwitchGroupRoomStateAdaptor final
    : public BaseStateAdaptor<SwitchGroupConfState, SwitchGroupRoomNotify, StartupRoomStateDelegate,
                              ConfState_SwitchGroup> {
public:
    explicit SwitchGroupRoomStateAdaptor(const std::weak_ptr<StartupRoomStateDelegate>& receiver,
                                         CConfDataContainer* container = nullptr);
    // State 7 becomes current and the switch into the group room made ready
    // (ConfDataContainerAdaptor::readySwitchGroupRoom) runs: OnActionResult.
    void Switch();
    void CancelSwitch();
    void SwitchSuccess();
};

class SwitchMainRoomStateAdaptor final
    : public BaseStateAdaptor<SwitchMainConfState, SwitchMainRoomNotify, StartupRoomStateDelegate,
                              ConfState_SwitchMain> {
public:
    explicit SwitchMainRoomStateAdaptor(const std::weak_ptr<StartupRoomStateDelegate>& receiver,
                                        CConfDataContainer* container = nullptr);
    // State 8 becomes current and the switch back to the main room runs.
    void Switch();
    void CancelSwitch();
    void SwitchSuccess();
};
