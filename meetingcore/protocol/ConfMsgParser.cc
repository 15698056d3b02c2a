/*
 * Turns one received conference packet into calls on the caller's IConfMsgReadCallback. ProcessMsg
 * decodes the bytes into a command element, takes its id and hands it to the front-server, room or
 * relay reader. These share m_pReadCallback, so it is set before any of them runs. In the front
 * and room readers an optional field falls back to a default, while a missing mandatory one skips
 * an item, ends a list or drops the message without a callback. What they pass to a callback are
 * locals of the reader, so a callback that needs them later must copy them.
 */
#include "meetingcore/protocol/ConfMsgParser.h"

#include <tinyxml.h>

#include <ctime>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/zarivuve/WTime.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/protocol/ConfCommandIds.h"
#include "meetingcore/protocol/ConfMsgFields.h"
#include "meetingcore/protocol/ProtocolLog.h"

using namespace meetingcore::fields;
namespace cmdid = meetingcore::cmdid;

namespace {

// Texts the reader holds in fields of 255 bytes.
constexpr size_t kShortText = 255;

// The reader never sends.
class RefusingSink : public IConfSessionSink {
public:
    // Sending always fails, so nothing can leave through a parser even if the base class tries to
    // send.
    HRESULT Send(uint16_t, const uint8_t*, uint32_t) override { return E_FAIL; }
    bool GetSessionServer(uint16_t, std::string&, uint16_t&) override { return false; }
};

// One instance serves every parser. It has no members, so sharing it between them carries no state
// from one to another.
RefusingSink g_refusingSink;

// A text of at most 255 bytes, or empty when longer.
std::string shortTextOrEmpty(TiXmlElement* e, const char* name) {
    std::string text;
    // The size is in bytes, so 255 is kept and 256 gives an empty text. The whole text is dropped
    // here, whereas ReadKnockUser cuts a long name. A missing field gives an empty text too, so
    // the caller cannot tell the two apart.
    if (!GetText(e, name, text) || text.size() > kShortText) return {};
    return text;
}

// Used for both trees of the login reply, with `type` telling them apart: ReadLoginRep passes 1
// for "Node" and 2 for "Dept". A missing parent element adds nothing, and a node that lacks some
// of its texts is still added.
void readTreeNodes(TiXmlElement* parent, const char* childName, int32_t type, std::list<DeptNodeInfo>& out) {
    if (!parent) return;
    for (TiXmlElement* n = parent->FirstChildElement(childName); n; n = n->NextSiblingElement(childName)) {
        DeptNodeInfo node;
        node.nNodeType = type;
        GetText(n, "NodeID", node.strNodeID);
        GetText(n, "NodeName", node.strNodeName);
        GetText(n, "ParentNodeID", node.strParentID);
        out.push_back(node);
    }
}

// A missing server element leaves `item` as it was constructed, and so does each missing field
// within it. The login reply is still delivered without any of the servers.
void readServerAV(TiXmlElement* e, RoomSrvAVItem& item) {
    if (!e) return;
    GetIntIf(e, "AppID", item.wAppID);
    GetIntIf(e, "CheckCode", item.dwCheckCode);
    GetText(e, "Addr", item.strAddr);
    GetGuid(e, "Guid", item.guid);
}

void readServerDoc(TiXmlElement* e, RoomSrvDocItem& item) {
    if (!e) return;
    GetIntIf(e, "AppID", item.wAppID);
    GetIntIf(e, "CheckCode", item.dwCheckCode);
    GetText(e, "Addr", item.strAddr);
    GetGuid(e, "Guid", item.guid);
}

// Every switch is assigned, present or not, so nothing of an earlier value in `c` survives. Most
// features default to on; multiple video, dual display, mixing and the window mode must be turned
// on by the server.
void readRoomConfig(TiXmlElement* e, RoomConfig& c) {
    GetIntOr(e, "EnableWB", c.bEnableWB, 1);
    GetIntOr(e, "EnableWeb", c.bEnableWEB, 1);
    GetIntOr(e, "EnableApp", c.bEnableApp, 1);
    GetIntOr(e, "EnableMedia", c.bEnableMedia, 1);
    GetIntOr(e, "EnableChat", c.bEnableChat, 1);
    GetIntOr(e, "EnableFile", c.bEnableFile, 1);
    GetIntOr(e, "EnableVote", c.bEnableVote, 1);
    GetIntOr(e, "EnablePhoneInvite", c.bEnablePhoneInvite, 1);
    GetIntOr(e, "EnableAudio", c.bEnableAudio, 1);
    GetIntOr(e, "EnableVideo", c.bEnableVideo, 1);
    GetIntOr(e, "EnableMultiVideo", c.bEnableMultiVideo, 0);
    GetIntOr(e, "EnableDualDisp", c.bEnableDualDisp, 0);
    GetIntOr(e, "EnableAVMix", c.bEnableAVMix, 0);
    GetIntOr(e, "WndMode", c.bWndMode, 0);
    GetIntOr(e, "AudioBrdCount", c.dwAudioBrdCount, 16);
    GetIntOr(e, "VideoBrdCount", c.dwVideoBrdCount, 16);
    GetIntOr(e, "VideoRcvCountChair", c.dwVideoRcvCountChair, 16);
    GetIntOr(e, "VideoRcvCountAttender", c.dwVideoRcvCountAttender, 16);
    GetIntOr(e, "VideoWidth", c.dwVideoWidth, 720);
    GetIntOr(e, "VideoHeight", c.dwVideoHeight, 576);
    GetIntOr(e, "VideoBitrate", c.dwVideoBitrate, 1000);
    GetIntOr(e, "VideoFrameRate", c.dwVideoFrameRate, 30);
    // The media bitrate has no field of its own here and follows the video bitrate. It must come
    // after that read: with VideoBitrate absent both end up as 1000.
    c.dwMediaBitrate = c.dwVideoBitrate;
}

// `code` is an index into the table, so the order of the entries is part of the protocol: 0 gives
// 160x120 and 7 gives 1280x720. Codes below 0 or above 8 give 320x240, which is also what code 2
// stands for.
void videoSize(int code, int32_t& width, int32_t& height) {
    static constexpr int32_t kSizes[][2] = {{160, 120}, {176, 144}, {320, 240},  {352, 288},  {640, 480},
                                            {704, 576}, {720, 576}, {1280, 720}, {1920, 1080}};
    if (code >= 0 && code < static_cast<int>(std::size(kSizes))) {
        width = kSizes[code][0];
        height = kSizes[code][1];
    } else {
        width = 320;
        height = 240;
    }
}

// A BuyServer value: negative values are stored as 0.
uint32_t buyServer(int value) {
    return value < 0 ? 0 : static_cast<uint32_t>(value);
}

// One user of 6602 (online) or 6603 (offline); false when a mandatory element
// is missing.
bool readUser(TiXmlElement* u, bool online, RoomUserInfo& user) {
    // The `||` chain stops at the first missing field, so on false `user` may be half filled.
    // ReadUserList throws such a record away.
    if (!GetIntIf(u, "UserID", user.dwUserID) || !GetIntIf(u, "Right", user.bUserRight) ||
        !GetIntIf(u, "UserLevel", user.bUserLevel)) {
        return false;
    }
    GetIntOr(u, "SeatList", user.nSeatList, 0);
    if (!GetText(u, "Name", user.strUserName) || !GetText(u, "DisplayName", user.strNickName)) return false;
    // DataState and VNCState are mandatory for an online user only. An offline record that lacks
    // them is still complete.
    if (online) {
        if (!GetIntIf(u, "DataState", user.bDataState) || !GetIntIf(u, "VNCState", user.bVNCState))
            return false;
        GetIntOr(u, "GroupState", user.bGroupState, 0);
        GetIntOr(u, "WBMarkState", user.bWBMarkState, 0);
    }
    if (!GetText(u, "UserNodeID", user.strNodeID)) return false;
    GetText(u, "DeptID", user.strDeptID);
    GetText(u, "UserIP", user.strUserIP);
    GetText(u, "Tel", user.strTel);
    GetText(u, "Mobile", user.strMobile);
    GetText(u, "EMail", user.strEMail);
    GetIntIf(u, "Sex", user.bSex);
    // Offline users end here: type and state are set by the reader rather than read, and no
    // channels, private talk or sharing fields are looked at.
    if (!online) {
        user.bUserType = 1;
        user.bUserState = UserState::kOffline;
        GetIntOr(u, "CallRight", user.bCallRight, 0);
        int buy = 0;
        // A missing BuyServer is kept apart from a value of 0 by storing 0xFFFFFFFF. A negative
        // one becomes 0 through buyServer, so -1 on the wire cannot be mistaken for a missing
        // field.
        user.dwBuyServer = GetInt(u, "BuyServer", buy) ? buyServer(buy) : 0xFFFFFFFFu;
        return true;
    }
    GetIntOr(u, "UserType", user.bUserType, 0);
    // The user has a single audio channel, so with several complete "Audio" elements the last one
    // wins.
    for (TiXmlElement* a = u->FirstChildElement("Audio"); a; a = a->NextSiblingElement("Audio")) {
        // Reading into a copy keeps a half-read element out of the user. With a complete element
        // followed by one lacking "State", the loop stops and the first stays in place.
        AudioChannel audio = user.audioChannel;
        if (!GetIntIf(a, "ID", audio.bID) || !GetText(a, "Name", audio.strName) ||
            !GetIntIf(a, "State", audio.bState)) {
            break;
        }
        audio.bHasAudio = 1;
        user.audioChannel = audio;
    }
    for (TiXmlElement* v = u->FirstChildElement("Video"); v; v = v->NextSiblingElement("Video")) {
        VideoChannel channel;
        if (!GetIntIf(v, "ID", channel.bID) || !GetText(v, "Name", channel.strName) ||
            !GetIntIf(v, "State", channel.bState)) {
            // An incomplete channel ends the list but not the user: the channels already added
            // stay, and those after it are not read.
            break;
        }
        channel.bRecvVideo = 0;
        user.vclMgr.AddChannel(channel);
    }
    // The element may be missing, but once it is there both fields are needed. Without them the
    // whole user is refused, which also ends the list in ReadUserList.
    if (TiXmlElement* talk = u->FirstChildElement("PrivateTalk")) {
        if (!GetIntIf(talk, "DstUserID", user.dwPrivateTalkDstUserID) ||
            !GetIntIf(talk, "State", user.bPrivateTalkState)) {
            return false;
        }
    }
    GetIntOr(u, "AudioShareID", user.bAudioShareID, 0);
    GetIntOr(u, "VideoShareID", user.bVideoShareID, 0);
    GetIntOr(u, "AudioOutMute", user.bAudioOutMute, 0);
    GetIntOr(u, "TerminalType", user.TerminalType, Terminal::kComputer);
    GetIntOr(u, "EnableChat", user.bEnableChat, 1);
    // Being listed in the online command is what makes the user online; no state field is read for
    // it.
    user.bUserState = UserState::kOnline;
    user.bEnableWaterMark = 0;
    return true;
}

}  // namespace

