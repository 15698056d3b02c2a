/*
 * Carries a login from the update check to the front server's reply as a chain of callbacks.
 * Excute starts the check and OnUpdateResult passes its outcome to the notify object. A separate
 * call to LoginServer opens the session, OnSessionCreated sends the login request on it, and
 * OnFrontUserLoginRep ends the wait. The container's login session id ties session events to the
 * current attempt. Done releases what the procedure holds but leaves the session open, while
 * Cancel closes it too.
 */
#include "meetingcore/procedures/LoginServerAction.h"

#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/container/OwnedMsgHandler.h"
#include "meetingcore/dispatch/IActionNotify.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/log/DesktopLog.h"
#include "platform/runloop/MainThread.h"

using meetingcore::DesktopLogPrint;

CLoginServerAction::CLoginServerAction(CConfDataContainer* container, SessionEventProcessor* processor,
                                       ProcedureOptions options)
    : m_pEventProcessor(processor), m_pContainer(container), m_Options(std::move(options)) {
    // Reads the member, because the parameter has been moved from. The timer must exist before the
    // stop callback below is registered, since Done uses it.
    m_pReplyTimer = MakeReplyTimer(m_Options);
    // The callback captures this, so the destructor has to remove it before the object goes.
    m_pContainer->AddWorkerStop(this, [this]() { Done(); });
}

CLoginServerAction::~CLoginServerAction() {
    m_pContainer->RemoveWorkerStop(this);
    Done();
}

void CLoginServerAction::Detach() {
    DetachConfEventCallback(m_pEventProcessor, this);
}

int CLoginServerAction::Excute() {
    QV_ASSERT_MAIN_THREAD();
    CConfDataContainer& c = *m_pContainer;
    DesktopLogPrint("DoConnect.link befor: %s.\n", c.m_LoginParamCache.strLoginAddrLink.c_str());
    if (!StartUpdateCheck(c, m_ClientUpdate, m_pMsgHandler, this, m_Options)) {
        // Without a report the login window would wait for a result forever.
        if (m_pNotify) m_pNotify->OnSessionCreateFailed();
        return 0;
    }
    return 1;
}

void CLoginServerAction::OnUpdateResult(int result) {
    QV_ASSERT_MAIN_THREAD();
    DesktopLogPrint("CLoginServerAction::OnUpdateResult : %d.\n", result);
    // The checker may come back with another link. It goes into the cache even without a notify
    // object, because LoginServer opens its session on the cached link.
    if (!m_ClientUpdate.GetAddrLink().empty())
        m_pContainer->m_LoginParamCache.strLoginAddrLink = m_ClientUpdate.GetAddrLink();
    if (!m_pNotify) return;
    switch (result) {
        case UPDATE_RESULT_NONE:
            m_pNotify->OnNotNeedUpdate();
            break;
        case UPDATE_RESULT_NOLINK:
        case UPDATE_RESULT_FAILED:
            m_pNotify->OnSessionCreateFailed();
            break;
        case UPDATE_RESULT_OPTIONAL:
        case UPDATE_RESULT_REQUIRED:
            // The first argument tells the two cases apart: 1 for a required update, 0 for an
            // optional one.
            m_pNotify->OnNeedUpdate(result == UPDATE_RESULT_REQUIRED ? 1 : 0, m_ClientUpdate.GetNewVersion(),
                                    m_ClientUpdate.GetDownloadURLs());
            break;
        default:
            break;
    }
}

int CLoginServerAction::LoginServer() {
    QV_ASSERT_MAIN_THREAD();
    CConfDataContainer& c = *m_pContainer;
    if (m_pEventProcessor) m_pEventProcessor->SetConfEventCallback(this);
    const uint16_t id = OpenLoginSession(c);
    if (m_pEventProcessor) m_pEventProcessor->SetSessionID(id);
    if (id == 0) {
        if (m_pNotify) m_pNotify->OnSessionCreateFailed();
        return 0;
    }
    c.m_wLoginSessionID = id;
    // Session set-up and the login reply together.
    m_pReplyTimer->Start(m_Options.replyTimeoutMs, [this]() { OnReplyTimeout(); });
    return 1;
}

void CLoginServerAction::OnSessionCreated(uint16_t sessionId) {
    CConfDataContainer& c = *m_pContainer;
    // Id 0 stands for no session, so it is refused on its own; otherwise an event with id 0 would
    // match while no login is open.
    if (sessionId == 0 || sessionId != c.m_wLoginSessionID) return;
    WriteFrontUserLogin(c);
}

void CLoginServerAction::OnFrontUserLoginRep(int result, LocalDoMainInfo& info) {
    CConfDataContainer& c = *m_pContainer;
    DesktopLogPrint("OnFront Login Response,result = %d,userid = %d.\n", result,
                    static_cast<int>(info.LocalUserID));
    // Only the answer to this procedure's own login counts.
    if (c.m_wLoginSessionID == 0) return;
    m_pReplyTimer->Cancel();
    if (result == 0) {
        // The user's data is stored and the procedure detached before the notification, so the
        // receiver finds the finished state.
        c.GetLocalDoMainInfo() = info;
        Done();
        if (m_pNotify) m_pNotify->OnActionResult(0);
        return;
    }
    // The logout request travels on the login session, so it has to be written before that session
    // is closed.
    c.m_ConfMsgProcessor.SetSessionID(c.m_wLoginSessionID);
    c.m_ConfMsgProcessor.WriteFrontUserLogoutReq();
    c.CloseLoginSession();
    if (m_pNotify) m_pNotify->OnActionResult(result);
}

void CLoginServerAction::OnSessionCreateFailed(uint16_t sessionId) {
    CConfDataContainer& c = *m_pContainer;
    // Events of a session closed before are not this login's.
    if (sessionId != c.m_wLoginSessionID || sessionId == 0) return;
    m_pReplyTimer->Cancel();
    c.CloseLoginSession();
    if (m_pNotify) m_pNotify->OnSessionCreateFailed();
}

void CLoginServerAction::OnSessionClosed(uint16_t sessionId) {
    CConfDataContainer& c = *m_pContainer;
    if (sessionId != c.m_wLoginSessionID || sessionId == 0) return;
    m_pReplyTimer->Cancel();
    c.CloseLoginSession();
    if (m_pNotify) m_pNotify->OnSessionClosed();
}

void CLoginServerAction::OnReplyTimeout() {
    CConfDataContainer& c = *m_pContainer;
    DesktopLogPrint("CLoginServerAction: no login reply within %u ms.\n", m_Options.replyTimeoutMs);
    c.CloseLoginSession();
    // Detached as well, so that a reply arriving after the time-out is not reported as a second
    // result.
    Detach();
    if (m_pNotify) m_pNotify->OnActionResult(CONF_ERR_REPLY_TIMEOUT);
}

int CLoginServerAction::Cancel() {
    m_pContainer->CloseLoginSession();
    return Done();
}

int CLoginServerAction::Done() {
    // The checker reports through the handler, so it is stopped before the handler is deleted.
    // Done may run more than once, for example from LoginDone and again from the destructor; the
    // null pointer makes the second delete harmless.
    m_ClientUpdate.Stop();
    delete m_pMsgHandler;
    m_pMsgHandler = nullptr;
    m_pReplyTimer->Cancel();
    Detach();
    return 1;
}
