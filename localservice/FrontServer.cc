/*
 * Takes a connection from the user login to a ticket for a room. OnUserLogin writes the identity
 * into the Connection, and OnRoomList and OnRoomLogin refuse to work until loggedIn is set there.
 * OnRoomLogin stores an EntryTicket in the shared ServiceState and sends its token with the room
 * server's address. The ticket is written after the last check, so a refused room login leaves
 * none of its own.
 */
#include "localservice/FrontServer.h"

#include <tinyxml.h>

#include <algorithm>

#include "localservice/ServiceResults.h"

namespace LOCALSERVICE {

// An unknown command is logged and gets no reply.
void FrontServer::Handle(Connection& conn, uint16_t id, TiXmlElement& cmd) {
    switch (id) {
        case 30000:
            OnUserLogin(conn, cmd);
            break;
        case 30002:
            OnRoomList(conn, cmd);
            break;
        case 30004:
            OnRoomLogin(conn, cmd);
            break;
        case 30008:
            OnRoomLogout(conn, cmd);
            break;
        case 30010:
            OnUserLogout(conn);
            break;
        default:
            m_ctx.Log().Line(conn.Who() + " ignored command " + std::to_string(id));
            break;
    }
}

// Tickets are left alone: one outlives the connection that asked for it.
void FrontServer::OnClosed(Connection& conn) {
    if (conn.loggedIn)
        m_ctx.Log().Line(conn.Who() + " closed while user " + std::to_string(conn.userId) + " logged in");
}

void FrontServer::ReplyResult(Connection& conn, uint16_t id, int32_t result) {
    auto reply = NewCommand(id);
    AddInt(reply.get(), "Result", result);
    m_ctx.Send(conn.id, *reply);
}

void FrontServer::OnUserLogin(Connection& conn, TiXmlElement& cmd) {
    ServiceConfig const& cfg = m_ctx.Config();
    int userType = GetIntOr(&cmd, "UserType", -1);
    int loginType = GetIntOr(&cmd, "UserLoginType", -1);
    std::string name = GetTextOr(&cmd, "UserName");
    std::string product = GetTextOr(&cmd, "ProductName");
    // Cleared before any check, so a failed second login leaves the connection logged out and not
    // under its former user.
    conn.loggedIn = false;

    if (product != cfg.productId) {
        m_ctx.Log().Line(conn.Who() + " login refused: product \"" + product + "\" is not " + cfg.productId);
        return ReplyResult(conn, 30001, kResultUnknownProduct);
    }
    // A missing field reads as -1 and fails here with the unknown values.
    if ((userType != 0 && userType != 1) || (loginType != 1 && loginType != 2)) {
        m_ctx.Log().Line(conn.Who() + " login refused: UserType/UserLoginType missing or unknown");
        return ReplyResult(conn, 30001, kResultBadAccount);
    }
    uint32_t userId = 0;
    if (userType == 1) {
        // An account login: the name and its password must match.
        AccountConfig const* account = cfg.FindAccount(name);
        std::string password = GetTextOr(&cmd, "UserPassword");
        // An unknown name and a wrong password give the client the same result; the log tells them
        // apart.
        bool ok = account && SecretEquals(password, account->password);
        if (!ok) {
            m_ctx.Log().Line(
                conn.Who() + " login refused: " +
                (account ? "wrong password for \"" + name + "\"" : "no account \"" + name + "\""));
            return ReplyResult(conn, 30001, kResultBadAccount);
        }
        userId = account->id;
    } else {
        // Unregistered (room-number) login: a guest id of its own.
        ServiceState& st = m_ctx.State();
        // Zero means no guest has come yet. With firstGuestId 5000 the first guest gets 5000 and
        // the next 5001. Ids are not handed back, so a guest who logs in again gets a new one.
        if (st.nextGuestId == 0) st.nextGuestId = cfg.firstGuestId;
        userId = st.nextGuestId++;
    }
    // Comes before the connection is filled in, so a forced refusal leaves it logged out; a guest
    // id taken above stays used.
    if (auto forced = m_ctx.Faults().Take(FaultKind::kResult, 30001))
        return ReplyResult(conn, 30001, forced->value);

    conn.loggedIn = true;
    conn.registered = userType == 1;
    conn.userId = userId;
    conn.userName = name;
    m_ctx.Log().Line(conn.Who() + " user " + std::to_string(userId) +
                     (conn.registered ? " (account " + name + ")" : " (guest)") + " logged in");
    auto reply = NewCommand(30001);
    AddInt(reply.get(), "Result", kResultOk);
    AddText(reply.get(), "LocalNodeID", cfg.frontNodeId);
    AddInt(reply.get(), "LocalUserID", userId);
    m_ctx.Send(conn.id, *reply);
}

// Guests depend on the room's `anonymous` flag alone. For accounts an empty member list means
// everyone may enter, otherwise the login name must be on it.
bool FrontServer::MayEnter(Connection const& conn, RoomConfigEntry const& room) const {
    if (!conn.registered) return room.anonymous;
    if (room.members.empty()) return true;
    return std::find(room.members.begin(), room.members.end(), conn.userName) != room.members.end();
}

// A configured room may have no live Room in the state; it then counts as empty.
uint32_t FrontServer::CurrentUsers(uint32_t roomId) {
    Room* room = m_ctx.State().FindRoom(roomId);
    return room ? static_cast<uint32_t>(room->members.size()) : 0;
}

// Rooms the user may not enter are left out, while full ones are listed with their counts.
// OnRoomLogin applies the same MayEnter test again, as a client can name a room it was not shown.
void FrontServer::OnRoomList(Connection& conn, TiXmlElement&) {
    if (!conn.loggedIn) return ReplyResult(conn, 30003, kResultNotLoggedIn);
    if (auto forced = m_ctx.Faults().Take(FaultKind::kResult, 30003))
        return ReplyResult(conn, 30003, forced->value);
    ServiceConfig const& cfg = m_ctx.Config();
    auto reply = NewCommand(30003);
    AddInt(reply.get(), "Result", kResultOk);
    AddText(reply.get(), "RoomNodeID", cfg.frontNodeId);
    AddInt(reply.get(), "IsTopNode", 1);
    for (auto const& room : cfg.rooms) {
        if (!MayEnter(conn, room)) continue;
        TiXmlElement* r = AddChild(reply.get(), "RoomInfo");
        AddText(r, "Name", room.name);
        AddInt(r, "RoomAppID", room.appId);
        AddInt(r, "MaxUserCount", room.maxUsers);
        AddInt(r, "CurUserCount", CurrentUsers(room.id));
        AddInt(r, "RoomID", room.id);
    }
    m_ctx.Send(conn.id, *reply);
}

void FrontServer::OnRoomLogin(Connection& conn, TiXmlElement& cmd) {
    ServiceConfig const& cfg = m_ctx.Config();
    if (!conn.loggedIn) return ReplyResult(conn, 30005, kResultNotLoggedIn);
    auto roomId = GetU32(&cmd, "RoomID");
    std::string node = GetTextOr(&cmd, "RoomNodeID");
    auto appId = GetInt(&cmd, "RoomAppID");
    RoomConfigEntry const* room = roomId ? cfg.FindRoom(*roomId) : nullptr;
    // The client must give back the node and application id from the room list along with the room
    // id; a missing application id is refused like a wrong one.
    if (!room || node != cfg.frontNodeId || !appId || *appId != room->appId) {
        m_ctx.Log().Line(conn.Who() + " room login refused: no room " +
                         (roomId ? std::to_string(*roomId) : "?") + " with node \"" + node +
                         "\" and application " + (appId ? std::to_string(*appId) : "?"));
        return ReplyResult(conn, 30005, kResultRoomNotFound);
    }
    if (!MayEnter(conn, *room)) {
        m_ctx.Log().Line(conn.Who() + " room login refused: user " + std::to_string(conn.userId) +
                         " may not enter room " + std::to_string(room->id));
        return ReplyResult(conn, 30005, kResultNoRight);
    }
    // Counts the members present, not the tickets given out, so a ticket reserves no place.
    if (CurrentUsers(room->id) >= room->maxUsers) return ReplyResult(conn, 30005, kResultRoomFull);
    if (auto forced = m_ctx.Faults().Take(FaultKind::kResult, 30005))
        return ReplyResult(conn, 30005, forced->value);

    EntryTicket ticket;
    ticket.token = NewToken();
    ticket.roomId = room->id;
    ticket.userId = conn.userId;
    ticket.registered = conn.registered;
    ticket.name = conn.userName;
    ticket.right = kRightAttendee;
    if (conn.registered) {
        // Guests, and accounts no longer found by id, keep the attendee right set above.
        if (AccountConfig const* a = cfg.FindAccount(conn.userId)) ticket.right = a->right;
    }
    // Keyed by room and user: a repeated login to the same room replaces the earlier ticket and
    // its token, while tickets for other rooms stay.
    m_ctx.State().tickets[ServiceState::TicketKey(room->id, conn.userId)] = ticket;

    auto reply = NewCommand(30005);
    AddInt(reply.get(), "Result", kResultOk);
    AddText(reply.get(), "RoomNodeID", cfg.frontNodeId);
    AddInt(reply.get(), "RoomID", room->id);
    AddInt(reply.get(), "UserRight", ticket.right);
    AddInt(reply.get(), "RoomVerifyMode", 1);
    AddInt(reply.get(), "RoomUserID", conn.userId);
    AddText(reply.get(), "RoomSrvNodeID", cfg.roomSrvNodeId);
    AddText(reply.get(), "Token", ticket.token);
    TiXmlElement* server = AddChild(reply.get(), "Server");
    AddText(server, "SrvAddr", "TCP:" + cfg.host + ":" + std::to_string(m_ctx.RoomPort()));
    AddText(server, "SrvName", "RoomServer");
    m_ctx.Send(conn.id, *reply);
}

// Takes back the user's ticket for that room. The answer is kResultOk even when there was no
// ticket, no RoomID or no login.
void FrontServer::OnRoomLogout(Connection& conn, TiXmlElement& cmd) {
    if (conn.loggedIn) {
        if (auto roomId = GetU32(&cmd, "RoomID"))
            m_ctx.State().tickets.erase(ServiceState::TicketKey(*roomId, conn.userId));
    }
    ReplyResult(conn, 30009, kResultOk);
}

// Clears the flag alone. Tickets already given out remain, and the old user id is not used again,
// since a new login overwrites it.
void FrontServer::OnUserLogout(Connection& conn) {
    conn.loggedIn = false;
    ReplyResult(conn, 30011, kResultOk);
}

}  // namespace LOCALSERVICE