ConfMsgParser::ConfMsgParser() {
    Init();
}

ConfMsgParser::~ConfMsgParser() = default;

bool ConfMsgParser::Init() {
    // The base class is given one sink, the refusing one, since the parser uses it only to take
    // packets in through Input.
    return CXmlMsgIOPack::Init(&g_refusingSink, 1);
}

// Each path returns 0, so the return value does not tell whether the packet was read; only the
// callback does. One call handles one packet.
int ConfMsgParser::ProcessMsg(unsigned char* data, unsigned int length, IConfMsgReadCallback* callback) {
    if (!callback) {
        meetingcore::ProtocolLog("ProcessMsg:pReadCallback is NULL.\n");
        return 0;
    }
    // The pointer is borrowed and stays stored after the call. The callback object must live at
    // least until ProcessMsg returns, and the next call replaces it.
    m_pReadCallback = callback;
    // The element tree lives on the stack and goes away on return, so readers copy out what they
    // need instead of keeping element pointers.
    TiXmlElement cmd("");
    if (!Input(data, length, cmd)) {
        meetingcore::ProtocolLog("ProcessMsg: cann't En Data.\n");
        return 0;
    }
    uint16_t id = 0;
    if (!WXmlParser_GetCommand(&cmd, id)) return 0;
    // The ranges do not overlap: front-server ids lie above 30000, relayed commands all come as
    // 6700, and the room range is 6601 to 6626 with 6504 besides. Any other id, such as 30000
    // itself, is ignored without a callback.
    if (id > cmdid::kFrontUserLoginReq) {
        ReadFront(id, &cmd);
    } else if (id == cmdid::kRelay) {
        ReadRelay(&cmd);
    } else if ((id >= cmdid::kFirstRoomToClient && id <= cmdid::kLastRoomToClient) ||
               id == cmdid::kAllowKnockNotify) {
        ReadRoom(id, &cmd);
    }
    return 0;
}

