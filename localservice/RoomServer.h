// The room server: room login with token, room and password checks, the
// lock and knocking, the user list after InitComplete, user states and room
// switches with their echo rules, chat and relays routed by destination,
// the chair, kicking and closing, and group rooms on endpoints of their own.
// Main and group rooms are served by this one object; a connection belongs
// to the room its login named.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "localservice/ServiceContext.h"

namespace LOCALSERVICE {

class RoomServer {
public:
    explicit RoomServer(ServiceContext& ctx);

    void Handle(Connection& conn, uint16_t id, TiXmlElement& cmd);
    // The session ended (Bye, time-out or a break): the user leaves.
    void OnClosed(Connection& conn);

    // A system notice (6618) to everyone in the room who has finished
    // entering; false when there is no such room.
    bool SendSystemNotice(uint32_t roomId, int type, std::string const& text);

    // 6602 texts stay below this so that each fits one command.
    static constexpr size_t kUserListBudget = 60000;

private:
    void OnLogin(Connection& conn, TiXmlElement& cmd);
    void OnReqOfflines(Connection& conn, Room& room, Member& self);
    void OnAllowKnock(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnLogout(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnKick(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnCloseRoom(Room& room, Member& self, TiXmlElement& cmd);
    void OnUserAvInfo(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnUserState(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnRoomSwitch(Room& room, Member& self, TiXmlElement& cmd);
    void OnReqChairRight(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnChat(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnSendFile(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnInitComplete(Connection& conn, Room& room, Member& self);
    void OnMixParam(Connection& conn, Room& room, Member& self, TiXmlElement& cmd, bool set);
    void OnCreateGroupRooms(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnEnterGroupRoom(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnCloseGroupRooms(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnBackToMainRoom(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);
    void OnRelay(Connection& conn, Room& room, Member& self, TiXmlElement& cmd);

    // Entry.
    void RefuseLogin(Connection& conn, int32_t result, std::string const& why);
    // The login's room, node, ticket, password and room size checked (the
    // ticket then used up); false when it was refused.
    bool AcceptLogin(Connection& conn, TiXmlElement& cmd, Room*& room, EntryTicket& ticket);
    Member NewMember(Connection& conn, TiXmlElement& cmd, Room& room, EntryTicket const& ticket);
    void Knock(Connection& conn, Room& room, Member member);
    void Admit(Connection& conn, Room& room, Member member);
    void SendLoginReply(Connection& conn, Room& room, Member const& member);
    void SendUserList(Connection& conn, Room& room, Member const& self);
    void NotifyKnock(Room& room, Knocker const& knocker, int online);
    void AdmitAllKnocking(Room& room);

    // Leaving. Removes the member, tells the others (6605) and keeps the
    // chair and knocking bookkeeping right.
    void RemoveMember(Room& room, uint32_t userId, bool tellOthers);
    void CloseGroupRoom(Room& group, std::vector<uint32_t>* closed);
    void ResetRoom(Room& room);

    // Delivery. Only members that finished entering (6517) get notices.
    void SendTo(Room& room, uint32_t userId, TiXmlElement& cmd);
    void SendToAll(Room& room, TiXmlElement& cmd, uint32_t exceptUserId = 0);
    void SendToChair(Room& room, TiXmlElement& cmd);
    void Relay(Room& room, Member& self, TiXmlElement& cmd, uint16_t id, bool includeSender);

    void AppendUser(TiXmlElement* parent, Member const& m) const;
    void SetChair(Room& room, Member& member);
    Room* MainRoomOf(Room& room);
    bool IsMainChair(Room& room, uint32_t userId);
    bool RequireChair(Connection& conn, Room& room, Member const& self, uint16_t id);
    Connection* ConnOf(Room& room, uint32_t userId);

    ServiceContext& m_ctx;
};

}  // namespace LOCALSERVICE
