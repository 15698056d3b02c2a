// What the room start-up and the switch into a group room do alike: the
// room session's address, the room login request, and taking the room
// login's reply (the room's settings and the local user).
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "meetingcore/config/IConfConfig.h"
#include "meetingcore/protocol/IConfMsgWriter.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/room/IUserManager.h"

namespace inroom {

// Every server address followed by ";" unless it ends with one already.
std::string RoomServiceLink(std::list<RoomServiceInfo> const& services);

// The room login on the writer's session: the client's type and language
// from the configuration, the room's ids and token, the login dialog's
// name, type and room password.
void WriteRoomLoginReq(IConfMsgWriter& writer, IConfConfig& config, RoomInfo const& room,
                       LoginParam const& login);

// The room settings of the reply copied into the current room (not the
// watermark state: only the start-up takes that).
void TakeRoomSettings(RoomInfo& room, RoomInfo const& reply);

// The local user as the room login reports it, with chat on and the
// audio channel to be opened, added to the room's users together with the
// node and department lists.
RoomUserInfo AddRoomLocalUser(IUserManager& users, RoomInfo const& room, RoomUserInfo const& self,
                              LoginParam const& login, std::list<DeptNodeInfo> const& nodes,
                              std::list<DeptNodeInfo> const& depts, uint8_t enableWaterMark);

}  // namespace inroom