// Front server.

void ConfMsgParser::ReadFront(uint16_t id, TiXmlElement* cmd) {
    // Starts at -1 so that a reply without "Result" does not look like success, which is 0. The
    // other reply readers preset it the same way.
    int result = -1;
    switch (id) {
        case cmdid::kOnFrontUserLoginRep:
            ReadFrontUserLoginRep(cmd);
            break;
        case cmdid::kOnFrontRoomListRep:
            ReadFrontRoomListRep(cmd);
            break;
        case cmdid::kOnFrontRoomLoginRep:
            ReadFrontRoomLoginRep(cmd);
            break;
        case cmdid::kOnFrontRoomLoginOutRep:
            GetInt(cmd, "Result", result);
            m_pReadCallback->OnFrontRoomLoginOutRep();
            break;
        case cmdid::kOnFrontUserLoginOutRep:
            GetInt(cmd, "Result", result);
            m_pReadCallback->OnFrontUserLoginOutRep();
            break;
        default:
            break;
    }
}

// A failed login is reported with an empty info record. A successful one must carry LocalNodeID,
// or no callback is made at all.
void ConfMsgParser::ReadFrontUserLoginRep(TiXmlElement* cmd) {
    int result = -1;
    GetInt(cmd, "Result", result);
    LocalDoMainInfo info;
    if (result == 0) {
        if (!GetText(cmd, "LocalNodeID", info.LocalNodeID)) return;
        GetIntOr(cmd, "LocalUserID", info.LocalUserID, 0xFFFFFFFFu);
    }
    m_pReadCallback->OnFrontUserLoginRep(result, info);
}

void ConfMsgParser::ReadFrontRoomListRep(TiXmlElement* cmd) {
    int result = -1;
    GetInt(cmd, "Result", result);
    std::list<RoomInfo> rooms;
    if (result != 0) {
        m_pReadCallback->OnFrontRoomListRep(result, rooms);
        // Failure is reported at once with an empty list, before the mandatory RoomNodeID is
        // checked, because a refusal need not carry it.
        return;
    }
    std::string nodeID;
    if (!GetText(cmd, "RoomNodeID", nodeID)) return;
    int8_t topNode = 1;
    GetIntOr(cmd, "IsTopNode", topNode, 1);
    // The node id and the top-node flag are given once for the whole reply and copied into each
    // room. A room that lacks some of its own fields is still listed.
    for (TiXmlElement* r = cmd->FirstChildElement("RoomInfo"); r; r = r->NextSiblingElement("RoomInfo")) {
        RoomInfo room;
        GetText(r, "Name", room.strRoomName);
        GetIntIf(r, "RoomAppID", room.wRoomAppID);
        GetIntIf(r, "MaxUserCount", room.dwMaxUserCount);
        GetIntIf(r, "CurUserCount", room.dwCurUserCount);
        GetIntIf(r, "RoomID", room.dwRoomID);
        room.strRoomNodeID = nodeID;
        room.bIsTopNode = topNode;
        room.dwRoomUserID = 0;
        rooms.push_back(room);
    }
    m_pReadCallback->OnFrontRoomListRep(0, rooms);
}

void ConfMsgParser::ReadFrontRoomLoginRep(TiXmlElement* cmd) {
    int result = -1;
    GetInt(cmd, "Result", result);
    RoomInfo room;
    // Preset before the result is looked at, so it holds for a refused login too. The reply has no
    // top-node field read here.
    room.bIsTopNode = 1;
    if (result == 0) {
        GetText(cmd, "RoomNodeID", room.strRoomNodeID);
        GetIntIf(cmd, "RoomID", room.dwRoomID);
        GetIntIf(cmd, "UserRight", room.bUserRight);
        GetIntOr(cmd, "RoomVerifyMode", room.nVerifyMode, 1);
        GetIntOr(cmd, "RoomUserID", room.dwRoomUserID, 0);
        GetText(cmd, "RoomSrvNodeID", room.strRoomSrvNodeID);
        GetText(cmd, "Token", room.strToken);
        for (TiXmlElement* s = cmd->FirstChildElement("Server"); s; s = s->NextSiblingElement("Server")) {
            RoomServiceInfo service;
            // A service is listed only with both its address and its name; an incomplete one is
            // skipped and the loop goes on.
            if (GetText(s, "SrvAddr", service.strSrvAddr) && GetText(s, "SrvName", service.strSrvName)) {
                room.lsService.push_back(service);
            }
        }
    }
    // Reached for every result. After a failure the room holds only its defaults, so the callback
    // must look at `result` first.
    m_pReadCallback->OnFrontRoomLoginRep(result, room);
}

// Room server.

