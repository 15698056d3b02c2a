/*
 * Creates each conference state on first request, keeps it until destruction and routes state
 * events from the message manager to the current one. Changing the current state only stores the
 * enum; its object is made when next needed.
 */
#include "meetingcore/state/ConfStateController.h"

#include "meetingcore/dispatch/MsgMgr.h"
#include "platform/runloop/MainThread.h"

using ZARIVUVE::WAutoLock;

ConfStateController::ConfStateController() {
    MsgMgr::getInstance()->addMsgHandler(this);
}

ConfStateController::~ConfStateController() {
    // Comes before the deletion so that no event is routed to a state already gone.
    MsgMgr::getInstance()->removeMsgHandler(this);
    WAutoLock lock(&m_Lock);
    for (auto& entry : m_mapStates) delete entry.second;
    m_mapStates.clear();
}

bool ConfStateController::handleMsg(void* p) {
    QV_ASSERT_MAIN_THREAD();
    HandlerMsg* msg = static_cast<HandlerMsg*>(p);
    if (!msg || msg->message != MSGID_STATE_EVENT) return false;
    // The event counts as handled even when no state object could be made.
    if (ConfState* state = getStateObj(m_eCurState)) state->handleMsg(msg);
    return true;
}

ConfState* ConfStateController::getStateObj(ConfStateEnum state) {
    WAutoLock lock(&m_Lock);
    auto it = m_mapStates.find(state);
    if (it != m_mapStates.end()) return it->second;
    ConfState* object = StateObjAllocater(state);
    if (!object) return nullptr;
    try {
        m_mapStates[state] = object;
    } catch (...) {
        // Inserting into the map can throw, and until it succeeds nothing else owns the object.
        delete object;
        return nullptr;
    }
    return object;
}

ConfState* ConfStateController::getCurStateObj() {
    return getStateObj(m_eCurState);
}

void ConfStateController::setCurState(ConfStateEnum state) {
    m_eCurState = state;
}

ConfStateEnum ConfStateController::getCurState() {
    return m_eCurState;
}

void ConfStateController::SetEventProcessorMgr(EventProcessorMgr* processors) {
    m_pProcessors = processors;
}

void ConfStateController::SetProcedureFactory(ConfProcedureFactory factory) {
    m_Factory = std::move(factory);
}
