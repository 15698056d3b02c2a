/*
 * Runs sessions over TCP and UDP: it creates outgoing ones, accepts incoming ones, routes socket
 * events to them and queues session events for the client to pull. Working threads bring network
 * events to OnTcpNetworkMsg and OnUdpNetworkMsg, which pick a session, a raw application or the
 * listen manager from the socket's user value or the packet head. A live session is registered in
 * m_Sessions and its queue in m_Queues under the same id; a closed one waits in m_ClosedSessions
 * until the manager thread frees it. Where locks nest here, m_SessionLock comes before m_QueueLock
 * or m_NotifyLock, and m_PendingLock before m_IDLock. Start has to succeed before listens or
 * sessions can be added, and Stop takes everything down again.
 */
#include "framecore/sessionmanager/WSessionManager.h"

#include <random>

#include "framecore/framework/FrameLog.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/zarivuve/WTime.h"

namespace WSESSION {

namespace {
// Ticks are 32 bits wide and wrap, so an age is computed as an unsigned difference and two ticks
// are not compared directly: from 0xFFFFFFF0 to 0x00000010 the difference is 0x20, which is 32
// ticks.
uint32_t Now() {
    return ZARIVUVE::GetTickCount();
}
}  // namespace

CWSessionManager::CWSessionManager(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("SessionManager", outer, factory) {
    // The pointer is cut to 32 bits to fit %08x, so a 64-bit build logs only its low half.
    SessionLog("SessionManager Construction,this = %08x.\n",
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
    // TakeSession hands &m_Config to every session it sets up, so through these pointers the
    // sessions reach the manager's own two locks rather than locks of their own.
    m_Config.m_pSessionLock = &m_SessionLock;
    m_Config.m_pNotifyLock = &m_NotifyLock;
}

CWSessionManager::~CWSessionManager() {
    // Does nothing when the manager was never started or is already stopped, because Stop returns
    // at once while m_bStarted is false.
    Stop();
    SessionLog("SessionManager Destruction,this = %08x.\n",
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
}

// Answers for the two interfaces this class adds and leaves other ids to the base class.
HRESULT CWSessionManager::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_ISessionManager) return GetComponentInterface(static_cast<ISessionManager*>(this), out);
    if (iid == IID_ISessionManager2) return GetComponentInterface(static_cast<ISessionManager2*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// ---- start and stop ---------------------------------------------------------

HRESULT CWSessionManager::Start() {
    // A second Start on a running manager succeeds without setting anything up again.
    if (IsRunning()) return S_OK;
    // Comes first because the working threads, the raw applications and the listens below are all
    // given the m_pNetwork held in m_Config.
    const HRESULT hr = m_Config.Init(GetComponentFactory());
    if (FAILED(hr)) return hr;
    if (!m_WorkingThreads.Start(m_Config.m_pNetwork, this)) {
        // Stop would be no help here: m_bStarted is still false, so it would return without
        // releasing the configuration.
        m_Config.Release();
        return E_FAIL;
    }
    // Listens and sessions are given these two notify targets later, so they have to be filled in
    // before anything can be added.
    m_WorkingThreads.GetNotify(m_TcpNotify, m_UdpNotify);
    // Every entry of OnTcpNetworkMsg takes the locks it needs, so sockets of different workers may
    // be handled at once.
    m_WorkingThreads.SetTcpInline(true);
    m_AppManager.Init();
    m_RawAppManager.Init(m_Config.m_pNetwork);
    m_ListenManager.Init(m_Config.m_pNetwork, GetComponentFactory());
    // Set before the manager thread starts, since the Stop in the failure branch below cleans up
    // only if it finds this flag true.
    m_bStarted.store(true);
    if (!StartThread()) {
        Stop();
        return E_FAIL;
    }
    SessionLog("SessionManager Started.\n");
    return S_OK;
}

// Tears down in the order of use: sessions first, then pending accepts, queues, listens and
// registries, then the threads, and the configuration last. Calling it again, or before Start,
// returns S_OK.
HRESULT CWSessionManager::Stop() {
    // The exchange lets one caller through. If two threads stop at once, the second reads false
    // and leaves the teardown to the first.
    if (!m_bStarted.exchange(false)) return S_OK;
    {
        ZARIVUVE::WAutoLock lock(&m_SessionLock);
        for (auto& [id, session] : m_Sessions) {
            // The session has to let go of its queue before the queues are emptied and pooled
            // further down; otherwise it would keep a pointer to a queue that may be handed to
            // another session.
            session->DetachQueue();
            session->Close();
            m_SessionPool.Free(session);
        }
        m_Sessions.clear();
    }
    {
        ZARIVUVE::WAutoLock lock(&m_PendingLock);
        m_PendingAccepts.clear();
    }
    {
        ZARIVUVE::WAutoLock lock(&m_QueueLock);
        for (auto& [id, queue] : m_Queues) {
            // Events nobody pulled go back through m_Config, which is why this has to happen
            // before m_Config.Release.
            FreeQueueEvents(queue);
            m_QueuePool.Free(queue);
        }
        m_Queues.clear();
    }
    m_ListenManager.Release();
    m_AppManager.Release();
    m_RawAppManager.Release();
    StopThread();
    // With the manager thread stopped, nothing else would free these later, so they are all freed
    // now whatever their age.
    FreeClosedSessions(true);
    m_WorkingThreads.Stop();
    // Handed over and never taken, for want of a handling before the stop: nobody else would close
    // them, and their later events would come here.
    for (uint32_t sock : m_NewConnections.TakeUnsettled()) CloseOtherSocket(sock, 1);
    {
        ZARIVUVE::WAutoLock lock(&m_IDLock);
        // Clears the whole table because the sessions and pending accepts dropped above did not
        // give their ids back one by one. The next start hands out sequential ids from 1 again.
        m_abUsedIDs.fill(0);
        m_dwIDCursor = 0;
    }
    // Has to stay last: freeing events and closing sockets above both go through m_Config, and
    // CloseOtherSocket does nothing once m_pNetwork is null.
    m_Config.Release();
    SessionLog("SessionManager Stoped.\n");
    return S_OK;
}

// ---- ids, sessions, queues --------------------------------------------------

uint16_t CWSessionManager::AllocSessionID(bool random) {
    ZARIVUVE::WAutoLock lock(&m_IDLock);
    uint32_t index = m_dwIDCursor;
    if (random) {
        // One generator per thread, seeded at its first use, so drawing a number shares no
        // generator state between threads.
        thread_local std::mt19937 rng{std::random_device{}()};
        index = rng() % kMaxSessionID;
    }
    for (uint32_t n = 0; n < kMaxSessionID; ++n) {
        if (!m_abUsedIDs[index]) {
            m_abUsedIDs[index] = 1;
            // Sequential ids carry on after the last one given, so a freed id is not reused until
            // the cursor comes round again. With the cursor at 4 and slot 4 free, the id is 5 and
            // the cursor moves to 5. Random picks leave the cursor alone.
            if (!random) m_dwIDCursor = (index + 1) % kMaxSessionID;
            return static_cast<uint16_t>(index + 1);
        }
        index = (index + 1) % kMaxSessionID;
    }
    return 0;
}

void CWSessionManager::FreeSessionID(uint16_t id) {
    // Zero is what AllocSessionID returns on failure. Letting it through would index slot 0 - 1,
    // so failure paths may pass their id here without checking it.
    if (id == 0) return;
    ZARIVUVE::WAutoLock lock(&m_IDLock);
    m_abUsedIDs[id - 1u] = 0;
}

// The returned pointer may be used only while the caller keeps m_SessionLock, because CloseSession
// takes sessions out of the map under that lock.
CWSession* CWSessionManager::FindSession(uint16_t id) {
    m_SessionLock.AssertHeld();
    auto it = m_Sessions.find(id);
    return it == m_Sessions.end() ? nullptr : it->second;
}

// Takes a session and a queue from the pools and ties them together under the id, without
// registering them: the caller puts them in the maps once Create or Accept has succeeded. On
// failure both outputs are null and nothing stays allocated, but the id still belongs to the
// caller.
bool CWSessionManager::TakeSession(uint16_t id, CWSession*& session, CSessionQueue*& queue) {
    session = m_SessionPool.Alloc();
    queue = m_QueuePool.Alloc();
    if (!session || !queue) {
        if (session) m_SessionPool.Free(session);
        if (queue) m_QueuePool.Free(queue);
        session = nullptr;
        queue = nullptr;
        return false;
    }
    // The queue is opened under its id before Init passes it to the session.
    queue->Open(id);
    session->SetSessionID(id);
    if (!session->Init(&m_Config, queue, m_UdpNotify, m_TcpNotify)) {
        ReturnSession(session, queue);
        // ReturnSession has already pooled both objects. The callers run ReturnSession again on
        // failure, and the nulls keep that from freeing them twice.
        session = nullptr;
        queue = nullptr;
        return false;
    }
    return true;
}

// Undoes TakeSession for a pair that did not get registered. Either pointer may be null. The
// session is closed before its queue is emptied, so it is finished with the queue by the time the
// queue goes back to the pool.
void CWSessionManager::ReturnSession(CWSession* session, CSessionQueue* queue) {
    if (session) {
        session->Close();
        m_SessionPool.Free(session);
    }
    if (queue) {
        FreeQueueEvents(queue);
        m_QueuePool.Free(queue);
    }
}

void CWSessionManager::FreeQueueEvents(CSessionQueue* queue) {
    // Closing the queue yields the events still in it. They belong to m_Config, the same place
    // FreeEvent returns the ones a client has pulled.
    for (SESSION_EVENT2* e : queue->Close()) m_Config.FreeEvent(e);
}

void CWSessionManager::FreeClosedSession(CWSession* session) {
    // Read first, because after the Free below the object may already be serving another session
    // under another id.
    const uint16_t id = session->GetSessionID();
    {
        // Its connector threads call back under the session lock.
        ZARIVUVE::WAutoLock lock(&m_SessionLock);
        session->Close();
    }
    m_SessionPool.Free(session);
    // The id is released last. Until then it cannot be given to a new session, so late socket
    // events that carry it find no session instead of reaching a stranger.
    FreeSessionID(id);
}

// Frees closed sessions from the oldest on. With all false it stops at the first one younger than
// kFreeClosedMs, which is enough because CloseSession appends them in the order they close.
void CWSessionManager::FreeClosedSessions(bool all) {
    const uint32_t now = Now();
    for (;;) {
        CWSession* session = nullptr;
        {
            ZARIVUVE::WAutoLock lock(&m_ClosedLock);
            if (m_ClosedSessions.empty()) return;
            CWSession* front = m_ClosedSessions.front();
            if (!all && now - front->GetCloseTime() < kFreeClosedMs) return;
            // Taken off the list under m_ClosedLock but freed after it is released, so
            // m_ClosedLock is not held while FreeClosedSession waits for the session lock.
            session = front;
            m_ClosedSessions.pop_front();
        }
        FreeClosedSession(session);
    }
}

size_t CWSessionManager::GetSessionCount() {
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    return m_Sessions.size();
}

size_t CWSessionManager::GetPendingAcceptCount() {
    ZARIVUVE::WAutoLock lock(&m_PendingLock);
    return m_PendingAccepts.size();
}

// Returns 0 for an unknown session.
uint32_t CWSessionManager::GetSessionSock(uint16_t sessionId) {
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    CWSession* s = FindSession(sessionId);
    return s ? s->GetSock() : 0;
}

size_t CWSessionManager::GetClosedCount() {
    ZARIVUVE::WAutoLock lock(&m_ClosedLock);
    return m_ClosedSessions.size();
}

// ---- listens and registries -------------------------------------------------

uint32_t CWSessionManager::AddUdpListen(uint32_t ip, uint16_t port) {
    return AddUdpListen2(ip, port, 1);
}

uint32_t CWSessionManager::AddTcpListen(uint32_t ip, uint16_t port) {
    return AddTcpListen2(ip, port, 1);
}

uint32_t CWSessionManager::AddUdpListen2(uint32_t ip, uint16_t port, int8_t flag) {
    // A listen id of 0 is the failure every caller checks for.
    if (!IsRunning()) return 0;
    return m_ListenManager.AddUdpListen(ip, port, m_UdpNotify, flag);
}

uint32_t CWSessionManager::AddTcpListen2(uint32_t ip, uint16_t port, int8_t flag) {
    if (!IsRunning()) return 0;
    return m_ListenManager.AddTcpListen(ip, port, m_TcpNotify, flag);
}

// A listen's socket can also carry unreliable sessions that share it or were accepted on it. They
// are told that it is closing unless the lookup reports a restart.
HRESULT CWSessionManager::RemoveUdpListen(uint32_t listenId) {
    if (!IsRunning()) return E_POINTER;
    int8_t restart = 0;
    // Looked up before the removal, while the listen id can still be resolved to its socket.
    const uint32_t sock = m_ListenManager.GetUdpListenSock(listenId, restart);
    if (sock && restart == 0) UdpSocketClosedForSessions(sock);
    return m_ListenManager.RemoveUdpListen(listenId);
}

HRESULT CWSessionManager::RemoveTcpListen(uint32_t listenId) {
    if (!IsRunning()) return E_POINTER;
    return m_ListenManager.RemoveTcpListen(listenId);
}

HRESULT CWSessionManager::GetAddrLink(char* buffer, uint32_t* length, int8_t tcp, int8_t udp) {
    if (!IsRunning()) return E_FAIL;
    return m_ListenManager.GetAddrLink(buffer, length, tcp, udp);
}

HRESULT CWSessionManager::RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) {
    return m_AppManager.RegisterApplication(appId, notify, securityType);
}

HRESULT CWSessionManager::UnRegisterApplication(uint16_t appId) {
    return m_AppManager.UnRegisterApplication(appId);
}

// Like the listen calls, answers 0 when the manager is not running.
uint32_t CWSessionManager::RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) {
    if (!IsRunning()) return 0;
    return m_RawAppManager.RegisterRawApplication(app, notify);
}

HRESULT CWSessionManager::UnRegisterRawApplication(uint32_t id) {
    return m_RawAppManager.UnRegisterRawApplication(id);
}

WNET_EVENT* CWSessionManager::GetRawEvent(uint32_t id) {
    return m_RawAppManager.GetRawEvent(id);
}

HRESULT CWSessionManager::FreeRawEvent(uint32_t id, WNET_EVENT* event) {
    return m_RawAppManager.FreeRawEvent(id, event);
}

HRESULT CWSessionManager::SetPreferAddr(uint32_t ip) {
    m_Config.m_ServerSelector.SetPreferAddr(ip);
    return S_OK;
}

// ---- creating and closing sessions ------------------------------------------

uint16_t CWSessionManager::CreateSession(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                         WBASE_NOTIFY* notify) {
    return CreateSession3(addrLink, type, dstAppId, notify, 0, 0);
}

uint16_t CWSessionManager::CreateSession2(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                          WBASE_NOTIFY* notify, uint32_t udpListenId) {
    return CreateSession3(addrLink, type, dstAppId, notify, udpListenId, 0);
}

// Creates an outgoing session and returns its id, or 0 on failure. The id, the objects and the
// connection start are obtained in that order, and the common failure branch gives back whatever
// was reached.
uint16_t CWSessionManager::CreateSession3(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                          WBASE_NOTIFY* notify, uint32_t udpListenId, int8_t shareTcp) {
    if (!IsRunning()) return 0;
    uint32_t sharedSock = 0;
    // Only an unreliable session can borrow a listen's UDP socket. For another type, or a listen
    // id of 0, sharedSock stays 0.
    if (type == SESSIONTYPE_UNRELIABLE && udpListenId) {
        int8_t restart = 0;
        sharedSock = m_ListenManager.GetUdpListenSock(udpListenId, restart);
    }
    if (!addrLink || !notify) return 0;
    const uint16_t id = AllocSessionID(false);
    CWSession* session = nullptr;
    CSessionQueue* queue = nullptr;
    // When no id was free, TakeSession is skipped and both pointers stay null, which ReturnSession
    // accepts.
    bool ok = id != 0 && TakeSession(id, session, queue);
    if (ok) {
        // Both locks are held from Create until the entries are in the maps. A network event that
        // arrives for the new session meanwhile waits for the session lock and then finds it
        // registered.
        ZARIVUVE::WAutoLock sessionLock(&m_SessionLock);
        ZARIVUVE::WAutoLock queueLock(&m_QueueLock);
        ok = session->Create(addrLink, type, dstAppId, notify, sharedSock, shareTcp);
        if (ok) {
            m_Sessions[id] = session;
            m_Queues[id] = queue;
            SessionLog("Current Session Count = %d.\n", static_cast<int>(m_Sessions.size()));
        }
    }
    if (!ok) {
        SessionLog(
            "Failed to creating session,sessionid = %d,sessiontype = %d,addrlink = %s,dst appid = "
            "%d,udplisten = "
            "%d,sharetcp = %d.\n",
            id, type, addrLink, dstAppId, sharedSock, shareTcp);
        ReturnSession(session, queue);
        FreeSessionID(id);
        return 0;
    }
    SessionLog(
        "Creating Session,sessionid = %d,sessiontype = %d,addrlink = %s,dst appid = %d,udplisten = "
        "%d,sharetcp = "
        "%d.\n",
        id, type, addrLink, dstAppId, sharedSock, shareTcp);
    return id;
}

// Removes the session from use at once but frees it later: the object waits in m_ClosedSessions
// for at least kFreeClosedMs unless the manager stops first. Closing an unknown id also returns
// S_OK.
HRESULT CWSessionManager::CloseSession(uint16_t sessionId) {
    SessionLog("Start to closing session %d.\n", sessionId);
    CWSession* session = nullptr;
    {
        ZARIVUVE::WAutoLock lock(&m_SessionLock);
        session = FindSession(sessionId);
        if (session) {
            session->PreClose();
            // Done before the queue is pooled below, under the session lock the network events
            // need, so no event handled later can push into a freed queue.
            session->DetachQueue();
            m_Sessions.erase(sessionId);
            SessionLog("Current Session Count = %d.\n", static_cast<int>(m_Sessions.size()));
        }
    }
    if (session) {
        // The age that FreeClosedSessions checks counts from here, so the time is set before the
        // session becomes visible in the list.
        session->SetCloseTime(Now());
        ZARIVUVE::WAutoLock lock(&m_ClosedLock);
        m_ClosedSessions.push_back(session);
    }
    {
        // Taken only after the session lock has been released. The queue is removed even if the
        // session was not found, and events nobody pulled are freed with it.
        ZARIVUVE::WAutoLock lock(&m_QueueLock);
        auto it = m_Queues.find(sessionId);
        if (it != m_Queues.end()) {
            FreeQueueEvents(it->second);
            m_QueuePool.Free(it->second);
            m_Queues.erase(it);
        }
    }
    SessionLog("Session %d is closed.\n", sessionId);
    return S_OK;
}

// ---- per-session wrappers ---------------------------------------------------

HRESULT CWSessionManager::Send(uint16_t sessionId, uint8_t* data, uint32_t len) {
    // A packet on TCP is written after the session lock is released: other sessions and the
    // working threads never wait for this socket's system call.
    CWSession::PendingWrite write;
    HRESULT hr = E_FAIL;
    {
        ZARIVUVE::WAutoLock lock(&m_SessionLock);
        if (CWSession* s = FindSession(sessionId)) hr = s->Send(data, len, &write);
    }
    // Set only when the session left a packet to be written here. If it is null, the Send under
    // the lock has already settled the result.
    if (write.session) {
        // Copied beforehand, so the choice of result does not depend on what WritePending does
        // with the structure it is passed.
        const bool unreliable = write.unreliable;
        const HRESULT written = write.session->WritePending(write);
        if (unreliable) hr = written;
    }
    return hr;
}

HRESULT CWSessionManager::GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) {
    if (!info) return E_POINTER;
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    CWSession* s = FindSession(sessionId);
    return s ? s->GetSessionInfo(info) : E_FAIL;
}

HRESULT CWSessionManager::SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) {
    if (!notify) return E_POINTER;
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    CWSession* s = FindSession(sessionId);
    return s ? s->SetSessionNotify(notify) : E_FAIL;
}