void ConfMsgParser::ReadRoom(uint16_t id, TiXmlElement* cmd) {
    using Reader = void (ConfMsgParser::*)(TiXmlElement*);
    // A new room command needs an entry here and an id within the range that ProcessMsg lets
    // through; either one alone has no effect.
    static constexpr struct {
        uint16_t id;
        Reader read;  // none: known, and nothing in the client reads it
    } kRoomReaders[] = {
        {cmdid::kAllowKnockNotify, &ConfMsgParser::ReadAllowKnock},
        {cmdid::kOnLoginRep, &ConfMsgParser::ReadLoginRep},
        {cmdid::kOnUserEnter, &ConfMsgParser::ReadOnlineUsers},
        {cmdid::kOnOfflineUserEnter, &ConfMsgParser::ReadOfflineUsers},
        {cmdid::kOnKnockUserNotify, &ConfMsgParser::ReadKnockUser},
        {cmdid::kOnUserLeave, &ConfMsgParser::ReadUserLeave},
        {cmdid::kOnUserKicked, &ConfMsgParser::ReadUserKicked},
        {cmdid::kOnCloseRoom, &ConfMsgParser::ReadCloseRoom},
        {cmdid::kOnUserAVInfoState, &ConfMsgParser::ReadUserAVInfo},
        {cmdid::kOnUserState, &ConfMsgParser::ReadUserState},
        {cmdid::kOnRoomState, &ConfMsgParser::ReadRoomSwitches},
        {cmdid::kOnReqChairRightRet, &ConfMsgParser::ReadChairRightRet},
        {cmdid::kOnChatMsg, &ConfMsgParser::ReadChatMsg},
        {cmdid::kOnWndState, &ConfMsgParser::ReadWndState},
        {cmdid::kOnSilentNotify, &ConfMsgParser::ReadSilentNotify},
        {cmdid::kOnMeetingCharNotify, &ConfMsgParser::ReadMeetingChar},
        {cmdid::kOnSendFileNotify, &ConfMsgParser::ReadSendFile},
        {cmdid::kOnRoomLockedWaiting, &ConfMsgParser::ReadRoomLockedWaiting},
        {cmdid::kOnSysMsg, &ConfMsgParser::ReadSysMsg},
        // Room data: the watermark state travels there.
        {cmdid::kOnRoomData, nullptr},
        {cmdid::kOnAVMixParamRep, &ConfMsgParser::ReadAVMixParam},
        {cmdid::kOnOSDParamNoitfy, &ConfMsgParser::ReadOSDParam},
        {cmdid::kOnCreateGroupRoomMsg, &ConfMsgParser::ReadCreateGroupRoom},
        {cmdid::kOnUserEnterGroupRoomRep, &ConfMsgParser::ReadEnterGroupRoom},
        {cmdid::kOnCloseGroupRoomMsg, &ConfMsgParser::ReadCloseGroupRoom},
        {cmdid::kOnUserEnterMainRoomRep, &ConfMsgParser::ReadEnterMainRoom},
    };
    // Ids are unique in the table, so the first match ends the search. An id in the range but
    // without an entry, such as 6621, runs off the end and is ignored just like the one with a
    // null reader.
    for (const auto& reader : kRoomReaders) {
        if (reader.id != id) continue;
        if (reader.read) (this->*reader.read)(cmd);
        return;
    }
}

void ConfMsgParser::ReadOnlineUsers(TiXmlElement* cmd) {
    ReadUserList(cmd, true);
}

void ConfMsgParser::ReadOfflineUsers(TiXmlElement* cmd) {
    ReadUserList(cmd, false);
}

void ConfMsgParser::ReadSilentNotify(TiXmlElement*) {
    m_pReadCallback->OnSilentNotify();
}

void ConfMsgParser::ReadRoomLockedWaiting(TiXmlElement*) {
    m_pReadCallback->OnRoomLockedWaiting();
}

namespace {

// Switches absent from the element keep the values that ReadLoginRep set beforehand, so those
// presets must come first.
void readLoginRoomInfo(TiXmlElement* info, RoomInfo& room, RoomConfig& config) {
    GetText(info, "Name", room.strRoomName);
    GetIntIf(info, "Mode", room.bRoomMode);
    GetIntIf(info, "Lock", room.bRoomLock);
    GetIntIf(info, "EnableRecord", room.bEnableRecord);
    GetIntIf(info, "EnableChat", room.bEnableChat);
    GetIntIf(info, "EnableP2PChat", room.bEnableP2PChat);
    GetIntIf(info, "EnablePubChat", room.bEnablePubChat);
    GetIntIf(info, "EnableSendFile", room.bEnableSendFile);
    GetIntIf(info, "EnableSaveWB", room.bEnableSaveWB);
    GetIntIf(info, "EnableKeepVideo", room.bReservePresenterVideo);
    // The fallback when either server time is missing: the meeting counts as started now, by the
    // local clock.
    room.tStartTime = static_cast<int64_t>(std::time(nullptr));
    int start = 0;
    int now = 0;
    if (GetInt(info, "StartTime", start) && GetInt(info, "CurTime", now)) {
        // Only the difference of the two server times is used, so the server's clock need not
        // agree with the local one. With StartTime 1000, CurTime 1600 and a local time of 5000,
        // the start becomes 4400. Widening before the subtraction keeps it from overflowing an
        // int.
        room.tStartTime -= static_cast<int64_t>(now) - static_cast<int64_t>(start);
    }
    // Absent switches take their defaults even when the whole element is.
    TiXmlElement* roomConfig = info->FirstChildElement("RoomConfig");
    readRoomConfig(roomConfig, config);
}

void readLoginAVSetting(TiXmlElement* av, RoomInfo& room, VideoParam& video) {
    GetIntOr(av, "UseSetting", room.bUserSrvAVSetting, 0);
    // Without UseSetting the server's values are left unread, even if present, and `video` keeps
    // its defaults.
    if (room.bUserSrvAVSetting == 0) return;
    GetIntIf(av, "VideoCodec", video.nEncoderID);
    GetIntIf(av, "VideoEncoderMode", video.nEncoderMode);
    GetIntIf(av, "VideoQuality", video.nVBRQuality);
    GetIntIf(av, "VideoBitrate", video.nBitrate);
    // A missing VideoSize stays at -1, which videoSize turns into 320x240.
    int size = -1;
    GetInt(av, "VideoSize", size);
    videoSize(size, video.nWidth, video.nHeigth);
}

void readLoginUserInfo(TiXmlElement* u, RoomUserInfo& user) {
    GetIntIf(u, "Right", user.bUserRight);
    GetText(u, "DisplayName", user.strNickName);
    GetIntIf(u, "UserLevel", user.bUserLevel);
    GetIntOr(u, "SeatList", user.nSeatList, 0);
    GetText(u, "UserNodeID", user.strNodeID);
    GetText(u, "DeptID", user.strDeptID);
    GetText(u, "UserIP", user.strUserIP);
    GetIntIf(u, "Sex", user.bSex);
    GetText(u, "Tel", user.strTel);
    GetText(u, "Mobile", user.strMobile);
    GetText(u, "EMail", user.strEMail);
    GetIntOr(u, "CallRight", user.bCallRight, 0);
    int buy = 0;
    // Here a missing BuyServer becomes 0, while readUser stores 0xFFFFFFFF for an offline user.
    // Keep the two apart when sharing code between them.
    user.dwBuyServer = GetInt(u, "BuyServer", buy) ? buyServer(buy) : 0;
}

// Five elements, each optional. FilesServer is read in place because only its AppID and address
// are taken, without the check code and guid of the others.
void readLoginServers(TiXmlElement* cmd, RoomSrvInfo& servers) {
    readServerAV(cmd->FirstChildElement("AVServer"), servers.AVServer);
    readServerAV(cmd->FirstChildElement("VNCServer"), servers.VNCServer);
    readServerDoc(cmd->FirstChildElement("WBDoc"), servers.WBDoc);
    readServerDoc(cmd->FirstChildElement("WebDoc"), servers.WebDoc);
    if (TiXmlElement* files = cmd->FirstChildElement("FilesServer")) {
        GetIntIf(files, "AppID", servers.FilesServer.wAppID);
        GetText(files, "Addr", servers.FilesServer.strAddr);
    }
}

}  // namespace

