/*
 * Gives traffic that is not session traffic to registered clients, chosen by its first bytes. The
 * manager goes through the applications in id order, and the first whose prefix matches takes the
 * event; the application queues it until the client fetches it with GetRawEvent and hands it back
 * with FreeRawEvent. A matched TCP connection is redirected to the application's own working
 * thread, which queues later events without passing through the manager. Where both locks are
 * needed, the manager's is taken before the application's.
 */
#include "framecore/sessionmanager/RawAppManager.h"

#include <cstring>

#include "framecore/sessionmanager/AppManager.h"
#include "framecore/sessionmanager/SessionLog.h"

namespace WSESSION {

namespace {
// UDP and TCP events go back through different calls, and the type is what tells them apart.
void FreeNetEvent(IWNetwork* net, WNET_EVENT* e) {
    if (!net || !e) return;
    if (e->type == WNET_EVENT_UDP_DATA || e->type == WNET_EVENT_UDP_CLOSED)
        net->UDP_FreeMsg(e->sockId, e);
    else
        net->TCP_FreeMsg(e->sockId, e);
}
}  // namespace

RawApplication::RawApplication(SESSIONRAWAPP const& app, WBASE_NOTIFY const& notify, uint32_t id,
                               IWNetwork* network)
    : m_App(app), m_Notify(notify), m_dwID(id), m_pNetwork(network) {}

RawApplication::~RawApplication() {
    // Stopped first and without the lock: the thread's callbacks take m_Lock, so waiting for it
    // with the lock held could deadlock, and an event queued after the drain below would never be
    // freed.
    m_Thread.Stop();
    ZARIVUVE::WAutoLock lock(&m_Lock);
    for (WNET_EVENT* e : m_Events) FreeNetEvent(m_pNetwork, e);
    m_Events.clear();
    // Their later events would be announced to the thread that goes with this object.
    for (uint32_t sock : m_Adopted) m_pNetwork->TCP_Close(sock);
    m_Adopted.clear();
}

bool RawApplication::Start() {
    // Only adopted TCP connections report to the working thread, so an application without TCP
    // runs without one.
    if (!m_App.bTcp) return true;
    return m_Thread.Start(m_pNetwork, this);
}

bool RawApplication::Matches(uint8_t const* data, uint32_t len) const {
    return RawPrefixMatches(m_App, data, len);
}

void RawApplication::Adopt(uint32_t sock) {
    {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        if (m_Adopted.size() >= kPruneAdoptedAt) {
            // Forgets those the client closed: a closed id answers no parameter.
            for (auto it = m_Adopted.begin(); it != m_Adopted.end();) {
                int32_t value = 0;
                int size = sizeof value;
                if (m_pNetwork->TCP_GetParam(*it, WNET_PARAM_SEND_BUFFER, &value, &size) != 0)
                    it = m_Adopted.erase(it);
                else
                    ++it;
            }
        }
        // Recorded before the redirect below: once redirected, the working thread may handle the
        // close at once, and an id inserted after that would stay in the set.
        m_Adopted.insert(sock);
    }
    WBASE_NOTIFY notify{};
    m_Thread.GetNotify(notify, kWorkingTcpMsg);
    m_pNetwork->TCP_SetNotify(sock, &notify);
    // This value lets the manager find the application for later events without matching the
    // prefix again.
    m_pNetwork->TCP_SetUserData(sock, m_dwID);
}

bool RawApplication::Queue(WNET_EVENT* event, bool udp) {
    {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        // At 5000 queued events a UDP event is refused, while a TCP event is still queued and the
        // thread paused, because a stream cannot lose a piece from its middle.
        if (udp && m_Events.size() >= kMaxEvents) return false;
        m_Events.push_back(event);
        if (!udp && !m_bPaused && m_Events.size() >= kMaxEvents) {
            m_bPaused = true;
            m_Thread.Pause(1);
            SessionLog("Raw application %d's event list is full,so pause working thread.\n", m_dwID);
        }
    }
    ZARIVUVE::DeliverNotify(m_Notify, event->type, event->sockId);
    return true;
}

int RawApplication::OnUdpNetworkMsg(uint32_t, WNET_EVENT* event, int8_t& free) {
    // For a refused event `free` stays as it was, which leaves the freeing to the caller.
    if (Queue(event, true)) free = 0;
    return 1;
}

int RawApplication::OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    if (event->type == WNET_EVENT_CLOSED) {
        // The client closes it on this event.
        ZARIVUVE::WAutoLock lock(&m_Lock);
        m_Adopted.erase(sock);
    }
    Queue(event, false);
    free = 0;
    return 1;
}

