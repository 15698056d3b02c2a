#include "localservice/SessionTransport.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/WNetwork.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WTime.h"

namespace LOCALSERVICE {

namespace {

constexpr uint32_t kWakeMsg = 300;
constexpr uint32_t kJobMsg = 301;
// The notification message id of the raw application; application ids are
// the message ids of their sessions' notifications.
constexpr uint32_t kRawMsg = 0x10000;
// The longest the service thread sleeps, so that timers and a missed wake
// are never late by more than this.
constexpr int kMaxWaitMs = 50;
// The session layer's answer to a send on an unreliable session whose link
// is gone (it waits for its peer to reconnect).
constexpr HRESULT kNoSocket = static_cast<HRESULT>(0x80070006u);
// The unacknowledged window of file transfer sessions.
constexpr int32_t kTransferWindowBytes = 4 << 20;

bool Due(uint32_t due, uint32_t now) {
    return static_cast<int32_t>(now - due) >= 0;
}

}  // namespace

// One accepted session as the service sees it. Sends that the session
// cannot take now (its send window is full) wait here for "writable".
class SessionTransport::Endpoint : public ServiceEndpoint {
public:
    Endpoint(SessionTransport& owner, uint16_t sid) : m_owner(owner), m_sid(sid) {}

    bool Send(std::string_view payload) override {
        if (m_closed || m_failed) return false;
        // With nothing waiting, the session takes the bytes straight from the caller's string: a
        // copy into the backlog is only needed when it refuses.
        if (!m_backlog.empty()) {
            m_backlog.emplace_back(payload);
            Flush();
        } else if (!SendNow(payload)) {
            m_backlog.emplace_back(payload);
        }
        return !m_failed;
    }
    void Close(CloseMode mode) override {
        if (m_closed) return;
        m_closed = true;
        m_backlog.clear();
        if (mode == CloseMode::kDrop) {
            // Break the connection under the session, so that the peer hears
            // no Bye. The session itself goes once it has seen the break
            // (closing it before would still say goodbye); the peer's
            // reconnection then finds no session.
            uint32_t sock = m_owner.m_manager->GetSessionSock(m_sid);
            if (sock) {
                WNET_TCP_Close(sock);
                m_dropSince = ZARIVUVE::GetTickCount();
                m_dropping = true;
                return;
            }
        }
        m_owner.m_sessions->CloseSession(m_sid);
    }
    // Called when the session reports the break, and on every pass: ends a
    // dropped session (at the latest after kDropGraceMs).
    void FinishDrop(bool broken) {
        if (!m_dropping) return;
        if (!broken && static_cast<uint32_t>(ZARIVUVE::GetTickCount() - m_dropSince) < kDropGraceMs) return;
        m_dropping = false;
        m_owner.m_sessions->CloseSession(m_sid);
    }
    size_t Queued() const override { return m_backlog.size(); }
    bool done() const { return m_closed && !m_dropping; }
    bool dropping() const { return m_dropping; }
    // The units dropped while the link was gone; counting starts again.
    uint32_t TakeUnlinkedDrops() { return std::exchange(m_unlinkedDrops, 0); }
    // Sends what waits, until the session's window is full again.
    void Flush() {
        while (!m_closed && !m_failed && !m_backlog.empty()) {
            if (!SendNow(m_backlog.front())) return;  // "writable" comes later
            m_backlog.pop_front();
        }
        if (m_failed) m_backlog.clear();
    }

private:
    static constexpr uint32_t kDropGraceMs = 5000;