void ConfMsgParser::ReadLoginRep(TiXmlElement* cmd) {
    std::list<DeptNodeInfo> nodes;
    std::list<DeptNodeInfo> depts;
    RoomInfo room;
    RoomConfig config;
    RoomUserInfo user;
    VideoParam video;
    RoomSrvInfo servers;

    // The version belongs to the command itself, so it is handed on even when the login was
    // refused. The null check matters because a std::string cannot be assigned from a null
    // pointer.
    if (const char* ver = WXmlParser_GetVersion(cmd)) servers.strVersion = ver;
    int result = -1;
    GetInt(cmd, "Result", result);
    // Defaults for servers that do not send these switches: chat and file sending are allowed, the
    // rest is off. They are set for a failed login as well.
    room.bEnableChat = 1;
    room.bEnableP2PChat = 1;
    room.bEnablePubChat = 1;
    room.bEnableSendFile = 1;
    room.bEnableSaveWB = 0;
    room.bReservePresenterVideo = 0;
    room.bWaterMarkState = 0;
    // Each part of the reply is optional by itself. A missing one leaves its record at the
    // defaults and the others are still read.
    if (result == 0) {
        readTreeNodes(cmd->FirstChildElement("NodeInfo"), "Node", 1, nodes);
        readTreeNodes(cmd->FirstChildElement("DeptInfo"), "Dept", 2, depts);
        if (TiXmlElement* info = cmd->FirstChildElement("RoomInfo")) readLoginRoomInfo(info, room, config);
        if (TiXmlElement* av = cmd->FirstChildElement("AVSetting")) readLoginAVSetting(av, room, video);
        if (TiXmlElement* u = cmd->FirstChildElement("UserInfo")) readLoginUserInfo(u, user);
        readLoginServers(cmd, servers);
    }
    m_pReadCallback->OnLoginRep(result, nodes, depts, room, config, user, video, servers);
}

void ConfMsgParser::ReadUserList(TiXmlElement* cmd, bool online) {
    std::vector<RoomUserInfo> users;
    for (TiXmlElement* u = cmd->FirstChildElement("User"); u; u = u->NextSiblingElement("User")) {
        RoomUserInfo user;
        // An incomplete user ends the list, and the users before it are still delivered. With the
        // second of three users incomplete, the callback gets one user.
        if (!readUser(u, online, user)) break;
        users.push_back(user);
    }
    // Called even when the list is empty. Online and offline users arrive through the same
    // callback and differ by their bUserState.
    m_pReadCallback->OnUserEnter(users);
}

void ConfMsgParser::ReadUserLeave(TiXmlElement* cmd) {
    uint32_t userID = 0;
    if (!GetUInt(cmd, "UserID", userID)) return;
    m_pReadCallback->OnUserLeave(userID);
}

void ConfMsgParser::ReadUserKicked(TiXmlElement* cmd) {
    uint32_t kickID = 0;
    uint32_t userID = 0;
    // Zero counts as no user for either id, so a command with a zero is dropped just like one with
    // a field missing.
    if (!GetUInt(cmd, "KickID", kickID) || !GetUInt(cmd, "UserID", userID) || kickID == 0 || userID == 0)
        return;
    m_pReadCallback->OnUserKicked(kickID, userID);
}

void ConfMsgParser::ReadCloseRoom(TiXmlElement* cmd) {
    int reason = 0;
    GetInt(cmd, "Reason", reason);
    m_pReadCallback->OnCloseRoom(reason);
}

void ConfMsgParser::ReadUserAVInfo(TiXmlElement* cmd) {
    uint32_t userID = 0;
    if (!GetUInt(cmd, "UserID", userID)) return;
    signed char hasAudio = 0;
    signed char hasVideo = 0;
    AudioChannel audio;
    if (TiXmlElement* a = cmd->FirstChildElement("Audio")) {
        GetIntIf(a, "Operation", audio.nOperation);
        GetIntIf(a, "ID", audio.bID);
        // A channel without a name drops the whole command, so the callback never sees part of an
        // update. The same holds for each video below.
        if (!GetText(a, "Name", audio.strName)) return;
        audio.bHasAudio = 1;
        // The command announces the channel, not its activity. It starts as off, and ReadUserState
        // reports later changes.
        audio.bState = AudioState::kOff;
        audio.dwSourceID = 0;
        hasAudio = 1;
    }
    std::map<unsigned int, VideoChannel> videos;
    for (TiXmlElement* v = cmd->FirstChildElement("Video"); v; v = v->NextSiblingElement("Video")) {
        VideoChannel channel;
        GetIntIf(v, "Operation", channel.nOperation);
        GetIntIf(v, "ID", channel.bID);
        if (!GetText(v, "Name", channel.strName)) return;
        channel.bHasVideo = 1;
        channel.bState = VideoState::kOff;
        // Keyed by channel id, so when an id appears twice the later element replaces the earlier
        // one.
        videos[channel.bID] = channel;
        hasVideo = 1;
    }
    m_pReadCallback->OnUserAVInfoState(userID, hasAudio, hasVideo, audio, videos);
}

