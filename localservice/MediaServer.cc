/*
 * Relays audio and video between the members of a room. A user's control session logs in with the
 * guid and check code that AppendMediaServer put into the room login reply, then asks for another
 * user's medium; the server opens a stream and offers the asker a receive channel and the source a
 * send channel. Each channel is a further session, logged in by channel id and check code. Data
 * units from the source pass through the stream's Relay, whose callback gives them to Forward, and
 * wait in m_out until Flush. The QoS library's timer thread also fills m_out, so m_outLock guards
 * it.
 */
#include "localservice/MediaServer.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AVCore/avqostransfer/AVQosServer.h"
#include "AVCore/avqostransfer/AVQosTransfer.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WMutex.h"
#include "localservice/CommandXml.h"

namespace LOCALSERVICE {

namespace {

// Channel messages (byte 0), written from the wire table.
constexpr uint8_t kSendLogin = 1, kRecvLogin = 2, kSendBye = 3, kRecvBye = 4, kAVData = 5, kQosData = 6;
constexpr uint8_t kSendLoginRep = 17, kRecvLoginRep = 18;
constexpr size_t kMaxChannelMessage = 1430;
// A member's own sources: the microphone is audio 0, the cameras are video
// 0 to 5; every other id is a shared medium.
constexpr uint8_t kMicrophoneId = 0;
constexpr uint8_t kCameraChannels = 6;

// Reads a big-endian number: 00 00 01 02 gives 258. The bytes are widened first because a uint8_t
// promotes to signed int, which a shift by 24 could overflow.
uint32_t Be32(uint8_t const* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool Due(uint32_t due, uint32_t now) {
    return static_cast<int32_t>(now - due) >= 0;
}

std::string Kind(uint8_t type) {
    return type == 1 ? "audio" : type == 2 ? "video" : "media" + std::to_string(type);
}

}  // namespace

// ---------------------------------------------------------------- state

struct MediaServer::Stream {
    // Holds room, source user, media type and media id, in that order; the four fields below
    // repeat these parts and must agree with them.
    StreamKey key;
    uint32_t roomId = 0, srcUser = 0;
    uint8_t type = 0, id = 0;
    uint32_t sendChannel = 0;      // the channel id handed to the source (0: none yet)
    bool enabled = false;          // SendEnable Send 1 went out
    std::set<uint32_t> receivers;  // receive channel ids
    std::unique_ptr<class MediaServer::Relay> relay;
    uint64_t unitsIn = 0;
};

struct MediaServer::Channel {
    uint32_t id = 0;
    uint32_t checkCode = 0;
    bool send = false;
    StreamKey stream;
    uint32_t owner = 0;  // the sending or the receiving user
    uint32_t conn = 0;   // the channel session once logged in
    bool paused = false;
    bool ending = false;  // a send channel told to stop, waiting for its bye
    uint64_t units = 0;
    int lastR = -2;         // the parity share last logged
    double lastScale = -2;  // and the receiver's scale of it
};

// One stream's relay-side QoS endpoint with the callbacks it makes.
class MediaServer::Relay : public AVQOS_TRANSFER::IAVQosMsgCallback {
public:
    // The library may return no server. The stream then still exists and its channels can log in,
    // but nothing is relayed, which is why users of Server() test it for null.
    Relay(MediaServer& owner, uint8_t type) : m_owner(owner) {
        m_pServer = AVQOS_TRANSFER::AVQosCreateServer(type);
        if (m_pServer) m_pServer->SetCallback(this);
    }
    ~Relay() override {
        // Gone from the library's lists before this object goes: no
        // callback follows.
        if (m_pServer) AVQOS_TRANSFER::AVQosDestroyServer(m_pServer);
    }
    AVQOS_TRANSFER::IAVQosServer* Server() { return m_pServer; }
    void SetReceiverUser(uint32_t conn, uint32_t user) {
        ZARIVUVE::WMutexLock hold(m_lock);
        m_users[conn] = user;
    }
    // Data units: only from WriteDataUnit, on the service thread.
    void OnDataUnit(int, uint8_t* unit, uint32_t len, uint32_t toID, uint32_t) override {
        // Stays 0 for a session without a known user, and then only fault rules meant for every
        // receiver apply to the unit. The lock is released before Forward takes m_outLock, so the
        // two are not held together.
        uint32_t user = 0;
        {
            ZARIVUVE::WMutexLock hold(m_lock);
            auto it = m_users.find(toID);
            if (it != m_users.end()) user = it->second;
        }
        std::string payload(1, static_cast<char>(kAVData));
        payload.append(reinterpret_cast<char const*>(unit), len);
        m_owner.Forward(toID, std::move(payload), user);
    }
    // Feedback to the sender: also from the library's timer thread.
    void OnQosData(uint8_t* unit, uint32_t len, uint32_t fromID, uint32_t) override {
        // Queues and returns, because this can run on the timer thread while sending belongs to
        // the service thread. It goes past Forward for the same reason: the fault list and the
        // random generator there have no lock. Due 0 makes the next Flush send it whatever the
        // clock says.
        std::string payload(1, static_cast<char>(kQosData));
        payload.append(reinterpret_cast<char const*>(unit), len);
        ZARIVUVE::WMutexLock hold(m_owner.m_outLock);
        m_owner.m_out.push_back({0, fromID, std::move(payload)});
    }

private:
    MediaServer& m_owner;
    AVQOS_TRANSFER::IAVQosServer* m_pServer = nullptr;
    ZARIVUVE::WMutex m_lock;
    std::map<uint32_t, uint32_t> m_users;  // receiver session -> user
};

MediaServer::MediaServer(ServiceContext& ctx) : m_ctx(ctx) {}

void MediaServer::LoadFaults() {
    // The plan is filled after the servers are made: read it on first use.
    if (m_faultsLoaded) return;
    m_faultsLoaded = true;
    for (auto const& r : m_ctx.Faults().rules()) {
        if (r.kind != FaultKind::kMedia) continue;
        std::string why;
        if (auto f = ParseMediaFault(r.field, why)) {
            // ParseMediaFault sees only the rule's body, so the limit and the full text come from
            // the plan's entry. From here on Use counts the occasions in this copy.
            f->limit = r.limit;
            f->text = r.text;
            m_faults.push_back(*f);
        }
    }
}

MediaServer::~MediaServer() {
    // Each Relay gives its endpoint back to the library when its stream goes, so the streams must
    // be cleared before AVQosRelease. Doing it here also keeps m_out and its lock alive while
    // callbacks can still come.
    m_streams.clear();
    if (m_qosStarted) AVQOS_TRANSFER::AVQosRelease();
}

uint32_t MediaServer::Now() {
    return m_ctx.Ticks();
}

// ---------------------------------------------------------------- control

void MediaServer::OnData(Connection& conn, uint8_t const* data, size_t length) {
    LoadFaults();
    if (!data || length == 0) return;
    // Tells the two kinds of session apart. Channel message types are small numbers, so a first
    // byte of '<' (60) can only begin an XML command; once a session has logged in as control,
    // whatever it sends is read as XML.
    if (m_controls.count(conn.id) || data[0] == '<')
        OnControl(conn, data, length);
    else
        OnChannel(conn, data, length);
}

void MediaServer::SendXml(uint32_t connId, TiXmlElement& cmd) {
    // Control payloads are the bare text: no flag byte, no compression.
    std::string text = PrintCommand(cmd);
    uint16_t id = 0;
    char const* idText = cmd.Attribute("id");
    if (idText) id = static_cast<uint16_t>(std::atoi(idText));
    m_ctx.Log().Command("send", "media#" + std::to_string(connId), id, cmd);
    m_ctx.SendRaw(connId, text);
}

void MediaServer::OnControl(Connection& conn, uint8_t const* data, size_t length) {
    std::string who = "media#" + std::to_string(conn.id);
    uint16_t id = 0;
    std::string why;
    CommandPtr cmd = ParseCommand(std::string_view(reinterpret_cast<char const*>(data), length), id, &why);
    if (!cmd) {
        m_ctx.Log().Unreadable("recv", who, length, why);
        return;
    }
    m_ctx.Log().Command("recv", who, id, *cmd);
    // Drop and bye rules are taken here because LocalService::OnData hands media payloads over
    // before it looks at its own rules.
    if (auto rule = m_ctx.Faults().Take(FaultKind::kDrop, id)) {
        m_ctx.Close(conn.id, CloseMode::kDrop, "fault");
        return;
    }
    if (auto rule = m_ctx.Faults().Take(FaultKind::kBye, id)) {
        m_ctx.Close(conn.id, CloseMode::kBye, "fault");
        return;
    }
    // Past this point each command other than 8701 has an entry in m_controls, which the handlers
    // count on: their m_controls[conn.id] would otherwise create an empty one.
    if (id != 8701 && !m_controls.count(conn.id)) {
        m_ctx.Log().Line(who + " command " + std::to_string(id) + " before the media login; dropped");
        return;
    }
    switch (id) {
        case 8701:
            return OnLoginReq(conn, *cmd);
        case 8703:
            return OnRecvReq(conn, *cmd);
        case 8706:
            return OnSendEnableRep(conn, *cmd);
        case 8707:
            return OnRecvPauseReq(conn, *cmd);
        default:
            m_ctx.Log().Line(who + " ignored command " + std::to_string(id));
    }
}

void MediaServer::OnLoginReq(Connection& conn, TiXmlElement& cmd) {
    ServiceState& st = m_ctx.State();
    std::string who = "media#" + std::to_string(conn.id);
    GUID guid{};
    std::string guidText = GetTextOr(&cmd, "Guid");
    auto user = GetU32(&cmd, "FrontUserID");
    auto code = GetU32(&cmd, "CheckCode");
    int32_t result = 0;
    std::string why;
    uint32_t roomId = 0;
    if (guidText.empty() || ZARIVUVE::GUIDFromString(guidText.c_str(), &guid) != 0 || !user || !code) {
        result = 2;
        why = "a field is missing";
    } else {
        // The checks run from the room to the user to the code, and the result names the first
        // that fails: 3 for an unknown guid, 4 for a user who is not a member, 5 for a wrong code.
        // Room id 0 means that no guid matched.
        for (auto const& [rid, g] : st.mediaGuids)
            if (g == guid) roomId = rid;
        Room* room = roomId ? st.FindRoom(roomId) : nullptr;
        auto known = st.mediaCheckCodes.find(ServiceState::TicketKey(roomId, *user));
        if (!room) {
            result = 3;
            why = "no room has that media conference";
        } else if (!room->members.count(*user)) {
            result = 4;
            why = "user " + std::to_string(*user) + " is not in room " + std::to_string(roomId);
        } else if (known == st.mediaCheckCodes.end() || known->second != *code) {
            result = 5;
            why = "wrong check code";
        }
    }
    if (result == 0)
        if (auto forced = m_ctx.Faults().Take(FaultKind::kResult, 8702)) {
            result = forced->value;
            why = "forced by a fault rule";
        }
    auto reply = NewCommand(8702);
    AddInt(reply.get(), "Result", result);
    AddText(reply.get(), "Guid", guidText);
    AddInt(reply.get(), "FrontUserID", user.value_or(0));
    AddInt(reply.get(), "MixerUserID", 0);
    if (result != 0) {
        m_ctx.Log().Line(who + " media login refused (" + std::to_string(result) + "): " + why);
        SendXml(conn.id, *reply);
        return;
    }
    // A second login of the same user replaces the first.
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it)
        if (it->first != conn.id && it->second.roomId == roomId && it->second.userId == *user) {
            // The id is copied because Close runs OnClosed, which erases this very entry and drops
            // the user's old channels. The iterator is dead after that, hence the break. It must
            // happen before the new entry is made, so that ControlOf finds one session per user.
            uint32_t old = it->first;
            m_ctx.Close(old, CloseMode::kBye, "replaced by a new media login of the same user");
            break;
        }
    Control& c = m_controls[conn.id];
    c.roomId = roomId;
    c.userId = *user;
    c.guid = guid;
    conn.userId = *user;
    conn.roomId = roomId;
    m_ctx.Log().Line(who + " media login of user " + std::to_string(*user) + " in room " +
                     std::to_string(roomId));
    SendXml(conn.id, *reply);
    // What waited for this source.
    for (auto& [key, s] : m_streams)
        if (s->roomId == roomId && s->srcUser == *user && !s->receivers.empty()) {
            // Receivers that asked while this user was signed out kept their streams. Clearing
            // `enabled` makes EnableSource open a fresh send channel instead of returning early.
            // The login reply has already gone out, so the client gets it before the SendEnable.
            s->enabled = false;
            EnableSource(*s);
        }
    for (auto& f : m_faults)
        if (f.kind == MediaFault::Kind::kBye && Use(f))
            m_timed.push_back({Now() + f.value, Timed::What::kBye, conn.id, 0});
}

uint32_t MediaServer::ControlOf(uint32_t roomId, uint32_t userId) const {
    for (auto const& [conn, c] : m_controls)
        if (c.roomId == roomId && c.userId == userId) return conn;
    return 0;
}

// A user's own microphone and cameras may be asked for at any time; another id must be the one the
// member shares now. Video 3 passes at once, while video 6 passes only as long as the source's
// videoShareId is 6. Whether the source is in the room is for the caller to check when it is one
// of the first two cases.
bool MediaServer::MaySend(uint32_t roomId, uint32_t userId, uint8_t type, uint8_t id) {
    if (type == 1 && id == kMicrophoneId) return true;
    if (type == 2 && id < kCameraChannels) return true;
    Room* room = m_ctx.State().FindRoom(roomId);
    if (!room) return false;
    auto m = room->members.find(userId);
    if (m == room->members.end() || id == 0) return false;
    return (type == 1 ? m->second.audioShareId : m->second.videoShareId) == id;
}

void MediaServer::OnShareChanged(uint32_t roomId, uint32_t userId) {
    // The keys are gathered first because RemoveStream erases from the map being walked. If a
    // user's video share moves from 6 to 7, the stream of 6 ends here; a stream for 7 starts only
    // when someone asks for it.
    std::vector<StreamKey> ended;
    for (auto const& [key, s] : m_streams)
        if (s->roomId == roomId && s->srcUser == userId && !MaySend(roomId, userId, s->type, s->id))
            ended.push_back(key);
    for (auto const& key : ended) {
        m_ctx.Log().Line("media share of user " + std::to_string(userId) +
                         " ended: " + Kind(std::get<2>(key)) + " " + std::to_string(std::get<3>(key)) +
                         " no longer relayed");
        RemoveStream(key);
    }
}

// Registers the channel but does not tie it to the stream: the caller has to put its id into
// sendChannel or receivers. The reference stays valid while the map holds the channel, since the
// map owns it through a pointer.
MediaServer::Channel& MediaServer::NewChannel(Stream& s, bool send, uint32_t owner) {
    auto ch = std::make_unique<Channel>();
    ch->id = m_nextChannel++;
    // random_device below mixes in a value that does not come from m_rng. The draw here still
    // moves m_rng on, so opening a channel shifts which units the percentage rules in Forward
    // pick.
    ch->checkCode = static_cast<uint32_t>(m_rng()) | 1u;
    std::random_device rd;
    ch->checkCode ^= rd();
    ch->send = send;
    ch->stream = s.key;
    ch->owner = owner;
    Channel& ref = *ch;
    m_channels[ch->id] = std::move(ch);
    return ref;
}

// Does nothing while the source is already sending, so each new receiver may call it. A source
// that is not signed in leaves `enabled` false, and its login tries again. A send channel left
// from an earlier session is dropped first, so a stream has one at most.
void MediaServer::EnableSource(Stream& s) {
    if (s.enabled) return;
    uint32_t control = ControlOf(s.roomId, s.srcUser);
    if (!control) return;  // asked again when the source signs in
    if (s.sendChannel) DropChannel(s.sendChannel, false);
    Channel& ch = NewChannel(s, true, s.srcUser);
    s.sendChannel = ch.id;
    s.enabled = true;
    auto cmd = NewCommand(8705);
    AddText(cmd.get(), "Guid", ZARIVUVE::GuidToString(m_controls[control].guid));
    AddInt(cmd.get(), "FrontUserID", s.srcUser);
    AddInt(cmd.get(), "MediaID", s.id);
    AddInt(cmd.get(), "MediaType", s.type);
    AddInt(cmd.get(), "Send", 1);
    AddInt(cmd.get(), "ChannelID", ch.id);
    AddInt(cmd.get(), "ChannelCheckCode", ch.checkCode);
    SendXml(control, *cmd);
}

void MediaServer::DisableSource(Stream& s) {
    uint32_t control = ControlOf(s.roomId, s.srcUser);
    auto ch = m_channels.find(s.sendChannel);
    if (s.enabled && control) {
        auto cmd = NewCommand(8705);
        AddText(cmd.get(), "Guid", ZARIVUVE::GuidToString(m_controls[control].guid));
        AddInt(cmd.get(), "FrontUserID", s.srcUser);
        AddInt(cmd.get(), "MediaID", s.id);
        AddInt(cmd.get(), "MediaType", s.type);
        AddInt(cmd.get(), "Send", 0);
        AddInt(cmd.get(), "ChannelID", ch != m_channels.end() ? ch->second->id : 0);
        AddInt(cmd.get(), "ChannelCheckCode", ch != m_channels.end() ? ch->second->checkCode : 0);
        SendXml(control, *cmd);
    }
    s.enabled = false;
    // Closing the channel's session now would cross the Send 0 on its way:
    // the client would take the close for a lost channel and open it again.
    if (s.sendChannel) EndSendChannel(s.sendChannel);
    s.sendChannel = 0;
}

// A channel nobody logged in to can go at once. One in use is only marked, and it goes when the
// client says bye, when the client closes the session, or when the timer set here runs out in
// Poll. Until then it may outlive its stream.
void MediaServer::EndSendChannel(uint32_t channelId) {
    auto it = m_channels.find(channelId);
    if (it == m_channels.end()) return;
    Channel& ch = *it->second;
    if (!ch.conn) {
        m_channels.erase(it);
        return;
    }
    ch.ending = true;
    m_timed.push_back({Now() + kEndChannelMs, Timed::What::kEndChannel, ch.conn, ch.id});
}

void MediaServer::SendRecvRep(uint32_t userId, Stream const& s, Channel const* ch) {
    uint32_t control = ControlOf(s.roomId, userId);
    if (!control) return;
    auto cmd = NewCommand(8704);
    AddText(cmd.get(), "Guid", ZARIVUVE::GuidToString(m_controls[control].guid));
    AddInt(cmd.get(), "FrontUserID", userId);
    AddInt(cmd.get(), "MediaID", s.id);
    AddInt(cmd.get(), "MediaType", s.type);
    AddInt(cmd.get(), "SrcUserID", s.srcUser);
    AddInt(cmd.get(), "Recv", ch ? 1 : 0);
    if (ch) {
        AddInt(cmd.get(), "ChannelID", ch->id);
        AddInt(cmd.get(), "ChannelCheckCode", ch->checkCode);
    }
    SendXml(control, *cmd);
}

// Example: user 5 asks for camera 0 of user 7, whose control session is signed in. The stream
// {room, 7, 2, 0} is made, user 5 gets an 8704 with a new receive channel, and user 7 gets an 8705
// with a send channel. When user 6 asks for the same camera, only the 8704 is sent, since the
// source is already enabled.
void MediaServer::OnRecvReq(Connection& conn, TiXmlElement& cmd) {
    Control const c = m_controls[conn.id];
    std::string who = "media#" + std::to_string(conn.id);
    auto recv = GetInt(&cmd, "Recv");
    auto type = GetInt(&cmd, "MediaType");
    auto mid = GetInt(&cmd, "MediaID");
    auto from = GetU32(&cmd, "FrontUserID");
    auto src = GetU32(&cmd, "SrcUserID");
    // The ranges make the casts to uint8_t below exact; without them media id 256 would pass as id
    // 0.
    if (!recv || !type || !mid || !from || !src || *type < 1 || *type > 2 || *mid < 0 || *mid > 255) {
        m_ctx.Log().Line(who + " RecvReq without a valid field; dropped");
        return;
    }
    if (*from != c.userId) {
        m_ctx.Log().Line(who + " RecvReq for user " + std::to_string(*from) + " from user " +
                         std::to_string(c.userId) + "; dropped");
        return;
    }
    StreamKey key{c.roomId, *src, static_cast<uint8_t>(*type), static_cast<uint8_t>(*mid)};
    Room* room = m_ctx.State().FindRoom(c.roomId);
    const bool on = (*recv & 0xFF) != 0;
    const std::string what =
        Kind(static_cast<uint8_t>(*type)) + " " + std::to_string(*mid) + " of user " + std::to_string(*src);
    const bool stranger = *src == c.userId || !room || !room->members.count(*src);
    // Only a request to start is checked against membership and sharing. A request to stop goes
    // through even if the source has left, so the asker can still give its channel up.
    if (on &&
        (stranger || !MaySend(c.roomId, *src, static_cast<uint8_t>(*type), static_cast<uint8_t>(*mid)))) {
        m_ctx.Log().Line(who + " asks for " + what +
                         (stranger ? ", who is not another member of the room; refused"
                                   : ", which that user does not share; refused"));
        // Never enters m_streams and has no relay; it only carries the ids that SendRecvRep copies
        // into the refusal.
        Stream tmp;
        tmp.roomId = c.roomId;
        tmp.srcUser = *src;
        tmp.type = static_cast<uint8_t>(*type);
        tmp.id = static_cast<uint8_t>(*mid);
        SendRecvRep(c.userId, tmp, nullptr);
        return;
    }
    auto it = m_streams.find(key);
    if (!on) {
        if (it == m_streams.end()) return;
        Stream& s = *it->second;
        // DropChannel erases from s.receivers, so the user's ids are copied out before dropping.
        // No reply is sent for a stop, and when the last receiver goes, RemoveStream tells the
        // source to stop too.
        std::vector<uint32_t> mine;
        for (uint32_t id : s.receivers)
            if (m_channels.count(id) && m_channels[id]->owner == c.userId) mine.push_back(id);
        if (!mine.empty())
            m_ctx.Log().Line(who + " user " + std::to_string(c.userId) + " stops receiving " + what);
        for (uint32_t id : mine) DropChannel(id, true);
        if (s.receivers.empty()) RemoveStream(key);
        return;
    }
    if (it == m_streams.end()) {
        auto s = std::make_unique<Stream>();
        s->key = key;
        s->roomId = c.roomId;
        s->srcUser = *src;
        s->type = static_cast<uint8_t>(*type);
        s->id = static_cast<uint8_t>(*mid);
        // The QoS library (its timer, log and settings) starts with the
        // first stream.
        if (!m_qosStarted) m_qosStarted = AVQOS_TRANSFER::AVQosInit(nullptr, 0);
        s->relay = std::make_unique<class Relay>(*this, s->type);
        it = m_streams.emplace(key, std::move(s)).first;
    }
    Stream& s = *it->second;
    // A repeated request replaces the user's receive channel of the stream.
    std::vector<uint32_t> old;
    // The stream may have no receiver for a moment between these drops and the insert below; it
    // survives because nothing here removes an empty stream.
    for (uint32_t id : s.receivers)
        if (m_channels.count(id) && m_channels[id]->owner == c.userId) old.push_back(id);
    for (uint32_t id : old) DropChannel(id, true);
    Channel& ch = NewChannel(s, false, c.userId);
    s.receivers.insert(ch.id);
    SendRecvRep(c.userId, s, &ch);
    EnableSource(s);
}

void MediaServer::OnSendEnableRep(Connection& conn, TiXmlElement&) {
    m_ctx.Log().Line("media#" + std::to_string(conn.id) + " answered SendEnable");
}

void MediaServer::OnRecvPauseReq(Connection& conn, TiXmlElement& cmd) {
    Control const c = m_controls[conn.id];
    auto pause = GetInt(&cmd, "Pause");
    auto type = GetInt(&cmd, "MediaType");
    auto mid = GetInt(&cmd, "MediaID");
    auto from = GetU32(&cmd, "FrontUserID");
    auto src = GetU32(&cmd, "SrcUserID");
    if (!pause || !type || !mid || !from || !src || *from != c.userId || *type < 1 || *type > 2 || *mid < 0 ||
        *mid > 255) {
        m_ctx.Log().Line("media#" + std::to_string(conn.id) + " RecvPauseReq refused (a field or the user)");
        return;
    }
    StreamKey key{c.roomId, *src, static_cast<uint8_t>(*type), static_cast<uint8_t>(*mid)};
    int32_t result = 1;
    if (auto it = m_streams.find(key); it != m_streams.end()) {
        for (uint32_t id : it->second->receivers) {
            // Ids in receivers must also be in m_channels: for a missing one, operator[] would
            // make an empty pointer and this would dereference it. DropChannel and ChannelEnded
            // therefore remove a receive channel from both.
            Channel& ch = *m_channels[id];
            if (ch.owner != c.userId) continue;
            ch.paused = *pause != 0;
            // Before the channel session logs in there is no receiver to pause; the flag is kept
            // and BindChannel applies it.
            if (ch.conn && it->second->relay->Server())
                it->second->relay->Server()->PauseReceiver(ch.conn, 0, ch.paused ? 1 : 0);
            result = 0;
        }
    }
    auto reply = NewCommand(8708);
    AddText(reply.get(), "Guid", ZARIVUVE::GuidToString(c.guid));
    AddInt(reply.get(), "SrcUserID", *src);
    AddInt(reply.get(), "MediaID", *mid);
    AddInt(reply.get(), "MediaType", *type);
    AddInt(reply.get(), "Pause", *pause);
    AddInt(reply.get(), "Result", result);
    SendXml(conn.id, *reply);
}

// ---------------------------------------------------------------- channels

void MediaServer::OnChannel(Connection& conn, uint8_t const* data, size_t length) {
    std::string who = "media-channel#" + std::to_string(conn.id);
    if (length > kMaxChannelMessage || length < 2) {
        m_ctx.Log().Line(who + " message of " + std::to_string(length) + " bytes dropped");
        return;
    }
    const uint8_t type = data[0];
    if (type == kSendLogin || type == kRecvLogin) {
        OnChannelLogin(conn, data, length, who);
        return;
    }
    auto bound = m_channelOfConn.find(conn.id);
    Channel* ch = bound != m_channelOfConn.end() && m_channels.count(bound->second)
                      ? m_channels[bound->second].get()
                      : nullptr;
    if (!ch) {
        m_ctx.Log().Line(who + " message " + std::to_string(type) + " before a channel login; dropped");
        return;
    }
    if (ch->ending) {
        // Data still on its way is dropped; the bye ends the channel.
        if (type == kSendBye || type == kRecvBye) {
            m_ctx.Log().Line(who + " stopped send channel " + std::to_string(ch->id) + " said bye after " +
                             std::to_string(ch->units) + " units");
            // Both entries go before Close, because Close leads to OnClosed and ChannelEnded,
            // which must find no binding and so treat the channel as settled.
            m_channelOfConn.erase(conn.id);
            m_channels.erase(ch->id);
            m_ctx.Close(conn.id, CloseMode::kBye, "channel bye");
        }
        return;
    }
    OnChannelData(conn, *ch, data, length);
}

void MediaServer::OnChannelLogin(Connection& conn, uint8_t const* data, size_t length,
                                 std::string const& who) {
    const uint8_t type = data[0];
    // A login is ten bytes: the type, one byte that is not read, the channel id in bytes 2 to 5
    // and the check code in bytes 6 to 9. The reply has six: the type, the result and four zeros.
    if (length != 10) {
        m_ctx.Log().Line(who + " channel login of " + std::to_string(length) + " bytes dropped");
        return;
    }
    const uint32_t id = Be32(data + 2), code = Be32(data + 6);
    auto it = m_channels.find(id);
    Channel* c = it == m_channels.end() ? nullptr : it->second.get();
    std::string why;
    const uint8_t result = ChannelLoginResult(c, type == kSendLogin, code, why);
    const uint8_t rep[6] = {type == kSendLogin ? kSendLoginRep : kRecvLoginRep, result, 0, 0, 0, 0};
    if (result != 0) {
        m_ctx.Log().Line(who + " channel login " + std::to_string(id) + " refused: " + why);
        m_ctx.SendRaw(conn.id, std::string(reinterpret_cast<char const*>(rep), sizeof rep));
        return;
    }
    if (c->conn && c->conn != conn.id) TakeOverChannel(*c, who);
    // A repeated login from the session that already holds the channel changes nothing and just
    // gets the reply again.
    if (c->conn != conn.id) BindChannel(conn, *c, who);
    m_ctx.SendRaw(conn.id, std::string(reinterpret_cast<char const*>(rep), sizeof rep));
}

// An unknown id, a wrong code and the wrong kind of channel give the same result and text, so the
// reply does not tell them apart. A right login still fails with 2 while the channel's owner has
// no control session.
uint8_t MediaServer::ChannelLoginResult(Channel const* c, bool send, uint32_t code, std::string& why) {
    uint8_t result = 0;
    if (!c || c->checkCode != code || c->send != send) {
        result = 1;
        why = "no such channel of that kind with that check code";
    } else if (c->ending) {
        result = 1;
        why = "its source was told to stop sending";
    } else if (!ControlOf(std::get<0>(c->stream), c->owner)) {
        result = 2;
        why = "its user is not signed in";
    }
    // The result is tested before Use, so a rule is spent only on a login that would have
    // succeeded, and one refusal spends one rule.
    for (auto& f : m_faults)
        if (result == 0 && f.kind == MediaFault::Kind::kRefuseChannel && Use(f)) {
            result = 1;
            why = "refused by a fault rule";
        }
    return result;
}

void MediaServer::TakeOverChannel(Channel& c, std::string const& who) {
    // The right check code on a new session: the client lost the old
    // one (its session ended on its side); the new one takes over.
    const uint32_t old = c.conn;
    // Unbinding comes first: when Close ends the old session, ChannelEnded then finds nothing for
    // it and does not offer a replacement channel. Only receive channels are known to the relay as
    // receivers.
    m_channelOfConn.erase(old);
    auto st = m_streams.find(c.stream);
    if (!c.send && st != m_streams.end() && st->second->relay->Server())
        st->second->relay->Server()->RemoveReceiver(old, 0);
    c.conn = 0;
    m_ctx.Log().Line(who + " takes channel " + std::to_string(c.id) + " over from media-channel#" +
                     std::to_string(old));
    m_ctx.Close(old, CloseMode::kBye, "its channel was taken over by a new session");
}

void MediaServer::BindChannel(Connection& conn, Channel& c, std::string const& who) {
    c.conn = conn.id;
    m_channelOfConn[conn.id] = c.id;
    conn.userId = c.owner;
    auto s = m_streams.find(c.stream);
    if (!c.send && s != m_streams.end() && s->second->relay->Server()) {
        // The user is recorded before the relay learns of the receiver, so the first unit sent to
        // it already meets the fault rules of its user.
        s->second->relay->SetReceiverUser(conn.id, c.owner);
        s->second->relay->Server()->AddReceiver(conn.id, 0);
        if (c.paused) s->second->relay->Server()->PauseReceiver(conn.id, 0, 1);
    }
    m_ctx.Log().Line(who + " " + (c.send ? "send" : "receive") + " channel " + std::to_string(c.id) +
                     " of user " + std::to_string(c.owner) + " logged in");
    for (auto& f : m_faults)
        if (f.kind == MediaFault::Kind::kKill && f.sendKind == c.send && Use(f))
            m_timed.push_back({Now() + f.value, Timed::What::kKill, conn.id, c.id});
}

void MediaServer::OnChannelData(Connection& conn, Channel& ch, uint8_t const* data, size_t length) {
    auto s = m_streams.find(ch.stream);
    if (s == m_streams.end()) return;
    switch (data[0]) {
        case kAVData:
            if (!ch.send) return;  // only the source sends media
            ++ch.units;
            ++s->second->unitsIn;
            if (s->second->relay->Server())
                s->second->relay->Server()->WriteDataUnit(const_cast<uint8_t*>(data + 1),
                                                          static_cast<uint32_t>(length - 1), conn.id, 0);
            // WriteDataUnit has queued the receivers' copies through OnDataUnit; flushing now
            // sends those that are due without waiting for the next Poll.
            Flush();
            return;
        case kQosData:
            if (ch.send) return;  // feedback comes from receivers
            if (s->second->relay->Server())
                s->second->relay->Server()->WriteQosData(const_cast<uint8_t*>(data + 1),
                                                         static_cast<uint32_t>(length - 1), conn.id, 0);
            return;
        case kSendBye:
        case kRecvBye:
            // Runs before Close with `bye` set, which removes the binding; otherwise the OnClosed
            // that follows would take the session for a lost one and offer a new channel.
            ChannelEnded(conn.id, true);
            m_ctx.Close(conn.id, CloseMode::kBye, "channel bye");
            return;
        default:
            return;
    }
}

bool MediaServer::Use(MediaFault& f) {
    // A call that returns true spends one occasion, so callers test it last in their conditions.
    // With limit 3 the fourth call returns false; limit 0 never runs out.
    if (f.limit && f.used >= f.limit) return false;
    ++f.used;
    if (!f.told) {
        // Once per rule: data units are too many to log one by one.
        f.told = true;
        m_ctx.Log().Line("media fault rule " + f.text + " applied");
    }
    return true;
}

void MediaServer::Forward(uint32_t toConn, std::string payload, uint32_t toUser) {
    uint32_t due = Now();
    for (auto& f : m_faults) {
        const bool mine = f.user == 0 || f.user == toUser;
        switch (f.kind) {
            case MediaFault::Kind::kLoss:
                // The remainder runs from 0 to 99, so 30 drops on 0 to 29, 0 drops nothing and 100
                // drops every unit the rule may still be used for.
                if (mine && m_rng() % 100 < f.value && Use(f)) return;
                break;
            case MediaFault::Kind::kBurst:
                // With LEN 3 and EVERY 10, units 0, 1 and 2 are dropped, 3 to 9 pass, and unit 10
                // starts the next burst. The count is kept per receiving user, so all streams to
                // that user, and all burst rules that apply to them, move the same counter.
                if (mine && m_burstCount[toUser]++ % f.every < f.value && Use(f)) return;
                break;
            case MediaFault::Kind::kDelay:
                if (Use(f)) due += f.value;
                break;
            default:
                break;
        }
    }
    ZARIVUVE::WMutexLock hold(m_outLock);
    for (auto& f : m_faults) {
        if (f.kind == MediaFault::Kind::kDup && m_rng() % 100 < f.value && Use(f))
            m_out.push_back({due, toConn, payload});
        if (f.kind == MediaFault::Kind::kReorder && m_rng() % 100 < f.value && Use(f)) {
            // Behind the next unit to anyone.
            m_out.push_back({due + 1, toConn, std::move(payload)});
            return;
        }
    }
    m_out.push_back({due, toConn, std::move(payload)});
}

void MediaServer::Flush() {
    std::deque<Outgoing> ready;
    const uint32_t now = Now();
    {
        // Ready entries are moved out under the lock and sent after it is released, so the timer
        // thread does not wait for the sends. They keep their queue order. One whose connection
        // has gone meanwhile is simply lost, as SendRaw returns false.
        ZARIVUVE::WMutexLock hold(m_outLock);
        for (auto it = m_out.begin(); it != m_out.end();) {
            if (it->due == 0 || Due(it->due, now)) {
                ready.push_back(std::move(*it));
                it = m_out.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& o : ready) m_ctx.SendRaw(o.connId, o.payload);
}

// Ends a channel by the server's decision, so nothing is offered in its place. It changes the
// stream's receivers, so callers must not be walking that set. tellRelay matters only for a
// receive channel, the kind the relay knows as a receiver.
void MediaServer::DropChannel(uint32_t channelId, bool tellRelay) {
    auto it = m_channels.find(channelId);
    if (it == m_channels.end()) return;
    Channel& ch = *it->second;
    auto s = m_streams.find(ch.stream);
    if (s != m_streams.end()) {
        if (!ch.send) {
            s->second->receivers.erase(channelId);
            if (tellRelay && ch.conn && s->second->relay->Server())
                s->second->relay->Server()->RemoveReceiver(ch.conn, 0);
        } else if (s->second->sendChannel == channelId) {
            s->second->sendChannel = 0;
        }
    }
    if (ch.conn) {
        // The binding goes before Close so that OnClosed finds none and does not treat the session
        // as lost. The channel itself is erased last because ch refers into it.
        m_channelOfConn.erase(ch.conn);
        m_ctx.Close(ch.conn, CloseMode::kBye, "channel no longer wanted");
    }
    m_channels.erase(it);
}

// The client's side of a channel ended. With a bye the channel stays registered without a session,
// so its id and check code still work for a new login. Without one it counts as lost, and a new
// channel is offered to the same user as long as the stream is there and the user is signed in.
void MediaServer::ChannelEnded(uint32_t connId, bool bye) {
    auto bound = m_channelOfConn.find(connId);
    if (bound == m_channelOfConn.end()) return;
    const uint32_t channelId = bound->second;
    m_channelOfConn.erase(bound);
    auto it = m_channels.find(channelId);
    if (it == m_channels.end()) return;
    Channel& ch = *it->second;
    ch.conn = 0;
    if (ch.ending) {
        // Closed by the client after it was told to stop: nothing to offer
        // again.
        m_ctx.Log().Line("media-channel#" + std::to_string(connId) + " stopped send channel " +
                         std::to_string(channelId) + " closed by its client");
        m_channels.erase(it);
        return;
    }
    auto s = m_streams.find(ch.stream);
    if (s == m_streams.end()) return;
    Stream& st = *s->second;
    if (!ch.send && st.relay->Server()) st.relay->Server()->RemoveReceiver(connId, 0);
    m_ctx.Log().Line("media-channel#" + std::to_string(connId) + " " + (ch.send ? "send" : "receive") +
                     " channel " + std::to_string(channelId) + (bye ? " said bye" : " lost without a bye") +
                     " after " + std::to_string(ch.units) + " units");
    if (bye) return;
    // Lost under its user: offered again while it is still wanted.
    const bool send = ch.send;
    // Copied because erasing the channel below destroys what ch refers to, while the owner is
    // still needed for the new one.
    const uint32_t owner = ch.owner;
    if (send) {
        st.enabled = false;
        if (!st.receivers.empty()) EnableSource(st);
    } else {
        st.receivers.erase(channelId);
        m_channels.erase(it);
        if (ControlOf(st.roomId, owner)) {
            Channel& fresh = NewChannel(st, false, owner);
            st.receivers.insert(fresh.id);
            SendRecvRep(owner, st, &fresh);
        }
    }
}

// DisableSource comes first, while the stream still holds the send channel to name in the Send 0.
// The receivers are copied because DropChannel erases from the set, and the final erase destroys
// the relay once they are out of it.
void MediaServer::RemoveStream(StreamKey const& key) {
    auto it = m_streams.find(key);
    if (it == m_streams.end()) return;
    Stream& s = *it->second;
    DisableSource(s);
    std::vector<uint32_t> rx(s.receivers.begin(), s.receivers.end());
    for (uint32_t id : rx) DropChannel(id, true);
    m_streams.erase(it);
}

void MediaServer::OnClosed(Connection& conn) {
    auto c = m_controls.find(conn.id);
    // A session without a control entry is a channel session or one that never logged in; for the
    // latter ChannelEnded finds no binding and returns.
    if (c == m_controls.end()) {
        ChannelEnded(conn.id, false);
        return;
    }
    const Control gone = c->second;
    // Erased before the cleanup so that ControlOf no longer finds this user and no command goes to
    // the ended session. `gone` is a copy for that reason.
    m_controls.erase(c);
    m_ctx.Log().Line("media#" + std::to_string(conn.id) + " media logout of user " +
                     std::to_string(gone.userId));
    std::vector<StreamKey> emptied;
    for (auto& [key, s] : m_streams) {
        if (s->roomId != gone.roomId) continue;
        if (s->srcUser == gone.userId) {
            // The source went: its receivers wait for it to come back.
            s->enabled = false;
            if (s->sendChannel) DropChannel(s->sendChannel, false);
            s->sendChannel = 0;
        }
        std::vector<uint32_t> mine;
        for (uint32_t id : s->receivers)
            if (m_channels.count(id) && m_channels[id]->owner == gone.userId) mine.push_back(id);
        for (uint32_t id : mine) DropChannel(id, true);
        if (s->receivers.empty()) emptied.push_back(key);
    }
    for (auto const& k : emptied) RemoveStream(k);
}

void MediaServer::Poll() {
    LoadFaults();
    const uint32_t now = Now();
    std::vector<Timed> due;
    // Due entries are taken off the list before any is acted on, so what the actions add to
    // m_timed cannot disturb this walk.
    for (auto it = m_timed.begin(); it != m_timed.end();) {
        if (Due(it->due, now)) {
            due.push_back(*it);
            it = m_timed.erase(it);
        } else {
            ++it;
        }
    }
    if (static_cast<uint32_t>(now - m_lastShareLog) >= kShareLogMs) {
        m_lastShareLog = now;
        LogShares();
    }
    for (auto const& t : due) {
        if (t.what == Timed::What::kBye) {
            auto c = m_controls.find(t.connId);
            if (c == m_controls.end()) continue;
            auto bye = NewCommand(8709);
            AddText(bye.get(), "Guid", ZARIVUVE::GuidToString(c->second.guid));
            AddInt(bye.get(), "FrontUserID", c->second.userId);
            SendXml(t.connId, *bye);
        } else if (t.what == Timed::What::kEndChannel) {
            auto bound = m_channelOfConn.find(t.connId);
            // The session may have said bye or ended since the timer was set, or now hold another
            // channel; the entry is then out of date and is skipped.
            if (bound == m_channelOfConn.end() || bound->second != t.channelId) continue;
            m_ctx.Log().Line("media-channel#" + std::to_string(t.connId) + " stopped send channel " +
                             std::to_string(t.channelId) + " said no bye in time; closed");
            m_channelOfConn.erase(bound);
            m_channels.erase(t.channelId);
            m_ctx.Close(t.connId, CloseMode::kBye, "stopped channel without a bye");
        } else {
            auto bound = m_channelOfConn.find(t.connId);
            if (bound == m_channelOfConn.end() || bound->second != t.channelId) continue;
            m_ctx.Log().Line("media-channel#" + std::to_string(t.connId) + " killed by a fault rule");
            // The client hears the session close; no bye was said.
            ChannelEnded(t.connId, false);
            m_ctx.Close(t.connId, CloseMode::kBye, "fault");
        }
    }
    Flush();
}

void MediaServer::LogShares() {
    // Every receiver's parity share as the relay keeps it, when it changed:
    // the tests see a lossy receiver's share rise and the others' not.
    for (auto const& [key, s] : m_streams) {
        auto* relay = static_cast<AVQOS_TRANSFER::CAVQosServer*>(s->relay->Server());
        if (!relay) continue;
        for (uint32_t id : s->receivers) {
            auto ch = m_channels.find(id);
            if (ch == m_channels.end() || !ch->second->conn) continue;
            const int r = relay->GetReceiverR(ch->second->conn);
            const double scale = relay->GetReceiverRScale(ch->second->conn);
            AVQOS_TRANSFER::AVQosState st{};
            relay->GetReceiverQosState(&st, ch->second->conn, 0);
            // Only a change of R or of the scale brings a line; new loss figures alone do not.
            if (r == ch->second->lastR && scale == ch->second->lastScale) continue;
            ch->second->lastR = r;
            ch->second->lastScale = scale;
            // The scale too: R also follows the stream's K (0 before its
            // first unit), the scale only what this receiver reported.
            char scaleText[32];
            std::snprintf(scaleText, sizeof scaleText, "%.3f", scale);
            m_ctx.Log().Line("media relay: " + Kind(s->type) + " of user " + std::to_string(s->srcUser) +
                             " to user " + std::to_string(ch->second->owner) + " R=" + std::to_string(r) +
                             " plr=" + std::to_string(st.plr) + " fplr=" + std::to_string(st.fplr) +
                             " scale=" + scaleText);
        }
    }
}

int MediaServer::NextDueMs() {
    const uint32_t now = Now();
    // INT32_MAX means nothing waits and becomes -1. At tick 5000, a timer due at 5200 and a unit
    // due at 5050 give 50; overdue entries, and those with due 0, give 0. The lock is needed
    // because the timer thread may be adding feedback.
    int32_t best = INT32_MAX;
    for (auto const& t : m_timed) best = std::min(best, static_cast<int32_t>(t.due - now));
    {
        ZARIVUVE::WMutexLock hold(m_outLock);
        for (auto const& o : m_out) best = std::min(best, o.due == 0 ? 0 : static_cast<int32_t>(o.due - now));
    }
    if (best == INT32_MAX) return -1;
    return best < 0 ? 0 : best;
}

std::vector<MediaServer::StreamView> MediaServer::Streams() const {
    std::vector<StreamView> out;
    for (auto const& [key, s] : m_streams) {
        bool in = false;
        if (s->sendChannel) {
            auto ch = m_channels.find(s->sendChannel);
            in = ch != m_channels.end() && ch->second->conn != 0;
        }
        out.push_back({s->srcUser, s->type, s->id, in, s->receivers.size(), s->unitsIn});
    }
    return out;
}

// ---------------------------------------------------------------- room login

void AppendMediaServer(ServiceContext& ctx, Room const& room, uint32_t userId, TiXmlElement* reply) {
    // The guid belongs to the room and is made at the first login, so all its members get the same
    // one. OnLoginReq finds the room again by this guid.
    ServiceState& st = ctx.State();
    auto g = st.mediaGuids.find(room.id);
    if (g == st.mediaGuids.end()) {
        GUID guid{};
        ZARIVUVE::CoCreateGuid(&guid);
        g = st.mediaGuids.emplace(room.id, guid).first;
    }
    // A code is kept per room and user, so a second room login hands out the same one and an
    // earlier reply stays valid. 0 marks a code not yet made, and the low bit set below keeps a
    // real one from being 0.
    uint32_t& code = st.mediaCheckCodes[ServiceState::TicketKey(room.id, userId)];
    if (code == 0) {
        std::random_device rd;
        code = rd() | 1u;
    }
    TiXmlElement* av = AddChild(reply, "AVServer");
    AddInt(av, "AppID", ctx.Config().mediaAppId);
    AddInt(av, "CheckCode", code);
    std::string port = std::to_string(ctx.MediaPort());
    AddText(av, "Addr", "TCP:" + ctx.Config().host + ":" + port + ";UDP:" + ctx.Config().host + ":" + port);
    AddText(av, "Guid", ZARIVUVE::GuidToString(g->second));
}

}  // namespace LOCALSERVICE
