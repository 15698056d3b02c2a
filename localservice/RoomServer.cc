/*
 * Runs the conference rooms: it takes the room commands of each session, keeps the rooms' members,
 * switches and chair up to date, and passes changes on to the others. A login goes through
 * AcceptLogin and NewMember, then either waits in Knock or enters through Admit; the session takes
 * part in broadcasts once its InitComplete has marked the member ready. The rooms live in the
 * shared ServiceState, and a session and its member record point at each other by id, so handlers
 * compare both before acting. Chair-only commands are judged by the main room, also when they come
 * from a group room.
 */
#include "localservice/RoomServer.h"

#include <tinyxml.h>

#include <algorithm>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "localservice/MediaServer.h"
#include "localservice/ServiceResults.h"
#include "localservice/WhiteboardServer.h"

namespace LOCALSERVICE {

namespace {

// Pairs an element name with the switch it stands for. The login reply and OnRoomSwitch both walk
// the table, so a new row is reported and becomes settable at once.
struct SwitchField {
    char const* name;
    int RoomSwitches::*field;
};
constexpr SwitchField kSwitchFields[] = {
    {"Mode", &RoomSwitches::mode},
    {"Lock", &RoomSwitches::lock},
    {"EnableRecord", &RoomSwitches::enableRecord},
    {"EnableChat", &RoomSwitches::enableChat},
    {"EnableP2PChat", &RoomSwitches::enableP2PChat},
    {"EnablePubChat", &RoomSwitches::enablePubChat},
    {"EnableSendFile", &RoomSwitches::enableSendFile},
    {"EnableSaveWB", &RoomSwitches::enableSaveWB},
    {"EnableKeepVideo", &RoomSwitches::enableKeepVideo},
};

// Plain 6509 state fields: element name and member.
struct StateField {
    char const* name;
    int Member::*field;
};
// OnUserState stores these fields when a command carries them. AppendUser writes its elements by
// hand, so a new row must be added there too before later entrants see it.
constexpr StateField kStateFields[] = {
    {"DataState", &Member::dataState},       {"VNCState", &Member::vncState},
    {"WBMarkState", &Member::wbMarkState},   {"AudioShareID", &Member::audioShareId},
    {"VideoShareID", &Member::videoShareId}, {"AudioOutMute", &Member::audioOutMute},
    {"EnableChat", &Member::enableChat},     {"GroupState", &Member::groupState},
};

}  // namespace

// Builds the main rooms from the configuration, which therefore has to be complete by now. They
// all share one node id, which AcceptLogin compares with the login's. If two entries have the same
// id, the later one replaces the earlier.
RoomServer::RoomServer(ServiceContext& ctx) : m_ctx(ctx) {
    ServiceConfig const& cfg = ctx.Config();
    for (auto const& rc : cfg.rooms) {
        Room room;
        room.id = rc.id;
        room.name = rc.name;
        room.switches = rc.switches;
        room.features = rc.features;
        room.srvNodeId = cfg.roomSrvNodeId;
        room.maxUsers = rc.maxUsers;
        room.password = rc.password;
        room.welcome = rc.welcome;
        ctx.State().rooms[rc.id] = std::move(room);
    }
}

// ---------------------------------------------------------------- delivery

Connection* RoomServer::ConnOf(Room& room, uint32_t userId) {
    // Null has two meanings here: the user is not a member, or the member's connection is already
    // gone.
    auto it = room.members.find(userId);
    if (it == room.members.end()) return nullptr;
    return m_ctx.State().FindConnection(it->second.connId);
}

// A member who has not sent InitComplete yet counts as absent: its client has no user list to fit
// the command into. The drop is logged and the sender is not told.
void RoomServer::SendTo(Room& room, uint32_t userId, TiXmlElement& cmd) {
    auto it = room.members.find(userId);
    if (it == room.members.end() || !it->second.ready) {
        m_ctx.Log().Line("room " + std::to_string(room.id) + ": user " + std::to_string(userId) +
                         " is not in the room; not delivered");
        return;
    }
    m_ctx.Send(it->second.connId, cmd);
}

// Sends one command to the ready members in a single SendAll. An exceptUserId of 0 leaves nobody
// out, which is how Relay includes the sender.
void RoomServer::SendToAll(Room& room, TiXmlElement& cmd, uint32_t exceptUserId) {
    std::vector<uint32_t> conns;
    conns.reserve(room.members.size());
    for (auto& [id, m] : room.members)
        if (m.ready && id != exceptUserId) conns.push_back(m.connId);
    m_ctx.SendAll(conns, cmd);
}

// Drops the command silently when there is no chair or the chair is still loading. Knocks lost
// that way are repeated by OnInitComplete and OnReqChairRight.
void RoomServer::SendToChair(Room& room, TiXmlElement& cmd) {
    if (room.chairId == 0) return;
    auto it = room.members.find(room.chairId);
    if (it != room.members.end() && it->second.ready) m_ctx.Send(it->second.connId, cmd);
}

// Sends the command on as it came, under the reply id; nothing is stored in the room. With
// includeSender the sender gets its own copy back as an echo.
void RoomServer::Relay(Room& room, Member& self, TiXmlElement& cmd, uint16_t id, bool includeSender) {
    auto out = CopyAs(cmd, id);
    SendToAll(room, *out, includeSender ? 0 : self.userId);
}

// A main room is its own main room. Null is possible for a group room whose parent can no longer
// be found, so callers check it.
Room* RoomServer::MainRoomOf(Room& room) {
    return room.group ? m_ctx.State().FindRoom(room.parentId) : &room;
}

// Reads the right from the main room's record, so being chair inside a group room gives no power
// over the conference, while the main chair keeps it inside every group room. It ends as soon as
// the user leaves the main room.
bool RoomServer::IsMainChair(Room& room, uint32_t userId) {
    Room* main = MainRoomOf(room);
    if (!main) return false;
    auto it = main->members.find(userId);
    return it != main->members.end() && it->second.right == kRightChair;
}

// A refusal is only logged; the client gets no answer. The id serves the log line alone.
bool RoomServer::RequireChair(Connection& conn, Room& room, Member const& self, uint16_t id) {
    if (IsMainChair(room, self.userId)) return true;
    m_ctx.Log().Line(conn.Who() + " " + std::to_string(id) + " refused: user " + std::to_string(self.userId) +
                     " is not the chair");
    return false;
}

// ---------------------------------------------------------------- dispatch

void RoomServer::Handle(Connection& conn, uint16_t id, TiXmlElement& cmd) {
    // Login is the one command accepted without a membership; everything below needs a member
    // record.
    if (id == 6501) return OnLogin(conn, cmd);
    Room* room =
        conn.roomState == Connection::RoomState::kInRoom ? m_ctx.State().FindRoom(conn.roomId) : nullptr;
    // The default-built iterator is just a placeholder for the case without a room; the test below
    // stops at !room before comparing it.
    auto it = room ? room->members.find(conn.userId) : decltype(room->members.end()){};
    // The connection id must match as well, so that a session which no longer holds the user's
    // place cannot act through the record of the newer one.
    if (!room || it == room->members.end() || it->second.connId != conn.id) {
        m_ctx.Log().Line(conn.Who() + " ignored command " + std::to_string(id) + ": not in a room");
        return;
    }
    // A reference into the room's member map: once a handler has removed this member or closed the
    // room, it must not touch self again.
    Member& self = it->second;
    switch (id) {
        case 6503:
            return OnReqOfflines(conn, *room, self);
        case 6504:
            return OnAllowKnock(conn, *room, self, cmd);
        case 6505:
            return OnLogout(conn, *room, self, cmd);
        case 6506:
            return OnKick(conn, *room, self, cmd);
        case 6507:
            if (RequireChair(conn, *room, self, id)) OnCloseRoom(*room, self, cmd);
            return;
        case 6508:
            return OnUserAvInfo(conn, *room, self, cmd);
        case 6509:
            return OnUserState(conn, *room, self, cmd);
        case 6510:
            if (RequireChair(conn, *room, self, id)) OnRoomSwitch(*room, self, cmd);
            return;
        case 6511:
            return OnReqChairRight(conn, *room, self, cmd);
        case 6512:
            return OnChat(conn, *room, self, cmd);
        case 6513:
            // These commands pass through unread. The last argument decides whether the sender
            // gets an echo: not for 6513, 6514 and 6519, but for 6515 and 6522.
            return Relay(*room, self, cmd, 6613, false);
        case 6514:
            return Relay(*room, self, cmd, 6614, false);
        case 6515:
            return Relay(*room, self, cmd, 6615, true);
        case 6516:
            return OnSendFile(conn, *room, self, cmd);
        case 6517:
            return OnInitComplete(conn, *room, self);
        case 6519:
            return Relay(*room, self, cmd, 6619, false);
        case 6520:
            // 6520 asks for the mix parameters and 6521 changes them; both are answered with 6620.
            return OnMixParam(conn, *room, self, cmd, false);
        case 6521:
            return OnMixParam(conn, *room, self, cmd, true);
        case 6522:
            return Relay(*room, self, cmd, 6622, true);
        case 6523:
            return OnCreateGroupRooms(conn, *room, self, cmd);
        case 6524:
            return OnEnterGroupRoom(conn, *room, self, cmd);
        case 6525:
            return OnCloseGroupRooms(conn, *room, self, cmd);
        case 6526:
            return OnBackToMainRoom(conn, *room, self, cmd);
        case 6700:
            return OnRelay(conn, *room, self, cmd);
        default:
            m_ctx.Log().Line(conn.Who() + " ignored command " + std::to_string(id));
            return;
    }
}

// ---------------------------------------------------------------- entry

void RoomServer::RefuseLogin(Connection& conn, int32_t result, std::string const& why) {
    // Leaves the session open and its room state as it is. After a refusal from AcceptLogin the
    // client can therefore send another 6501 on the same session, for instance with the password
    // it was asked for.
    m_ctx.Log().Line(conn.Who() + " room login refused (" + std::to_string(result) + "): " + why);
    auto reply = NewCommand(6601, "1.2");
    AddInt(reply.get(), "Result", result);
    m_ctx.Send(conn.id, *reply);
}

// Checks the login, builds the member and decides between entering and knocking. A session that
// has left a room may log in again; one that is inside or waiting may not.
void RoomServer::OnLogin(Connection& conn, TiXmlElement& cmd) {
    if (conn.roomState == Connection::RoomState::kInRoom ||
        conn.roomState == Connection::RoomState::kKnocking) {
        m_ctx.Log().Line(conn.Who() + " ignored a second room login on the same session");
        return;
    }
    Room* room = nullptr;
    EntryTicket ticket;
    if (!AcceptLogin(conn, cmd, room, ticket)) return;
    Member m = NewMember(conn, cmd, *room, ticket);
    // Set before the knock, because OnClosed finds a waiting user through these two ids if the
    // session ends first.
    conn.roomId = room->id;
    conn.userId = m.userId;
    // The chair walks through the lock; otherwise a locked room without a chair could let nobody
    // in.
    if (room->switches.lock && m.right != kRightChair) return Knock(conn, *room, std::move(m));
    Admit(conn, *room, std::move(m));
}

// Checks room, port and node, ticket, password and space in that order, and answers the first
// failure itself. On success, room and ticket are filled in. The ticket is used up only at the
// very end, so a login refused for its password or a full room can be repeated with the same
// token.
bool RoomServer::AcceptLogin(Connection& conn, TiXmlElement& cmd, Room*& room, EntryTicket& ticket) {
    ServiceState& st = m_ctx.State();
    auto roomId = GetU32(&cmd, "RoomID");
    auto userId = GetU32(&cmd, "UserID");
    std::string token = GetTextOr(&cmd, "Token");
    std::string srvNode = GetTextOr(&cmd, "RoomSrvNodeID");
    room = roomId ? st.FindRoom(*roomId) : nullptr;
    if (!room) {
        RefuseLogin(conn, kResultRoomNotFound, "no room " + (roomId ? std::to_string(*roomId) : "?"));
        return false;
    }
    // A group room may be served at a port of its own, a main room at the common one. A login that
    // arrives at the wrong port or names another node is answered as if the room did not exist.
    uint16_t expectedPort = room->group ? room->port : m_ctx.RoomPort();
    if (conn.localPort != expectedPort || srvNode != room->srvNodeId) {
        RefuseLogin(conn, kResultRoomNotFound,
                    "room " + std::to_string(room->id) + " is served at port " +
                        std::to_string(expectedPort) + " by node \"" + room->srvNodeId + "\", not port " +
                        std::to_string(conn.localPort) + " node \"" + srvNode + "\"");
        return false;
    }
    // The ticket is kept under room and user together, so a token issued for one room does not
    // open another.
    auto ticketIt = userId ? st.tickets.find(ServiceState::TicketKey(room->id, *userId)) : st.tickets.end();
    if (ticketIt == st.tickets.end() || !SecretEquals(token, ticketIt->second.token)) {
        RefuseLogin(conn, kResultNotAdmitted,
                    "no valid entry token for user " + (userId ? std::to_string(*userId) : "?") +
                        " in room " + std::to_string(room->id));
        return false;
    }
    ticket = ticketIt->second;
    // Group rooms ask for no password.
    if (!room->group && !room->password.empty()) {
        // A wrong password asks for the password again, as a missing one
        // does: the client shows its prompt once more, now with the line
        // that says the last try was wrong.
        std::string given = GetTextOr(&cmd, "RoomPassword");
        if (given.empty() || !SecretEquals(given, room->password)) {
            RefuseLogin(conn, kResultRoomPasswordNeeded,
                        given.empty() ? "room password needed" : "wrong room password");
            return false;
        }
    }
    // A user who is already inside is about to replace the old session and takes no extra place.
    // With a limit of 10 and 10 present, that user counts 9 others and gets in, while a newcomer
    // counts 10 and is refused.
    size_t present = room->members.size() - (room->members.count(ticket.userId) ? 1 : 0);
    if (present >= room->maxUsers) {
        RefuseLogin(conn, kResultRoomFull, "room " + std::to_string(room->id) + " is full");
        return false;
    }
    // Asked last, so that a login which fails a real check does not reach the fault rules. The
    // forced refusal keeps the ticket.
    if (auto forced = m_ctx.Faults().Take(FaultKind::kResult, 6601)) {
        RefuseLogin(conn, forced->value, "forced by a fault rule");
        return false;
    }
    // The ticket has done its work; a new entry needs a new room login.
    st.tickets.erase(ticketIt);
    return true;
}

namespace {

// Into a group room: the same person as in the main room.
void CopyPerson(Member& m, Member const& mm) {
    // Rights, seat, share ids and the plain state fields are not copied: in the group room they
    // start fresh, the right coming from the new ticket.
    m.name = mm.name;
    m.displayName = mm.displayName;
    m.level = mm.level;
    m.userType = mm.userType;
    m.sex = mm.sex;
    m.deptId = mm.deptId;
    m.tel = mm.tel;
    m.mobile = mm.mobile;
    m.email = mm.email;
    m.ip = mm.ip;
    m.hasAudio = mm.hasAudio;
    m.audioId = mm.audioId;
    m.audioName = mm.audioName;
    m.videos = mm.videos;
}

// Sets user type 1, the mark of a registered user; OnEnterGroupRoom reads it back when it issues a
// ticket for a group room.
void CopyAccount(Member& m, AccountConfig const& a) {
    m.name = a.name;
    m.displayName = a.displayName;
    m.level = a.level;
    m.sex = a.sex;
    m.tel = a.tel;
    m.mobile = a.mobile;
    m.email = a.email;
    m.deptId = a.deptId;
    m.userType = 1;
}

}  // namespace

// Takes the person's details from the first source that has them: the main room's record when
// entering a group room, then the account of a registered user, then the name given in the login.
// Identity and right come from the ticket, not from the command.
Member RoomServer::NewMember(Connection& conn, TiXmlElement& cmd, Room& room, EntryTicket const& ticket) {
    Member m;
    m.userId = ticket.userId;
    m.connId = conn.id;
    // The base right is what the user falls back to after giving up or losing the chair; right
    // itself changes during the meeting.
    m.right = m.baseRight = ticket.right;
    m.terminalType = GetIntOr(&cmd, "TerminalType", 1);
    m.nodeId = m_ctx.Config().frontNodeId;
    Room* main = MainRoomOf(room);
    auto mainIt = (room.group && main) ? main->members.find(ticket.userId) : decltype(main->members.end()){};
    // A user who has meanwhile left the main room is not found here and is described by account or
    // nickname instead.
    if (room.group && main && mainIt != main->members.end()) {
        CopyPerson(m, mainIt->second);
    } else if (AccountConfig const* a =
                   ticket.registered ? m_ctx.Config().FindAccount(ticket.userId) : nullptr) {
        CopyAccount(m, *a);
    } else {
        std::string nick = GetTextOr(&cmd, "UserName");
        m.name = nick;
        // Without a nickname, user 7 is shown as "Guest 7" while the plain name stays empty.
        m.displayName = nick.empty() ? "Guest " + std::to_string(ticket.userId) : nick;
        m.userType = 0;
    }
    m.ip = m.ip.empty() ? "127.0.0.1" : m.ip;
    return m;
}

void RoomServer::Knock(Connection& conn, Room& room, Member m) {
    // A locked room: the user waits until the chair decides.
    conn.roomState = Connection::RoomState::kKnocking;
    // The whole member is kept with the knock, because the ticket is already used up and Admit
    // needs the record later.
    Knocker k{conn.id, m};
    auto old = room.knocking.find(m.userId);
    // One user waits at most once per room. Should the old session's close be reported after the
    // new entry is stored, the connection check in OnClosed keeps it from removing the new knock.
    if (old != room.knocking.end() && old->second.connId != conn.id)
        m_ctx.Close(old->second.connId, CloseMode::kBye, "replaced by a new knock of the same user");
    room.knocking[m.userId] = k;
    // Tells the client to wait: the real 6601 follows when the chair decides, the room is unlocked
    // or it is closed.
    auto wait = NewCommand(6617);
    m_ctx.Send(conn.id, *wait);
    NotifyKnock(room, k, 1);
}

// Online is 1 while the user is waiting and 0 when the user has gone away again before a decision.
void RoomServer::NotifyKnock(Room& room, Knocker const& knocker, int online) {
    auto knock = NewCommand(6604);
    AddInt(knock.get(), "UserID", knocker.member.userId);
    AddText(knock.get(), "DisplayName", knocker.member.displayName);
    AddInt(knock.get(), "Online", online);
    SendToChair(room, *knock);
}

// Puts the user in the room, whether straight from the login, after the chair's consent or on
// unlocking. The member is not ready yet, so it misses broadcasts until InitComplete, and the
// others hear of it only then.
void RoomServer::Admit(Connection& conn, Room& room, Member member) {
    auto old = room.members.find(member.userId);
    if (old != room.members.end() && old->second.connId != conn.id) {
        // The same user enters again (a second client or a new session after
        // a lost one): the old session goes.
        uint32_t oldConn = old->second.connId;
        // Removed before the close: the old session is then marked as left, so its OnClosed does
        // not announce the departure a second time or take the new member out. It also clears the
        // chair if the old session held it.
        RemoveMember(room, member.userId, true);
        m_ctx.Close(oldConn, CloseMode::kBye, "replaced by a new login of the same user");
    }
    // The user may have been waiting as well; being inside ends that.
    room.knocking.erase(member.userId);
    // The meeting's clock starts with the first to enter an empty room.
    if (room.members.empty()) room.startTime = m_ctx.WallSeconds();
    conn.roomState = Connection::RoomState::kInRoom;
    conn.roomId = room.id;
    conn.userId = member.userId;
    auto& m = room.members[member.userId] = std::move(member);
    // Done before the reply, so that a former chair is demoted and the reply shows the final
    // right.
    if (m.right == kRightChair) SetChair(room, m);
    SendLoginReply(conn, room, m);
    m_ctx.Log().Line(conn.Who() + " user " + std::to_string(m.userId) + " entered room " +
                     std::to_string(room.id) + " (" + std::to_string(room.members.size()) + " present)");
}

// Gives the client everything it needs to start: the room and its switches, the user's own record
// and the entries for the other servers. The other members are not in it; they follow in a 6602
// after InitComplete.
void RoomServer::SendLoginReply(Connection& conn, Room& room, Member const& m) {
    auto reply = NewCommand(6601, "1.2");
    TiXmlElement* r = reply.get();
    AddInt(r, "Result", kResultOk);
    AddText(r, "UserSrvNodeID", room.srvNodeId);
    TiXmlElement* info = AddChild(r, "RoomInfo");
    AddText(info, "Name", room.name);
    for (auto const& f : kSwitchFields) AddInt(info, f.name, room.switches.*f.field);
    AddInt(info, "StartTime", room.startTime);
    // Both times come from the service's clock, so the client can work out the meeting's length
    // whatever its own clock says: a start of 1000 and a current time of 1600 mean 600 seconds.
    AddInt(info, "CurTime", m_ctx.WallSeconds());
    TiXmlElement* features = AddChild(info, "RoomConfig");
    for (auto const& [name, value] : room.features) AddInt(features, name.c_str(), value);
    TiXmlElement* user = AddChild(r, "UserInfo");
    AddInt(user, "Right", m.right);
    AddText(user, "DisplayName", m.displayName);
    AddInt(user, "UserLevel", m.level);
    AddInt(user, "SeatList", m.seat);
    AddText(user, "UserNodeID", m.nodeId);
    AddText(user, "DeptID", m.deptId);
    AddText(user, "UserIP", m.ip);
    AddInt(user, "Sex", m.sex);
    AddText(user, "Tel", m.tel);
    AddText(user, "Mobile", m.mobile);
    AddText(user, "EMail", m.email);
    AddInt(user, "CallRight", 0);
    AddInt(user, "BuyServer", 0);
    // The room's files are on the file server.
    TiXmlElement* files = AddChild(r, "FilesServer");
    AddInt(files, "AppID", m_ctx.Config().fileAppId);
    AddText(files, "Addr", "TCP:" + m_ctx.Config().host + ":" + std::to_string(m_ctx.FilePort()));
    // The room's shared whiteboard document, on the whiteboard server.
    WhiteboardServer::EnsureTicket(room);
    TiXmlElement* wb = AddChild(r, "WBDoc");
    AddInt(wb, "AppID", m_ctx.Config().wbAppId);
    AddInt(wb, "CheckCode", room.wbCheckCode);
    AddText(wb, "Addr", "TCP:" + m_ctx.Config().host + ":" + std::to_string(m_ctx.FilePort()));
    AddText(wb, "Guid", room.wbGuid);
    // Shared screens are watched through the sharing relay, beside the files.
    GUID relay{};
    uint32_t check = 0;
    // The element is left out when there is no sharing entry for the room, and likewise the media
    // server's below when its port is 0.
    if (m_ctx.SharingEntry(room.id, relay, check)) {
        TiXmlElement* vnc = AddChild(r, "VNCServer");
        AddInt(vnc, "AppID", m_ctx.Config().sharingAppId);
        AddInt(vnc, "CheckCode", check);
        AddText(vnc, "Addr", "TCP:" + m_ctx.Config().host + ":" + std::to_string(m_ctx.FilePort()));
        WXmlParser_AddFieldValue(vnc, "Guid", relay);
    }
    if (m_ctx.MediaPort() != 0) AppendMediaServer(m_ctx, room, m.userId, r);
    m_ctx.Send(conn.id, *reply);
}

// The User element of a 6602, the same for the full list and for the announcement of one newcomer,
// so both give a client the same record.
void RoomServer::AppendUser(TiXmlElement* parent, Member const& m) const {
    TiXmlElement* u = AddChild(parent, "User");
    AddInt(u, "UserID", m.userId);
    AddInt(u, "Right", m.right);
    AddInt(u, "UserLevel", m.level);
    AddInt(u, "SeatList", m.seat);
    AddText(u, "Name", m.name);
    AddText(u, "DisplayName", m.displayName);
    AddInt(u, "DataState", m.dataState);
    AddInt(u, "VNCState", m.vncState);
    AddInt(u, "GroupState", m.groupState);
    AddInt(u, "WBMarkState", m.wbMarkState);
    AddText(u, "UserNodeID", m.nodeId);
    AddText(u, "DeptID", m.deptId);
    AddText(u, "UserIP", m.ip);
    AddText(u, "Tel", m.tel);
    AddText(u, "Mobile", m.mobile);
    AddText(u, "EMail", m.email);
    AddInt(u, "Sex", m.sex);
    AddInt(u, "UserType", m.userType);
    // Audio, and the private talk below, appear only after the member has reported them; without
    // the flag the fields hold no real device or partner.
    if (m.hasAudio) {
        TiXmlElement* a = AddChild(u, "Audio");
        AddInt(a, "ID", m.audioId);
        AddText(a, "Name", m.audioName);
        AddInt(a, "State", m.audioState);
    }
    for (auto const& [id, v] : m.videos) {
        TiXmlElement* e = AddChild(u, "Video");
        AddInt(e, "ID", v.id);
        AddText(e, "Name", v.name);
        AddInt(e, "State", v.state);
    }
    if (m.hasPrivateTalk) {
        TiXmlElement* p = AddChild(u, "PrivateTalk");
        AddInt(p, "DstUserID", m.privateTalkDst);
        AddInt(p, "State", m.privateTalkState);
    }
    AddInt(u, "AudioShareID", m.audioShareId);
    AddInt(u, "VideoShareID", m.videoShareId);
    AddInt(u, "AudioOutMute", m.audioOutMute);
    AddInt(u, "TerminalType", m.terminalType);
    AddInt(u, "EnableChat", m.enableChat);
}

// Sends the members in as many 6602 commands as the size budget requires. Members who are still
// loading are listed too, and come again in their own announcement when they are ready.
void RoomServer::SendUserList(Connection& conn, Room& room, Member const& self) {
    // With the split fault each user goes out in a command of its own, which makes a client handle
    // a list in parts.
    bool oneEach = m_ctx.Faults().Take(FaultKind::kSplit, 6517).has_value();
    auto list = NewCommand(6602);
    size_t budget = PrintCommand(*list).size();
    int inList = 0;
    for (auto const& [id, m] : room.members) {
        if (id == self.userId) continue;
        // Measured alone, then moved into the list.
        TiXmlElement holder("cmd");
        AppendUser(&holder, m);
        size_t size = PrintCommand(*holder.FirstChildElement()).size();
        // Say the budget is 1000, the empty command 100 and each user 400: two users make 900, the
        // third would make 1300 and opens a new list. The inList test lets a user larger than the
        // budget travel alone instead of sending an empty list first.
        if (inList > 0 && (oneEach || budget + size > kUserListBudget)) {
            m_ctx.Send(conn.id, *list);
            list = NewCommand(6602);
            budget = PrintCommand(*list).size();
            inList = 0;
        }
        // TinyXML inserts a copy, so the element may vanish with its holder at the end of the
        // round.
        list->InsertEndChild(*holder.FirstChildElement());
        budget += size;
        ++inList;
    }
    // Also an empty list is sent: it tells the client the room is in sync.
    m_ctx.Send(conn.id, *list);
}

// The client has finished loading: it gets the list of the others, and the others get its record.
// Doing this twice would announce the user again, hence the check.
void RoomServer::OnInitComplete(Connection& conn, Room& room, Member& self) {
    if (self.ready) {
        m_ctx.Log().Line(conn.Who() + " repeated InitComplete ignored");
        return;
    }
    // From here on broadcasts and addressed commands reach this member. The list is sent next, so
    // it arrives before anything that is broadcast later.
    self.ready = true;
    SendUserList(conn, room, self);
    auto announce = NewCommand(6602);
    AppendUser(announce.get(), self);
    SendToAll(room, *announce, self.userId);
    if (!room.welcome.empty()) {
        auto notice = NewCommand(6618);
        AddInt(notice.get(), "Type", 1);
        AddText(notice.get(), "Msg", room.welcome);
        m_ctx.Send(conn.id, *notice);
    }
    // SendToChair dropped the knocks that came while this chair was still loading, so those still
    // waiting are reported now.
    if (room.chairId == self.userId)
        for (auto const& [id, k] : room.knocking) NotifyKnock(room, k, 1);
}

// The chair's answer to a knock. Admitting continues where OnLogin stopped; refusing sends the
// 6601 that the client has been waiting for.
void RoomServer::OnAllowKnock(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    if (!RequireChair(conn, room, self, 6504)) return;
    auto userId = GetU32(&cmd, "UserID");
    auto it = userId ? room.knocking.find(*userId) : room.knocking.end();
    if (it == room.knocking.end()) {
        m_ctx.Log().Line(conn.Who() + " 6504 for a user who is not knocking");
        return;
    }
    // Copied, because the erase on the next line destroys the entry.
    Knocker k = it->second;
    room.knocking.erase(it);
    Connection* kc = m_ctx.State().FindConnection(k.connId);
    if (!kc) return;
    // A missing Allow counts as a refusal.
    if (GetIntOr(&cmd, "Allow", 0) != 0) {
        Admit(*kc, room, k.member);
    } else {
        // Ends the waiting state, so that OnLogin will listen to this session again.
        kc->roomState = Connection::RoomState::kLeft;
        RefuseLogin(*kc, kResultKnockRefused, "the chair refused user " + std::to_string(k.member.userId));
    }
}

void RoomServer::AdmitAllKnocking(Room& room) {
    // Taken out of the room first, since Admit erases from room.knocking and would disturb a loop
    // over it. The clear gives the moved-from map a defined empty state.
    auto knocking = std::move(room.knocking);
    room.knocking.clear();
    for (auto& [id, k] : knocking)
        if (Connection* kc = m_ctx.State().FindConnection(k.connId)) Admit(*kc, room, k.member);
}

// ---------------------------------------------------------------- leaving

void RoomServer::RemoveMember(Room& room, uint32_t userId, bool tellOthers) {
    // Takes a member out, frees the chair and tells the rest with 6605, unless the whole room is
    // closing. Any reference to the member is dead afterwards. Calling it for a user who is not
    // there does nothing.
    auto it = room.members.find(userId);
    if (it == room.members.end()) return;
    // The session may belong to another room by now; its state is then left alone.
    if (Connection* c = m_ctx.State().FindConnection(it->second.connId))
        if (c->roomId == room.id) c->roomState = Connection::RoomState::kLeft;
    room.members.erase(it);
    // The chair stays vacant; no one moves up until somebody asks for it or enters with the chair
    // right.
    if (room.chairId == userId) room.chairId = 0;
    if (tellOthers) {
        auto leave = NewCommand(6605);
        AddInt(leave.get(), "UserID", userId);
        // Sent after the erase, so the leaving user does not get it.
        SendToAll(room, *leave);
    }
    m_ctx.Log().Line("room " + std::to_string(room.id) + ": user " + std::to_string(userId) + " left (" +
                     std::to_string(room.members.size()) + " present)");
}

// A session has ended. Its user leaves the room or the waiting list, but only if the record still
// belongs to this connection: after a replacement the same user id stands for the newer session.
void RoomServer::OnClosed(Connection& conn) {
    Room* room = m_ctx.State().FindRoom(conn.roomId);
    if (!room) return;
    if (conn.roomState == Connection::RoomState::kKnocking) {
        auto it = room->knocking.find(conn.userId);
        if (it != room->knocking.end() && it->second.connId == conn.id) {
            Knocker k = it->second;
            room->knocking.erase(it);
            // Withdraws the knock at the chair, who would otherwise go on seeing a user who cannot
            // be admitted.
            NotifyKnock(*room, k, 0);
        }
    } else if (conn.roomState == Connection::RoomState::kInRoom) {
        auto it = room->members.find(conn.userId);
        if (it != room->members.end() && it->second.connId == conn.id) RemoveMember(*room, conn.userId, true);
    }
    conn.roomState = Connection::RoomState::kLeft;
}

void RoomServer::OnLogout(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    auto userId = GetU32(&cmd, "UserID");
    if (userId && *userId != self.userId)
        m_ctx.Log().Line(conn.Who() + " logout names user " + std::to_string(*userId) +
                         "; the session's user leaves");
    // The session's own user leaves, whatever the command names. The connection stays open, and
    // self is invalid after this call.
    RemoveMember(room, self.userId, true);
}

// Removes a user at the chair's request. From the main room the user is also taken out of its
// group rooms; from inside a group room the kick covers that room alone.
void RoomServer::OnKick(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    if (!RequireChair(conn, room, self, 6506)) return;
    auto target = GetU32(&cmd, "UserID");
    // Zero stands for no user, and the chair cannot remove itself this way.
    if (!target || *target == 0 || *target == self.userId || !room.members.count(*target)) {
        m_ctx.Log().Line(conn.Who() + " kick of a user who is not here");
        return;
    }
    uint32_t operatorId = self.userId;
    auto kicked = NewCommand(6606);
    AddInt(kicked.get(), "KickID", *target);
    AddInt(kicked.get(), "UserID", operatorId);
    // Only the kicked user learns of the kick; the others see a user leave.
    m_ctx.Send(room.members[*target].connId, *kicked);
    Room* main = MainRoomOf(room);
    if (main && !room.group) {
        for (uint32_t gid : main->groupIds) {
            Room* g = m_ctx.State().FindRoom(gid);
            if (!g || !g->members.count(*target)) continue;
            // The group room has a session of its own, which needs the notice too. It is sent
            // before the removal, while the connection id is still on record.
            m_ctx.Send(g->members[*target].connId, *kicked);
            RemoveMember(*g, *target, true);
        }
    }
    RemoveMember(room, *target, true);
}

// Brings a main room back to its configured state for the next meeting, so a lock or chat ban set
// during this one does not last. Admit sets the start time again when the next user enters.
void RoomServer::ResetRoom(Room& room) {
    if (RoomConfigEntry const* rc = m_ctx.Config().FindRoom(room.id)) room.switches = rc->switches;
    room.chairId = 0;
    room.mix = MixParams{};
    room.startTime = 0;
}

// Ends the whole conference, also when the chair sends the command from a group room: first
// everyone is told and removed, then the group rooms are destroyed and the main room is reset.
void RoomServer::OnCloseRoom(Room& room, Member& self, TiXmlElement& cmd) {
    Room* main = MainRoomOf(room);
    if (!main) return;
    auto closed = NewCommand(6607);
    AddInt(closed.get(), "Reason", GetIntOr(&cmd, "Reason", 0));
    // The last use of self, as the loop below removes its record.
    m_ctx.Log().Line("room " + std::to_string(main->id) + " closed by user " + std::to_string(self.userId));
    std::vector<Room*> rooms;
    for (uint32_t gid : main->groupIds)
        if (Room* g = m_ctx.State().FindRoom(gid)) rooms.push_back(g);
    rooms.push_back(main);
    for (Room* r : rooms) {
        // Sent directly rather than through SendToAll, so that members who are still loading hear
        // of the end as well.
        for (auto& [id, m] : r->members) m_ctx.Send(m.connId, *closed);
        for (auto& [id, k] : r->knocking) {
            if (Connection* kc = m_ctx.State().FindConnection(k.connId)) {
                kc->roomState = Connection::RoomState::kLeft;
                // Waiting users have had no login reply yet, so they get a refusal instead of the
                // 6607.
                RefuseLogin(*kc, kResultKnockRefused, "the room was closed");
            }
        }
        r->knocking.clear();
        // RemoveMember erases from the map, so the ids are listed first. The others are not told
        // of single departures, since all of them are leaving.
        std::vector<uint32_t> ids;
        for (auto& [id, m] : r->members) ids.push_back(id);
        for (uint32_t id : ids) RemoveMember(*r, id, false);
    }
    // A copy, because CloseGroupRoom takes its id out of main->groupIds during the loop. The
    // reference room may be one of those destroyed here; main stays.
    std::vector<uint32_t> groups = main->groupIds;
    for (uint32_t gid : groups)
        if (Room* g = m_ctx.State().FindRoom(gid)) CloseGroupRoom(*g, nullptr);
    ResetRoom(*main);
}

// ---------------------------------------------------------------- states

void RoomServer::OnUserAvInfo(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    // A user describes only its own devices; not even the chair may do it for others.
    auto userId = GetU32(&cmd, "UserID");
    if (!userId || *userId != self.userId) {
        m_ctx.Log().Line(conn.Who() + " 6508 for another user dropped");
        return;
    }
    if (TiXmlElement* a = Child(&cmd, "Audio")) {
        self.hasAudio = true;
        // An attribute that is missing keeps its former value, so a client can send just what
        // changed.
        self.audioId = GetIntOr(a, "ID", self.audioId);
        self.audioName = GetTextOr(a, "Name", self.audioName);
    }
    for (TiXmlElement* v = Child(&cmd, "Video"); v; v = v->NextSiblingElement("Video")) {
        auto id = GetInt(v, "ID");
        if (!id) continue;
        int op = GetIntOr(v, "Operation", 1);
        // Operations 1 and 2 add or update the camera, anything else removes it. For a new camera
        // the map makes the entry on access. Without an Operation the entry is stored as 1.
        if (op == 1 || op == 2) {
            VideoState& vs = self.videos[*id];
            vs.id = *id;
            vs.operation = op;
            vs.name = GetTextOr(v, "Name", vs.name);
        } else {
            self.videos.erase(*id);
        }
    }
    Relay(room, self, cmd, 6608, false);
}

// Stores the state changes that a member reports, or that the main chair makes for someone else,
// and broadcasts the command as 6609. The record kept here is what users entering later are shown.
void RoomServer::OnUserState(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    auto userId = GetU32(&cmd, "UserID");
    if (!userId || (*userId != self.userId && !IsMainChair(room, self.userId))) {
        m_ctx.Log().Line(conn.Who() + " 6509 for another user refused: the sender is not the chair");
        return;
    }
    auto targetIt = room.members.find(*userId);
    if (targetIt == room.members.end()) {
        m_ctx.Log().Line(conn.Who() + " 6509 for user " + std::to_string(*userId) + " who is not here");
        return;
    }
    Member& t = targetIt->second;
    // Fields the command leaves out keep their value.
    for (auto const& f : kStateFields)
        if (auto v = GetInt(&cmd, f.name)) t.*f.field = *v;
    auto out = CopyAs(cmd, 6609);
    // Taken from the outgoing copy, because an element is changed in it: OptUserID is set to the
    // session's user in place of whatever the command said.
    if (TiXmlElement* p = Child(out.get(), "PrivateTalk")) {
        t.hasPrivateTalk = true;
        t.privateTalkDst = GetU32(p, "DstUserID").value_or(0);
        t.privateTalkState = GetIntOr(p, "State", 0);
        // The readers need to know who asked for the private talk.
        RemoveElements(p, "OptUserID");
        AddInt(p, "OptUserID", self.userId);
    }
    if (TiXmlElement* v = Child(&cmd, "Video")) {
        if (auto id = GetInt(v, "ID")) {
            auto vit = t.videos.find(*id);
            // The state of a camera that was not reported by 6508 is not stored, though the
            // broadcast still carries it.
            if (vit != t.videos.end()) vit->second.state = GetIntOr(v, "State", vit->second.state);
        }
    }
    if (TiXmlElement* a = Child(&cmd, "Audio")) {
        if (auto s = GetInt(a, "State")) t.audioState = *s;
        if (auto id = GetInt(a, "ID")) t.audioId = *id;
    }
    if (TiXmlElement* info = Child(&cmd, "Info")) {
        t.sex = GetIntOr(info, "Sex", t.sex);
        t.displayName = GetTextOr(info, "DisplayName", t.displayName);
        t.tel = GetTextOr(info, "Tel", t.tel);
        t.mobile = GetTextOr(info, "Mobile", t.mobile);
        t.email = GetTextOr(info, "EMail", t.email);
    }
    // The sender changes its own record only from this echo, so it goes to
    // everyone, the sender included.
    SendToAll(room, *out);
    // Told after the new ids are stored, because the media server stops whatever the member no
    // longer announces. The presence of the element is enough, even if the value is unchanged.
    if (Child(&cmd, "AudioShareID") || Child(&cmd, "VideoShareID"))
        m_ctx.MediaShareChanged(room.id, t.userId);
}

// Changes the switches the command names and broadcasts just those in a 6610; names that are not
// in the table are neither stored nor passed on.
void RoomServer::OnRoomSwitch(Room& room, Member&, TiXmlElement& cmd) {
    // Noted before the loop, which may overwrite the lock.
    bool wasLocked = room.switches.lock != 0;
    auto out = NewCommand(6610);
    for (auto const& f : kSwitchFields) {
        if (auto v = GetInt(&cmd, f.name)) {
            room.switches.*f.field = *v;
            AddInt(out.get(), f.name, *v);
        }
    }
    SendToAll(room, *out);
    // Going from locked to unlocked leaves nothing to decide, so everyone waiting is let in.
    // Setting 0 on a room that was open does nothing here.
    if (wasLocked && room.switches.lock == 0) AdmitAllKnocking(room);
}

// Keeps a room to one chair: the former one is demoted and that is broadcast. The new chair's
// right is not announced here; OnReqChairRight does it with a 6609, Admit through the login reply
// and the later 6602.
void RoomServer::SetChair(Room& room, Member& member) {
    if (room.chairId != 0 && room.chairId != member.userId) {
        auto prev = room.members.find(room.chairId);
        if (prev != room.members.end()) {
            Member& p = prev->second;
            // A chair who took over with the password returns to the right from the ticket. One
            // whose ticket already said chair becomes an attendee, as the base right would leave
            // two chairs.
            p.right = p.baseRight == kRightChair ? kRightAttendee : p.baseRight;
            auto right = NewCommand(6609);
            AddInt(right.get(), "UserID", p.userId);
            AddInt(right.get(), "Right", p.right);
            SendToAll(room, *right);
        }
    }
    member.right = kRightChair;
    room.chairId = member.userId;
}

// Takes or gives up the chair. The asker gets the result in 6611, then the room learns the
// resulting right from a 6609.
void RoomServer::OnReqChairRight(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    // A command without ChairRight counts as asking for the chair.
    int want = GetIntOr(&cmd, "ChairRight", 1);
    auto reply = NewCommand(6611);
    AddInt(reply.get(), "ChairRight", want);
    if (want != 0) {
        std::string const& expected = m_ctx.Config().chairPassword;
        std::string given = GetTextOr(&cmd, "ChairPwd");
        // With no chair password configured, nobody can take the chair this way; an empty entry
        // does not match an empty setting.
        if (expected.empty() || !SecretEquals(given, expected)) {
            m_ctx.Log().Line(conn.Who() + " chair request of user " + std::to_string(self.userId) +
                             " refused");
            AddInt(reply.get(), "Result", kResultChairPasswordWrong);
            m_ctx.Send(conn.id, *reply);
            return;
        }
        SetChair(room, self);
    } else {
        // Giving up a chair one does not hold changes nothing, but is still answered with success.
        if (self.right == kRightChair) {
            self.right = self.baseRight == kRightChair ? kRightAttendee : self.baseRight;
            room.chairId = 0;
        }
    }
    AddInt(reply.get(), "Result", kResultOk);
    m_ctx.Send(conn.id, *reply);
    auto right = NewCommand(6609);
    AddInt(right.get(), "UserID", self.userId);
    AddInt(right.get(), "Right", self.right);
    SendToAll(room, *right);
    // The knocks so far were shown to the former chair or to nobody, so the new one gets those
    // still waiting.
    if (self.right == kRightChair)
        for (auto const& [id, k] : room.knocking) NotifyKnock(room, k, 1);
}

// ---------------------------------------------------------------- chat, files, relays

void RoomServer::OnChat(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    // The sender must name itself correctly and an addressee must be present: 0 means everyone,
    // any other id a private line. A private line to someone who is not in the room is just logged
    // by SendTo.
    auto src = GetU32(&cmd, "SrcUserID");
    auto dst = GetU32(&cmd, "DstUserID");
    if (!src || *src != self.userId || !dst) {
        m_ctx.Log().Line(conn.Who() + " chat with a wrong or missing sender or addressee dropped");
        return;
    }
    auto out = CopyAs(cmd, 6612);
    // No echo: the sender shows its own line at once.
    if (*dst == 0)
        SendToAll(room, *out, self.userId);
    else
        SendTo(room, *dst, *out);
}

// Passes a file offer to the listed users. The others on the list are not shown to a receiver,
// since only the FileInfo is copied.
void RoomServer::OnSendFile(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    TiXmlElement* info = Child(&cmd, "FileInfo");
    TiXmlElement* dst = Child(&cmd, "DstUser");
    if (!info || !dst) {
        m_ctx.Log().Line(conn.Who() + " file offer without FileInfo or DstUser dropped");
        return;
    }
    auto out = NewCommand(6616);
    // Taken from the session, so the offer carries the real sender whatever the command contained.
    AddInt(out.get(), "SrcUserID", self.userId);
    out->InsertEndChild(*info);
    for (TiXmlElement* u = dst->FirstChildElement("UserID"); u; u = u->NextSiblingElement("UserID")) {
        int id = 0;
        // An entry without a readable number is skipped and the rest are still served, as in the
        // other user lists.
        if (u->QueryIntAttribute("val", &id) != TIXML_SUCCESS) continue;
        if (static_cast<uint32_t>(id) != self.userId) SendTo(room, static_cast<uint32_t>(id), *out);
    }
}

// Answers a question about the mix parameters or applies a change to them. The 6620 holds the
// complete set either way, so a change of the bitrate alone still gives every receiver the full
// picture.
void RoomServer::OnMixParam(Connection& conn, Room& room, Member&, TiXmlElement& cmd, bool set) {
    MixParams& p = room.mix;
    if (set) {
        if (TiXmlElement* a = Child(&cmd, "Audio")) {
            // The present value is the default, so attributes left out stay as they are.
            p.audioFecType = GetIntOr(a, "FecType", p.audioFecType);
            p.audioEncoderId = GetIntOr(a, "EncoderID", p.audioEncoderId);
        }
        if (TiXmlElement* v = Child(&cmd, "Video")) {
            p.width = GetIntOr(v, "Width", p.width);
            p.height = GetIntOr(v, "Height", p.height);
            p.frameRate = GetIntOr(v, "FrameRate", p.frameRate);
            p.videoEncoderId = GetIntOr(v, "EncoderID", p.videoEncoderId);
            p.encoderMode = GetIntOr(v, "EncoderMode", p.encoderMode);
            p.bitrate = GetIntOr(v, "Bitrate", p.bitrate);
            p.vbrQuality = GetIntOr(v, "VBRQuality", p.vbrQuality);
            p.keyFrameInterval = GetIntOr(v, "KeyFrameInterval", p.keyFrameInterval);
        }
    }
    auto out = NewCommand(6620);
    TiXmlElement* a = AddChild(out.get(), "Audio");
    AddInt(a, "FecType", p.audioFecType);
    AddInt(a, "EncoderID", p.audioEncoderId);
    TiXmlElement* v = AddChild(out.get(), "Video");
    AddInt(v, "Width", p.width);
    AddInt(v, "Height", p.height);
    AddInt(v, "FrameRate", p.frameRate);
    AddInt(v, "EncoderID", p.videoEncoderId);
    AddInt(v, "EncoderMode", p.encoderMode);
    AddInt(v, "Bitrate", p.bitrate);
    AddInt(v, "VBRQuality", p.vbrQuality);
    AddInt(v, "KeyFrameInterval", p.keyFrameInterval);
    // A change concerns everyone; a question only the one who asked.
    if (set)
        SendToAll(room, *out);
    else
        m_ctx.Send(conn.id, *out);
}

// Carries a message between clients without reading it; the command goes out unchanged, still as
// 6700. The sender must name itself, as with chat.
void RoomServer::OnRelay(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    auto src = GetU32(&cmd, "SrcUserID");
    TiXmlElement* msg = Child(&cmd, "msg");
    if (!src || *src != self.userId || !msg) {
        m_ctx.Log().Line(conn.Who() + " relay with a wrong or missing sender or without msg dropped");
        return;
    }
    // A list takes precedence: DstUserID is not read when there is one, and an empty list reaches
    // nobody. The sender is skipped if it names itself.
    if (TiXmlElement* list = Child(&cmd, "DstUserList")) {
        for (TiXmlElement* u = list->FirstChildElement("UserID"); u; u = u->NextSiblingElement("UserID")) {
            int id = 0;
            if (u->QueryIntAttribute("val", &id) == TIXML_SUCCESS && static_cast<uint32_t>(id) != self.userId)
                SendTo(room, static_cast<uint32_t>(id), cmd);
        }
        return;
    }
    auto dst = GetU32(&cmd, "DstUserID");
    if (!dst) {
        m_ctx.Log().Line(conn.Who() + " relay without an addressee dropped");
        return;
    }
    // As in chat, 0 addresses everyone but the sender.
    if (*dst == 0)
        SendToAll(room, cmd, self.userId);
    else
        SendTo(room, *dst, cmd);
}

// Lists the accounts that belong to the room but are not in it. Group rooms have no configured
// membership, so their answer is empty, but it is sent so that the client is not left waiting.
void RoomServer::OnReqOfflines(Connection& conn, Room& room, Member&) {
    auto out = NewCommand(6603);
    RoomConfigEntry const* rc = room.group ? nullptr : m_ctx.Config().FindRoom(room.id);
    if (rc) {
        for (auto const& a : m_ctx.Config().accounts) {
            if (room.members.count(a.id)) continue;
            // An empty member list means the room is open to every account; otherwise the
            // account's name must be on it.
            if (!rc->members.empty() &&
                std::find(rc->members.begin(), rc->members.end(), a.name) == rc->members.end())
                continue;
            TiXmlElement* u = AddChild(out.get(), "User");
            AddInt(u, "UserID", a.id);
            AddInt(u, "Right", a.right);
            AddInt(u, "UserLevel", a.level);
            AddInt(u, "SeatList", 0);
            AddText(u, "Name", a.name);
            AddText(u, "DisplayName", a.displayName);
            AddText(u, "UserNodeID", m_ctx.Config().frontNodeId);
            AddText(u, "DeptID", a.deptId);
            AddText(u, "Tel", a.tel);
            AddText(u, "Mobile", a.mobile);
            AddText(u, "EMail", a.email);
            AddInt(u, "Sex", a.sex);
        }
    }
    m_ctx.Send(conn.id, *out);
}

// Lets other parts of the service show a notice in a room. False means that the room does not
// exist; true does not say that anyone was there to read it, as only ready members get it.
bool RoomServer::SendSystemNotice(uint32_t roomId, int type, std::string const& text) {
    Room* room = m_ctx.State().FindRoom(roomId);
    if (!room) return false;
    auto notice = NewCommand(6618);
    AddInt(notice.get(), "Type", type);
    AddText(notice.get(), "Msg", text);
    SendToAll(*room, *notice);
    return true;
}

}  // namespace LOCALSERVICE