WNET_EVENT* RawApplication::PopEvent() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (m_Events.empty()) return nullptr;
    WNET_EVENT* e = m_Events.front();
    m_Events.pop_front();
    // Resuming only at 2499 events, not at 4999, keeps the thread from being paused and resumed
    // around every few events.
    if (m_bPaused && m_Events.size() < kResumeEvents) {
        m_bPaused = false;
        m_Thread.Pause(0);
        SessionLog("Raw application %d's event list is low,so resume working thread.\n", m_dwID);
    }
    return e;
}

uint32_t RawApplication::GetCount() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return static_cast<uint32_t>(m_Events.size());
}

bool CRawAppManager::Init(IWNetwork* network) {
    if (!network) return false;
    m_pNetwork = network;
    return true;
}

uint32_t CRawAppManager::RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) {
    if (!app || !notify || !m_pNetwork || app->dwPrefixLen > sizeof app->abPrefix) return 0;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    const uint32_t id = m_dwNextID++;
    auto raw = std::make_unique<RawApplication>(*app, *notify, id, m_pNetwork);
    if (!raw->Start()) return 0;
    // Counted only after a successful start. While a count is 0, the matching network callback
    // returns without looking at the applications.
    if (app->bUdp) ++m_dwUdpTakers;
    if (app->bTcp) ++m_dwTcpTakers;
    m_Apps[id] = std::move(raw);
    return id;
}

HRESULT CRawAppManager::UnRegisterRawApplication(uint32_t id) {
    std::unique_ptr<RawApplication> gone;
    {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        auto it = m_Apps.find(id);
        if (it == m_Apps.end()) return S_OK;
        if (it->second->TakesUdp()) --m_dwUdpTakers;
        if (it->second->TakesTcp()) --m_dwTcpTakers;
        gone = std::move(it->second);
        m_Apps.erase(it);
    }
    // Its working thread may be waiting to hand over an event: stop it
    // outside the lock.
    gone.reset();
    return S_OK;
}

WNET_EVENT* CRawAppManager::GetRawEvent(uint32_t id) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    auto it = m_Apps.find(id);
    return it == m_Apps.end() ? nullptr : it->second->PopEvent();
}

HRESULT CRawAppManager::FreeRawEvent(uint32_t, WNET_EVENT* event) {
    // The id plays no part, so an event fetched earlier can still be freed after its application
    // was unregistered.
    FreeNetEvent(m_pNetwork, event);
    return S_OK;
}

bool CRawAppManager::OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    if (!event || event->type != WNET_EVENT_UDP_DATA) return false;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (m_dwUdpTakers == 0) return false;
    for (auto& [id, app] : m_Apps) {
        if (!app->TakesUdp() || !app->Matches(event->pData, event->dwLength)) continue;
        // At the queue limit the event stays marked for freeing but counts
        // as taken.
        app->OnUdpNetworkMsg(sock, event, free);
        return true;
    }
    return false;
}

bool CRawAppManager::OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) {
    if (!event) return false;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (m_dwTcpTakers == 0) return false;
    // Ids start at 0x10000 = 65,536, one above the largest 16-bit session id, so a smaller value
    // is no raw connection and only the prefix can decide.
    if (event->qwUserData >= kFirstRawAppID) {
        auto it = m_Apps.find(static_cast<uint32_t>(event->qwUserData));
        if (it == m_Apps.end()) return false;
        it->second->OnTcpNetworkMsg(sock, event, free);
        return true;
    }
    if (event->type != WNET_EVENT_DATA) return false;
    for (auto& [id, app] : m_Apps) {
        if (!app->TakesTcp() || !app->Matches(event->pData, event->dwLength)) continue;
        app->Adopt(sock);
        // This event was made before the connection had its id, so the id is set by hand and the
        // client sees the same value as on later events.
        event->qwUserData = id;
        app->OnTcpNetworkMsg(sock, event, free);
        return true;
    }
    return false;
}

void CRawAppManager::Release() {
    std::map<uint32_t, std::unique_ptr<RawApplication>> gone;
    {
        ZARIVUVE::WAutoLock lock(&m_Lock);
        // m_dwNextID keeps counting, so an application registered later does not take over an id
        // from before the release.
        gone.swap(m_Apps);
        m_dwUdpTakers = 0;
        m_dwTcpTakers = 0;
    }
    gone.clear();
}

}  // namespace WSESSION
