/*
 * Connects the windows' adaptors to the core states they drive and passes the windows' requests
 * on. Construction runs setUICallback, which looks up the state through the container, gives the
 * receiver to the callback object and binds that object to the state. Requests then go through
 * QV_STATE_OP to m_pAction, and the core's answers come back through the bound callback object.
 * The destructor undoes the binding, going by m_pBound.
 */
#include "Adaptor/MeetingCoreAdaptor/StateAdaptors.h"

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/ConfStates.h"
#include "platform/runloop/MainThread.h"

namespace {

// How each state takes its callback, and which one it holds.
void Bind(NoneConfState& s, NoneStateNotify* n) {
    // NoneConfState is bound through its field, the others through setters, and MainRoomConfState
    // spells its pair with a capital B. These overloads hide the differences, so BaseStateAdaptor
    // can call Bind and Bound for whichever State it is given.
    s.m_pCallBack = n;
}
NoneConfStateCallBack* Bound(NoneConfState& s) {
    return s.m_pCallBack;
}
void Bind(LoginConfState& s, CLoginServerNotify* n) {
    s.SetCallback(n);
}
LoginConfStateCallback* Bound(LoginConfState& s) {
    return s.GetCallback();
}
void Bind(SelectRoomConfState& s, CSelectRoomNotify* n) {
    s.SetCallback(n);
}
SelectRoomConfStateCallback* Bound(SelectRoomConfState& s) {
    return s.GetCallback();
}
void Bind(StartupRoomConfState& s, CStartupRoomNotify* n) {
    s.SetCallback(n);
}
StartuptRoomConfStateCallback* Bound(StartupRoomConfState& s) {
    return s.GetCallback();
}
void Bind(SwitchGroupConfState& s, SwitchGroupRoomNotify* n) {
    s.SetCallback(n);
}
SwitchGroupConfStateCallback* Bound(SwitchGroupConfState& s) {
    return s.GetCallback();
}
void Bind(SwitchMainConfState& s, SwitchMainRoomNotify* n) {
    s.SetCallback(n);
}
SwitchMainConfStateCallback* Bound(SwitchMainConfState& s) {
    return s.GetCallback();
}
void Bind(MainRoomConfState& s, CMeetingRoomNotify* n) {
    s.SetCallBack(n);
}
MainRoomConfStateCallback* Bound(MainRoomConfState& s) {
    return s.GetCallBack();
}

}  // namespace

// A null container falls back to the process-wide one. The call in the body is qualified because
// virtual dispatch doesn't reach a derived class during construction; the name says which version
// runs.
template <typename State, typename Notify, typename Delegate, ConfStateEnum kState>
BaseStateAdaptor<State, Notify, Delegate, kState>::BaseStateAdaptor(const std::weak_ptr<Delegate>& receiver,
                                                                    CConfDataContainer* container)
    : m_pContainer(container ? container : CConfDataContainer::getInstance()) {
    BaseStateAdaptor::setUICallback(receiver);
}

// Works from m_pBound because m_pAction may have been cleared since the last binding. m_pNotify is
// destroyed only after this body, so the state drops the pointer while its target still exists.
// The state itself must outlive the adaptor, since Bound reads it here.
template <typename State, typename Notify, typename Delegate, ConfStateEnum kState>
BaseStateAdaptor<State, Notify, Delegate, kState>::~BaseStateAdaptor() {
    QV_ASSERT_MAIN_THREAD();
    // The state must not call a callback that is gone; a callback another
    // adaptor bound since stays.
    if (m_pBound && m_pNotify && Bound(*m_pBound) == m_pNotify.get()) Bind(*m_pBound, nullptr);
}

template <typename State, typename Notify, typename Delegate, ConfStateEnum kState>
void BaseStateAdaptor<State, Notify, Delegate, kState>::setUICallback(
    const std::weak_ptr<Delegate>& receiver) {
    QV_ASSERT_MAIN_THREAD();
    // Looked up only while m_pAction is null, so a cleared pointer is found afresh on the next
    // call. dynamic_cast gives null when getStateObj returns null or an object of another type,
    // and m_pAction then stays null.
    if (!m_pAction && m_pContainer->m_pStateController)
        m_pAction = dynamic_cast<State*>(m_pContainer->m_pStateController->getStateObj(kState));
    // Made once and reused: a second setUICallback changes the receiver inside the same object, so
    // the pointer the state holds stays valid.
    if (!m_pNotify) m_pNotify = std::make_unique<Notify>();
    m_pNotify->setReceiver(receiver);
    if (!m_pAction) return;
    // Runs on every call that has a state, so an adaptor whose binding was replaced by another's
    // takes the state back.
    Bind(*m_pAction, m_pNotify.get());
    m_pBound = m_pAction;
}

// An explicit instantiation covers only members already defined, so these lines must follow the
// bodies above. A further state needs its own Bind and Bound overloads and a line here, or its
// adaptor won't build.
template class BaseStateAdaptor<NoneConfState, NoneStateNotify, NoneStateDelegate, ConfState_None>;
template class BaseStateAdaptor<LoginConfState, CLoginServerNotify, LoginStateDelegate, ConfState_Login>;
template class BaseStateAdaptor<SelectRoomConfState, CSelectRoomNotify, SelectRoomStateDelegate,
                                ConfState_SelectRoom>;
template class BaseStateAdaptor<StartupRoomConfState, CStartupRoomNotify, StartupRoomStateDelegate,
                                ConfState_StartupRoom>;
