// The conference state machine's controller: the current state, the state
// objects (made on first request, never freed before the controller) and
// the routing of state events (message 1125) to the state that is current
// when the event is dispatched. Main thread only, except the map's lock,
// which guards only the map.
#pragma once

#include <map>

#include "framecore/zarivuve/WLock.h"
#include "meetingcore/dispatch/MsgHandler.h"
#include "meetingcore/state/ConfProcedures.h"
#include "meetingcore/state/ConfStateEnum.h"

class EventProcessorMgr;

// Base of the state objects. The states are not registered with the message
// manager: the controller hands them their events.
class ConfState : public MsgHandler {
public:
    bool handleMsg(void* msg) override = 0;
    virtual ~ConfState() = default;
    virtual ConfStateEnum getThisConfStateEnum() = 0;
};

class ConfStateController : public MsgHandler {
public:
    // Current state 0; registers with the message manager.
    ConfStateController();
    ConfStateController(const ConfStateController&) = delete;
    ConfStateController& operator=(const ConfStateController&) = delete;

    // Message 1125 goes to the current state's object; false for others.
    bool handleMsg(void* msg) override;
    // Unregisters and deletes every state object.
    virtual ~ConfStateController();

    // Made on first request; null for 1, for values above 8 and when memory
    // is short (nothing is stored then, and the next request tries again).
    ConfState* getStateObj(ConfStateEnum state);
    ConfState* getCurStateObj();
    void setCurState(ConfStateEnum state);
    ConfStateEnum getCurState();
    // Makes the object of a state (ConfStateAllocator.cc).
    ConfState* StateObjAllocater(ConfStateEnum state);

    // What the states are built with; set by the data container before the
    // first state object is made. States made before miss them.
    void SetEventProcessorMgr(EventProcessorMgr* processors);
    EventProcessorMgr* GetEventProcessorMgr() const { return m_pProcessors; }
    void SetProcedureFactory(ConfProcedureFactory factory);
    const ConfProcedureFactory& GetProcedureFactory() const { return m_Factory; }

private:
    ConfStateEnum m_eCurState = ConfState_None;
    std::map<ConfStateEnum, ConfState*> m_mapStates;
    ZARIVUVE::WLock m_Lock;
    EventProcessorMgr* m_pProcessors = nullptr;
    ConfProcedureFactory m_Factory;
};