HRESULT CWSessionManager::SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) {
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    CWSession* s = FindSession(sessionId);
    return s ? s->SetUserData(value1, value2) : E_FAIL;
}

HRESULT CWSessionManager::SetSessionTimeout(uint16_t sessionId, uint32_t ms) {
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    CWSession* s = FindSession(sessionId);
    return s ? s->SetSessionTimeout(ms) : E_FAIL;
}

HRESULT CWSessionManager::SetSessionParam(uint16_t sessionId, int param, char const* value, int size) {
    if (!value) return E_INVALIDARG;
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    CWSession* s = FindSession(sessionId);
    return s ? s->SetSessionParam(param, value, size) : E_FAIL;
}

HRESULT CWSessionManager::GetSessionParam(uint16_t sessionId, int param, char* value, int* size) {
    if (!value || !size) {
        // A call without a value buffer still writes 4 to *size before it fails with E_INVALIDARG.
        if (size) *size = 4;
        return E_INVALIDARG;
    }
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    CWSession* s = FindSession(sessionId);
    return s ? s->GetSessionParam(param, value, size) : E_FAIL;
}

// Takes the next event off the session's queue, or returns null if the queue is empty or unknown.
// The caller owns the event and gives it back through FreeEvent.
SESSION_EVENT* CWSessionManager::GetEvent(uint16_t sessionId) {
    // Pulling takes the queue lock only: the session lock is held by the working thread while it reads
    // and acknowledges, and a client should not wait for that to take what is already queued.
    SESSION_EVENT2* e = nullptr;
    bool drained = false;
    {
        ZARIVUVE::WAutoLock lock(&m_QueueLock);
        auto it = m_Queues.find(sessionId);
        if (it == m_Queues.end()) {
            SessionLog("Failed get session event,session queue is not existed,sessionid = %d.\n", sessionId);
            return nullptr;
        }
        CSessionQueue* queue = it->second;
        uint32_t left = 0;
        e = queue->Pop(&left);
        if (e) {
            // The event is stamped when it is pulled, from the queue's atomic values, so it
            // carries the user data current now and not that of the time it was queued, and the
            // session lock is not needed to read it.
            e->qwUserData1 = queue->m_qwUserData1.load();
            e->qwUserData2 = queue->m_qwUserData2.load();
        }
        // True once reading had been paused and fewer than kResumeCount events are left. Pausing
        // and resuming at separate marks keeps a queue from switching with every event pulled.
        drained = queue->m_bReadPaused.load() && left < CSessionQueue::kResumeCount;
    }
    if (drained) {
        // Held packets go on and reading resumes, under the session lock.
        ZARIVUVE::WAutoLock lock(&m_SessionLock);
        if (CWSession* s = FindSession(sessionId)) s->OnQueueDrained();
    }
    return e;
}

