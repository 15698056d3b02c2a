/*
 * Moves login data between records and keeps no state of its own. On the way out, server addresses
 * are joined into one link for the session, and the request is put together from the
 * configuration, the room record and the login dialog. On the way back, one function copies the
 * settings into the current room and another builds the local user and registers it. The writer
 * must already point at the room session when the request is written.
 */
#include "meetingcore/inroom/RoomLogin.h"

#include "meetingcore/inroom/RoomParamRules.h"

namespace inroom {

std::string RoomServiceLink(std::list<RoomServiceInfo> const& services) {
    std::string link;
    for (RoomServiceInfo const& service : services) {
        link += service.strSrvAddr;
        // The empty test comes first because back() on an empty string is undefined. "TCP:a:1" and
        // "TCP:b:2;" become "TCP:a:1;TCP:b:2;", and an empty list gives an empty link.
        if (link.empty() || link.back() != ';') link += ';';
    }
    return link;
}

void WriteRoomLoginReq(IConfMsgWriter& writer, IConfConfig& config, RoomInfo const& room,
                       LoginParam const& login) {
    ClientConfig client;
    config.ReadClientConfig(client);
    SysParam sys;
    config.ReadSysParam(sys);
    const std::string name = RoomLoginUserName(login);
    writer.WriteLoginReq(static_cast<CLIENTTYPE>(client.ClientType),
                         static_cast<TERMINALTYPE>(client.TerminalType), room.strRoomSrvNodeID.c_str(),
                         room.dwRoomID, room.dwRoomUserID, name.c_str(), RoomLoginUserType(login),
                         room.strToken.c_str(), room.nVerifyMode, login.strRoomPassword, client.ClientCapa,
                         sys.wLanguage);
}

// Copies field by field instead of assigning the record: the room's ids, token and service list
// stay as they were, whatever the reply holds in those fields.
void TakeRoomSettings(RoomInfo& room, RoomInfo const& reply) {
    room.strRoomName = reply.strRoomName;
    room.bRoomMode = reply.bRoomMode;
    room.bRoomLock = reply.bRoomLock;
    room.bEnableRecord = reply.bEnableRecord;
    room.bEnableChat = reply.bEnableChat;
    room.bEnableP2PChat = reply.bEnableP2PChat;
    room.bEnablePubChat = reply.bEnablePubChat;
    room.bEnableSendFile = reply.bEnableSendFile;
    room.bEnableSaveWB = reply.bEnableSaveWB;
    room.bReservePresenterVideo = reply.bReservePresenterVideo;
    room.tStartTime = reply.tStartTime;
    room.bUserSrvAVSetting = reply.bUserSrvAVSetting;
}

RoomUserInfo AddRoomLocalUser(IUserManager& users, RoomInfo const& room, RoomUserInfo const& self,
                              LoginParam const& login, std::list<DeptNodeInfo> const& nodes,
                              std::list<DeptNodeInfo> const& depts, uint8_t enableWaterMark) {
    RoomUserInfo local;
    // The id is the one the login request carried, not the one in the reply's user record.
    local.dwUserID = room.dwRoomUserID;
    local.nSeatList = self.nSeatList;
    local.bUserRight = self.bUserRight;
    local.bUserLevel = self.bUserLevel;
    local.bSex = self.bSex;
    local.bCallRight = self.bCallRight;
    local.dwBuyServer = self.dwBuyServer;
    local.strUserIP = self.strUserIP;
    local.strDeptID = self.strDeptID;
    local.strNodeID = self.strNodeID;
    local.strNickName = self.strNickName;
    local.strTel = self.strTel;
    local.strMobile = self.strMobile;
    local.strEMail = self.strEMail;
    local.strUserName = login.strLastUserName;
    // Worked out by the same rule as in the request, so the local entry agrees with what the
    // server was told.
    local.bUserType = RoomLoginUserType(login);
    local.bEnableChat = 1;
    local.bEnableWaterMark = enableWaterMark;
    local.audioChannel.nOperation = 1;

    users.SetNodeList(nodes);
    users.SetDeptList(depts);
    users.SetLocalUserID(local.dwUserID);
    users.AddUser(local);
    return local;
}

}  // namespace inroom