    // One payload to the session: false only when its window is full (the payload is still to
    // send). A payload lost with a missing link, or refused for good (m_failed), counts as done.
    bool SendNow(std::string_view p) {
        const HRESULT hr = m_owner.m_sessions->Send(
            m_sid, reinterpret_cast<uint8_t*>(const_cast<char*>(p.data())), static_cast<uint32_t>(p.size()));
        if (hr == E_SEND_BUFFER_FULL) return false;
        if (hr == kNoSocket) {
            // An unreliable session between the loss of its link and the
            // peer's reconnection: the unit is lost as on any broken
            // link, and the session carries the next ones again.
            if (!m_unlinkedDrops++)
                m_owner.m_log.Line("session " + std::to_string(m_sid) +
                                   " has no link for a while; its units are dropped until it is back");
        } else if (hr != S_OK) {
            m_owner.m_log.Line("session " + std::to_string(m_sid) + " refused a send (" + std::to_string(hr) +
                               "); nothing more is sent on it");
            m_failed = true;
        }
        return true;
    }

    SessionTransport& m_owner;
    uint16_t m_sid;
    bool m_closed = false;
    bool m_dropping = false;
    uint32_t m_dropSince = 0;
    bool m_failed = false;
    uint32_t m_unlinkedDrops = 0;  // units dropped since the link was lost
    std::deque<std::string> m_backlog;
};

SessionTransport::SessionTransport(ServiceConfig const& config, ServiceLog& log,
                                   std::vector<std::string> const& faults)
    : m_config(config),
      m_log(log),
      m_service(config, log, faults),
      m_updates(m_service.Config(), m_service.Faults(), log) {}

SessionTransport::~SessionTransport() {
    Stop();
}

int8_t SessionTransport::OnNotify(uint32_t msgId, uint64_t, int64_t lParam, uint32_t, uint64_t user) {
    auto* self = reinterpret_cast<SessionTransport*>(user);
    ZARIVUVE::WMutexLock hold(self->m_pendingMutex);
    if (msgId == kRawMsg)
        self->m_pendingRaw = true;
    else
        self->m_pendingSessions[static_cast<uint16_t>(lParam)] = static_cast<uint16_t>(msgId);
    if (!self->m_woken) {
        self->m_woken = true;
        PostThreadMessage(self, kWakeMsg, 0, 0);
    }
    return 1;
}

bool SessionTransport::Start(Options const& options, std::string& error) {
    if (!m_service.ok()) {
        error = m_service.error();
        return false;
    }
    if (!m_host.Start(options.logDir, options.maxTcpSockets, error)) return false;
    m_manager = m_host.NewManager();
    if (!m_manager) {
        error = "the session manager did not start";
        return false;
    }
    m_sessions = SessionHost::Interface(m_manager);

    uint32_t ip = 0;
    if (inet_pton(AF_INET, m_config.host.c_str(), &ip) != 1) {
        error = "\"" + m_config.host + "\" is not an IPv4 address";
        return false;
    }
    if (!ListenAll(ip, error) || !RegisterApplications(options.security, error) ||
        !RegisterUpdateCheck(error))
        return false;
    if (!StartThread()) {
        error = "the service thread did not start";
        return false;
    }
    return true;
}

bool SessionTransport::Listen(uint32_t ip, uint16_t want, uint16_t& got, std::string& error) {
    // A configured port of 0 takes a free one: let the system pick it, then
    // hand that port to the session manager.
    uint16_t port = want;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (want == 0) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = ip;
            bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            close(fd);
            port = ntohs(a.sin_port);
        }
        if (m_sessions->AddTcpListen2(ip, port, 1) != 0) {
            got = port;
            return true;
        }
        if (want != 0) break;
    }
    error = "cannot listen on " + m_config.host + ":" + std::to_string(want);
    return false;
}

