// Test support: an in-memory session manager with both interfaces (the
// first one for the file transfer engine). It records the sessions asked
// for, what is sent and closed, and lets a test inject session events, which
// it queues and announces through the session's notification target exactly
// as the real manager does (once per event, wParam = event code, lParam =
// session id, on the injecting thread). Events carry the session's user
// values as SetUserData left them. Any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/sessionmanager/ISessionManager2.h"

namespace qvtest {

// Keeps a table of session ids and their notification targets, and an id counts as existing just
// while it is in that table. Tests drive one side, by adding sessions, injecting events and
// scripting failures, while the code under test uses the interface side. An event travels from
// InjectEvent or CreateSession into the session's queue, then the target is notified, GetEvent
// hands the event out and FreeEvent destroys it. One mutex guards the tables, queues and records,
// and it is released before a target is notified. What was created, sent and closed is kept for
// the test to read back afterwards.
class FakeSessionManager : public ISessionManager2, public ISessionManager {
public:
    struct CreatedSession {
        uint16_t id;
        std::string addrLink;
        SESSIONTYPE type;
        uint16_t dstAppId;
        WBASE_NOTIFY notify;
    };
    struct Sent {
        uint16_t sessionId;
        std::vector<uint8_t> data;
    };

    FakeSessionManager() = default;
    // Frees just the events still queued; one that GetEvent handed out belongs to its taker until
    // FreeEvent. No lock is taken, so calls from other threads must have ended by now.
    ~FakeSessionManager() {
        for (auto& entry : m_Queues)
            for (SESSION_EVENT* e : entry.second) Destroy(e);
    }
    // The queues own their events through raw pointers, so a copy would delete each of them a
    // second time.
    FakeSessionManager(const FakeSessionManager&) = delete;
    FakeSessionManager& operator=(const FakeSessionManager&) = delete;

    // ---- test side ----

    // Queues an event and announces it; false for an unknown session. Data
    // is copied and stays valid until FreeEvent.
    bool InjectEvent(uint16_t sessionId, uint32_t code, const std::string& data = std::string()) {
        WBASE_NOTIFY notify{};
        {
            // The lock covers the lookup and the queueing but ends before the delivery. The mutex
            // is not recursive, so a target that calls GetEvent straight from its notification
            // would otherwise deadlock. The target is copied out because the session may be closed
            // or given another target once the lock is gone.
            std::lock_guard<std::mutex> lock(m_Mutex);
            auto it = m_Notify.find(sessionId);
            if (it == m_Notify.end()) return false;
            notify = it->second;
            auto* e = new SESSION_EVENT{};
            e->dwEvent = code;
            e->wSessionID = sessionId;
            // The values are stamped at queueing time: a later SetUserData does not change events
            // that already wait.
            if (auto u = m_UserData.find(sessionId); u != m_UserData.end()) {
                e->qwUserData1 = u->second.first;
                e->qwUserData2 = u->second.second;
            }
            // Empty data leaves pData null and dwLength 0, which Destroy accepts, as delete[] on
            // null does nothing.
            if (!data.empty()) {
                e->pData = new uint8_t[data.size()];
                std::copy(data.begin(), data.end(), e->pData);
                e->dwLength = static_cast<uint32_t>(data.size());
            }
            // Queued before the announcement, so that a target that pulls at once finds the event.
            m_Queues[sessionId].push_back(e);
        }
        ZARIVUVE::DeliverNotify(notify, code, sessionId);
        return true;
    }

    // A session that exists without CreateSession (as if accepted).
    void AddSession(uint16_t sessionId, const WBASE_NOTIFY& notify) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Notify[sessionId] = notify;
    }