// One command can carry several changes, and each one found makes its own callback, in the order
// below. The audio, video, data, VNC, marking and private-talk changes also need a UserID; the
// later ones are reported with 0xFFFFFFFF when it is absent.
void ConfMsgParser::ReadUserState(TiXmlElement* cmd) {
    uint32_t userID = 0xFFFFFFFFu;
    bool hasUser = GetUInt(cmd, "UserID", userID);
    IConfMsgReadCallback* cb = m_pReadCallback;

    if (TiXmlElement* a = cmd->FirstChildElement("Audio")) {
        uint8_t state = 0;
        uint8_t id = 0xFF;
        GetIntIf(a, "ID", id);
        if (GetIntIf(a, "State", state) && hasUser) cb->OnUserAudioState(userID, id, state);
    }
    std::map<unsigned int, VideoChannel> videos;
    for (TiXmlElement* v = cmd->FirstChildElement("Video"); v; v = v->NextSiblingElement("Video")) {
        VideoChannel channel;
        // An incomplete channel is skipped and the rest still count, unlike in readUser, where it
        // ends the list.
        if (!GetIntIf(v, "ID", channel.bID) || !GetIntIf(v, "State", channel.bState)) continue;
        // No operation is read from this command, so the channel is marked with -1 instead of one
        // of its values.
        channel.nOperation = -1;
        videos[channel.bID] = channel;
    }
    if (!videos.empty() && hasUser) cb->OnUserVideoState(userID, videos);

    // Shared by several fields below. Each callback runs only straight after a successful read, so
    // a value left from an earlier field is never passed on.
    uint8_t value = 0;
    if (GetIntIf(cmd, "DataState", value) && hasUser) cb->OnUserDataState(userID, value);
    if (GetIntIf(cmd, "VNCState", value) && hasUser) cb->OnUserVNCState(userID, value);
    if (GetIntIf(cmd, "WBMarkState", value) && hasUser) cb->OnUserWBMarkState(userID, value);
    if (TiXmlElement* talk = cmd->FirstChildElement("PrivateTalk")) {
        uint32_t optUserID = 0;
        uint32_t dstUserID = 0;
        uint8_t state = 0;
        if (GetUInt(talk, "OptUserID", optUserID) && GetUInt(talk, "DstUserID", dstUserID) &&
            GetIntIf(talk, "State", state) && hasUser) {
            cb->OnUserPrivateTalkState(optUserID, userID, dstUserID, state);
        }
    }
    uint8_t audioShare = 0;
    uint8_t videoShare = 0;
    // The two ids are reported together, so one without the other makes no callback.
    if (GetIntIf(cmd, "AudioShareID", audioShare) && GetIntIf(cmd, "VideoShareID", videoShare)) {
        cb->OnUserMediaShare(userID, audioShare, videoShare);
    }
    if (GetIntIf(cmd, "AudioOutMute", value)) cb->OnUserAudioOutMute(userID, value);
    if (GetIntIf(cmd, "Right", value)) cb->OnUserRight(userID, value);
    signed char enable = 0;
    if (GetIntIf(cmd, "EnableChat", enable)) cb->OnUserEnableChat(userID, enable);
    if (GetIntIf(cmd, "GroupState", value)) cb->OnUserGroupStateMsg(userID, value);
    if (TiXmlElement* info = cmd->FirstChildElement("Info")) {
        // Only the fields read here are filled. A missing text arrives empty, exactly like one
        // over 255 bytes, so the callback cannot tell that a field was left out.
        RoomUserInfo user;
        user.dwUserID = userID;
        GetIntIf(info, "Sex", user.bSex);
        user.strNickName = shortTextOrEmpty(info, "DisplayName");
        user.strTel = shortTextOrEmpty(info, "Tel");
        user.strMobile = shortTextOrEmpty(info, "Mobile");
        user.strEMail = shortTextOrEmpty(info, "EMail");
        cb->OnUserUpdateInfo(user);
    }
}

void ConfMsgParser::ReadAllowKnock(TiXmlElement* cmd) {
    uint32_t userID = 0xFFFFFFFFu;
    int allow = 0;
    GetUInt(cmd, "UserID", userID);
    GetInt(cmd, "Allow", allow);
    // Anything but 0 is passed on as 1, so 5 counts as admitted. A missing "Allow" counts as
    // refused.
    m_pReadCallback->OnAllowKnockUserNotify(userID, allow != 0 ? 1 : 0);
}

void ConfMsgParser::ReadKnockUser(TiXmlElement* cmd) {
    uint32_t userID = 0xFFFFFFFFu;
    GetUInt(cmd, "UserID", userID);
    std::string name;
    signed char online = 0;
    // The name and the online flag are mandatory; a missing UserID is passed on as 0xFFFFFFFF
    // instead.
    if (!GetText(cmd, "DisplayName", name) || !GetIntIf(cmd, "Online", online)) return;
    // Held in 255 bytes: a longer name is cut, never in the middle of a
    // character.
    std::string shown = ZARIVUVE::CutUtf8(name, kShortText);
    m_pReadCallback->OnKnockUserNotify(userID, shown.c_str(), online);
}

void ConfMsgParser::ReadSysMsg(TiXmlElement* cmd) {
    int type = 1;
    GetInt(cmd, "Type", type);
    std::string msg;
    // A message without text is dropped, while a missing type is passed on as 1.
    if (!GetText(cmd, "Msg", msg)) return;
    m_pReadCallback->OnSysMsg(type, msg.c_str());
}

void ConfMsgParser::ReadChairRightRet(TiXmlElement* cmd) {
    uint8_t right = 0xFF;
    int result = -1;
    GetIntIf(cmd, "ChairRight", right);
    GetInt(cmd, "Result", result);
    // Nothing is mandatory here: the callback always runs, with right 0xFF and result -1 standing
    // for fields that were absent.
    m_pReadCallback->OnReqChairRightRet(right, result);
}