bool SessionTransport::ListenAll(uint32_t ip, std::string& error) {
    if (!Listen(ip, m_config.loginPort, m_loginPort, error) ||
        !Listen(ip, m_config.roomPort, m_roomPort, error) ||
        !Listen(ip, m_config.filePort, m_filePort, error) ||
        !Listen(ip, m_config.mediaPort, m_mediaPort, error))
        return false;
    // Clients rank the login server by session Pings over UDP: the session
    // manager answers them on a UDP listen of the same port.
    if (m_sessions->AddUdpListen2(ip, m_loginPort, 1) == 0)
        m_log.Line("login port " + std::to_string(m_loginPort) + ": no UDP listen; pings go unanswered");
    // The media channels come over UDP too, on the same port number.
    if (m_sessions->AddUdpListen2(ip, m_mediaPort, 1) == 0)
        m_log.Line("media port " + std::to_string(m_mediaPort) + ": no UDP listen; channels come over TCP");
    for (uint16_t g : m_config.groupPorts) {
        uint16_t got = 0;
        if (!Listen(ip, g, got, error)) return false;
        m_groupPorts.push_back(got);
    }
    m_service.SetPorts(m_loginPort, m_roomPort, m_groupPorts);
    m_service.SetFilePort(m_filePort);
    m_service.SetMediaPort(m_mediaPort);
    return true;
}

bool SessionTransport::RegisterApplications(uint8_t security, std::string& error) {
    // An unlimited refusal rule keeps an application from being registered
    // at all, so that its session requests are answered with the session
    // layer's own refusal.
    std::vector<uint16_t> apps{m_config.frontAppId, m_config.fileAppId,    m_config.transferAppId,
                               m_config.wbAppId,    m_config.sharingAppId, m_config.mediaAppId};
    for (auto const& r : m_config.rooms)
        if (std::find(apps.begin(), apps.end(), r.appId) == apps.end()) apps.push_back(r.appId);
    auto rules = m_service.Faults().rules();
    for (uint16_t app : apps) {
        bool refused = false;
        for (auto const& r : rules)
            refused = refused ||
                      (r.kind == FaultKind::kRefuse && r.limit == 0 && (r.command == 0 || r.command == app));
        if (refused) {
            m_log.Line("application " + std::to_string(app) + " not registered: every session is refused");
            continue;
        }
        WBASE_NOTIFY n{};
        n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        n.pNotifyProc = &SessionTransport::OnNotify;
        n.dwNotifyMsg = app;
        n.dwUserData = reinterpret_cast<uint64_t>(this);
        if (m_sessions->RegisterApplication(app, &n, security) != S_OK) {
            error = "cannot register application " + std::to_string(app);
            return false;
        }
        m_appIds.push_back(app);
    }
    return true;
}

bool SessionTransport::RegisterUpdateCheck(std::string& error) {
    SESSIONRAWAPP raw{};
    std::memcpy(raw.abPrefix, "UPDT", 4);
    raw.dwPrefixLen = 4;
    raw.bCompare = 1;
    raw.bTcp = 1;
    WBASE_NOTIFY rn{};
    rn.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    rn.pNotifyProc = &SessionTransport::OnNotify;
    rn.dwNotifyMsg = kRawMsg;
    rn.dwUserData = reinterpret_cast<uint64_t>(this);
    m_rawId = m_sessions->RegisterRawApplication(&raw, &rn);
    if (!m_rawId) {
        error = "cannot register the update check on the login port";
        return false;
    }
    return true;
}

void SessionTransport::Stop() {
    // Goodbyes first, with a moment for them to leave.
    if (IsStarted() && Run([](LocalService& s) { s.Shutdown(); })) ZARIVUVE::Sleep(100);
    StopThread();
    if (m_sessions) {
        for (uint16_t app : m_appIds) m_sessions->UnRegisterApplication(app);
        if (m_rawId) m_sessions->UnRegisterRawApplication(m_rawId);
    }
    m_appIds.clear();
    m_rawId = 0;
    m_host.Stop();
    m_sessions = nullptr;
    m_manager = nullptr;
    m_endpoints.clear();
    m_raw.clear();
}

bool SessionTransport::Run(std::function<void(LocalService&)> fn) {
    if (!IsStarted()) return false;
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    auto* holder = new std::shared_ptr<Job>(job);
    if (!PostThreadMessage(this, kJobMsg, 0, reinterpret_cast<int64_t>(holder))) {
        delete holder;
        return false;
    }
    ZARIVUVE::WMutexLock lock(job->m);
    const auto deadline = ZARIVUVE::WCondition::Clock::now() + std::chrono::seconds(30);
    while (!job->done && job->cv.WaitUntil(lock, deadline)) {
    }
    return job->done;
}

