// Session events of the conference core's own sessions (front and room):
// the session manager's notification posts message 200, and on the main
// thread the session's queue is drained into the event processor of the
// state that is current when each event is taken.
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WNotify.h"
#include "meetingcore/dispatch/MsgHandler.h"

class ConfStateController;
class EventProcessorMgr;
class ISessionManager2;

class SessionMsgHandler : public MsgHandler {
public:
    // Registers with the message manager.
    SessionMsgHandler();
    SessionMsgHandler(const SessionMsgHandler&) = delete;
    SessionMsgHandler& operator=(const SessionMsgHandler&) = delete;

    // The notification target the procedures pass to CreateSession: kind 5,
    // OnMsgCallback, message 200.
    void GetSessionNotify(WBASE_NOTIFY& notify);

    // Called by the session manager on its own thread: only posts (the low
    // 32 bits of each value) and answers 1. The context is not used.
    static int8_t OnMsgCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                uint64_t context);

    bool handleMsg(void* msg) override;
    // Unregisters.
    virtual ~SessionMsgHandler();

    // Main thread: drains the session named by the low 16 bits of lParam.
    void OnSessionNotify(uint64_t wParam, int64_t lParam);

    // Set by the data container right after construction: whose current
    // state selects the processor, the processors, and the manager whose
    // queues are drained. Nothing is drained while one is missing.
    void SetConfStateController(ConfStateController* controller);
    void SetEventProcessorMgr(EventProcessorMgr* processors);
    void SetSessionManager(ISessionManager2* sessionManager);

private:
    ConfStateController* m_pController = nullptr;
    EventProcessorMgr* m_pProcessors = nullptr;
    ISessionManager2* m_pSessionManager = nullptr;
};
