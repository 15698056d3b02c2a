/*
 * Runs one media session on a worker thread of its own. Start launches the thread and then asks
 * the session manager for a session; the manager's callback posts a message to the object found
 * under its route key, and ThreadProcEx answers that message by draining the session's events into
 * the virtual handlers. The session id is shared between caller threads and the worker: 0 means no
 * session, and an event whose id differs from it is dropped. Stop closes the session, then ends
 * the thread, then clears the queue.
 */
#include "AVCore/wmultiavmp/BaseSession.h"

#include "AVCore/wmultiavmp/AVNetLog.h"
#include "AVCore/wmultiavmp/GlobalInterface.h"
#include "AVCore/wmultiavmp/LiveRegistry.h"
#include "framecore/zarivuve/WMutex.h"

namespace WMultiAVMP {

namespace {

// Live session objects: a notification for one that is gone is dropped
// instead of reaching freed memory.
LiveRegistry<CBaseSession>& Routes() {
    static LiveRegistry<CBaseSession> r;
    return r;
}

// Called from the constructor's initialiser list, before any derived part exists. Nothing is
// posted that early, because the key reaches the session manager only in CreateSession.
uint64_t Register(CBaseSession* s) {
    const uint64_t key = Routes().NewKey();
    Routes().Add(key, s);
    return key;
}

}  // namespace

CBaseSession::CBaseSession(SESSIONTYPE type) : m_SessionType(type), m_qwRoute(Register(this)) {}

CBaseSession::~CBaseSession() {
    // The route goes before Stop, so a notification that comes while the session is being closed
    // finds no object.
    Routes().Remove(m_qwRoute);
    CBaseSession::Stop();
}

int8_t CBaseSession::SessionCallback(uint32_t id, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user) {
    Routes().With(user, [&](CBaseSession& s) { s.PostMessage(id, wParam, lParam); });
    // The answer is 1 whether or not a live object took the message, so the caller cannot tell a
    // dropped notification from a delivered one.
    return 1;
}

bool CBaseSession::PostMessage(uint32_t id, uint64_t wParam, int64_t lParam) {
    // A refused 200 loses only the wake-up: the events wait in the session
    // manager for the next one.
    return PostThreadMessage(this, id, wParam, lParam);
}

bool CBaseSession::Start(uint16_t appID, char const* addrLink, uint32_t udpListen) {
    if (GetThreadID() != 0) Stop();
    AVNetLog("CBaseSession::Start enter.\n");
    ISessionManager2* sessions = m_pServices ? m_pServices->m_pSessionManager : nullptr;
    m_MsgWriter.SetSessionManager(sessions);
    m_strAddrLink = addrLink ? addrLink : "";
    m_wAppID = appID;
    m_dwUdpListen = udpListen;
    // Cleared before the thread starts: a flag left true by the last Stop would end ThreadProcEx
    // at once.
    m_bStopFlag.store(false);
    // The thread comes before the session, so that a notification sent while CreateSession2 is
    // still running already has a thread to receive it.
    if (!StartThread()) return false;
    return CreateSession();
}

bool CBaseSession::CreateSession() {
    // Closes an earlier session first; otherwise its id would be overwritten below and nothing
    // could close it.
    CloseSession();
    AVNetLog("CBaseSession::CreateSession enter.\n");
    ISessionManager2* sessions = m_pServices ? m_pServices->m_pSessionManager : nullptr;
    if (!sessions) return false;
    WBASE_NOTIFY notify{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    notify.pNotifyProc = &CBaseSession::SessionCallback;
    notify.dwNotifyMsg = kMsgSessionEvent;
    notify.dwUserData = m_qwRoute;
    uint16_t id = 0;
    {
        ZARIVUVE::WMutexLock hold(m_CreateLock);
        id = sessions->CreateSession2(m_strAddrLink.c_str(), m_SessionType, m_wAppID, &notify, m_dwUdpListen);
        // A failed creation stores 0, the same as no session, so a later CloseSession does
        // nothing.
        m_wSessionID.store(id);
    }
    if (id != 0) return true;
    AVNetLog("Faile to create session,sessiontype = %d,udp port = %d.\n", static_cast<int>(m_SessionType),
             static_cast<int>(m_dwUdpListen));
    return false;
}

void CBaseSession::CloseSession() {
    // The exchange gives the id to one caller only. When Stop and OnSessionClosed meet on two
    // threads, the second reads 0 and returns, so the session is closed once.
    uint16_t id = m_wSessionID.exchange(0);
    if (id == 0) return;
    if (m_pServices && m_pServices->m_pSessionManager) m_pServices->m_pSessionManager->CloseSession(id);
}

void CBaseSession::Stop() {
    CloseSession();
    if (GetThreadID() != 0) {
        // Raised before StopThread, so that a thread busy with events or messages leaves after the
        // current one.
        m_bStopFlag.store(true);
        StopThread();
    }
    ClearMsgQueue();
}

uint32_t CBaseSession::ThreadProcEx() {
    // A restarted session runs on a new thread.
    m_SessionThread.Detach();
    QV_DCHECK_RUN_ON(&m_SessionThread);
    while (!m_bStopFlag.load()) {
        WBASE_MSG msg{};
        // Result 0 ends the thread; 2 brings no message and only leads back to the stop flag.
        uint32_t r = WaitForThreadMsg(2000, &msg);
        if (r == 0) return 0;
        if (r == 2) continue;
        do {
            if (msg.message == WBASE_MSG_QUIT) return 0;
            if (msg.message == kMsgSessionEvent)
                DrainEvents(static_cast<uint32_t>(msg.wParam), static_cast<uint16_t>(msg.lParam));
            else
                ProcessMessage(msg.message, msg.wParam, msg.lParam);
            if (m_bStopFlag.load()) return 0;
        } while (PeekMessage(&msg));
    }
    return 0;
}

// Takes events until GetEvent returns null, since one notification may stand for several events.
void CBaseSession::DrainEvents(uint32_t code, uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    ISessionManager2* sessions = m_pServices ? m_pServices->m_pSessionManager : nullptr;
    if (!sessions) return;
    int count = 0;
    while (SESSION_EVENT* e = sessions->GetEvent(session)) {
        ++count;
        ProcessSessionEvent(e);
        // The event and its data end here, so a handler must copy what it keeps. Freeing comes
        // before the stop check, so that an early return leaves no event behind.
        sessions->FreeEvent(session, e);
        if (m_bStopFlag.load()) return;
    }
    // Data is left out of the log because an earlier drain may already have taken the events a
    // notification announced.
    if (count == 0 && code != SESSION_EVENT_DATA)
        AVNetLog("Session Event %d,Session = %d,Process EventCount = %d.\n", static_cast<int>(code),
                 static_cast<int>(session), count);
}

void CBaseSession::ProcessSessionEvent(SESSION_EVENT* event) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (!event) return;
    uint16_t held = 0;
    {
        // Waits for a CreateSession still in progress. Without the lock the first event could be
        // compared with the old id 0 and be dropped.
        ZARIVUVE::WMutexLock hold(m_CreateLock);
        held = m_wSessionID.load();
    }
    if (event->wSessionID != held) {
        // A session closed or replaced: its late events are not ours any
        // more (adopting them would bring a closed session back).
        if (event->dwEvent != SESSION_EVENT_DATA)
            AVNetLog("Invalid session event,event sessionid = %d,current sessionid = %d.\n",
                     static_cast<int>(event->wSessionID), static_cast<int>(held));
        return;
    }
    const uint16_t id = event->wSessionID;
    switch (event->dwEvent) {
        case SESSION_EVENT_CREATED:
            OnSessionCreated(id);
            break;
        case SESSION_EVENT_CREATE_FAILED:
            OnSessionCreatFailed(id);
            break;
        case SESSION_EVENT_CLOSED:
            OnSessionClosed(id);
            break;
        case SESSION_EVENT_DATA:
            OnSessionData(event->pData, event->dwLength, id);
            break;
        case SESSION_EVENT_DISCONNECTED:
            OnSessionReconnecting(id);
            break;
        case SESSION_EVENT_RECONNECTED:
            OnSessionReconnected(id);
            break;
        default:
            break;
    }
}

// Gets every message but 200 and the quit message; the base ignores them, so a subclass overrides
// this to act on its own ids.
void CBaseSession::ProcessMessage(uint32_t, uint64_t, int64_t) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
}

void CBaseSession::OnSessionCreated(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    AVNetLog("Session Created,sessionid = %d.\n", static_cast<int>(session));
}

void CBaseSession::OnSessionCreatFailed(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    // The id may have changed since ProcessSessionEvent compared it; without this test
    // CloseSession could close the replacement.
    if (session != m_wSessionID.load()) return;
    AVNetLog("Create session failed,sessionid = %d.\n", static_cast<int>(session));
    CloseSession();
}

void CBaseSession::OnSessionClosed(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    if (session != m_wSessionID.load()) return;
    AVNetLog("session closed,sessionid = %d.\n", static_cast<int>(session));
    CloseSession();
}

// The id is kept while reconnecting, so the session's later events still pass the id test.
void CBaseSession::OnSessionReconnecting(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    AVNetLog("OnSession Reconnecting,sessionid = %d.\n", static_cast<int>(session));
}

void CBaseSession::OnSessionReconnected(uint16_t session) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    AVNetLog("OnSession Reconnected,sessionid = %d.\n", static_cast<int>(session));
}

bool CBaseSession::OnSessionData(uint8_t*, uint32_t, uint16_t) {
    QV_DCHECK_RUN_ON(&m_SessionThread);
    return false;
}

}  // namespace WMultiAVMP