HRESULT CWSessionManager::FreeEvent(uint16_t, SESSION_EVENT* event) {
    // The cast requires an event that came from GetEvent, which hands out SESSION_EVENT2 objects.
    // The session id is ignored, so an event can still be freed after its session has closed.
    if (event) m_Config.FreeEvent(static_cast<SESSION_EVENT2*>(event));
    return S_OK;
}

// Returns the number of addresses and places a sorted array in *out, which the caller frees with
// FreeSrvAddrItem. On a parse or allocation failure it returns 0 with *out null; if an argument is
// null or the manager is not running, *out is not touched.
uint32_t CWSessionManager::ParseAndSortAddrLink(char const* addrLink, uint32_t transports, uint32_t order,
                                                void* context, SESSIONSRVADDRITEM** out) {
    if (!addrLink || !out || !IsRunning()) return 0;
    *out = nullptr;
    std::vector<ServerAddrItem> items;
    CServerSelector& selector = m_Config.m_ServerSelector;
    if (!selector.ParseServerAddr(addrLink, items, transports)) return 0;
    selector.SortServer(items, static_cast<uint16_t>(order), context, nullptr);
    SESSIONSRVADDRITEM* array = new (std::nothrow) SESSIONSRVADDRITEM[items.size()];
    if (!array) return 0;
    for (size_t i = 0; i < items.size(); ++i)
        array[i] = SESSIONSRVADDRITEM{items[i].dwIP, items[i].wPort, items[i].bTransport, 0};
    *out = array;
    return static_cast<uint32_t>(items.size());
}