void SessionTransport::HandleEvent(uint16_t appId, uint16_t sid, uint32_t code, uint8_t const* data,
                                   uint32_t length) {
    switch (code) {
        case SESSION_EVENT_ACCEPTED: {
            SESSIONINFO info{};
            m_sessions->GetSessionInfo(sid, &info);
            auto ep = std::make_unique<Endpoint>(*this, sid);
            if (appId == m_config.transferAppId) {
                // A download's blocks keep flowing while the service thread waits for a processor:
                // the default window (about ten blocks) ran empty on a busy machine.
                const int32_t window = kTransferWindowBytes;
                m_sessions->SetSessionParam(sid, SESSION_PARAM_MAX_UNACKED,
                                            reinterpret_cast<char const*>(&window), sizeof window);
            }
            if (m_service.OnAccepted(sid, ep.get(), appId, info.wLocalPort)) {
                m_endpoints[sid] = std::move(ep);
            } else {
                // The session layer has accepted it already; the closest to a
                // refusal is to end it at once.
                m_sessions->CloseSession(sid);
            }
            break;
        }
        case SESSION_EVENT_DATA:
            if (m_endpoints.count(sid)) m_service.OnData(sid, data, length);
            break;
        case SESSION_EVENT_CLOSED:
            if (m_endpoints.count(sid)) {
                m_service.OnClosed(sid);
                m_endpoints.erase(sid);
            }
            break;
        case SESSION_EVENT_DISCONNECTED:
            if (auto it = m_endpoints.find(sid); it != m_endpoints.end() && it->second->dropping()) {
                it->second->FinishDrop(true);
                break;
            }
            m_log.Line("session " + std::to_string(sid) +
                       " lost its connection; waiting for the peer to reconnect");
            break;
        case SESSION_EVENT_RECONNECTED:
            if (auto it = m_endpoints.find(sid); it != m_endpoints.end()) {
                const uint32_t dropped = it->second->TakeUnlinkedDrops();
                m_log.Line("session " + std::to_string(sid) + " reconnected" +
                           (dropped ? "; " + std::to_string(dropped) + " units were dropped meanwhile" : ""));
            } else {
                m_log.Line("session " + std::to_string(sid) + " reconnected");
            }
            break;
        case SESSION_EVENT_WRITABLE:
            if (auto it = m_endpoints.find(sid); it != m_endpoints.end()) {
                it->second->Flush();
                if (!it->second->Queued()) m_service.OnWritable(sid);
            }
            break;
        default:
            break;
    }
}

void SessionTransport::DrainSessions() {
    std::map<uint16_t, uint16_t> pending;
    {
        ZARIVUVE::WMutexLock hold(m_pendingMutex);
        pending.swap(m_pendingSessions);
        m_woken = false;
    }
    for (auto const& [sid, app] : pending) {
        while (SESSION_EVENT* e = m_sessions->GetEvent(sid)) {
            // Handled where it lies: an event's data stays valid until it is handed back, also when
            // handling closes its session (a copy of each upload block cost the service thread
            // a block-sized allocation and copy).
            HandleEvent(app, sid, e->dwEvent, e->pData, e->pData ? e->dwLength : 0);
            m_sessions->FreeEvent(sid, e);
            // A session closed while handling has no events any more.
        }
    }
    // Endpoints the service closed while handling another session's events.
    for (auto it = m_endpoints.begin(); it != m_endpoints.end();) {
        it->second->FinishDrop(false);
        it = it->second->done() ? m_endpoints.erase(it) : std::next(it);
    }
}