// Room control, chat, layout and group rooms.

void ConfMsgParser::ReadRoomSwitches(TiXmlElement* cmd) {
    IConfMsgReadCallback* cb = m_pReadCallback;
    uint8_t u = 0;
    signed char s = 0;
    // Each switch present makes its own callback, in this order, so one command may change
    // several. Values are narrowed to 8 bits on the way: 256 would arrive as 0.
    if (GetIntIf(cmd, "Mode", u)) cb->OnSetRoomMode(u);
    if (GetIntIf(cmd, "Lock", u)) cb->OnSetRoomLock(u);
    if (GetIntIf(cmd, "EnableRecord", u)) cb->OnSetRoomRecord(u);
    if (GetIntIf(cmd, "EnableChat", s)) cb->OnRoomEnableChat(s);
    if (GetIntIf(cmd, "EnableP2PChat", s)) cb->OnRoomEnableP2PChat(s);
    if (GetIntIf(cmd, "EnablePubChat", s)) cb->OnRoomEnablePubChat(s);
    if (GetIntIf(cmd, "EnableSendFile", s)) cb->OnRoomEnableSendFile(s);
    if (GetIntIf(cmd, "EnableSaveWB", s)) cb->OnRoomEnableSaveWB(s);
    if (GetIntIf(cmd, "EnableKeepVideo", s)) cb->OnRoomReservePresenterVideo(s);
}

namespace {

template <typename T>
void fontValue(TiXmlElement* e, const char* name, T& out) {
    int v = 0;
    // Font settings are attributes of the "Font" element itself, not child fields, so GetIntIf
    // cannot read them. A missing or malformed attribute leaves `out` alone.
    if (ParseInt(e->Attribute(name), v)) out = static_cast<T>(v);
}

}  // namespace

void ConfMsgParser::ReadChatMsg(TiXmlElement* cmd) {
    uint32_t src = 0;
    uint32_t dst = 0;
    std::string text;
    if (!GetUInt(cmd, "SrcUserID", src) || !GetUInt(cmd, "DstUserID", dst)) return;
    uint32_t color = 0xFFFFFFFFu;
    GetUInt(cmd, "Color", color);
    if (!GetText(cmd, "Text", text)) return;
    // Declared outside the block because fontArg points at it until the callback has returned. A
    // null fontArg tells the callback that the message has no font.
    tagLOGFONTA font;
    tagLOGFONTA* fontArg = nullptr;
    if (TiXmlElement* f = cmd->FirstChildElement("Font")) {
        // Gives every member a defined value first, since attributes that are absent are not
        // written below.
        font = tagLOGFONTA();
        // The face name holds 31 bytes; a longer one is cut at a character.
        if (const char* name = f->Attribute("Name")) {
            ZARIVUVE::CopyToField(font.lfFaceName, sizeof(font.lfFaceName), name);
        }
        fontValue(f, "Width", font.lfWidth);
        fontValue(f, "Height", font.lfHeight);
        fontValue(f, "Weight", font.lfWeight);
        fontValue(f, "Underline", font.lfUnderline);
        fontValue(f, "StrikeOut", font.lfStrikeOut);
        fontValue(f, "CharSet", font.lfCharSet);
        fontValue(f, "Italic", font.lfItalic);
        fontArg = &font;
    }
    m_pReadCallback->OnChatMsg(src, dst, color, text.c_str(), fontArg);
}

void ConfMsgParser::ReadWndState(TiXmlElement* cmd) {
    // The settings come from "V2" when it exists, otherwise from the command. The two are not
    // mixed: a "V2" without "Mode" drops the command even if the command has one of its own.
    TiXmlElement* from = cmd->FirstChildElement("V2");
    if (!from) from = cmd;
    RoomWndState state;
    if (!GetIntIf(from, "Mode", state.bMode)) return;
    GetIntOr(from, "Full", state.bFull, 0);
    GetIntOr(from, "DataActive", state.bDataActive, 0);
    GetIntOr(from, "VideoRelayID", state.bVideoRelayID, 0);
    GetIntOr(from, "FullVideoID", state.fullVideoMedia.dwUserID, 0);
    GetIntOr(from, "FullVideoMediaID", state.fullVideoMedia.bMediaID, 0);
    signed char validFullMode = 1;
    GetIntOr(from, "ValidFullMode", validFullMode, 1);
    std::list<RECORD_VIDEOITEMPOS> positions;
    // The positions are children of the command even when the settings came from "V2".
    for (TiXmlElement* v = cmd->FirstChildElement("Video"); v; v = v->NextSiblingElement("Video")) {
        RECORD_VIDEOITEMPOS pos;
        GetIntOr(v, "UserID", pos.dwUserID, 0);
        // User id 0 means nobody, so an entry without a usable UserID is skipped rather than
        // placed.
        if (pos.dwUserID == 0) continue;
        GetIntOr(v, "MediaID", pos.bMediaID, 0);
        GetIntOr(v, "Pos", pos.bPos, 0);
        positions.push_back(pos);
    }
    m_pReadCallback->OnWndState(state, positions, validFullMode);
}

void ConfMsgParser::ReadMeetingChar(TiXmlElement* cmd) {
    TiXmlElement* data = cmd->FirstChildElement("Data");
    std::string content;
    // The text is mandatory, though it may be empty. Roll time and colour fall back to -1 and
    // 0xFFFFFFFF.
    if (!data || !GetText(data, "Content", content)) return;
    int rollTime = -1;
    uint32_t fontColor = 0xFFFFFFFFu;
    GetInt(data, "RollTime", rollTime);
    GetUInt(data, "FontColor", fontColor);
    m_pReadCallback->OnMeetingCharNotify(content, rollTime, fontColor);
}

