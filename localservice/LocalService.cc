/*
 * Gives an accepted connection a role from its application id and port, hands its payloads to that
 * role's server, and carries the servers' answers back to the endpoint. Media, transfer,
 * whiteboard and sharing payloads go on as raw bytes; front, file and room payloads are unpacked,
 * parsed and put to the fault rules first. Command answers leave through SendAll, at once or by
 * way of m_pending when a delay rule holds them, and Poll empties that queue. A connection's end
 * reaches its server once, through Ended, whether Close or OnClosed began it.
 */
#include "localservice/LocalService.h"

#include <stdlib.h>
#include <tinyxml.h>

#include <cassert>
#include <climits>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/zarivuve/WTime.h"
#include "localservice/PayloadCodec.h"

namespace LOCALSERVICE {

namespace {

// The unsigned difference read as signed keeps this right when the tick counter wraps: due
// 0xFFFFFFF0 and now 0x10 differ by 32, so it is due, while the reverse gives -32. The two ticks
// must be less than 2^31 ms, about 24 days, apart.
bool Due(uint32_t due, uint32_t now) {
    return static_cast<int32_t>(now - due) >= 0;
}

}  // namespace

namespace {

// Runs inside the constructor's initializer list with m_error as `error`. That works because
// m_error is declared before m_sharing and so already exists; declared after it, the message would
// go to a string not yet constructed.
SharerSettings SharerFromConfig(ServiceConfig const& c, std::string& error) {
    SharerSettings s;
    std::string why;
    if (!c.sharer.empty() && !ParseSharerSettings(c.sharer, s, why)) error = "sharing: " + why;
    return s;
}

}  // namespace

// Members are built in the order of the class, not of this list. m_config comes first and takes
// over `config`, so later initializers must read m_config, not the moved-from parameter. A bad
// setting leaves its message in m_error, which makes ok() false.
LocalService::LocalService(ServiceConfig config, ServiceLog& log, std::vector<std::string> const& extraFaults)
    : m_config(std::move(config)),
      m_log(log),
      m_front(*this),
      m_room(*this),
      m_files(*this, m_store),
      m_transfer(*this, m_store, m_files),
      m_wb(*this),
      m_sharing(*this, SharerFromConfig(m_config, m_error)),
      m_media(*this),
      m_ticks([] { return ZARIVUVE::GetTickCount(); }),
      m_wall([] { return static_cast<int64_t>(std::time(nullptr)); }),
      m_loginPort(m_config.loginPort),
      m_roomPort(m_config.roomPort),
      m_groupPorts(m_config.groupPorts),
      m_filePort(m_config.filePort),
      m_mediaPort(m_config.mediaPort) {
    std::vector<std::string> rules = m_config.faults;
    rules.insert(rules.end(), extraFaults.begin(), extraFaults.end());
    for (auto const& r : rules) {
        std::string err;
        if (!m_faults.Add(r, err)) {
            m_error = err;
            break;
        }
        m_log.Line("fault rule: " + r);
    }
    std::string filesDir = m_config.filesDir;
    if (filesDir.empty()) {
        // mkdtemp writes the chosen name over the six X's, so it needs the string's own buffer,
        // and `pattern` then holds the real path. m_ownFilesDir tells the destructor that the
        // directory is not a configured one.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qv-localservice-files-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            filesDir = pattern;
            m_ownFilesDir = true;
        }
    }
    std::string err;
    if (m_error.empty() && !m_store.Init(filesDir, err)) m_error = err;
}

LocalService::~LocalService() {
    if (m_ownFilesDir) {
        std::error_code ec;
        std::filesystem::remove_all(m_store.Root(), ec);
    }
}

void LocalService::CheckThread() {
    // One thread owns the service; a second one would race on its state.
    if (!m_ownerSet) {
        // The owner is the first thread that makes a checked call, not the one that built the
        // service, so building in one thread and running in another is allowed. The check is an
        // assert and vanishes in builds with NDEBUG.
        m_owner = pthread_self();
        m_ownerSet = true;
    }
    assert(pthread_equal(m_owner, pthread_self()));
}

void LocalService::SetClocks(TickClock ticks, WallClock wall) {
    if (ticks) m_ticks = std::move(ticks);
    if (wall) m_wall = std::move(wall);
}

void LocalService::SetPorts(uint16_t loginPort, uint16_t roomPort, std::vector<uint16_t> groupPorts) {
    m_loginPort = loginPort;
    m_roomPort = roomPort;
    m_groupPorts = std::move(groupPorts);
}