    // Returns a copy made under the lock, so the test can walk it while other threads go on
    // creating sessions. The notify in each entry is the one given at creation, even after
    // SetSessionNotify.
    std::vector<CreatedSession> Created() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Created;
    }
    std::vector<Sent> SentData() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Sent;
    }
    std::vector<uint16_t> Closed() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Closed;
    }
    // Events handed out by GetEvent and not yet freed.
    int Outstanding() {
        // Counts over all sessions together. Closing a session does not lower it, since events
        // already handed out still have to be freed.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_nOutstanding;
    }
    size_t Queued(uint16_t sessionId) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Looked up with find, as operator[] would add an empty queue for an id that was merely
        // asked about.
        auto it = m_Queues.find(sessionId);
        return it == m_Queues.end() ? 0 : it->second.size();
    }
    // What Send answers for known sessions (default 0).
    void SetSendResult(HRESULT result) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_SendResult = result;
    }
    // The next sends answer these results in turn (after them SetSendResult's
    // again); a refused send is still recorded.
    void ScriptSendResults(std::vector<HRESULT> results) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ScriptedSends.assign(results.begin(), results.end());
    }
    // CreateSession answers 0 while set.
    void FailCreate(bool fail) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bFailCreate = fail;
    }
    // What GetSessionInfo reports as the session's remote end (network byte
    // order address); FailSessionInfo makes it fail for every session.
    void SetRemote(uint16_t sessionId, uint32_t ip, uint16_t port) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Remote[sessionId] = {ip, port};
    }
    void FailSessionInfo(bool fail) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bFailInfo = fail;
    }
    // The user values of a session (0, 0 when none were set).
    std::pair<uint64_t, uint64_t> UserData(uint16_t sessionId) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_UserData.find(sessionId);
        return it == m_UserData.end() ? std::pair<uint64_t, uint64_t>{0, 0} : it->second;
    }
    // Sessions that exist now (created or added, not closed).
    bool IsOpen(uint16_t sessionId) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Notify.count(sessionId) != 0;
    }
    // Forgets what was recorded as sent.
    void ClearSent() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Sent.clear();
    }

    // ---- ISessionManager2 and ISessionManager ----

    HRESULT QueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The casts matter: the two interfaces are separate base subobjects, so each id needs the
        // pointer adjusted to its own base. An unknown id leaves the null set above in *out and
        // takes no reference.
        if (iid == IID_ISessionManager2) *out = static_cast<ISessionManager2*>(this);
        if (iid == IID_ISessionManager) *out = static_cast<ISessionManager*>(this);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++m_nRefs; }
    // Stops at 0 and never deletes the object: its lifetime belongs to whoever made it, and the
    // count is bookkeeping only.
    uint32_t Release() override { return m_nRefs > 0 ? --m_nRefs : 0; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    // Listening and application registration are not simulated. Calls that return an id answer 0,
    // and GetRawEvent answers null, so a loop that pulls raw events ends at once.
    uint32_t AddUdpListen2(uint32_t, uint16_t, int8_t) override { return 0; }
    uint32_t AddUdpListen(uint32_t, uint16_t) override { return 0; }
    uint32_t AddTcpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveUdpListen(uint32_t) override { return E_FAIL; }
    uint32_t AddTcpListen2(uint32_t, uint16_t, int8_t) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return E_FAIL; }
    HRESULT GetAddrLink(char*, uint32_t*, int8_t, int8_t) override { return E_FAIL; }
    HRESULT RegisterApplication(uint16_t, WBASE_NOTIFY*, uint8_t) override { return E_FAIL; }
    HRESULT UnRegisterApplication(uint16_t) override { return E_FAIL; }
    uint32_t RegisterRawApplication(SESSIONRAWAPP*, WBASE_NOTIFY*) override { return 0; }
    HRESULT UnRegisterRawApplication(uint32_t) override { return E_FAIL; }
    WNET_EVENT* GetRawEvent(uint32_t) override { return nullptr; }
    HRESULT FreeRawEvent(uint32_t, WNET_EVENT*) override { return S_OK; }

    uint16_t CreateSession(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                           WBASE_NOTIFY* notify) override {
        if (!addrLink || !notify) return 0;
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Tested before an id is taken or anything recorded, so a refused creation leaves no trace
        // in Created and uses up no id.
        if (m_bFailCreate) return 0;
        const uint16_t id = m_wNextId++;
        // The target and address are copied; the caller's notify need not outlive the call.
        m_Created.push_back(CreatedSession{id, addrLink, type, dstAppId, *notify});
        m_Notify[id] = *notify;
        if (m_dwNotifyOnCreate) {
            // As a real manager may: the event is queued and notified
            // before the caller has the id.
            auto* e = new SESSION_EVENT{};
            e->dwEvent = m_dwNotifyOnCreate;
            e->wSessionID = id;
            m_Queues[id].push_back(e);
            // Target and code are copied while the lock is still held, since other threads may
            // change the shared state during the delivery.
            WBASE_NOTIFY n = *notify;
            const uint32_t code = m_dwNotifyOnCreate;
            m_Mutex.unlock();
            ZARIVUVE::DeliverNotify(n, code, id);
            // Locked again because the guard unlocks the mutex when it goes out of scope and must
            // find it held. In between, the target may have closed the session, and the id is
            // returned all the same.
            m_Mutex.lock();
        }
        return id;
    }
    // CreateSession queues and notifies this event before it returns (0: none).
    void NotifyOnCreate(uint32_t code) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_dwNotifyOnCreate = code;
    }
    HRESULT Send(uint16_t sessionId, uint8_t* data, uint32_t len) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // An unknown session fails here, before the data is recorded and without using up a
        // scripted result.
        if (!m_Notify.count(sessionId)) return E_FAIL;
        m_Sent.push_back(Sent{sessionId, std::vector<uint8_t>(data, data + len)});
        if (!m_ScriptedSends.empty()) {
            const HRESULT hr = m_ScriptedSends.front();
            m_ScriptedSends.pop_front();
            return hr;
        }
        return m_SendResult;
    }
    HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) override {
        if (!info) return E_POINTER;
        std::lock_guard<std::mutex> lock(m_Mutex);
        // On failure *info is left as the caller passed it; it is reset only for a session that is
        // reported.
        if (m_bFailInfo || !m_Notify.count(sessionId)) return E_FAIL;
        *info = SESSIONINFO{};
        info->dwTcp = 1;
        info->dwState = SESSION_STATE_CONNECTED;
        // Without SetRemote the address and port stay 0 from the reset above.
        if (auto it = m_Remote.find(sessionId); it != m_Remote.end()) {
            info->dwRemoteIP = it->second.first;
            info->wRemotePort = it->second.second;
        }
        return S_OK;
    }
    HRESULT SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) override {
        if (!notify) return E_POINTER;
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Notify.find(sessionId);
        if (it == m_Notify.end()) return E_FAIL;
        it->second = *notify;
        return S_OK;
    }
    HRESULT SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Notify.count(sessionId)) return E_FAIL;
        m_UserData[sessionId] = {value1, value2};
        return S_OK;
    }
    // Hands out the oldest event first and passes its ownership to the caller. Null means an empty
    // queue or an unknown session, so a caller can pull until null.
    SESSION_EVENT* GetEvent(uint16_t sessionId) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Queues.find(sessionId);
        if (it == m_Queues.end() || it->second.empty()) return nullptr;
        SESSION_EVENT* e = it->second.front();
        it->second.pop_front();
        ++m_nOutstanding;
        return e;
    }
    // The session id is not consulted, so an event taken before CloseSession can still be freed
    // after it. Null is accepted and leaves the count alone.
    HRESULT FreeEvent(uint16_t /*sessionId*/, SESSION_EVENT* event) override {
        if (!event) return S_OK;
        std::lock_guard<std::mutex> lock(m_Mutex);
        --m_nOutstanding;
        Destroy(event);
        return S_OK;
    }
    HRESULT SetSessionTimeout(uint16_t sessionId, uint32_t) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Notify.count(sessionId) ? S_OK : E_FAIL;
    }
    HRESULT SetSessionParam(uint16_t sessionId, int, char const* value, int) override {
        if (!value) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Notify.count(sessionId) ? S_OK : E_FAIL;
    }
    // Success only says that the session exists: neither value nor *size is written.
    HRESULT GetSessionParam(uint16_t sessionId, int, char* value, int* size) override {
        if (!value || !size) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Notify.count(sessionId) ? S_OK : E_FAIL;
    }
    HRESULT CloseSession(uint16_t sessionId) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Every call is recorded, also for an unknown or already closed id, so closing twice shows
        // up twice in Closed.
        m_Closed.push_back(sessionId);
        m_Notify.erase(sessionId);
        m_UserData.erase(sessionId);
        auto it = m_Queues.find(sessionId);
        if (it != m_Queues.end()) {
            // Events nobody pulled are destroyed with the session, and no event is raised for the
            // close itself.
            for (SESSION_EVENT* e : it->second) Destroy(e);
            m_Queues.erase(it);
        }
        return S_OK;
    }
    HRESULT SetPreferAddr(uint32_t) override { return S_OK; }
    // This and CreateSession3 drop their extra arguments, so Created does not tell which of the
    // three was called.
    uint16_t CreateSession2(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                            uint32_t) override {
        return CreateSession(addrLink, type, dstAppId, notify);
    }
    uint16_t CreateSession3(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                            uint32_t, int8_t) override {
        return CreateSession(addrLink, type, dstAppId, notify);
    }
    // Finds no address: the count is 0 and *out is null, which FreeSrvAddrItem takes without harm.
    uint32_t ParseAndSortAddrLink(char const*, uint32_t, uint32_t, void*, SESSIONSRVADDRITEM** out) override {
        if (out) *out = nullptr;
        return 0;
    }
    HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM* items) override {
        delete[] items;
        return S_OK;
    }

private:
    static void Destroy(SESSION_EVENT* e) {
        delete[] e->pData;
        delete e;
    }

    std::mutex m_Mutex;
    uint16_t m_wNextId = 1;
    uint32_t m_nRefs = 1;
    int m_nOutstanding = 0;
    HRESULT m_SendResult = S_OK;
    bool m_bFailCreate = false;
    bool m_bFailInfo = false;
    uint32_t m_dwNotifyOnCreate = 0;
    std::deque<HRESULT> m_ScriptedSends;
    std::map<uint16_t, std::pair<uint32_t, uint16_t>> m_Remote;
    std::map<uint16_t, std::pair<uint64_t, uint64_t>> m_UserData;
    std::vector<CreatedSession> m_Created;
    std::vector<Sent> m_Sent;
    std::vector<uint16_t> m_Closed;
    // Presence of a key here is what makes a session exist; the other maps may lack an entry for
    // an open session.
    std::map<uint16_t, WBASE_NOTIFY> m_Notify;
    // Owns the waiting events. A queue appears with the session's first event and goes with
    // CloseSession.
    std::map<uint16_t, std::deque<SESSION_EVENT*>> m_Queues;
};

}  // namespace qvtest