void ConfMsgParser::ReadSendFile(TiXmlElement* cmd) {
    uint32_t src = 0xFFFFFFFFu;
    GetUInt(cmd, "SrcUserID", src);
    TiXmlElement* file = cmd->FirstChildElement("FileInfo");
    if (!file) return;
    // Zeroed first because GetGuid's result is not checked: a file without a guid is still
    // announced.
    GUID guid{};
    std::string name;
    GetGuid(file, "Guid", guid);
    // The name is the only mandatory field of the file. Without the others the callback gets size
    // 0, check code 0xFFFFFFFF, server id 0 and an empty link.
    if (!GetText(file, "Name", name)) return;
    uint32_t size = 0;
    uint32_t checkCode = 0xFFFFFFFFu;
    uint16_t srvAppID = 0;
    std::string link;
    GetUInt(file, "Size", size);
    GetUInt(file, "CheckCode", checkCode);
    GetIntIf(file, "SrvAppID", srvAppID);
    GetText(file, "SrvAddrLink", link);
    m_pReadCallback->OnSendFileNotify(src, guid, name, size, checkCode, srvAppID, link);
}

// Both halves are optional and the callback always runs. A missing half, or a missing field in
// one, keeps the defaults of its record.
void ConfMsgParser::ReadAVMixParam(TiXmlElement* cmd) {
    AudioMixParam audio;
    VideoMixParam video;
    if (TiXmlElement* a = cmd->FirstChildElement("Audio")) {
        GetIntIf(a, "FecType", audio.nFecType);
        GetIntIf(a, "EncoderID", audio.nEncoderID);
    }
    if (TiXmlElement* v = cmd->FirstChildElement("Video")) {
        GetIntIf(v, "Width", video.nWidth);
        GetIntIf(v, "Height", video.nHeight);
        GetIntIf(v, "FrameRate", video.nFrameRate);
        GetIntIf(v, "EncoderID", video.nEncoderID);
        GetIntIf(v, "EncoderMode", video.nEncoderMode);
        GetIntIf(v, "Bitrate", video.nBitrate);
        GetIntIf(v, "VBRQuality", video.nVBRQuality);
        GetIntIf(v, "KeyFrameInterval", video.nKeyFrameInterval);
    }
    m_pReadCallback->OnAVMixParamRep(audio, video);
}

void ConfMsgParser::ReadOSDParam(TiXmlElement* cmd) {
    TiXmlElement* dateTime = cmd->FirstChildElement("DateTime");
    TiXmlElement* userName = cmd->FirstChildElement("UserName");
    // Both items are reported as one record, so a command with only one of them is dropped.
    if (!dateTime || !userName) return;
    VideoOSDParam osd;
    // Pairs each element with the member it fills, so that both are read by the same three lines.
    // The members are held by pointer because the values must land in `osd`, not in a copy.
    for (auto [e, item] : {std::pair{dateTime, &osd.DateTime}, std::pair{userName, &osd.UserName}}) {
        GetIntIf(e, "Pos", item->nPos);
        GetIntIf(e, "Size", item->nSize);
        GetIntIf(e, "Color", item->dwColor);
    }
    m_pReadCallback->OnOSDParamNoitfy(osd);
}

void ConfMsgParser::ReadCreateGroupRoom(TiXmlElement* cmd) {
    std::list<GroupRoomInfo> rooms;
    for (TiXmlElement* r = cmd->FirstChildElement("RoomInfo"); r; r = r->NextSiblingElement("RoomInfo")) {
        GroupRoomInfo room;
        // A group room without an id is skipped and the others are kept.
        if (!GetIntIf(r, "RoomID", room.dwRoomID)) continue;
        GetText(r, "Theme", room.strTheme);
        GetIntOr(r, "Creator", room.dwCreator, 0);
        GetIntOr(r, "Duration", room.dwDuration, 0);
        // Stamps the arrival with the local tick count, which gives the duration a local starting
        // point without relying on the server's clock.
        room.dwLocalTime = ZARIVUVE::GetTickCount();
        GetIntOr(r, "EnableJoin", room.bEnableJoin, 1);
        GetIntOr(r, "EnableLeave", room.bEnableLeave, 1);
        // A room that states no limit gets the largest 32-bit count, so comparing against it needs
        // no special case.
        GetIntOr(r, "MaxUserCount", room.dwMaxUserCount, 0xFFFFFFFFu);
        rooms.push_back(room);
    }
    if (!rooms.empty()) m_pReadCallback->OnCreateGroupRoomMsg(rooms);
}

void ConfMsgParser::ReadEnterGroupRoom(TiXmlElement* cmd) {
    GroupRoomInfo room;
    if (!GetIntIf(cmd, "RoomID", room.dwRoomID)) return;
    uint32_t src = 0;
    uint8_t right = 0xFF;
    GetIntOr(cmd, "SrcUserID", src, 0);
    GetText(cmd, "Theme", room.strTheme);
    GetIntOr(cmd, "Creator", room.dwCreator, 0);
    GetIntOr(cmd, "Right", right, 0xFF);
    // Node, token and address are all needed for entering the room's server, so a reply lacking
    // one is dropped without a callback. Source, theme, creator and right are optional.
    if (!GetText(cmd, "RoomSrvNodeID", room.strRoomSrvNodeID) || !GetText(cmd, "Token", room.strToken) ||
        !GetText(cmd, "SrvAddr", room.strSrvAddr)) {
        return;
    }
    m_pReadCallback->OnUserEnterGroupRoomRep(src, room, right);
}

void ConfMsgParser::ReadCloseGroupRoom(TiXmlElement* cmd) {
    std::list<unsigned int> ids;
    for (TiXmlElement* r = cmd->FirstChildElement("RoomID"); r; r = r->NextSiblingElement("RoomID")) {
        int v = 0;
        // "RoomID" repeats, and a lookup by name cannot walk through the repeats, so each
        // element's own value is read. An unreadable id is skipped.
        if (FieldInt(r, v)) ids.push_back(static_cast<unsigned int>(v));
    }
    // When no id could be read there is no callback, so the receiver can count on at least one.
    if (!ids.empty()) m_pReadCallback->OnCloseGroupRoomMsg(ids);
}

void ConfMsgParser::ReadEnterMainRoom(TiXmlElement* cmd) {
    uint32_t src = 0;
    // A missing source is reported as 0, and the callback runs either way.
    GetIntOr(cmd, "SrcUserID", src, 0);
    m_pReadCallback->OnUserEnterMainRoomRep(src);
}