bool LocalService::OnAccepted(uint32_t connId, ServiceEndpoint* endpoint, uint16_t appId,
                              uint16_t localPort) {
    CheckThread();
    std::string where = "session " + std::to_string(connId) + " (application " + std::to_string(appId) +
                        ", port " + std::to_string(localPort) + ")";
    if (!endpoint || m_state.connections.count(connId)) {
        m_log.Line(where + " refused: no endpoint or a known id");
        return false;
    }
    auto conn = std::make_unique<Connection>();
    conn->id = connId;
    conn->endpoint = endpoint;
    conn->appId = appId;
    conn->localPort = localPort;
    bool isRoomPort = localPort == m_roomPort;
    for (uint16_t p : m_groupPorts) isRoomPort = isRoomPort || localPort == p;
    bool isRoomApp = false;
    for (auto const& r : m_config.rooms) isRoomApp = isRoomApp || r.appId == appId;
    if (appId == m_config.frontAppId && localPort == m_loginPort) {
        conn->role = ServerRole::kFront;
    } else if (appId == m_config.fileAppId && localPort == m_filePort) {
        conn->role = ServerRole::kFile;
    } else if (appId == m_config.transferAppId && localPort == m_filePort) {
        conn->role = ServerRole::kTransfer;
    } else if (appId == m_config.wbAppId && localPort == m_filePort) {
        conn->role = ServerRole::kWhiteboard;
    } else if (appId == m_config.sharingAppId && localPort == m_filePort) {
        conn->role = ServerRole::kSharing;
    } else if (appId == m_config.mediaAppId && localPort == m_mediaPort) {
        conn->role = ServerRole::kMedia;
    } else if (isRoomApp && isRoomPort) {
        conn->role = ServerRole::kRoom;
    } else {
        m_log.Line(where + " refused: no server of that application at that port");
        return false;
    }
    if (auto rule = m_faults.Take(FaultKind::kRefuse, appId)) {
        m_log.Line(where + " refused by fault rule " + rule->text);
        return false;
    }
    // Id 0 is passed because no command has come yet. A silent connection is still accepted and
    // its commands still change state; SendAll and SendRaw just send it nothing.
    if (auto rule = m_faults.Take(FaultKind::kSilent, 0)) {
        conn->silent = true;
        m_log.Line(where + " kept silent by fault rule " + rule->text);
    }
    m_log.Line(where + " accepted as " + conn->Who());
    m_state.connections[connId] = std::move(conn);
    return true;
}

void LocalService::OnData(uint32_t connId, uint8_t const* payload, size_t length) {
    CheckThread();
    Connection* conn = m_state.FindConnection(connId);
    if (!conn || conn->closing) {
        m_log.Line("data on unknown or closing session " + std::to_string(connId) + " dropped");
        return;
    }
    // This and the three roles below leave before the command path, so the drop, bye, silent and
    // delay rules further down do not act on them. The media server asks the plan for drop and bye
    // itself.
    if (conn->role == ServerRole::kMedia) {
        // Bare XML control commands or binary channel messages.
        m_media.OnData(*conn, payload, length);
        return;
    }
    if (conn->role == ServerRole::kTransfer) {
        // Binary transfer messages: not commands.
        m_transfer.OnData(*conn, payload, length);
        return;
    }
    if (conn->role == ServerRole::kWhiteboard) {
        // Binary whiteboard frames.
        m_wb.OnData(*conn, payload, length);
        return;
    }
    if (conn->role == ServerRole::kSharing) {
        // Sharing frames: not commands either.
        m_sharing.OnData(*conn, payload, length);
        return;
    }
    std::string text, why;
    if (!UnpackPayload(payload, length, text, &why)) {
        m_log.Unreadable("recv", conn->Who(), length, why);
        return;
    }
    uint16_t id = 0;
    CommandPtr cmd = ParseCommand(text, id, &why);
    if (!cmd) {
        m_log.Unreadable("recv", conn->Who(), text.size(), why);
        return;
    }
    m_log.Command("recv", conn->Who(), id, *cmd);

    if (auto rule = m_faults.Take(FaultKind::kDrop, id)) {
        m_log.Line(conn->Who() + " dropped by fault rule " + rule->text);
        Close(connId, CloseMode::kDrop, "fault");
        return;
    }
    if (auto rule = m_faults.Take(FaultKind::kBye, id)) {
        m_log.Line(conn->Who() + " closed with Bye by fault rule " + rule->text);
        Close(connId, CloseMode::kBye, "fault");
        return;
    }
    if (auto rule = m_faults.Take(FaultKind::kSilent, id)) {
        conn->silent = true;
        m_log.Line(conn->Who() + " goes silent by fault rule " + rule->text);
    }
    auto delay = m_faults.Take(FaultKind::kDelay, id);
    // Stays set while the handler runs, so the delay holds back whatever it sends through SendAll,
    // to other connections as well, but not what goes through SendRaw.
    m_currentDelay = delay ? static_cast<uint32_t>(delay->value) : 0;
    if (delay)
        m_log.Line(conn->Who() + " answers to " + std::to_string(id) + " delayed " +
                   std::to_string(m_currentDelay) + " ms by fault rule " + delay->text);
    if (conn->role == ServerRole::kFront)
        m_front.Handle(*conn, id, *cmd);
    else if (conn->role == ServerRole::kFile)
        m_files.Handle(*conn, id, *cmd);
    else
        m_room.Handle(*conn, id, *cmd);
    // The handler may have closed the session and freed *conn, so only the member is touched here.
    // Without the reset, a later SendAll made outside a command would be delayed too.
    m_currentDelay = 0;
}

