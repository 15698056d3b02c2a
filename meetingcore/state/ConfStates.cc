/*
 * Turns the bridge's operations into posted state events, often after a direct call on the state's
 * procedure, and turns dispatched events into procedure work or a callback to the bridge. The two
 * halves need not meet in the same object, because an event goes to the state that is current when
 * the main thread dispatches it. All states share the controller, which supplies the current
 * state, the session event processors and the procedure makers, so it must hold these before it
 * makes a state. Five states keep one procedure for life, the two room states make one per stay,
 * and the idle state has none.
 */
#include "meetingcore/state/ConfStates.h"

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/dispatch/MsgMgr.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "platform/runloop/MainThread.h"

namespace {

// A maker that is missing, answers null or throws leaves the state without
// its procedure.
template <typename Maker, typename... Args>
auto MakeProcedure(const Maker& maker, Args... args) -> decltype(maker(args...)) {
    if (!maker) return nullptr;
    // Makers run in state constructors and in EnterRoom. An exception let out of a constructor
    // would cost the whole state object, while null leaves a state that exists and ignores what
    // needs a procedure.
    try {
        return maker(args...);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// ---- ConfStateBase ----

void ConfStateBase::PostStateEvent(ConfStateEvent event) {
    // The last two values are always 0, so a state event carries nothing but its number. Whatever
    // else the handler needs has to be in the procedure before dispatch, as with SetStartupMode.
    MsgMgr::getInstance()->sendMsg(MSGID_STATE_EVENT, event, 0, 0);
}

void ConfStateBase::SetCurrent() {
    m_pController->setCurState(getThisConfStateEnum());
}

// Null when the controller has no processor manager at this moment. The states with a lifelong
// procedure ask once, in their constructor, and do not ask again.
SessionEventProcessor* ConfStateBase::OwnEventProcessor() {
    EventProcessorMgr* processors = m_pController->GetEventProcessorMgr();
    return processors ? processors->GetEventProcessor(getThisConfStateEnum()) : nullptr;
}

// A -1 makes handleMsg answer false, while a number from 0 to 20 that the state has no case for is
// taken and answered true. The range is checked before the cast: 20 gives 20, 21 gives -1, and
// 0x100000000 gives -1 too, where a cast first would have cut it to 0, a valid event.
int ConfStateBase::StateEventOf(void* p) {
    QV_ASSERT_MAIN_THREAD();
    HandlerMsg* msg = static_cast<HandlerMsg*>(p);
    if (!msg || msg->message != MSGID_STATE_EVENT) return -1;
    // Events are 0-20; anything else is no event of ours.
    return msg->wParam <= StateEvent_Exit ? static_cast<int>(msg->wParam) : -1;
}

// ---- None ----

bool NoneConfState::handleMsg(void* msg) {
    const int event = StateEventOf(msg);
    if (event < 0) return false;
    // The callback is read at dispatch, so one set after the post is still used. Without one the
    // event counts as handled and is dropped.
    if (!m_pCallBack) return true;
    if (event == StateEvent_StartLoginServer) m_pCallBack->DoLoginServer();
    if (event == StateEvent_StartupRoom) m_pCallBack->DoStartUpRoom();
    return true;
}

// Works from any state: with 3 current, 0 becomes current first and event 0 then comes back to
// this object.
void NoneConfState::StartLoginServer() {
    SetCurrent();
    PostStateEvent(StateEvent_StartLoginServer);
}

void NoneConfState::StartUpRoom() {}

// ---- Login ----

LoginConfState::LoginConfState(ConfStateController* controller) : ProcedureConfState(controller) {
    // Made in this constructor's body and not in ProcedureConfState's, because OwnEventProcessor
    // asks a virtual function for the state's number, and that function is still pure while a base
    // is being built. The maker is used once, so a factory set later does not reach this state.
    m_pAction = MakeProcedure(controller->GetProcedureFactory().CreateLoginServerAction, OwnEventProcessor());
}

bool LoginConfState::handleMsg(void* msg) {
    const int event = StateEventOf(msg);
    if (event < 0) return false;
    // SetCallback stores nothing without a procedure, so this test costs no callback that could
    // have been called.
    if (!m_pAction) return true;
    switch (event) {
        case StateEvent_CheakUpdate:
            m_pAction->CheakUpdate();
            break;
        case StateEvent_LoginServer:
            m_pAction->LoginServer();
            break;
        case StateEvent_StartSelectRoom:
            if (m_pCallback) m_pCallback->didStartSelectRoom();
            break;
        case StateEvent_StartupRoom:
            if (m_pCallback) m_pCallback->didStartupRoom();
            break;
        // An event does not say who posted it. A 20 posted on leaving a room and dispatched after
        // Login became current would end here as well.
        case StateEvent_Exit:
            if (m_pCallback) m_pCallback->didCancelLogin();
            break;
        default:
            break;
    }
    return true;
}

void LoginConfState::CheakUpdate() {
    if (!m_pAction) return;
    SetCurrent();
    PostStateEvent(StateEvent_CheakUpdate);
}

// Unlike CheakUpdate, this does not make Login current. Called with 0 current, it posts event 2 to
// the None state, which drops it.
void LoginConfState::LoginServer() {
    if (!m_pAction) return;
    PostStateEvent(StateEvent_LoginServer);
}

// The procedure cancels before this returns; didCancelLogin follows on dispatch, and only if Login
// is still current. With StartupRoom current the same event 20 ends in exitStartUp.
void LoginConfState::CancelLogin() {
    Forward(&ILoginServerAction::CancelLogin, StateEvent_Exit);
}

void LoginConfState::StartSelectRoom() {
    Forward(&ILoginServerAction::LoginDone, StateEvent_StartSelectRoom);
}

// ---- SelectRoom ----

SelectRoomConfState::SelectRoomConfState(ConfStateController* controller) : ProcedureConfState(controller) {
    m_pAction = MakeProcedure(controller->GetProcedureFactory().CreateSelectRoomAction, OwnEventProcessor());
}

bool SelectRoomConfState::handleMsg(void* msg) {
    const int event = StateEventOf(msg);
    if (event < 0) return false;
    if (!m_pAction) return true;
    switch (event) {
        case StateEvent_SelectRoom:
            m_pAction->StartSelectRoom();
            break;
        case StateEvent_StartupRoom:
            // A chosen room leads on to the start-up view only.
            if (m_pCallback) m_pCallback->enterIntoStartupRoomView();
            break;
        case StateEvent_Cancel:
            if (m_pCallback) m_pCallback->enterLoginView();
            break;
        default:
            break;
    }
    return true;
}

void SelectRoomConfState::SelectRoom() {
    SetCurrent();
    PostStateEvent(StateEvent_SelectRoom);
}

// Leaves 3 current, so event 6 is handled by this object. StartupRoom becomes current through its
// own start operations.
void SelectRoomConfState::SelectedRoom() {
    Forward(&ISelectRoomAction::SelectedRoom, StateEvent_StartupRoom);
}

void SelectRoomConfState::CancelSelectRoom() {
    Forward(&ISelectRoomAction::CancelSelectRoom, StateEvent_Cancel);
}

// ---- StartupRoom ----

StartupRoomConfState::StartupRoomConfState(ConfStateController* controller) : ProcedureConfState(controller) {
    m_pAction = MakeProcedure(controller->GetProcedureFactory().CreateStartupRoomAction, OwnEventProcessor());
}

bool StartupRoomConfState::handleMsg(void* msg) {
    const int event = StateEventOf(msg);
    if (event < 0) return false;
    if (!m_pAction) return true;
    switch (event) {
        case StateEvent_StartupMeetingRoom:
            m_pAction->StartupMeetingRoom();
            break;
        case StateEvent_InputRoomPassword:
            m_pAction->StartupMeetingRoomWhenInputRoomPassWord();
            break;
        case StateEvent_UpdateLater:
            m_pAction->StartupMeetingRoomWithOutCheckUpdate();
            break;
        case StateEvent_Cancel:
            if (m_pCallback) m_pCallback->enterIntoLoginView();
            break;
        case StateEvent_StartupSuccess:
            if (m_pCallback) m_pCallback->enterIntoMainRoomView();
            break;
        case StateEvent_Exit:
            if (m_pCallback) m_pCallback->exitStartUp();
            break;
        default:
            break;
    }
    return true;
}

void StartupRoomConfState::StartupMeetingRoom() {
    if (!m_pAction) return;
    SetCurrent();
    // The mode must be set before event 7 is dispatched, since both ways to start post that same
    // event. Mode 0 here against mode 1 after a room was chosen is all that tells them apart.
    m_pAction->SetStartupMode(0);
    PostStateEvent(StateEvent_StartupMeetingRoom);
}

void StartupRoomConfState::StartupMeetingRoomWhenUserSelectedRoom() {
    if (!m_pAction) return;
    SetCurrent();
    m_pAction->SetStartupMode(1);
    PostStateEvent(StateEvent_StartupMeetingRoom);
}

// Continues a start that is already under way: the state is expected to be current, and the mode
// set by that start is left alone. The password operation below works the same way.
void StartupRoomConfState::StartupMeetingRoomWhenUpdateLater() {
    if (!m_pAction) return;
    PostStateEvent(StateEvent_UpdateLater);
}

void StartupRoomConfState::StartupMeetingRoomWhenInputRoomPassWord() {
    if (!m_pAction) return;
    PostStateEvent(StateEvent_InputRoomPassword);
}

void StartupRoomConfState::CancelStartup() {
    Forward(&IStartupRoomAction::CancelStartup, StateEvent_Cancel);
}

// The procedure is called first and may change the current state itself. Event 20 then goes to the
// new state, and exitStartUp is not called.
void StartupRoomConfState::ExitStartupMeetingRoom() {
    Forward(&IStartupRoomAction::ExitStartupMeetingRoom, StateEvent_Exit);
}

void StartupRoomConfState::StartupSuccess() {
    Forward(&IStartupRoomAction::StartupSuccess, StateEvent_StartupSuccess);
}

// ---- Room states ----

template <typename Callback>
void RoomConfState<Callback>::EnterRoom(const char* who, bool (IConfMainProcedure::*start)(),
                                        ConfStateEvent event) {
    if (m_pAction) {
        // A second start while in the room would lose the running action.
        confcfg::DesktopLog("%s: already in the room.\n", who);
        return;
    }
    // Comes before the maker and is not undone if that fails. The state is then current without an
    // action, the event is still posted, and handleMsg drops it, so no start callback follows.
    SetCurrent();
    m_pAction = MakeProcedure(m_pController->GetProcedureFactory().CreateConfMainAction);
    if (m_pAction) {
        // Notify and processor go in before the start, so that both are in place for whatever the
        // start sets off. Its bool result is not used: the event is posted either way.
        m_pAction->SetNotify(m_pCallback);
        m_pAction->SetEventProcessor(OwnEventProcessor());
        (m_pAction->*start)();
    }
    PostStateEvent(event);
}

// The event is posted when the procedure is already gone, so at dispatch handleMsg finds no action
// and makes no callback. If a new stay in this state began in between, the late event would reach
// that stay's callback. The state stays current, and a second leave does nothing because the
// pointer is null.
template <typename Callback>
void RoomConfState<Callback>::LeaveRoom(void (IConfMainProcedure::*leave)(), ConfStateEvent event) {
    if (!m_pAction) return;
    (m_pAction->*leave)();
    delete m_pAction;
    m_pAction = nullptr;
    PostStateEvent(event);
}

// The template bodies above are visible in this source only. These lines emit them for the two
// callback types that other sources see through the header.
template class RoomConfState<MainRoomConfStateCallback>;
template class RoomConfState<GroupRoomConfStateCallback>;

// ---- MainRoom ----

bool MainRoomConfState::handleMsg(void* msg) {
    const int event = StateEventOf(msg);
    if (event < 0) return false;
    if (!m_pAction || !m_pCallback) return true;
    switch (event) {
        case StateEvent_StartMain:
            m_pCallback->didStartMain();
            break;
        case StateEvent_ExecuteSwitchMain:
            m_pCallback->didExecuteSwitchMain();
            break;
        case StateEvent_SwitchToGroup:
            m_pCallback->didSwitchToGroup();
            break;
        case StateEvent_Exit:
            m_pCallback->didExitRoom();
            break;
        default:
            break;
    }
    return true;
}

// Ask again for each stay, since the procedure that answers is deleted on leaving and on
// reconnecting.
IConfMainAction* MainRoomConfState::GetAction() {
    return m_pAction ? m_pAction->GetConfMainAction() : nullptr;
}

void MainRoomConfState::StartMainMeetingRoom() {
    EnterRoom("MainRoomConfState::StartMainMeetingRoom", &IConfMainProcedure::StartMeetingRoom,
              StateEvent_StartMain);
}

void MainRoomConfState::ExitMainMeetingRoom() {
    LeaveRoom(&IConfMainProcedure::ExitMeetingRoom, StateEvent_Exit);
}

// Clearing the pointer is what lets the next start pass the check in EnterRoom. MainRoom stays
// current and the callback is kept.
void MainRoomConfState::ReconnectMeetingRoom() {
    if (!m_pAction) return;
    m_pAction->ExitMeetingRoom();
    delete m_pAction;
    m_pAction = nullptr;
}

// Differs from an exit in calling EndMeetingRoom and in its event. MainRoom stays current until
// SwitchGroupConfState::Switch makes 7 current.
void MainRoomConfState::SwitchToGroup() {
    LeaveRoom(&IConfMainProcedure::EndMeetingRoom, StateEvent_SwitchToGroup);
}

void MainRoomConfState::ExecuteSwitchMain() {
    EnterRoom("MainRoomConfState::ExecuteSwitchMain", &IConfMainProcedure::SwitchMainRoom,
              StateEvent_ExecuteSwitchMain);
}

// ---- GroupRoom ----

bool GroupRoomConfState::handleMsg(void* msg) {
    const int event = StateEventOf(msg);
    if (event < 0) return false;
    if (!m_pAction || !m_pCallback) return true;
    switch (event) {
        case StateEvent_StartGroup:
            m_pCallback->didStartGroup();
            break;
        case StateEvent_SwitchToMain:
            m_pCallback->didSwitchToMain();
            break;
        case StateEvent_Exit:
            m_pCallback->didExitGroup();
            break;
        default:
            break;
    }
    return true;
}

void GroupRoomConfState::StartGroupMeetingRoom() {
    EnterRoom("GroupRoomConfState::StartGroupMeetingRoom", &IConfMainProcedure::StartMeetingRoom,
              StateEvent_StartGroup);
}

void GroupRoomConfState::ExitGroupMeetingRoom() {
    LeaveRoom(&IConfMainProcedure::ExitMeetingRoom, StateEvent_Exit);
}

void GroupRoomConfState::SwitchToMain() {
    LeaveRoom(&IConfMainProcedure::EndMeetingRoom, StateEvent_SwitchToMain);
}

// ---- SwitchGroup ----

SwitchGroupConfState::SwitchGroupConfState(ConfStateController* controller) : ProcedureConfState(controller) {
    m_pAction =
        MakeProcedure(controller->GetProcedureFactory().CreateSwitchGroupRoomAction, OwnEventProcessor());
}

bool SwitchGroupConfState::handleMsg(void* msg) {
    const int event = StateEventOf(msg);
    if (event < 0) return false;
    if (!m_pAction) return true;
    // The event numbers stand for the room that comes next, not for success: 15 leads to the group
    // room and 10 to the main room. Here 15 is the finished switch and 10 the cancelled one; in
    // SwitchMainConfState the same two have the opposite roles.
    switch (event) {
        case StateEvent_SwitchGroupSuccess:
            if (m_pCallback) m_pCallback->enterIntoGroupRoomView();
            break;
        case StateEvent_StartupSuccess:
            if (m_pCallback) m_pCallback->backToMainRoom();
            break;
        default:
            // 14 (the switch has started) needs nothing.
            break;
    }
    return true;
}

// Enter makes 7 current before Excute runs, so events that Excute sets off are dispatched with
// this state current.
void SwitchGroupConfState::Switch() {
    Enter(&IStartupRoomAction::Excute, StateEvent_SwitchGroup);
}

void SwitchGroupConfState::CancelSwitch() {
    Forward(&IStartupRoomAction::Cancel, StateEvent_StartupSuccess);
}

void SwitchGroupConfState::SwitchSuccess() {
    Forward(&IStartupRoomAction::StartupSuccess, StateEvent_SwitchGroupSuccess);
}

// ---- SwitchMain ----

SwitchMainConfState::SwitchMainConfState(ConfStateController* controller) : ProcedureConfState(controller) {
    // Its procedure works on the main room's session events, like the group
    // switch's.
    m_pAction =
        MakeProcedure(controller->GetProcedureFactory().CreateSwitchMainRoomAction, OwnEventProcessor());
}

bool SwitchMainConfState::handleMsg(void* msg) {
    const int event = StateEventOf(msg);
    if (event < 0) return false;
    if (!m_pAction) return true;
    switch (event) {
        case StateEvent_StartupSuccess:
            if (m_pCallback) m_pCallback->enterIntoMainRoomView();
            break;
        case StateEvent_SwitchGroupSuccess:
            if (m_pCallback) m_pCallback->backToGroupRoom();
            break;
        default:
            // 18 (the switch has started) needs nothing.
            break;
    }
    return true;
}

void SwitchMainConfState::Switch() {
    Enter(&IStartupRoomAction::Excute, StateEvent_SwitchMain);
}

void SwitchMainConfState::CancelSwitch() {
    Forward(&IStartupRoomAction::CancelStartup, StateEvent_SwitchGroupSuccess);
}

void SwitchMainConfState::SwitchSuccess() {
    Forward(&IStartupRoomAction::StartupSuccess, StateEvent_StartupSuccess);
}
