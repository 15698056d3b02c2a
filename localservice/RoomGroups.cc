// The room server's group rooms: a chair opens them on endpoints of their
// own, members move in and back, and closing them brings everyone back.
#include "localservice/RoomServer.h"

#include <tinyxml.h>

#include <algorithm>

#include "framecore/xmlprotocolparser/WXmlParser.h"

namespace LOCALSERVICE {

namespace {

// The first group room id; ids already taken by configured rooms are skipped.
constexpr uint32_t kFirstGroupRoomId = 900001;

}  // namespace

// Makes one group room for each RoomInfo of the command and answers with a single 6623 that
// carries the ids given here. A command without any RoomInfo still sends an empty 6623. Group
// rooms do not nest: a 6523 sent from inside one is dropped before the chair check.
void RoomServer::OnCreateGroupRooms(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    if (room.group) {
        m_ctx.Log().Line(conn.Who() + " 6523 in a group room ignored");
        return;
    }
    if (!RequireChair(conn, room, self, 6523)) return;
    ServiceState& st = m_ctx.State();
    auto out = NewCommand(6623);
    for (TiXmlElement* ri = cmd.FirstChildElement("RoomInfo"); ri; ri = ri->NextSiblingElement("RoomInfo")) {
        // Zero means that no group id has been given yet. The counter moves on with every room
        // made, so closing 900001 does not make the next room take that id again.
        if (st.nextGroupId == 0) st.nextGroupId = kFirstGroupRoomId;
        while (st.rooms.count(st.nextGroupId)) ++st.nextGroupId;
        Room g;
        g.id = st.nextGroupId++;
        g.group = true;
        g.parentId = room.id;
        g.name = GetTextOr(ri, "Theme", "Group " + std::to_string(g.id));
        g.switches = room.switches;
        // The switches are inherited except the lock: in a locked group room, members without the
        // chair right would end up knocking instead of entering.
        g.switches.lock = 0;
        g.features = room.features;
        size_t ports = m_ctx.GroupPortCount();
        // Ports are dealt out in turn: with two of them, counts 0, 1, 2 give the first, the second
        // and the first again. Without group ports the room shares the main port, and the room id
        // alone tells the logins apart.
        g.port = ports ? m_ctx.GroupPort(st.nextGroupPort++ % ports) : m_ctx.RoomPort();
        g.srvNodeId = room.srvNodeId + "-" + std::to_string(g.id);
        g.maxUsers = static_cast<uint32_t>(GetIntOr(ri, "MaxUserCount", static_cast<int32_t>(room.maxUsers)));
        // A group room holds at most as many users as its parent. A negative count is caught here
        // as well, since the cast turns -1 into 4294967295.
        if (g.maxUsers == 0 || g.maxUsers > room.maxUsers) g.maxUsers = room.maxUsers;
        g.creator = self.userId;
        g.enableJoin = GetIntOr(ri, "EnableJoin", 1);
        g.enableLeave = GetIntOr(ri, "EnableLeave", 1);
        g.startTime = m_ctx.WallSeconds();
        TiXmlElement* info = AddChild(out.get(), "RoomInfo");
        AddInt(info, "RoomID", g.id);
        AddText(info, "Theme", g.name);
        AddInt(info, "Creator", g.creator);
        AddInt(info, "Duration", g.duration);
        AddInt(info, "EnableJoin", g.enableJoin);
        AddInt(info, "EnableLeave", g.enableLeave);
        AddInt(info, "MaxUserCount", g.maxUsers);
        room.groupIds.push_back(g.id);
        m_ctx.Log().Line("room " + std::to_string(room.id) + ": group room " + std::to_string(g.id) +
                         " at port " + std::to_string(g.port));
        // The move comes last because the reply and the log line above still read g.
        st.rooms[g.id] = std::move(g);
    }
    SendToAll(room, *out);
}

// Moves nobody by itself: each accepted user gets an entry ticket and a 6624 with the token and
// address, and the client then logs in to the group room with 6501, where AcceptLogin looks the
// ticket up. The sender may be in the main room or in one of its group rooms.
void RoomServer::OnEnterGroupRoom(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    Room* main = MainRoomOf(room);
    auto groupId = GetU32(&cmd, "RoomID");
    Room* g = groupId ? m_ctx.State().FindRoom(*groupId) : nullptr;
    if (!main || !g || !g->group || g->parentId != main->id) {
        m_ctx.Log().Line(conn.Who() + " 6524 for a group room that does not exist");
        return;
    }
    bool chair = IsMainChair(room, self.userId);
    for (TiXmlElement* u = cmd.FirstChildElement("User"); u; u = u->NextSiblingElement("User")) {
        auto id = GetU32(u, "ID");
        if (!id) continue;
        // Users may move themselves into a group room that lets them join.
        if (!chair && !(*id == self.userId && g->enableJoin)) {
            m_ctx.Log().Line(conn.Who() + " 6524 for user " + std::to_string(*id) +
                             " refused: not the chair");
            continue;
        }
        // Only users present in the main room can be invited; their record there supplies the
        // ticket's identity, and their main session receives the 6624.
        auto mit = main->members.find(*id);
        if (mit == main->members.end()) {
            m_ctx.Log().Line(conn.Who() + " 6524 for user " + std::to_string(*id) +
                             " who is not in the room");
            continue;
        }
        Member const& m = mit->second;
        EntryTicket t;
        t.token = NewToken();
        t.roomId = g->id;
        t.userId = m.userId;
        t.registered = m.userType == 1;
        t.name = m.name;
        t.right = GetIntOr(u, "Right", kRightAttendee);
        // There is one ticket per room and user, so a second invitation replaces the first and the
        // earlier token stops working.
        m_ctx.State().tickets[ServiceState::TicketKey(g->id, m.userId)] = t;
        auto out = NewCommand(6624);
        AddInt(out.get(), "SrcUserID", self.userId);
        AddInt(out.get(), "RoomID", g->id);
        AddText(out.get(), "Theme", g->name);
        AddInt(out.get(), "Creator", g->creator);
        AddText(out.get(), "RoomSrvNodeID", g->srvNodeId);
        AddInt(out.get(), "Right", t.right);
        AddText(out.get(), "Token", t.token);
        AddText(out.get(), "SrvAddr", "TCP:" + m_ctx.Config().host + ":" + std::to_string(g->port));
        SendTo(*main, m.userId, *out);
    }
}

// Destroys the group room, so the caller's reference and any Member of it are dead afterwards. The
// sessions stay connected but are marked as having left, and Handle then ignores their room
// commands. Telling the users is left to the caller.
void RoomServer::CloseGroupRoom(Room& group, std::vector<uint32_t>* closed) {
    // Copied because the id is still needed after the erase has destroyed the room.
    uint32_t id = group.id;
    Room* main = m_ctx.State().FindRoom(group.parentId);
    for (auto& [uid, m] : group.members)
        if (Connection* c = m_ctx.State().FindConnection(m.connId))
            c->roomState = Connection::RoomState::kLeft;
    for (auto it = m_ctx.State().tickets.begin(); it != m_ctx.State().tickets.end();)
        it = it->second.roomId == id ? m_ctx.State().tickets.erase(it) : std::next(it);
    // This changes the parent's groupIds, so a caller must not be iterating over that list.
    if (main)
        main->groupIds.erase(std::remove(main->groupIds.begin(), main->groupIds.end(), id),
                             main->groupIds.end());
    if (closed) closed->push_back(id);
    m_ctx.State().rooms.erase(id);
    m_ctx.Log().Line("group room " + std::to_string(id) + " closed");
}

void RoomServer::OnCloseGroupRooms(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    if (!RequireChair(conn, room, self, 6525)) return;
    Room* main = MainRoomOf(room);
    if (!main) return;
    uint32_t mainId = main->id;
    std::vector<uint32_t> wanted;
    for (TiXmlElement* r = cmd.FirstChildElement("RoomID"); r; r = r->NextSiblingElement("RoomID")) {
        int id = 0;
        if (r->QueryIntAttribute("val", &id) == TIXML_SUCCESS) wanted.push_back(static_cast<uint32_t>(id));
    }
    auto out = NewCommand(6625);
    // Filled by CloseGroupRoom and used here just to see whether anything was closed.
    std::vector<uint32_t> closed;
    std::vector<uint32_t> notify;  // connections in the closed group rooms
    for (uint32_t id : wanted) {
        Room* g = m_ctx.State().FindRoom(id);
        // A room of another parent is skipped, and so is an id named twice: after the first pass
        // FindRoom no longer finds it.
        if (!g || !g->group || g->parentId != mainId) continue;
        // The connection ids are gathered before the close, which destroys the member records. The
        // notice itself goes out at the end, once it lists every closed room.
        for (auto& [uid, m] : g->members)
            if (m.ready) notify.push_back(m.connId);
        AddInt(out.get(), "RoomID", id);
        CloseGroupRoom(*g, &closed);
    }
    if (closed.empty()) {
        m_ctx.Log().Line(conn.Who() + " 6525 named no open group room");
        return;
    }
    // `room` may have been one of the closed rooms; look the main room up again.
    if (Room* m = m_ctx.State().FindRoom(mainId)) SendToAll(*m, *out);
    for (uint32_t c : notify) m_ctx.Send(c, *out);
}

// Asks the named users to come back by sending 6626 on their group room session; their membership
// changes only when that session logs out, closes or is otherwise removed. The chair may name
// anyone, other members just themselves.
void RoomServer::OnBackToMainRoom(Connection& conn, Room& room, Member& self, TiXmlElement& cmd) {
    Room* main = MainRoomOf(room);
    if (!main) return;
    bool chair = IsMainChair(room, self.userId);
    for (TiXmlElement* u = cmd.FirstChildElement("UserID"); u; u = u->NextSiblingElement("UserID")) {
        int v = 0;
        if (u->QueryIntAttribute("val", &v) != TIXML_SUCCESS) continue;
        uint32_t id = static_cast<uint32_t>(v);
        if (!chair && id != self.userId) {
            m_ctx.Log().Line(conn.Who() + " 6526 for user " + std::to_string(id) + " refused: not the chair");
            continue;
        }
        bool sent = false;
        for (uint32_t gid : main->groupIds) {
            Room* g = m_ctx.State().FindRoom(gid);
            if (!g || !g->members.count(id)) continue;
            if (!chair && !g->enableLeave) {
                m_ctx.Log().Line(conn.Who() + " 6526: group room " + std::to_string(gid) +
                                 " may not be left");
                // Not really sent: the flag keeps the line about being in no group room out of the
                // log, as the refusal has been logged already.
                sent = true;
                break;
            }
            auto out = NewCommand(6626);
            AddInt(out.get(), "SrcUserID", self.userId);
            SendTo(*g, id, *out);
            sent = true;
        }
        if (!sent)
            m_ctx.Log().Line(conn.Who() + " 6526 for user " + std::to_string(id) +
                             " who is in no group room");
    }
}

}  // namespace LOCALSERVICE
