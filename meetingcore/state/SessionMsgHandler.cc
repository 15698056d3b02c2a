/*
 * Carries session notifications from the session manager's thread to the main thread and drains
 * the session's queue there. The static callback only posts a message; the registered object picks
 * it up in handleMsg and passes each queued event to a processor before freeing it. The
 * controller, processors and session manager are borrowed and not deleted here.
 */
#include "meetingcore/state/SessionMsgHandler.h"

#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/dispatch/MsgMgr.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/state/ConfStateController.h"
#include "platform/runloop/MainThread.h"

SessionMsgHandler::SessionMsgHandler() {
    MsgMgr::getInstance()->addMsgHandler(this);
}

SessionMsgHandler::~SessionMsgHandler() {
    MsgMgr::getInstance()->removeMsgHandler(this);
}

void SessionMsgHandler::GetSessionNotify(WBASE_NOTIFY& notify) {
    notify = WBASE_NOTIFY{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    notify.pNotifyProc = &SessionMsgHandler::OnMsgCallback;
    notify.dwNotifyMsg = MSGID_SESSION_NOTIFY;
    notify.dwUserData = reinterpret_cast<uint64_t>(this);
}

int8_t SessionMsgHandler::OnMsgCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                        uint64_t /*context*/) {
    // The narrowing zero-extends, so an lParam of -1 arrives as 4294967295.
    MsgMgr::getInstance()->sendMsg(msgId, static_cast<uint32_t>(wParam),
                                   static_cast<int64_t>(static_cast<uint32_t>(lParam)), reserved);
    return 1;
}

bool SessionMsgHandler::handleMsg(void* p) {
    HandlerMsg* msg = static_cast<HandlerMsg*>(p);
    if (!msg || msg->message != MSGID_SESSION_NOTIFY) return false;
    OnSessionNotify(msg->wParam, msg->lParam);
    return true;
}

void SessionMsgHandler::SetConfStateController(ConfStateController* controller) {
    m_pController = controller;
}

void SessionMsgHandler::SetEventProcessorMgr(EventProcessorMgr* processors) {
    m_pProcessors = processors;
}

void SessionMsgHandler::SetSessionManager(ISessionManager2* sessionManager) {
    m_pSessionManager = sessionManager;
}

void SessionMsgHandler::OnSessionNotify(uint64_t /*wParam*/, int64_t lParam) {
    QV_ASSERT_MAIN_THREAD();
    // Nothing is taken from the queue in this case, so no event is freed unhandled.
    if (!m_pSessionManager || !m_pProcessors || !m_pController) return;
    const uint16_t sessionId = static_cast<uint16_t>(lParam & 0xFFFF);
    // One notification may drain several events; a later one for a queue that is already empty
    // ends at once.
    while (SESSION_EVENT* event = m_pSessionManager->GetEvent(sessionId)) {
        // Read again for every event: handling one may change the state.
        SessionEventProcessor* processor = m_pProcessors->GetEventProcessor(m_pController->getCurState());
        if (processor) processor->ProcessSessionEvent(event);
        // Freed even when the state has no processor, so such an event is dropped. A processor
        // must not keep the pointer.
        m_pSessionManager->FreeEvent(sessionId, event);
    }
}
