#include "meetingcore/state/ConfStateController.h"

#include <new>

#include "meetingcore/dispatch/MsgMgr.h"
#include "meetingcore/state/ConfStates.h"
#include "platform/runloop/MainThread.h"

using ZARIVUVE::WAutoLock;

ConfStateController::ConfStateController() {
    MsgMgr::getInstance()->addMsgHandler(this);
}

ConfStateController::~ConfStateController() {
    MsgMgr::getInstance()->removeMsgHandler(this);
    WAutoLock lock(&m_Lock);
    for (auto& entry : m_mapStates) delete entry.second;
    m_mapStates.clear();
}

bool ConfStateController::handleMsg(void* p) {
    QV_ASSERT_MAIN_THREAD();
    HandlerMsg* msg = static_cast<HandlerMsg*>(p);
    if (!msg || msg->message != MSGID_STATE_EVENT) return false;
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

ConfState* ConfStateController::StateObjAllocater(ConfStateEnum state) {
    switch (state) {
        case ConfState_None:
            return new (std::nothrow) NoneConfState(this);
        case ConfState_Login:
            return new (std::nothrow) LoginConfState(this);
        case ConfState_SelectRoom:
            return new (std::nothrow) SelectRoomConfState(this);
        case ConfState_StartupRoom:
            return new (std::nothrow) StartupRoomConfState(this);
        case ConfState_MainRoom:
            return new (std::nothrow) MainRoomConfState(this);
        case ConfState_GroupRoom:
            return new (std::nothrow) GroupRoomConfState(this);
        case ConfState_SwitchGroup:
            return new (std::nothrow) SwitchGroupConfState(this);
        case ConfState_SwitchMain:
            return new (std::nothrow) SwitchMainConfState(this);
        default:
            return nullptr;
    }
}

void ConfStateController::SetEventProcessorMgr(EventProcessorMgr* processors) {
    m_pProcessors = processors;
}

void ConfStateController::SetProcedureFactory(ConfProcedureFactory factory) {
    m_Factory = std::move(factory);
}