void LocalService::Send(uint32_t connId, TiXmlElement& cmd) {
    SendAll(std::vector<uint32_t>{connId}, cmd);
}

void LocalService::SendAll(std::vector<uint32_t> const& connIds, TiXmlElement& cmd) {
    std::vector<Connection*> targets;
    targets.reserve(connIds.size());
    for (uint32_t c : connIds)
        if (Connection* conn = m_state.FindConnection(c); conn && !conn->closing) targets.push_back(conn);
    if (targets.empty()) return;
    uint16_t id = 0;
    WXmlParser_GetCommand(&cmd, id);
    // Strips the fields from the caller's own element, so a caller that sends the same element
    // again sends it without them.
    for (auto const& field : m_faults.TakeOmissions(id)) RemoveElements(&cmd, field.c_str());
    std::string text = PrintCommand(cmd);
    std::string payload;
    if (!PackPayload(text, m_config.compress, payload)) {
        m_log.Line("command " + std::to_string(id) + " of " + std::to_string(text.size()) +
                   " bytes is too long for one packet; not sent");
        return;
    }
    std::string who;
    size_t named = 0;
    for (Connection* conn : targets) {
        if (conn->silent) {
            m_log.Line(conn->Who() + " silent: " + std::to_string(id) + " not sent");
            continue;
        }
        // One line for the whole fan-out; past a few dozen recipients only
        // their number is shown.
        if (named < 40)
            who += (named ? "," : "") + conn->Who();
        else if (named == 40)
            who += ",...";
        ++named;
    }
    if (named == 0) return;
    // With 57 recipients the log shows 40 names, then ",..." and "(57)"; with exactly 40 it shows
    // them all and no number.
    if (named > 40) who += "(" + std::to_string(named) + ")";
    m_log.CommandText("send", who, id, ServiceLog::Shown(cmd, text));
    for (Connection* conn : targets) {
        if (conn->silent) continue;
        bool queued = false;
        // Even an undelayed command has to queue while its connection has entries waiting, or it
        // would arrive before them.
        for (auto const& p : m_pending) queued = queued || p.connId == conn->id;
        if (m_currentDelay == 0 && !queued) {
            if (!conn->endpoint->Send(payload))
                m_log.Line(conn->Who() + " could not take " + std::to_string(id));
            continue;
        }
        Enqueue(Pending{m_ticks() + m_currentDelay, conn->id, false, CloseMode::kBye, payload});
    }
}

// Example: an entry is due at 1500 and an undelayed answer is queued at tick 1200; its due time is
// raised to 1500. Entries with equal times keep their order because Poll walks the queue from the
// front.
void LocalService::Enqueue(Pending p) {
    // Later sends of a connection never overtake earlier ones.
    for (auto const& q : m_pending)
        if (q.connId == p.connId && static_cast<int32_t>(q.due - p.due) > 0) p.due = q.due;
    m_pending.push_back(std::move(p));
}

// `closing` is set before Ended, so a server that sends to or closes this same connection while it
// cleans up finds it already ended. Without that, a nested Close would free *conn while this call
// still uses it.
void LocalService::Close(uint32_t connId, CloseMode mode, char const* why) {
    Connection* conn = m_state.FindConnection(connId);
    if (!conn || conn->closing) return;
    m_log.Line(conn->Who() + (mode == CloseMode::kBye ? " closed (Bye): " : " dropped: ") + why);
    conn->closing = true;
    Ended(*conn);
    bool queued = false;
    for (auto const& p : m_pending) queued = queued || p.connId == connId;
    if (queued) {
        // Answers are still waiting, so the close lines up behind them: Enqueue raises its due
        // time to theirs, and Poll ends the session after they have gone.
        Enqueue(Pending{m_ticks(), connId, true, mode, {}});
        return;
    }
    // The endpoint pointer is copied out because the erase frees *conn. With the entry gone before
    // ep->Close, an OnClosed that follows for this id finds nothing to do.
    ServiceEndpoint* ep = conn->endpoint;
    m_state.connections.erase(connId);
    ep->Close(mode);
}