void SessionTransport::DrainRaw() {
    {
        ZARIVUVE::WMutexLock hold(m_pendingMutex);
        if (!m_pendingRaw) return;
        m_pendingRaw = false;
    }
    while (WNET_EVENT* e = m_sessions->GetRawEvent(m_rawId)) {
        uint32_t type = e->type, sock = e->sockId;
        uint16_t port = e->wLocalPort;
        std::string data =
            e->pData ? std::string(reinterpret_cast<char*>(e->pData), e->dwLength) : std::string();
        m_sessions->FreeRawEvent(m_rawId, e);
        std::string who = "update#" + std::to_string(sock);
        if (type == WNET_EVENT_CLOSED) {
            if (m_raw.erase(sock)) m_log.Line(who + " closed by the peer");
            continue;
        }
        if (type != WNET_EVENT_DATA) continue;
        if (!m_raw.count(sock)) {
            if (port != m_loginPort) {
                m_log.Line(who + " update request on port " + std::to_string(port) +
                           ", not the login port; closed");
                WNET_TCP_Close(sock);
                continue;
            }
            m_log.Line(who + " connected");
        }
        RawConn& c = m_raw[sock];
        if (c.answered) continue;
        c.in += data;
        UpdateResponder::Answer a = m_updates.OnBytes(who, c.in);
        switch (a.action) {
            case UpdateResponder::Answer::Action::kNeedMore:
                break;
            case UpdateResponder::Answer::Action::kClose:
                WNET_TCP_Close(sock);
                m_raw.erase(sock);
                break;
            case UpdateResponder::Answer::Action::kSilent:
                c.answered = true;
                break;
            case UpdateResponder::Answer::Action::kReply: {
                c.answered = true;
                uint32_t due = ZARIVUVE::GetTickCount() + a.delayMs;
                for (auto& p : a.pieces) {
                    c.out.emplace_back(due, std::move(p));
                    due += UpdateResponder::kPieceGapMs;
                }
                break;
            }
        }
    }
}

void SessionTransport::FlushRaw() {
    uint32_t now = ZARIVUVE::GetTickCount();
    for (auto it = m_raw.begin(); it != m_raw.end();) {
        RawConn& c = it->second;
        bool failed = false;
        while (!c.out.empty() && Due(c.out.front().first, now)) {
            std::string& bytes = c.out.front().second;
            int rc = WNET_TCP_Send(it->first, bytes.data(), static_cast<int>(bytes.size()));
            if (rc == WNET_ERR_WOULD_BLOCK) break;  // tried again on the next pass
            if (rc != WNET_ERR_SUCCESS) {
                failed = true;
                break;
            }
            c.out.pop_front();
        }
        if (failed) {
            m_log.Line("update#" + std::to_string(it->first) + " send failed; closed");
            WNET_TCP_Close(it->first);
            it = m_raw.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t SessionTransport::ThreadProcEx() {
    while (!IsStopping()) {
        int wait = m_service.NextDueMs();
        uint32_t now = ZARIVUVE::GetTickCount();
        for (auto const& [sock, c] : m_raw) {
            if (c.out.empty()) continue;
            int32_t left = static_cast<int32_t>(c.out.front().first - now);
            if (wait < 0 || left < wait) wait = left < 0 ? 0 : left;
        }
        if (wait < 0 || wait > kMaxWaitMs) wait = kMaxWaitMs;
        WBASE_MSG msg{};
        uint32_t r = WaitForThreadMsg(static_cast<uint32_t>(wait), &msg);
        if (r == 0) break;
        while (r == 1) {
            if (msg.message == kJobMsg) {
                auto* holder = reinterpret_cast<std::shared_ptr<Job>*>(msg.lParam);
                std::shared_ptr<Job> job = *holder;
                delete holder;
                job->fn(m_service);
                ZARIVUVE::WMutexLock lock(job->m);
                job->done = true;
                job->cv.NotifyAll();
            }
            r = PeekMessage(&msg) ? 1 : 0;
        }
        DrainSessions();
        DrainRaw();
        m_service.Poll();
        FlushRaw();
    }
    return 0;
}

}  // namespace LOCALSERVICE
