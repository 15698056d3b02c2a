/*
 * Asks the front server for the room list over the session the login left open, and passes the
 * answer to the notify object. Excute sends the request and starts the reply timer; a reply, a
 * closed session or the time-out ends the wait. The running timer doubles as the mark of an
 * unanswered request. Done only detaches and keeps the session, while Cancel logs the user out and
 * closes it.
 */
#include "meetingcore/procedures/SelectRoomAction.h"

#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/dispatch/IActionNotify.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/log/DesktopLog.h"
#include "platform/runloop/MainThread.h"

using meetingcore::DesktopLogPrint;

CSelectRoomAction::CSelectRoomAction(CConfDataContainer* container, SessionEventProcessor* processor,
                                     ProcedureOptions options)
    : m_pEventProcessor(processor), m_pContainer(container), m_Options(std::move(options)) {
    m_pReplyTimer = MakeReplyTimer(m_Options);
}

CSelectRoomAction::~CSelectRoomAction() {
    Done();
}

int CSelectRoomAction::Excute() {
    QV_ASSERT_MAIN_THREAD();
    CConfDataContainer& c = *m_pContainer;
    // Without a login session nothing is sent and no notification follows; the return value of 0
    // is the only sign.
    if (c.m_wLoginSessionID == 0) return 0;
    if (m_pEventProcessor) {
        m_pEventProcessor->SetSessionID(c.m_wLoginSessionID);
        m_pEventProcessor->SetConfEventCallback(this);
    }
    // Emptied before the request, so rooms of an earlier list do not mix with the new answer.
    c.m_lsRoomInfo.clear();
    c.m_ConfMsgProcessor.SetSessionID(c.m_wLoginSessionID);
    c.m_ConfMsgProcessor.WriteFrontRoomListReq(MCUROOMLIST_ALL);
    m_pReplyTimer->Start(m_Options.replyTimeoutMs, [this]() { OnReplyTimeout(); });
    return 1;
}

int CSelectRoomAction::Done() {
    m_pReplyTimer->Cancel();
    DetachConfEventCallback(m_pEventProcessor, this);
    return 1;
}

int CSelectRoomAction::Cancel() {
    CConfDataContainer& c = *m_pContainer;
    if (c.m_wLoginSessionID != 0) {
        c.m_ConfMsgProcessor.SetSessionID(c.m_wLoginSessionID);
        // Written while the session is still open, because the request travels on it.
        c.m_ConfMsgProcessor.WriteFrontUserLogoutReq();
        c.CloseLoginSession();
    }
    return Done();
}

void CSelectRoomAction::OnFrontRoomListRep(int result, std::list<RoomInfo>& rooms) {
    CConfDataContainer& c = *m_pContainer;
    // Only an answer to a request of ours, on a session still open.
    if (!m_pReplyTimer->IsRunning() || c.m_wLoginSessionID == 0) return;
    // This also marks the request as answered: a second reply finds no running timer and is
    // dropped by the test above.
    m_pReplyTimer->Cancel();
    if (result == 0) {
        // The container takes the rooms first, so its list is filled when the notify object is
        // told.
        c.AddRoomListInfo(rooms);
        if (m_pNotify) m_pNotify->LoadRoomList(rooms);
        return;
    }
    c.CloseLoginSession();
    if (m_pNotify) m_pNotify->OnActionResult(result);
}

void CSelectRoomAction::OnSessionClosed(uint16_t sessionId) {
    CConfDataContainer& c = *m_pContainer;
    // Id 0 means no session and must not match an empty login session id.
    if (sessionId == 0 || sessionId != c.m_wLoginSessionID) return;
    m_pReplyTimer->Cancel();
    c.CloseLoginSession();
    if (m_pNotify) m_pNotify->OnSessionClosed();
}

void CSelectRoomAction::OnReplyTimeout() {
    DesktopLogPrint("CSelectRoomAction: no room list within %u ms.\n", m_Options.replyTimeoutMs);
    // The run-loop timer no longer counts as running at this point, so a list that arrives later
    // is ignored.
    m_pContainer->CloseLoginSession();
    if (m_pNotify) m_pNotify->OnActionResult(CONF_ERR_REPLY_TIMEOUT);
}