template class BaseStateAdaptor<SwitchGroupConfState, SwitchGroupRoomNotify, StartupRoomStateDelegate,
                                ConfState_SwitchGroup>;
template class BaseStateAdaptor<SwitchMainConfState, SwitchMainRoomNotify, StartupRoomStateDelegate,
                                ConfState_SwitchMain>;
template class BaseStateAdaptor<MainRoomConfState, CMeetingRoomNotify, MeetingRoomStateDelegate,
                                ConfState_MainRoom>;

// Every operation: the main thread, and nothing without the state.
#define QV_STATE_OP(call)    \
    QV_ASSERT_MAIN_THREAD(); \
    if (m_pAction) m_pAction->call

// ---------------------------------------------------------------- None

NoneStateAdaptor::NoneStateAdaptor(const std::weak_ptr<NoneStateDelegate>& receiver,
                                   CConfDataContainer* container)
    : BaseStateAdaptor(receiver, container) {}

void NoneStateAdaptor::StartLoginServer() {
    // The macro expands to two statements, the thread check and an if, so it belongs directly in a
    // function body; under an unbraced if, only the check would be conditional.
    QV_STATE_OP(StartLoginServer());
}

// ---------------------------------------------------------------- Login

LoginStateAdaptor::LoginStateAdaptor(const std::weak_ptr<LoginStateDelegate>& receiver,
                                     CConfDataContainer* container)
    : BaseStateAdaptor(receiver, container) {}

void LoginStateAdaptor::checkNeedUpdate() {
    QV_STATE_OP(CheakUpdate());
}

void LoginStateAdaptor::loginServer() {
    QV_STATE_OP(LoginServer());
}

void LoginStateAdaptor::cancelLogin() {
    QV_STATE_OP(CancelLogin());
}

void LoginStateAdaptor::loginDone() {
    QV_ASSERT_MAIN_THREAD();
}

// ---------------------------------------------------------------- SelectRoom

SelectRoomStateAdaptor::SelectRoomStateAdaptor(const std::weak_ptr<SelectRoomStateDelegate>& receiver,
                                               CConfDataContainer* container)
    : BaseStateAdaptor(receiver, container) {}

void SelectRoomStateAdaptor::StartSelectRoom() {
    QV_STATE_OP(SelectRoom());
}

void SelectRoomStateAdaptor::SelectedRoom() {
    QV_STATE_OP(SelectedRoom());
}

void SelectRoomStateAdaptor::CancelSelectRoom() {
    QV_STATE_OP(CancelSelectRoom());
}

// ---------------------------------------------------------------- StartupRoom

StartUpRoomStateAdaptor::StartUpRoomStateAdaptor(const std::weak_ptr<StartupRoomStateDelegate>& receiver,
                                                 CConfDataContainer* container)
    : BaseStateAdaptor(receiver, container) {}

void StartUpRoomStateAdaptor::StartupMeetingRoom() {
    QV_STATE_OP(StartupMeetingRoom());
}

void StartUpRoomStateAdaptor::StartupMeetingRoomWhenUserSelectedRoom() {
    QV_STATE_OP(StartupMeetingRoomWhenUserSelectedRoom());
}

void StartUpRoomStateAdaptor::StartupMeetingRoomWhenUpdateLater() {
    QV_STATE_OP(StartupMeetingRoomWhenUpdateLater());
}

// Takes no password. InputRoomPassword hands the window a copy of the text and drops it
// afterwards, so a typed password has to be in the login cache before this call.
void StartUpRoomStateAdaptor::StartupMeetingRoomWhenInputRoomPassWord() {
    QV_STATE_OP(StartupMeetingRoomWhenInputRoomPassWord());
}

void StartUpRoomStateAdaptor::CancelStartup() {
    QV_STATE_OP(CancelStartup());
}

void StartUpRoomStateAdaptor::ExitStartupMeetingRoom() {
    QV_STATE_OP(ExitStartupMeetingRoom());
}

void StartUpRoomStateAdaptor::StartupSuccess() {
    QV_STATE_OP(StartupSuccess());
}

// ---------------------------------------------------------------- the switches

SwitchGroupRoomStateAdaptor::SwitchGroupRoomStateAdaptor(
    const std::weak_ptr<StartupRoomStateDelegate>& receiver, CConfDataContainer* container)
    : BaseStateAdaptor(receiver, container) {}

void SwitchGroupRoomStateAdaptor::Switch() {
    QV_STATE_OP(Switch());
}

void SwitchGroupRoomStateAdaptor::CancelSwitch() {
    QV_STATE_OP(CancelSwitch());
}

void SwitchGroupRoomStateAdaptor::SwitchSuccess() {
    QV_STATE_OP(SwitchSuccess());
}

SwitchMainRoomStateAdaptor::SwitchMainRoomStateAdaptor(
    const std::weak_ptr<StartupRoomStateDelegate>& receiver, CConfDataContainer* container)
    : BaseStateAdaptor(receiver, container) {}

// Same operations as the group switch, but m_pAction here is the SwitchMainConfState, with its own
// callback object. Cancelling or finishing one switch through its adaptor therefore doesn't call
// the other state.
void SwitchMainRoomStateAdaptor::Switch() {
    QV_STATE_OP(Switch());
}

void SwitchMainRoomStateAdaptor::CancelSwitch() {
    QV_STATE_OP(CancelSwitch());
}

void SwitchMainRoomStateAdaptor::SwitchSuccess() {
    QV_STATE_OP(SwitchSuccess());
}