void LocalService::OnClosed(uint32_t connId) {
    CheckThread();
    Connection* conn = m_state.FindConnection(connId);
    if (!conn) return;
    m_log.Line(conn->Who() + " closed by the peer");
    // If Close already ran and its closing entry is still queued, the server has heard of the end
    // and is not told twice.
    if (!conn->closing) {
        conn->closing = true;
        Ended(*conn);
    }
    Forget(connId);
}

void LocalService::Ended(Connection& conn) {
    switch (conn.role) {
        case ServerRole::kFront:
            return m_front.OnClosed(conn);
        case ServerRole::kRoom:
            return m_room.OnClosed(conn);
        case ServerRole::kFile:
            return m_files.OnClosed(conn);
        case ServerRole::kTransfer:
            return m_transfer.OnClosed(conn);
        case ServerRole::kWhiteboard:
            return m_wb.OnClosed(conn);
        case ServerRole::kSharing:
            return m_sharing.OnClosed(conn);
        case ServerRole::kMedia:
            return m_media.OnClosed(conn);
    }
}

bool LocalService::SendRaw(uint32_t connId, std::string_view payload) {
    Connection* conn = m_state.FindConnection(connId);
    if (!conn || conn->closing || conn->silent) return false;
    return conn->endpoint->Send(payload);
}

size_t LocalService::Queued(uint32_t connId) {
    Connection* conn = m_state.FindConnection(connId);
    return conn ? conn->endpoint->Queued() : 0;
}

void LocalService::OnWritable(uint32_t connId) {
    CheckThread();
    m_transfer.OnWritable(connId);
}

void LocalService::Forget(uint32_t connId) {
    // Queued entries go with the connection: left behind, they would be sent to a later session
    // accepted under the same id.
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = it->connId == connId ? m_pending.erase(it) : std::next(it);
    m_state.connections.erase(connId);
}

void LocalService::Poll() {
    CheckThread();
    m_transfer.Poll();
    m_media.Poll();
    uint32_t now = m_ticks();
    m_sharing.Poll(now);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (!Due(it->due, now)) {
            ++it;
            continue;
        }
        Pending p = std::move(*it);
        it = m_pending.erase(it);
        Connection* conn = m_state.FindConnection(p.connId);
        if (!conn) continue;
        if (p.close) {
            ServiceEndpoint* ep = conn->endpoint;
            // Close told the role's server when it queued this entry, so only the endpoint is left
            // to end. Forget erases from m_pending, which invalidates `it`; hence the restart from
            // the front.
            Forget(p.connId);
            ep->Close(p.mode);
            it = m_pending.begin();
        } else if (!conn->endpoint->Send(p.payload)) {
            m_log.Line(conn->Who() + " could not take a delayed command");
        }
    }
}

bool LocalService::SharingEntry(uint32_t roomId, GUID& guid, uint32_t& checkCode) {
    SharingRelay::Entry const& e = m_sharing.EntryOf(roomId);
    guid = e.guid;
    checkCode = e.checkCode;
    return true;
}

int LocalService::NextDueMs() {
    const int media = m_media.NextDueMs();
    uint32_t now = m_ticks();
    const int sharing = m_sharing.NextDueMs(now);
    // INT32_MAX stands for nothing waiting. With sharing at -1, media at 40 and a queued answer
    // due at 1010 when now is 1000, the result is 10. An overdue answer gives a negative
    // difference, which is reported as 0.
    int32_t best = sharing >= 0 ? sharing : INT32_MAX;
    if (media >= 0 && media < best) best = media;
    if (m_pending.empty()) return best == INT32_MAX ? -1 : best;
    for (auto const& p : m_pending) {
        int32_t left = static_cast<int32_t>(p.due - now);
        if (left < best) best = left;
    }
    return best < 0 ? 0 : best;
}

bool LocalService::SendSystemNotice(uint32_t roomId, int type, std::string const& text) {
    CheckThread();
    return m_room.SendSystemNotice(roomId, type, text);
}

void LocalService::Shutdown() {
    CheckThread();
    m_wb.Shutdown();
}

size_t LocalService::RoomUserCount(uint32_t roomId) {
    Room* r = m_state.FindRoom(roomId);
    return r ? r->members.size() : 0;
}

}  // namespace LOCALSERVICE