HRESULT CWSessionManager::FreeSrvAddrItem(SESSIONSRVADDRITEM* items) {
    // Matches the new[] in ParseAndSortAddrLink; a null pointer is fine.
    delete[] items;
    return S_OK;
}

// ---- manager thread ---------------------------------------------------------

void CWSessionManager::ExpirePendingAccepts(uint32_t now) {
    std::vector<uint16_t> expired;
    {
        ZARIVUVE::WAutoLock lock(&m_PendingLock);
        for (auto it = m_PendingAccepts.begin(); it != m_PendingAccepts.end();) {
            PendingAccept const& p = it->second;
            if (now - p.dwTick >= kPendingAcceptMs) {
                SessionLog(
                    "Udp accept item timeout,local sessionid = %d,peer sessionid = %d,sessiontype = %d,sock "
                    "= "
                    "%d,RemoteIP = %s,RemotePort = %d.\n",
                    p.wLocalSessionID, p.wPeerSessionID, p.bSessionType, p.dwSock,
                    IPText(p.dwRemoteIP).c_str(), p.wRemotePort);
                expired.push_back(p.wLocalSessionID);
                it = m_PendingAccepts.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The ids are freed after their entries are gone. In the other order an id could be handed out
    // again while the old entry still sat under it.
    for (uint16_t id : expired) FreeSessionID(id);
}

// The manager thread's loop. It wakes at least about once a second and runs whichever checks are
// due; a message other than quit also leads to a pass, so the intervals are measured by tick and
// not by counting passes.
uint32_t CWSessionManager::ThreadProcEx() {
    uint32_t lastPending = Now(), lastCheck = lastPending, lastListen = lastPending;
    for (;;) {
        WBASE_MSG msg{};
        const uint32_t r = WaitForThreadMsg(1000, &msg);
        // Ends on a result of 0 or on the quit message. Other results, a timeout among them, fall
        // through to the checks.
        if (r == 0 || (r == 1 && msg.message == WBASE_MSG_QUIT)) break;
        const uint32_t now = Now();
        // Sweeping only once per interval means an entry can outlive kPendingAcceptMs: one added
        // just after a sweep is slightly too young at the next and goes at the one after, at
        // nearly twice the interval.
        if (now - lastPending >= kPendingAcceptMs) {
            ExpirePendingAccepts(now);
            m_NewConnections.Expire(now, kPendingAcceptMs);
            lastPending = now;
        }
        if (now - lastCheck >= kCheckSessionsMs) {
            ZARIVUVE::WAutoLock lock(&m_SessionLock);
            // The loop walks the live map, so CheckSessionTimeout must not erase its own session
            // from m_Sessions; that would invalidate the iteration.
            for (auto& [id, session] : m_Sessions) session->CheckSessionTimeout();
            lastCheck = now;
        }
        if (now - lastListen >= kCheckListensMs) {
            m_ListenManager.CheckAbnormalListenSock();
            lastListen = now;
        }
        FreeClosedSessions(false);
    }
    return 0;
}

// ---- socket events ----------------------------------------------------------

void CWSessionManager::CloseOtherSocket(uint32_t sock, int8_t tcp) {
    if (!m_Config.m_pNetwork) return;
    if (tcp)
        m_Config.m_pNetwork->TCP_Close(sock);
    else
        m_Config.m_pNetwork->UDP_Close(sock);
    SessionLog("CloseSessionOtherSocket,sock = %d,tcp = %d.\n", sock, tcp);
}

// Tells each UDP session that uses the socket, as its own or as a shared one. Several sessions can
// sit on one listen socket, so the loop does not stop at the first match.
void CWSessionManager::UdpSocketClosedForSessions(uint32_t sock) {
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    for (auto& [id, session] : m_Sessions) {
        if (!session->IsTcp() && (session->GetSock() == sock || session->GetSharedUdpSock() == sock))
            session->OnUdpSockClosed(sock);
    }
}

// The caller may free the event as long as free is 1; a handler that keeps it sets free to 0. The
// function itself returns 1 on every path.
int CWSessionManager::OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    free = 1;
    if (!event || !IsRunning()) return 1;
    if (event->type == WNET_EVENT_UDP_CLOSED)
        OnUdpClosedEvent(sock, event);
    else if (event->type == WNET_EVENT_UDP_DATA)
        OnUdpDataEvent(sock, event, free);
    return 1;
}

void CWSessionManager::OnUdpClosedEvent(uint32_t sock, WNET_EVENT* event) {
    SessionLog("Udp Sock Closed,sock = %d,BindIP = %s,BindPort = %d.\n", sock,
               IPText(event->dwLocalIP).c_str(), event->wLocalPort);
    // The user value tells whose socket this is: nonzero and below kFirstRawAppID names a session,
    // and 0 or a larger value is treated as a listen's.
    const uint64_t user = event->qwUserData;
    if (user != 0 && user < kFirstRawAppID) {
        // A created session's own socket: its user value is the session id.
        {
            ZARIVUVE::WAutoLock lock(&m_SessionLock);
            if (CWSession* s = FindSession(static_cast<uint16_t>(user))) s->OnUdpSockClosed(sock);
        }
        CloseOtherSocket(sock, 0);
        return;
    }
    SessionLog("Listen sock closed.\n");
    // Sessions on the listen's socket are told only if the listen manager knew the socket and set
    // restart to 0. Starting from 1 means they are left alone unless it says so.
    int8_t restart = 1;
    if (m_ListenManager.OnUdpSockClosed(sock, restart) && restart == 0) UdpSocketClosedForSessions(sock);
}

// Sorts a datagram in steps: what is not a session packet goes to the raw applications, requests
// and pings are answered without a session, and the rest goes to the session named in the head or
// to OnUdpPacketOfNoSession.
void CWSessionManager::OnUdpDataEvent(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    const uint32_t len = event->dwLength;
    // The type is looked up only when a full head is present. A shorter datagram counts as -1 and
    // so ends up with the raw applications.
    const int type = len >= SESSION_PACKET_HEAD_SIZE ? UdpPacketType(event->pData, len) : -1;
    if (len < SESSION_PACKET_HEAD_SIZE)
        SessionLog("OnUdpRecvComplete,error data,sessionid = %d,sock = %d,datalen = %d.\n", 0, sock, len);
    if (type < 0) {
        m_RawAppManager.OnUdpNetworkMsg(sock, event, free);
        return;
    }
    if (AnswerUdpWithoutSession(sock, event, type, free)) return;
    SessionPacketHead head;
    SessionPacketHead::Read(event->pData, len, head);
    {
        ZARIVUVE::WAutoLock lock(&m_SessionLock);
        if (CWSession* s = FindSession(head.wDstSessionID)) {
            s->OnUdpRecvComplete(sock, event, free);
            return;
        }
    }
    OnUdpPacketOfNoSession(sock, event, type, free);
}

// Handles the packet types that need no existing session and returns true if the packet is dealt
// with. A false result sends the caller on to look for the session.
bool CWSessionManager::AnswerUdpWithoutSession(uint32_t sock, WNET_EVENT* event, int type, int8_t& free) {
    switch (type) {
        case SESSION_PACKET_REQ:
            // The result is not needed: a refused request has no connection to close on UDP, and
            // any rejection has been written by then.
            ProcessSessionReq(sock, event, 0);
            return true;
        case SESSION_PACKET_PINGREP:
            return true;
        case SESSION_PACKET_PING: {
            SessionPingPacket ping;
            if (SessionPingPacket::Read(event->pData, event->dwLength, ping)) {
                // The reply carries the ping's own value and tick back to its sender, so nothing
                // has to be remembered here. A ping that cannot be read goes to the raw
                // applications instead.
                m_Config.m_MsgWriter.WriteSessionPingRep(sock, ping.dwValue, ping.dwTick, event->dwRemoteIP,
                                                         event->wRemotePort);
            } else {
                m_RawAppManager.OnUdpNetworkMsg(sock, event, free);
            }
            return true;
        }
        default:
            return false;
    }
}

void CWSessionManager::OnUdpPacketOfNoSession(uint32_t sock, WNET_EVENT* event, int type, int8_t& free) {
    if (type == SESSION_PACKET_DATA || type == SESSION_PACKET_ACTIVE) {
        // The first packet of a session this side accepted.
        AcceptUdpSession(sock, event, free);
    } else if (type == SESSION_PACKET_REREQ) {
        // The peer wants to resume a session that is not here. The rejection repeats both ids from
        // its packet so that it can match the answer to its session.
        SessionRereqPacket rereq;
        if (SessionRereqPacket::Read(event->pData, event->dwLength, rereq))
            m_Config.m_MsgWriter.WriteSessionAck(rereq.wSrcSessionID, rereq.wDstSessionID,
                                                 SESSION_ACK_REJECTED, 0, 0, sock, 0, event->dwRemoteIP,
                                                 event->wRemotePort);
    } else {
        m_RawAppManager.OnUdpNetworkMsg(sock, event, free);
    }
}

// Dispatches by the socket's user value: from kFirstRawAppID up it belongs to a raw application,
// below that it is a session id, and 0 marks a connection nobody owns yet. The free flag works as
// in OnUdpNetworkMsg.
int CWSessionManager::OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    free = 1;
    if (!event) return 1;
    if (event->type == WNET_EVENT_ACCEPTED) {
        // Noted while stopping too: the listen gave the connection to this manager alone.
        m_NewConnections.Accepted(event->sockId, Now());
        SessionLog("Tcp Accept,sock = %d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
                   event->sockId, IPText(event->dwLocalIP).c_str(), event->wLocalPort,
                   IPText(event->dwRemoteIP).c_str(), event->wRemotePort);
        return 1;
    }
    if (!IsRunning()) return 1;
    const uint64_t user = event->qwUserData;
    if (user >= kFirstRawAppID) {
        // A raw socket that no raw application takes has no other owner, so it is closed here.
        if (!m_RawAppManager.OnTcpNetworkMsg(sock, event, free)) CloseOtherSocket(sock, 1);
        return 1;
    }
    const uint16_t sid = static_cast<uint16_t>(user);
    switch (event->type) {
        case WNET_EVENT_TCP_SEND_COMPLETE:
            OnTcpSendCompleteEvent(sock, sid);
            break;
        case WNET_EVENT_DATA:
            if (sid != 0)
                OnTcpSessionData(sock, sid, event, free);
            else
                OnTcpDataOfNoSession(sock, event, free);
            break;
        case WNET_EVENT_CLOSED:
            OnTcpClosedEvent(sock, sid, event, free);
            break;
        case WNET_EVENT_CONNECTED:
        case WNET_EVENT_CONNECT_FAILED:
            // These events and listen errors return directly and skip the Settled call below,
            // which concerns accepted connections only.
            OnTcpConnectEvent(sock, sid, event, free);
            return 1;
        case WNET_EVENT_LISTEN_ERROR:
            SessionLog("Tcp Listern Failed,sock = %d,Bind IP = %s,Bind Port = %d.\n", sock,
                       IPText(event->dwLocalIP).c_str(), event->wLocalPort);
            m_ListenManager.OnTcpListenFail(sock);
            return 1;
        default:
            return 1;
    }
    // A new connection is a session's or a raw application's now, or closed.
    if (sid == 0) m_NewConnections.Settled(sock, Now());
    return 1;
}

// An event of a socket whose session is gone closes the socket: a session that closed before the peer
// spoke on a reconnection it had accepted leaves that socket to nobody else. One the session closed
// itself is closed already, and its id names no later connection (a freed slot comes back under a new
// id), so the close reaches nothing.
void CWSessionManager::OnTcpSendCompleteEvent(uint32_t sock, uint16_t sid) {
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    if (CWSession* s = sid ? FindSession(sid) : nullptr)
        s->OnTcpSendComplete();
    else
        CloseOtherSocket(sock, 1);
}

void CWSessionManager::OnTcpClosedEvent(uint32_t sock, uint16_t sid, WNET_EVENT* event, int8_t& free) {
    if (sid != 0) {
        // Closed exactly once, by the session or here.
        ZARIVUVE::WAutoLock lock(&m_SessionLock);
        CWSession* s = FindSession(sid);
        // OnTcpClosed returning false means the session did not take the close on itself, so the
        // manager does it; the same holds when the session is gone.
        if (!s || !s->OnTcpClosed(sock)) m_Config.m_pNetwork->TCP_Close(sock);
        return;
    }
    // A true result leaves the socket to the raw application. Otherwise it is closed on the next
    // line.
    if (m_RawAppManager.OnTcpNetworkMsg(sock, event, free)) return;
    m_Config.m_pNetwork->TCP_Close(sock);
}

void CWSessionManager::OnTcpConnectEvent(uint32_t sock, uint16_t sid, WNET_EVENT* event, int8_t& free) {
    // Only link threads connect: an event of theirs that reaches this thread is passed on.
    ZARIVUVE::WAutoLock lock(&m_SessionLock);
    CWSession* s = sid ? FindSession(sid) : nullptr;
    // A forwarded event now belongs to the link thread, so the caller must not free it.
    if (s && s->ForwardLinkEvent(sock, event)) free = 0;
}

// Lets the session read under the session lock but collects its notifications in notes, which are
// delivered after that lock is released.
void CWSessionManager::OnTcpSessionData(uint32_t sock, uint16_t sid, WNET_EVENT* event, int8_t& free) {
    CWSession::DeferredNotes notes;
    {
        ZARIVUVE::WAutoLock lock(&m_SessionLock);
        CWSession* s = FindSession(sid);
        if (!s) {
            SessionLog("OnTcpRecvComplete,not found session,sessionid = %d,sock = %d,datalen = %d.\n", sid,
                       sock, event->dwLength);
            CloseOtherSocket(sock, 1);
            return;
        }
        // Passing notes makes the session put its notifications there, so none of the client's
        // callbacks in it run under the session lock.
        s->OnTcpRecvComplete(sock, event, free, &notes);
        // Before the session lock goes: no other thread's notification comes between.
        m_NotifyLock.Lock();
    }
    notes.Deliver();
    m_NotifyLock.UnLock();
}

void CWSessionManager::OnTcpDataOfNoSession(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    // The first bytes of a connection no session owns yet.
    SessionPacketHead head;
    // The checks run left to right, so the version is compared only after the head has been read.
    // If isHead is false, head must not be used.
    const bool isHead = event->dwLength >= 6 &&
                        SessionPacketHead::Read(event->pData, event->dwLength, head) &&
                        head.bVersion == SESSION_PACKET_VERSION;
    if (isHead && head.bPacketType == SESSION_PACKET_REQ) {
        // On failure the connection belongs to nobody and is closed; any rejection has been
        // written by then.
        if (!ProcessSessionReq(sock, event, 1)) CloseOtherSocket(sock, 1);
        return;
    }
    // A resume request shorter than SESSION_REREQ_SIZE does not match and is offered to the raw
    // applications below.
    if (isHead && head.bPacketType == SESSION_PACKET_REREQ && event->dwLength >= SESSION_REREQ_SIZE) {
        {
            ZARIVUVE::WAutoLock lock(&m_SessionLock);
            if (CWSession* s = FindSession(head.wDstSessionID)) {
                // The named session is still alive, so it gets the packet and decides about the
                // new socket itself.
                s->OnTcpRecvComplete(sock, event, free);
                return;
            }
        }
        SessionRereqPacket rereq;
        SessionRereqPacket::Read(event->pData, event->dwLength, rereq);
        // Written before the close, because nothing can be sent on the socket afterwards. The
        // address is 0 as the TCP socket already determines the peer.
        m_Config.m_MsgWriter.WriteSessionAck(rereq.wSrcSessionID, rereq.wDstSessionID, SESSION_ACK_REJECTED,
                                             0, 0, sock, 1, 0, 0);
        CloseOtherSocket(sock, 1);
        SessionLog(
            "OnTcpRecvComplete,invalid session rereq,src sessionid = %d,dst sessionid = %d,sock = %d,datalen "
            "= "
            "%d.\n",
            rereq.wSrcSessionID, rereq.wDstSessionID, sock, event->dwLength);
        return;
    }
    if (!m_RawAppManager.OnTcpNetworkMsg(sock, event, free)) CloseOtherSocket(sock, 1);
}

// Checks a session request, accepts or pends it and answers the peer. A request that is too short
// or unreadable gets no answer; one that can be read gets an ack saying accepted or rejected.
// Returns whether it was accepted.
bool CWSessionManager::ProcessSessionReq(uint32_t sock, WNET_EVENT* event, int8_t tcp) {
    const uint32_t len = event->dwLength;
    if (len < SESSION_REQ_MIN_SIZE) {
        SessionLog("Session req too small,sock = %d,datalen = %d.\n", sock, len);
        return false;
    }
    SessionReqPacket req;
    if (!SessionReqPacket::Read(event->pData, len, req)) {
        SessionLog("Invalid session req size,sock = %d,datalen = %d.\n", sock, len);
        return false;
    }
    uint8_t securityType = 0;
    WBASE_NOTIFY notify{};
    bool ok = VerifySessionReq(sock, req, tcp, securityType, notify);
    uint16_t localId = 0;
    CWSession* session = nullptr;
    if (ok) {
        // TCP gets a full session now. UDP only reserves an id, and the session is built when the
        // requester's first packet arrives, so session stays null in that case.
        localId = tcp ? AcceptTcpSession(sock, event, req, securityType, notify, session)
                      : PendUdpAccept(sock, event, req, securityType, notify);
        ok = localId != 0;
    }
    m_Config.m_MsgWriter.WriteSessionAck(
        req.wSrcSessionID, ok ? localId : 0, ok ? SESSION_ACK_ACCEPTED : SESSION_ACK_REJECTED,
        ok ? securityType : 0, 0, sock, tcp, event->dwRemoteIP, event->wRemotePort);
    if (session) {
        // The peer has its ack before this side's client hears of the
        // session (and may speak on it).
        ZARIVUVE::WAutoLock lock(&m_SessionLock);
        // The lock was not held while the ack was written, so the session may have been closed
        // meanwhile. Comparing the pointer under its id makes sure it is still the registered one
        // before the client hears of it.
        if (FindSession(localId) == session) session->AnnounceAccepted();
    }
    return ok;
}

// Decides whether a request may be accepted, and has the application manager fill in the security
// type and notify target of the requested application.
bool CWSessionManager::VerifySessionReq(uint32_t sock, SessionReqPacket const& req, int8_t tcp,
                                        uint8_t& securityType, WBASE_NOTIFY& notify) {
    // A reliable session is accepted over TCP only.
    if (req.bSessionType == SESSIONTYPE_RELIABLE && !tcp) {
        SessionLog("reliable session unsupport tcp,sock = %d,src sessionid = %d,app id = %d.\n", sock,
                   req.wSrcSessionID, req.wDstAppID);
        return false;
    }
    if (req.bSessionType > SESSIONTYPE_UNRELIABLE ||
        !m_AppManager.VerifySessionReq(req.wDstAppID, req.bSecurityCount, req.abSecurity, securityType,
                                       notify)) {
        SessionLog("Failed to verify session request,sock = %d,src sessionid = %d,app id = %d.\n", sock,
                   req.wSrcSessionID, req.wDstAppID);
        return false;
    }
    return true;
}

// Reserves a session id for a UDP request and returns it, or 0 if none is free. One lock covers
// both the search and the insertion, so two copies of a request handled at once cannot reserve two
// ids.
uint16_t CWSessionManager::PendUdpAccept(uint32_t sock, WNET_EVENT* event, SessionReqPacket const& req,
                                         uint8_t securityType, WBASE_NOTIFY const& notify) {
    ZARIVUVE::WAutoLock lock(&m_PendingLock);
    for (auto& [id, p] : m_PendingAccepts) {
        if (p.dwSock == sock && p.dwRemoteIP == event->dwRemoteIP && p.wRemotePort == event->wRemotePort &&
            p.wPeerSessionID == req.wSrcSessionID && p.wAppID == req.wDstAppID) {
            // A repeated request: the same answer.
            p.dwTick = Now();
            return id;
        }
    }
    // Drawn at random, unlike the sequential ids of created sessions. AllocSessionID takes
    // m_IDLock inside m_PendingLock, so code holding m_IDLock must not take m_PendingLock.
    const uint16_t localId = AllocSessionID(true);
    if (!localId) return 0;
    SessionLog(
        "Received udp session request,local sessionid = %d,peer sessionid = %d,session type = "
        "%d,sock = "
        "%d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
        localId, req.wSrcSessionID, req.bSessionType, sock, IPText(event->dwLocalIP).c_str(),
        event->wLocalPort, IPText(event->dwRemoteIP).c_str(), event->wRemotePort);
    PendingAccept p;
    p.dwSock = sock;
    p.dwRemoteIP = event->dwRemoteIP;
    p.wRemotePort = event->wRemotePort;
    p.dwLocalIP = event->dwLocalIP;
    p.wLocalPort = event->wLocalPort;
    p.dwTick = Now();
    p.wLocalSessionID = localId;
    p.wPeerSessionID = req.wSrcSessionID;
    p.wAppID = req.wDstAppID;
    p.bSessionType = req.bSessionType;
    p.bSecurityType = securityType;
    p.notify = notify;
    m_PendingAccepts[localId] = p;
    return localId;
}

// Builds and registers a session on an accepted connection. On failure it returns 0, sets session
// to null and gives back the id and objects; the socket is left for the caller to close. The
// client is told later, by ProcessSessionReq.
uint16_t CWSessionManager::AcceptTcpSession(uint32_t sock, WNET_EVENT* event, SessionReqPacket const& req,
                                            uint8_t securityType, WBASE_NOTIFY notify, CWSession*& session) {
    uint16_t localId = AllocSessionID(true);
    CSessionQueue* queue = nullptr;
    bool ok = localId != 0 && TakeSession(localId, session, queue);
    if (ok) {
        ZARIVUVE::WAutoLock sessionLock(&m_SessionLock);
        ZARIVUVE::WAutoLock queueLock(&m_QueueLock);
        ok = session->Accept(req.wSrcSessionID, req.bSessionType, securityType, &notify, 1, sock,
                             event->dwLocalIP, event->wLocalPort, event->dwRemoteIP, event->wRemotePort,
                             req.wDstAppID, false);
        if (ok) {
            m_Sessions[localId] = session;
            m_Queues[localId] = queue;
            SessionLog("Current Session Count = %d.\n", static_cast<int>(m_Sessions.size()));
        }
    }
    if (!ok) {
        ReturnSession(session, queue);
        session = nullptr;
        // Does nothing if the id was 0 because none could be allocated.
        FreeSessionID(localId);
        localId = 0;
    }
    return localId;
}

// Turns a pending accept into a session when the requester's first packet arrives, and feeds that
// packet to it. Returns false if nothing matching is pending or the session cannot be built.
bool CWSessionManager::AcceptUdpSession(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    SessionPacketHead head;
    // A datagram carries exactly one packet, so the size in the head has to equal the length
    // received.
    if (!SessionPacketHead::Read(event->pData, event->dwLength, head) || head.wPacketSize != event->dwLength)
        return false;
    PendingAccept p;
    {
        ZARIVUVE::WAutoLock lock(&m_PendingLock);
        auto it = m_PendingAccepts.find(head.wDstSessionID);
        // Only the requester itself completes its pending accept.
        if (it == m_PendingAccepts.end() || it->second.dwSock != sock ||
            it->second.dwRemoteIP != event->dwRemoteIP || it->second.wRemotePort != event->wRemotePort)
            return false;
        // Copied and erased under the lock, so only one thread can complete this accept and the
        // expiry sweep can no longer free its id. From here on this call owns the id and has to
        // free it on failure.
        p = it->second;
        m_PendingAccepts.erase(it);
    }
    CWSession* session = nullptr;
    CSessionQueue* queue = nullptr;
    bool ok = TakeSession(p.wLocalSessionID, session, queue);
    if (ok) {
        ZARIVUVE::WAutoLock sessionLock(&m_SessionLock);
        ZARIVUVE::WAutoLock queueLock(&m_QueueLock);
        // The local address comes from this packet if it has one and otherwise from the original
        // request: with an event address of 0, p.dwLocalIP is used.
        ok = session->Accept(p.wPeerSessionID, p.bSessionType, p.bSecurityType, &p.notify, 0, sock,
                             event->dwLocalIP ? event->dwLocalIP : p.dwLocalIP,
                             event->wLocalPort ? event->wLocalPort : p.wLocalPort, event->dwRemoteIP,
                             event->wRemotePort, p.wAppID);
        if (ok) {
            m_Sessions[p.wLocalSessionID] = session;
            m_Queues[p.wLocalSessionID] = queue;
            SessionLog("Current Session Count = %d.\n", static_cast<int>(m_Sessions.size()));
            // Delivered before the locks are released, so a later packet handled by another thread
            // cannot reach the session ahead of the first one.
            session->OnUdpRecvComplete(sock, event, free);
        }
    }
    if (!ok) {
        ReturnSession(session, queue);
        FreeSessionID(p.wLocalSessionID);
    }
    return ok;
}

// ---- module -----------------------------------------------------------------

namespace {

// The module's logger, null until PrepareModule has created it; g_ModuleLock guards both its
// creation and its release.
IWLog* g_pModuleLog = nullptr;
ZARIVUVE::WLock g_ModuleLock;

// Factory function named in g_Templates. The result pointer is optional, and a failed allocation
// gives null and E_OUTOFMEMORY instead of an exception.
FRAMEWORKSDK::CFrameUnknown* CreateSessionManager(IUnknown* outer, IComponentFactory* factory, int* result) {
    if (!factory) {
        if (result) *result = E_POINTER;
        return nullptr;
    }
    auto* manager = new (std::nothrow) CWSessionManager(outer, factory);
    if (result) *result = manager ? S_OK : E_OUTOFMEMORY;
    return manager;
}

ComponentTemplate g_Templates[] = {
    {"SessionManager2", &CLSID_SessionManager2, nullptr, CreateSessionManager},
};

void PrepareModule(IComponentFactory* factory) {
    {
        ZARIVUVE::WAutoLock lock(&g_ModuleLock);
        // Skipped once the logger exists, so repeated calls share one. If creation fails the
        // pointer is not installed, and a later call with a factory may try again.
        if (!g_pModuleLog && factory &&
            SUCCEEDED(FWInitExLogger(factory, L"QVNet", 3, WLOG_MODE_FILE, &g_pModuleLog)) && g_pModuleLog)
            SetSessionLog(g_pModuleLog);
    }
    SessionLog("Create SessionManager Component,Version = %s.\n", "03.08.05.03");
}

void ModuleUnloading(HRESULT answer) {
    // Only an answer of S_OK lets the module go; with any other the logger stays in use.
    if (answer != S_OK) return;
    ZARIVUVE::WAutoLock lock(&g_ModuleLock);
    if (g_pModuleLog) {
        // Detached before it is released, so that SessionLog is not left with a pointer to a
        // logger that is gone.
        SetSessionLog(nullptr);
        FWReleaseExLogger(g_pModuleLog);
        g_pModuleLog = nullptr;
    }
}

}  // namespace

}  // namespace WSESSION

// Exported entry point: fills the caller's table through CPDllModule, which is given the component
// list and the two hooks above.
HRESULT QVDll_SessionManager(ComponentDll* table) {
    return CPDllModule<WSESSION::g_Templates, WSESSION::PrepareModule, WSESSION::ModuleUnloading>::Entry(
        table);
}
