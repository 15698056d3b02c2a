// The front (login) server on the login session: user login and logout,
// the room list, and room login, which hands out the entry token and the
// room server's address.
#pragma once

#include <cstdint>

#include "localservice/ServiceContext.h"

namespace LOCALSERVICE {

class FrontServer {
public:
    explicit FrontServer(ServiceContext& ctx) : m_ctx(ctx) {}

    void Handle(Connection& conn, uint16_t id, TiXmlElement& cmd);
    // The session ended (with or without a logout): its tickets stay, since
    // the client closes the login session right after the room login.
    void OnClosed(Connection& conn);

private:
    void OnUserLogin(Connection& conn, TiXmlElement& cmd);
    void OnRoomList(Connection& conn, TiXmlElement& cmd);
    void OnRoomLogin(Connection& conn, TiXmlElement& cmd);
    void OnRoomLogout(Connection& conn, TiXmlElement& cmd);
    void OnUserLogout(Connection& conn);

    void ReplyResult(Connection& conn, uint16_t id, int32_t result);
    bool MayEnter(Connection const& conn, RoomConfigEntry const& room) const;
    uint32_t CurrentUsers(uint32_t roomId);

    ServiceContext& m_ctx;
};

}  // namespace LOCALSERVICE
