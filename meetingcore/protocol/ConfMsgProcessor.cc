/*
 * Builds the client's outgoing conference commands as TinyXML trees and sends them through the
 * packer. A writer creates a "cmd" element with its command id, adds the fields as children and
 * passes it to Send, which uses the current session id, or to SendOn with an explicit one. Data
 * meant for other users travels in a relay command whose inner "msg" has its own id, and
 * ConfMsgParser reads the same element names back. Init has to succeed and the session id has to
 * be set before anything is written. Writers return nothing: a failed send is only logged.
 */
#include "meetingcore/protocol/ConfMsgProcessor.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "meetingcore/protocol/ConfCommandIds.h"
#include "meetingcore/protocol/ConfMsgFields.h"
#include "meetingcore/protocol/ProtocolLog.h"

using namespace meetingcore::fields;
namespace cmdid = meetingcore::cmdid;

namespace {

// Goes only into the commands that ask for it: the front server's user login, room list, room
// login and room logout requests, and the room entry request.
constexpr char kVersion[] = "1.2";

// Starts a command tree. It is returned by value: copying a TiXmlElement clones its children, so a
// helper may return a filled tree, but a pointer to one of its children must not be kept across
// the return.
TiXmlElement command(uint16_t id, bool withVersion = false) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, id);
    if (withVersion) WXmlParser_SetVersion(&cmd, kVersion);
    return cmd;
}

// The inner "msg" of a relayed command, after its addressees.
TiXmlElement* relayedMsg(TiXmlElement& cmd, uint16_t innerID) {
    // The child belongs to the command's tree, so the returned pointer is good only while `cmd`
    // lives, and its fields must be added before the command is sent.
    TiXmlElement* msg = AddChild(&cmd, "msg");
    WXmlParser_SetCommand(msg, innerID);
    return msg;
}

// The relayed command 6700 to one addressee; returns its inner "msg".
TiXmlElement* relayTo(TiXmlElement& cmd, unsigned int src, unsigned int dst, uint16_t innerID) {
    // The addressing goes on the outer command and not in "msg", which is where
    // ConfMsgParser::ReadRelay looks for it. A `dst` of 0 is used by the writers that address
    // everyone.
    AddInt(&cmd, "SrcUserID", src);
    AddInt(&cmd, "DstUserID", dst);
    return relayedMsg(cmd, innerID);
}

// The relayed command 6700 to a list of addressees.
TiXmlElement* relayToList(TiXmlElement& cmd, unsigned int src, const std::list<unsigned int>& dstUsers,
                          uint16_t innerID) {
    AddInt(&cmd, "SrcUserID", src);
    // No "DstUserID" is written in this form, so the reader reports the sender as addressee. An
    // empty list still produces an empty "DstUserList".
    TiXmlElement* list = AddChild(&cmd, "DstUserList");
    for (unsigned int id : dstUsers) AddInt(list, "UserID", id);
    return relayedMsg(cmd, innerID);
}

// The user state 6509 of one audio or video channel.
TiXmlElement channelState(unsigned int userID, const char* media, unsigned char channelID,
                          unsigned char state) {
    TiXmlElement cmd = command(cmdid::kUserState);
    AddInt(&cmd, "UserID", userID);
    // `media` becomes the element name, "Audio" or "Video"; the rest of the command is the same
    // for both kinds.
    TiXmlElement* channel = AddChild(&cmd, media);
    AddInt(channel, "ID", channelID);
    AddInt(channel, "State", state);
    return cmd;
}

// A vote's end (6740) or closing (6741), to everyone.
TiXmlElement voteState(unsigned int src, unsigned int voteID, uint16_t innerID) {
    TiXmlElement cmd = command(cmdid::kRelay);
    // Addressee 0 stands for everyone. `msg` points into `cmd`, so the vote id is added before the
    // tree is returned.
    TiXmlElement* msg = relayTo(cmd, src, 0, innerID);
    AddInt(msg, "ID", voteID);
    return cmd;
}

// The counterpart of readVoteHeader: the element names, including the shortened "Dura" and
// "Remem", must stay equal on both sides.
void addVoteHeader(TiXmlElement* msg, const CVoteInfo& vote) {
    AddInt(msg, "ID", vote.m_dwVoteID);
    AddInt(msg, "Creator", vote.m_dwCreator);
    AddText(msg, "Name", vote.m_strName);
    AddText(msg, "Desc", vote.m_strDesc);
    AddInt(msg, "Dura", vote.m_nDuration);
    AddInt(msg, "Remem", vote.m_bRememName);
}

// Writes every item and option in list order. The reader discards an item that has no option, so
// such an item is sent but does not arrive in the received vote.
void addVoteItems(TiXmlElement* msg, const CVoteInfo& vote, bool withCounts) {
    for (const VoteItem& item : vote.m_vecItem) {
        TiXmlElement* e = AddChild(msg, "Item");
        AddInt(e, "Type", item.nType);
        AddText(e, "Cont", item.strContent);
        for (const VoteOption& option : item.lsOption) {
            TiXmlElement* o = AddChild(e, "Opt");
            AddText(o, "Text", option.strText);
            // Counts belong to a result only; a starting vote is sent without them.
            if (withCounts) AddInt(o, "Count", option.nVotedCount);
        }
    }
}

// Writes into whichever element it is given, which lets WriteWndStateEx use it for the command
// itself and again for the nested "V2" state.
void addWndState(TiXmlElement* e, const RoomWndState& state) {
    AddInt(e, "Mode", state.bMode);
    AddInt(e, "Full", state.bFull);
    AddInt(e, "DataActive", state.bDataActive);
    AddInt(e, "VideoRelayID", state.bVideoRelayID);
    // The full-screen video is one struct in memory but two sibling elements in the message.
    AddInt(e, "FullVideoID", state.fullVideoMedia.dwUserID);
    AddInt(e, "FullVideoMediaID", state.fullVideoMedia.bMediaID);
}

// The positions are always direct children of the command, one "Video" each, also when a "V2"
// element is present.
void addVideoPositions(TiXmlElement& cmd, const std::list<RECORD_VIDEOITEMPOS>& positions) {
    for (const RECORD_VIDEOITEMPOS& pos : positions) {
        TiXmlElement* v = AddChild(&cmd, "Video");
        AddInt(v, "UserID", pos.dwUserID);
        AddInt(v, "MediaID", pos.bMediaID);
        AddInt(v, "Pos", pos.bPos);
    }
}

// The map key is not sent; the id comes from the entry itself, so the two must agree. An empty map
// adds nothing.
void addGroupUsers(TiXmlElement* parent, const std::map<unsigned int, GroupRoomUser>& users) {
    for (const auto& [id, user] : users) {
        TiXmlElement* u = AddChild(parent, "User");
        AddInt(u, "ID", user.dwUserID);
        AddInt(u, "Right", user.bUserRight);
    }
}

}  // namespace

CConfMsgProcessor::CConfMsgProcessor() = default;

CConfMsgProcessor::~CConfMsgProcessor() = default;

// The sink is remembered only once the packer has accepted it, so after a failed call m_pSink
// keeps its former value. The session id is not touched here.
bool CConfMsgProcessor::Init(IConfSessionSink* sink) {
    if (!m_Pack.Init(sink, 1)) return false;
    m_pSink = sink;
    return true;
}

// Releases the packer only. The session id stays set and carries over to a later Init.
void CConfMsgProcessor::Release() {
    m_Pack.Release();
}

// Takes effect for later commands. It selects both the session that Send uses and the one whose
// server address SessionServerText reports in the login requests.
void CConfMsgProcessor::SetSessionID(unsigned short sessionID) {
    m_wSessionID = sessionID;
}

// This class only writes. Payloads handed in here are not looked at and the callback is not
// called; reading is the work of ConfMsgParser.
int CConfMsgProcessor::ProcessMsg(unsigned char*, unsigned int, IConfMsgReadCallback*) {
    return 0;
}

// Takes a non-const reference, so a temporary cannot be passed: even writers without fields keep
// their command in a local variable first.
void CConfMsgProcessor::Send(TiXmlElement& cmd) {
    SendOn(cmd, m_wSessionID);
}

// Sends on the given session whatever m_wSessionID holds. The caller learns nothing of a failure;
// the log line is the only trace.
void CConfMsgProcessor::SendOn(TiXmlElement& cmd, unsigned short sessionID) {
    HRESULT hr = m_Pack.Output(cmd, sessionID);
    // SUCCEEDED holds for every non-negative HRESULT, so S_FALSE counts as sent as well.
    if (SUCCEEDED(hr)) return;
    // Both ids are read back from the tree for the log, because callers pass only the element.
    // They start at 0 so that an id that cannot be read is logged as 0 or left out.
    uint16_t id = 0;
    WXmlParser_GetCommand(&cmd, id);
    uint16_t inner = 0;
    // Finds only a direct child. The message that WriteWaterMarkStat nests deeper is therefore
    // logged with its outer id alone.
    if (TiXmlElement* msg = cmd.FirstChildElement("msg")) WXmlParser_GetCommand(msg, inner);
    if (inner != 0) {
        meetingcore::ProtocolLog("<CConfMsgProcessor> command %u (%u) not sent on session %u: 0x%08X\n", id,
                                 inner, sessionID, static_cast<unsigned>(hr));
    } else {
        meetingcore::ProtocolLog("<CConfMsgProcessor> command %u not sent on session %u: 0x%08X\n", id,
                                 sessionID, static_cast<unsigned>(hr));
    }
}

// The address of the current session's server as "ip:port", or an empty string when there is no
// sink yet or the sink cannot tell. Callers then leave the element out instead of sending an empty
// one.
std::string CConfMsgProcessor::SessionServerText() {
    std::string ip;
    uint16_t port = 0;
    if (!m_pSink || !m_pSink->GetSessionServer(m_wSessionID, ip, port)) return {};
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%s:%d", ip.c_str(), port);
    return buf;
}

// Front server.

void CConfMsgProcessor::WriteFrontUserLoginReq(ClientConfig& config, const LoginParam& login) {
    TiXmlElement cmd = command(cmdid::kFrontUserLoginReq, true);
    // Any non-zero value counts as a login without an account; it decides both the user type and
    // whether the password is sent.
    bool unregistered = login.bLoginWithUnRegister != 0;
    AddInt(&cmd, "ClientType", config.ClientType);
    AddInt(&cmd, "TerminalType", config.TerminalType);
    // 0 for a login without an account, 1 for an account.
    AddInt(&cmd, "UserType", unregistered ? 0 : 1);
    AddInt(&cmd, "AppType", config.wRoomAppID);
    AddInt(&cmd, "UserLoginType", login.nUserLoginType);
    AddText(&cmd, "UserName", login.strLastUserName);
    // The element is called ProductName but carries strProductID.
    AddText(&cmd, "ProductName", config.strProductID);
    // A room-number login has no account: never send a saved account
    // password with it.
    AddText(&cmd, "UserPassword", unregistered ? std::string() : login.strUserPassword);
    // Optional in the message: without a known server address the login is sent all the same.
    std::string server = SessionServerText();
    if (!server.empty()) AddText(&cmd, "LoginServerAddr", server);
    Send(cmd);
}

void CConfMsgProcessor::WriteFrontUserLogoutReq() {
    TiXmlElement cmd = command(cmdid::kFrontUserLogoutReq);
    Send(cmd);
}

void CConfMsgProcessor::WriteFrontRoomListReq(MCUROOMLISTTYPE type) {
    TiXmlElement cmd = command(cmdid::kFrontRoomListReq, true);
    // The enumerator's number is what goes out, so renumbering MCUROOMLISTTYPE would change the
    // protocol.
    AddInt(&cmd, "IsGetAllList", static_cast<int>(type));
    // Fixed at 0, so the list is requested without room descriptions.
    AddInt(&cmd, "IsGetRoomDesc", 0);
    Send(cmd);
}

void CConfMsgProcessor::WriteFrontRoomLoginReq(const char* roomNodeID, unsigned int roomID, int roomAppID) {
    // Unlike WriteFrontRoomLoginOutReq, which names the same room by id and node id, this request
    // also carries the room's application id.
    TiXmlElement cmd = command(cmdid::kFrontRoomLoginReq, true);
    AddInt(&cmd, "RoomID", roomID);
    AddText(&cmd, "RoomNodeID", roomNodeID);
    AddInt(&cmd, "RoomAppID", roomAppID);
    Send(cmd);
}

void CConfMsgProcessor::WriteFrontRoomLoginOutReq(const char* roomNodeID, unsigned int roomID) {
    TiXmlElement cmd = command(cmdid::kFrontRoomLoginOutReq, true);
    AddInt(&cmd, "RoomID", roomID);
    AddText(&cmd, "RoomNodeID", roomNodeID);
    Send(cmd);
}

// Room entry and users.

void CConfMsgProcessor::WriteLoginReq(CLIENTTYPE clientType, TERMINALTYPE terminalType,
                                      const char* roomSrvNodeID, unsigned int roomID, unsigned int userID,
                                      const char* userName, unsigned char userType, const char* token,
                                      int verifyMode, std::string roomPassword, ClientCapability& capability,
                                      int lanCode) {
    // The room entry request is the only versioned command outside the front server group. It
    // gathers user, room, token and password in one flat command, with the capabilities in a child
    // of their own.
    TiXmlElement cmd = command(cmdid::kLoginReq, true);
    AddInt(&cmd, "ClientType", static_cast<int>(clientType));
    AddInt(&cmd, "TerminalType", static_cast<int>(terminalType));
    AddText(&cmd, "RoomSrvNodeID", roomSrvNodeID);
    AddInt(&cmd, "RoomID", roomID);
    AddInt(&cmd, "UserID", userID);
    AddText(&cmd, "UserName", userName);
    AddInt(&cmd, "UserType", userType);
    AddText(&cmd, "Token", token);
    AddInt(&cmd, "VerifyMode", verifyMode);
    AddText(&cmd, "RoomPassword", roomPassword);
    AddInt(&cmd, "LanCode", lanCode);
    std::string server = SessionServerText();
    if (!server.empty()) AddText(&cmd, "LoginServerAddr", server);
    // Mode and download bitrate are nested, so they must be added to `capa` and not to the
    // command.
    TiXmlElement* capa = AddChild(&cmd, "Capability");
    AddInt(capa, "Mode", capability.nClientMode);
    AddInt(capa, "DownBitrate", capability.nDownloadBitrate);
    Send(cmd);
}

void CConfMsgProcessor::WriteReqOfflines() {
    TiXmlElement cmd = command(cmdid::kReqOfflines);
    // The command id is the whole message; no user or room is named.
    Send(cmd);
}

void CConfMsgProcessor::WriteAllowKnockNotify(unsigned int userID, signed char allow) {
    TiXmlElement cmd = command(cmdid::kAllowKnockNotify);
    AddInt(&cmd, "UserID", userID);
    AddInt(&cmd, "Allow", allow);
    Send(cmd);
}

void CConfMsgProcessor::WriteLogoutReq(unsigned int userID, unsigned int roomID, const char* roomSrvNodeID) {
    TiXmlElement cmd = command(cmdid::kLogoutReq);
    AddInt(&cmd, "UserID", userID);
    AddInt(&cmd, "RoomID", roomID);
    AddText(&cmd, "RoomSrvNodeID", roomSrvNodeID);
    Send(cmd);
}

// The first argument is not used: the command names only the user to be removed, not who asks for
// it.
void CConfMsgProcessor::WriteKickUser(unsigned int, unsigned int userID) {
    TiXmlElement cmd = command(cmdid::kKickUser);
    AddInt(&cmd, "UserID", userID);
    Send(cmd);
}

void CConfMsgProcessor::WriteCloseRoom(int reason, const char* description) {
    TiXmlElement cmd = command(cmdid::kCloseRoom);
    AddInt(&cmd, "Reason", reason);
    AddText(&cmd, "Description", description);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserAvInfo(unsigned int userID, AudioChannel& audio,
                                        std::map<unsigned int, VideoChannel>& videos) {
    // The audio channel is sent only when bHasAudio is set, the video channels whenever the map
    // holds some. With neither, the command carries just the user id.
    TiXmlElement cmd = command(cmdid::kUserAvInfo);
    AddInt(&cmd, "UserID", userID);
    if (audio.bHasAudio) {
        TiXmlElement* a = AddChild(&cmd, "Audio");
        AddInt(a, "Operation", audio.nOperation);
        AddInt(a, "ID", audio.bID);
        AddText(a, "Name", audio.strName);
    }
    // The id sent is the channel's own bID and not the map key, so both must be kept equal.
    for (const auto& [id, channel] : videos) {
        TiXmlElement* v = AddChild(&cmd, "Video");
        AddInt(v, "Operation", channel.nOperation);
        AddInt(v, "ID", channel.bID);
        AddText(v, "Name", channel.strName);
    }
    Send(cmd);
}

// Shared by the writers that change one state of a user. `field` is used directly as the element
// name, so it must match the name the receiver looks for. States not named in the command are
// simply absent, which leaves them out of the change.
void CConfMsgProcessor::WriteUserState(unsigned int userID, const char* field, unsigned char value) {
    TiXmlElement cmd = command(cmdid::kUserState);
    AddInt(&cmd, "UserID", userID);
    AddInt(&cmd, field, value);
    Send(cmd);
}

// This writer and those that follow, up to WriteUserGroupState, differ only in the element name
// they pass on.
void CConfMsgProcessor::WriteUserDataState(unsigned int userID, unsigned char state) {
    WriteUserState(userID, "DataState", state);
}

void CConfMsgProcessor::WriteUserVNCState(unsigned int userID, unsigned char state) {
    WriteUserState(userID, "VNCState", state);
}

void CConfMsgProcessor::WriteUserWBMarkState(unsigned int userID, unsigned char state) {
    WriteUserState(userID, "WBMarkState", state);
}

void CConfMsgProcessor::WriteUserAudioOutMute(unsigned int userID, unsigned char mute) {
    WriteUserState(userID, "AudioOutMute", mute);
}

void CConfMsgProcessor::WriteUserEnableChat(unsigned int userID, unsigned char enable) {
    WriteUserState(userID, "EnableChat", enable);
}

void CConfMsgProcessor::WriteUserGroupState(unsigned int userID, unsigned char state) {
    WriteUserState(userID, "GroupState", state);
}

// Does not go through WriteUserState because that sends one field per command; here both share ids
// travel in the same command.
void CConfMsgProcessor::WriteUserMediaShare(unsigned int userID, unsigned char audioShareID,
                                            unsigned char videoShareID) {
    TiXmlElement cmd = command(cmdid::kUserState);
    AddInt(&cmd, "UserID", userID);
    AddInt(&cmd, "AudioShareID", audioShareID);
    AddInt(&cmd, "VideoShareID", videoShareID);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserPrivateTalkState(unsigned int userID, unsigned int dstUserID,
                                                  unsigned char state) {
    TiXmlElement cmd = command(cmdid::kUserState);
    AddInt(&cmd, "UserID", userID);
    // The other party and the state are nested together, which keeps this "State" apart from other
    // fields of the user state command.
    TiXmlElement* talk = AddChild(&cmd, "PrivateTalk");
    AddInt(talk, "DstUserID", dstUserID);
    AddInt(talk, "State", state);
    Send(cmd);
    // Logged after the attempt, whether it worked or not. When the send fails, SendOn has already
    // written its own line just before this one. The casts match the %d format, so an id above
    // 2,147,483,647 is printed as a negative number.
    meetingcore::ProtocolLog(
        "<CConfMsgProcessor::WriteUserPrivateTalkState> dwUserID=%d, dwDstUserID=%d, bState=%d \r\n",
        static_cast<int>(userID), static_cast<int>(dstUserID), state);
}

void CConfMsgProcessor::WriteUserVideoState(unsigned int userID, unsigned char channelID,
                                            unsigned char state) {
    // Same command as in WriteUserAudioState; the element name alone tells the receiver which kind
    // of channel the id belongs to.
    TiXmlElement cmd = channelState(userID, "Video", channelID, state);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserAudioState(unsigned int userID, unsigned char channelID,
                                            unsigned char state) {
    TiXmlElement cmd = channelState(userID, "Audio", channelID, state);
    Send(cmd);
}

// Sends the complete set of personal details each time, not only those that changed, so `user`
// must be filled in fully. The nickname goes out as "DisplayName".
void CConfMsgProcessor::WriteUserUpdateInfo(const RoomUserInfo& user) {
    TiXmlElement cmd = command(cmdid::kUserState);
    AddInt(&cmd, "UserID", user.dwUserID);
    TiXmlElement* info = AddChild(&cmd, "Info");
    AddInt(info, "Sex", user.bSex);
    AddText(info, "DisplayName", user.strNickName);
    AddText(info, "Tel", user.strTel);
    AddText(info, "Mobile", user.strMobile);
    AddText(info, "EMail", user.strEMail);
    Send(cmd);
}

// Both elements are written whatever the value of chairRight, so the password element is there
// when the right is given up too.
void CConfMsgProcessor::WriteReqChairRight(unsigned char chairRight, const char* chairPwd) {
    TiXmlElement cmd = command(cmdid::kReqChairRight);
    AddInt(&cmd, "ChairRight", chairRight);
    AddText(&cmd, "ChairPwd", chairPwd);
    Send(cmd);
}

void CConfMsgProcessor::WriteInitComplete() {
    TiXmlElement cmd = command(cmdid::kInitComplete);
    Send(cmd);
}

// Room control, chat, layout and group rooms.

void CConfMsgProcessor::WriteRoomSwitch(const char* field, unsigned char value) {
    // The room's counterpart of WriteUserState: one room state command with a single element,
    // named by `field`. The wrappers below only choose that name.
    TiXmlElement cmd = command(cmdid::kRoomState);
    AddInt(&cmd, field, value);
    Send(cmd);
}

void CConfMsgProcessor::WriteRoomMode(unsigned char mode) {
    WriteRoomSwitch("Mode", mode);
}

void CConfMsgProcessor::WriteRoomLock(unsigned char lock) {
    WriteRoomSwitch("Lock", lock);
}

// The element is "EnableRecord", not "Record", unlike the mode and lock writers whose elements
// have the short name.
void CConfMsgProcessor::WriteRoomRecord(unsigned char record) {
    WriteRoomSwitch("EnableRecord", record);
}

void CConfMsgProcessor::WriteRoomEnableChat(unsigned char enable) {
    WriteRoomSwitch("EnableChat", enable);
}

void CConfMsgProcessor::WriteRoomEnableP2PChat(unsigned char enable) {
    WriteRoomSwitch("EnableP2PChat", enable);
}

void CConfMsgProcessor::WriteRoomEnablePubChat(unsigned char enable) {
    WriteRoomSwitch("EnablePubChat", enable);
}

void CConfMsgProcessor::WriteRoomEnableSendFile(unsigned char enable) {
    WriteRoomSwitch("EnableSendFile", enable);
}

void CConfMsgProcessor::WriteRoomEnableSaveWB(unsigned char enable) {
    WriteRoomSwitch("EnableSaveWB", enable);
}

// The name in the message differs from the method's: look for "EnableKeepVideo" when tracing this
// switch.
void CConfMsgProcessor::WriteRoomReservePresenterVideo(unsigned char enable) {
    WriteRoomSwitch("EnableKeepVideo", enable);
}

void CConfMsgProcessor::WriteChatMsg(unsigned int src, unsigned int dst, unsigned int color, const char* text,
                                     const tagLOGFONTA& font) {
    TiXmlElement cmd = command(cmdid::kChatMsg);
    AddInt(&cmd, "SrcUserID", src);
    AddInt(&cmd, "DstUserID", dst);
    AddInt(&cmd, "Color", color);
    AddText(&cmd, "Text", text);
    // The font is described by attributes of one element, unlike the other fields, which are child
    // elements of their own. A reader has to fetch them differently.
    TiXmlElement* f = AddChild(&cmd, "Font");
    // The face name may fill its 32 bytes without a terminator.
    f->SetAttribute("Name",
                    std::string(font.lfFaceName, strnlen(font.lfFaceName, sizeof(font.lfFaceName))).c_str());
    f->SetAttribute("Width", font.lfWidth);
    // By LOGFONT convention a negative height is a character height, so the sign matters and is
    // sent along.
    f->SetAttribute("Height", font.lfHeight);
    f->SetAttribute("Weight", font.lfWeight);
    f->SetAttribute("Underline", font.lfUnderline);
    f->SetAttribute("StrikeOut", font.lfStrikeOut);
    f->SetAttribute("CharSet", font.lfCharSet);
    f->SetAttribute("Italic", font.lfItalic);
    Send(cmd);
}

// Sends one layout state at the top level. The video positions are direct children of the command,
// beside the state fields.
void CConfMsgProcessor::WriteWndState(const RoomWndState& state,
                                      const std::list<RECORD_VIDEOITEMPOS>& positions,
                                      signed char validFullMode) {
    TiXmlElement cmd = command(cmdid::kWndState);
    addWndState(&cmd, state);
    AddInt(&cmd, "ValidFullMode", validFullMode);
    addVideoPositions(cmd, positions);
    Send(cmd);
}

void CConfMsgProcessor::WriteWndStateEx(const RoomWndState& state, const RoomWndState& oldClientState,
                                        const std::list<RECORD_VIDEOITEMPOS>& positions,
                                        signed char validFullMode) {
    TiXmlElement cmd = command(cmdid::kWndState);
    // The old form of the state stays at the top level, where a client that does not know "V2"
    // looks for it. The new one goes into "V2" under the same element names, so exchanging the two
    // arguments would compile but give each kind of client the wrong state.
    addWndState(&cmd, oldClientState);
    AddInt(&cmd, "ValidFullMode", validFullMode);
    TiXmlElement* v2 = AddChild(&cmd, "V2");
    addWndState(v2, state);
    // Positions and ValidFullMode are written once, outside "V2", and so apply to both states.
    addVideoPositions(cmd, positions);
    Send(cmd);
}

void CConfMsgProcessor::WriteCmdSilent() {
    TiXmlElement cmd = command(cmdid::kCmdSilent);
    Send(cmd);
}

void CConfMsgProcessor::WriteCmdMeetingChar(unsigned int duration, const char* content, int rollTime,
                                            unsigned int fontColor) {
    TiXmlElement cmd = command(cmdid::kCmdMeetingChar);
    AddInt(&cmd, "Duration", duration);
    // Text, roll time and colour are grouped under "Data", while the duration stays on the
    // command.
    TiXmlElement* data = AddChild(&cmd, "Data");
    AddText(data, "Content", content);
    AddInt(data, "RollTime", rollTime);
    AddInt(data, "FontColor", fontColor);
    Send(cmd);
}

void CConfMsgProcessor::WriteSendFileInfo(std::list<unsigned int>& dstUsers, const GUID& fileGuid,
                                          const char* name, unsigned int size, unsigned int checkCode,
                                          unsigned short srvAppID, const char* srvAddrLink) {
    // Announces a file and does not carry its content: the command holds the receivers, the file's
    // GUID, size and check code, and the server details.
    TiXmlElement cmd = command(cmdid::kSendFileInfo);
    TiXmlElement* dst = AddChild(&cmd, "DstUser");
    // One "UserID" per receiver inside "DstUser". An empty list leaves that element empty, but the
    // command is still sent.
    for (unsigned int id : dstUsers) AddInt(dst, "UserID", id);
    TiXmlElement* file = AddChild(&cmd, "FileInfo");
    AddGuid(file, "Guid", fileGuid);
    AddText(file, "Name", name);
    AddInt(file, "Size", size);
    AddInt(file, "CheckCode", checkCode);
    AddInt(file, "SrvAppID", srvAppID);
    AddText(file, "SrvAddrLink", srvAddrLink);
    Send(cmd);
}

// Not a relay command: the inner message sits under DataItem and RoomData and has no sender or
// addressee, so its id is set directly here instead of through relayedMsg.
void CConfMsgProcessor::WriteWaterMarkStat(bool state, int timer) {
    TiXmlElement cmd = command(cmdid::kWaterMarkStat);
    TiXmlElement* item = AddChild(&cmd, "DataItem");
    AddInt(item, "ItemID", 0);
    TiXmlElement* data = AddChild(item, "RoomData");
    TiXmlElement* msg = AddChild(data, "msg");
    WXmlParser_SetCommand(msg, cmdid::kWaterMarkState);
    // Written as 1 or 0 explicitly, so the message does not depend on how a bool would be
    // converted.
    AddInt(msg, "WaterMarkState", state ? 1 : 0);
    AddInt(msg, "Timer", timer);
    Send(cmd);
}

void CConfMsgProcessor::WriteAVMixParamReq() {
    TiXmlElement cmd = command(cmdid::kAVMixParamReq);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetAVMixParam(signed char enableDefault, const AudioMixParam& audio,
                                           const VideoMixParam& video) {
    TiXmlElement cmd = command(cmdid::kSetAVMixParam);
    // The audio and video values are sent in full even when the default is enabled; the flag does
    // not shorten the command.
    AddInt(&cmd, "EnableDefault", enableDefault);
    // "Audio" and "Video" each have an "EncoderID", so the two groups must stay in separate
    // elements.
    TiXmlElement* a = AddChild(&cmd, "Audio");
    AddInt(a, "FecType", audio.nFecType);
    AddInt(a, "EncoderID", audio.nEncoderID);
    TiXmlElement* v = AddChild(&cmd, "Video");
    AddInt(v, "Width", video.nWidth);
    AddInt(v, "Height", video.nHeight);
    AddInt(v, "FrameRate", video.nFrameRate);
    AddInt(v, "EncoderID", video.nEncoderID);
    AddInt(v, "EncoderMode", video.nEncoderMode);
    AddInt(v, "Bitrate", video.nBitrate);
    AddInt(v, "VBRQuality", video.nVBRQuality);
    AddInt(v, "KeyFrameInterval", video.nKeyFrameInterval);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetOSDParam(const VideoOSDParam& osd) {
    TiXmlElement cmd = command(cmdid::kSetOSDParam);
    // Pairs each element name with the item it describes. The braced list needs all pairs to be of
    // one type, which holds because both literals decay to const char* and both items have the
    // same type. Another text of that type needs only one more pair.
    for (auto [name, item] : {std::pair{"DateTime", &osd.DateTime}, std::pair{"UserName", &osd.UserName}}) {
        TiXmlElement* e = AddChild(&cmd, name);
        AddInt(e, "Pos", item->nPos);
        AddInt(e, "Size", item->nSize);
        AddInt(e, "Color", item->dwColor);
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteCreateGroupRoom(std::list<GroupRoomInfo>& rooms) {
    TiXmlElement cmd = command(cmdid::kCreateGroupRoom);
    // One "RoomInfo" per room, with its users nested inside. No room id is sent, as the rooms are
    // only being requested here.
    for (const GroupRoomInfo& room : rooms) {
        TiXmlElement* r = AddChild(&cmd, "RoomInfo");
        AddText(r, "Theme", room.strTheme);
        AddInt(r, "MaxUserCount", room.dwMaxUserCount);
        AddInt(r, "EnableJoin", room.bEnableJoin);
        AddInt(r, "EnableLeave", room.bEnableLeave);
        addGroupUsers(r, room.mapUser);
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteEnterGroupRoomReq(unsigned int roomID,
                                               const std::map<unsigned int, GroupRoomUser>& users) {
    TiXmlElement cmd = command(cmdid::kEnterGroupRoomReq);
    AddInt(&cmd, "RoomID", roomID);
    // The users are added straight to the command, not under a room element as in
    // WriteCreateGroupRoom, since just one room is meant.
    addGroupUsers(&cmd, users);
    Send(cmd);
}

// The only writer that names its session itself instead of using the current one, so the caller
// must pass the right id. The rooms are repeated "RoomID" elements without a count.
void CConfMsgProcessor::WriteCloseGroupRoom(std::list<unsigned int>& roomIDs, unsigned short sessionID) {
    TiXmlElement cmd = command(cmdid::kCloseGroupRoom);
    for (unsigned int id : roomIDs) AddInt(&cmd, "RoomID", id);
    SendOn(cmd, sessionID);
}

void CConfMsgProcessor::WriteEnterMainRoomReq(const std::list<unsigned int>& userIDs) {
    TiXmlElement cmd = command(cmdid::kEnterMainRoomReq);
    // Several users are sent as repeated "UserID" elements directly on the command. An empty list
    // sends the bare command.
    for (unsigned int id : userIDs) AddInt(&cmd, "UserID", id);
    Send(cmd);
}

// Relayed data.

void CConfMsgProcessor::WriteVNCControlState(unsigned int src, unsigned int dst, unsigned char state) {
    // The pattern of all relayed writers: the outer command is the relay, a helper adds the
    // addressing and the inner id, and the fields go into the returned `msg`. Adding them to `cmd`
    // instead would put them where the readers do not look.
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kVNCControlState);
    AddInt(msg, "state", state);
    Send(cmd);
}

void CConfMsgProcessor::WriteControlCamera(unsigned int src, unsigned int dst, unsigned char cmdCode,
                                           unsigned char mediaID) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kControlCamera);
    // This "cmd" is a field inside "msg", not another command element. The reader drops the
    // message without it.
    AddInt(msg, "cmd", cmdCode);
    AddInt(msg, "ID", mediaID);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetVideoParam(unsigned int src, unsigned int dst, VideoParam& param,
                                           signed char enableQos) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kSetVideoParam);
    // Writes the fields directly into the inner message, where readSetVideoParam expects them, and
    // not into a child.
    AddVideoParamFields(msg, param);
    AddInt(msg, "EnableQos", enableQos);
    Send(cmd);
}

void CConfMsgProcessor::WriteTransDataReceiveInfo(unsigned int src, unsigned int dst, const GUID& fileGuid,
                                                  unsigned char recvState) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kTransDataReceiveInfo);
    // Here the element is "Guid", while the roll call messages use "GUID"; the names are
    // case-sensitive and must match their readers.
    AddGuid(msg, "Guid", fileGuid);
    AddInt(msg, "RecvState", recvState);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetVVDev(unsigned int src, unsigned int dst, int vvDev) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kSetVVDev);
    AddInt(msg, "VVDev", vvDev);
    Send(cmd);
}

void CConfMsgProcessor::WriteCameraParamReq(unsigned int src, unsigned int dst) {
    TiXmlElement cmd = command(cmdid::kRelay);
    // The returned `msg` is not needed: a request has no fields, and sender and addressee are all
    // the reader passes on.
    relayTo(cmd, src, dst, cmdid::kCameraParamReq);
    Send(cmd);
}

void CConfMsgProcessor::WriteCameraParamRep(unsigned int src, unsigned int dst,
                                            std::list<RemoteCameraParam>& params) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kCameraParamRep);
    // One "ParamItem" per camera. With no camera the reply is still sent, and the reader reports
    // it as an empty list.
    for (const RemoteCameraParam& param : params) AddCameraFields(AddChild(msg, "ParamItem"), param);
    Send(cmd);
}

// Uses the same fields as one entry of the camera reply, but placed directly in the inner message
// because there is just one set.
void CConfMsgProcessor::WriteSetCameraParam(unsigned int src, unsigned int dst, RemoteCameraParam& param) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kSetCameraParam);
    AddCameraFields(msg, param);
    Send(cmd);
}

void CConfMsgProcessor::WriteAudioParamReq(unsigned int src, unsigned int dst) {
    TiXmlElement cmd = command(cmdid::kRelay);
    relayTo(cmd, src, dst, cmdid::kAudioParamReq);
    Send(cmd);
}

void CConfMsgProcessor::WriteAudioParamRep(unsigned int src, unsigned int dst, RemoteAudioParam& param) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kAudioParamRep);
    // Each device is its own sibling element, told apart by name only. The reader cuts a name to
    // 1,023 characters.
    for (const std::wstring& name : param.lsPlayDevice) AddWide(msg, "PlayDevice", name);
    for (const std::wstring& name : param.lsCapDevice) AddWide(msg, "CapDevice", name);
    AddAudioParamFields(msg, param.param);
    Send(cmd);
}

void CConfMsgProcessor::WriteVideoParamRep(unsigned int src, unsigned int dst, RemoteVideoParam& param) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kVideoParamRep);
    AddInt(msg, "MaxVideoWidth", param.nMaxVideoWidth);
    AddInt(msg, "MaxVideoHeight", param.nMaxVideoHeight);
    // The spelling is part of the protocol and the same as in readVideoParamRep; correcting it on
    // one side would lose the value.
    AddInt(msg, "MaxQulity", param.nMaxQuality);
    AddInt(msg, "MaxBitRate", param.nMaxBitrate);
    AddInt(msg, "MaxFrameRate", param.nMaxFrameRate);
    AddInt(msg, "IndexCur", param.nIndexCur);
    AddInt(msg, "EnableQos", param.bEnableQos);
    for (const RemoteVideoParamItem& item : param.lsVideoParam) {
        // Lower case on purpose of matching: the reader looks for "paramitem" here but for
        // "ParamItem" in the camera reply.
        TiXmlElement* e = AddChild(msg, "paramitem");
        // The reader discards the whole item when this name is longer than 255 characters.
        AddWide(e, "CapDevice", item.szCapDevice);
        TiXmlElement* inputs = AddChild(e, "VideoInputList");
        for (const std::wstring& input : item.lsInput) AddWide(inputs, "Input", input);
        AddVideoParamFields(e, item.param);
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteStartQuickRollCall(unsigned int src, const std::list<unsigned int>& dstUsers,
                                                const GUID& guid, unsigned int duration) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayToList(cmd, src, dstUsers, cmdid::kStartQuickRollCall);
    // The GUID identifies the roll call. WriteStopQuickRollCall and WriteAckQuickRollCall must be
    // given the same value, and the reader drops all three messages without it.
    AddGuid(msg, "GUID", guid);
    AddInt(msg, "Duration", duration);
    Send(cmd);
}

void CConfMsgProcessor::WriteStopQuickRollCall(unsigned int src, const std::list<unsigned int>& dstUsers,
                                               const GUID& guid) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayToList(cmd, src, dstUsers, cmdid::kStopQuickRollCall);
    AddGuid(msg, "GUID", guid);
    Send(cmd);
}

// Goes to a single user, unlike the start and stop, which go to a list.
void CConfMsgProcessor::WriteAckQuickRollCall(unsigned int src, unsigned int dst, const GUID& guid) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kAckQuickRollCall);
    AddGuid(msg, "GUID", guid);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetAudioParam(unsigned int src, unsigned int dst, AudioParam& param) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kSetAudioParam);
    AddAudioParamFields(msg, param);
    Send(cmd);
}

void CConfMsgProcessor::WriteVideoParamReq(unsigned int src, unsigned int dst) {
    TiXmlElement cmd = command(cmdid::kRelay);
    relayTo(cmd, src, dst, cmdid::kVideoParamReq);
    Send(cmd);
}

void CConfMsgProcessor::WriteVideoPollPreNotify(unsigned int src, unsigned int userID, unsigned char mediaID,
                                                unsigned int remainTime) {
    TiXmlElement cmd = command(cmdid::kRelay);
    // Addressed to 0. The user concerned is named inside the message, and the reader ignores the
    // notice if that user or the remaining time is 0.
    TiXmlElement* msg = relayTo(cmd, src, 0, cmdid::kVideoPollPreNotify);
    AddInt(msg, "UserID", userID);
    AddInt(msg, "MediaID", mediaID);
    AddInt(msg, "RemainTime", remainTime);
    Send(cmd);
}

void CConfMsgProcessor::WriteStartVote(unsigned int src, std::list<unsigned int>& dstUsers,
                                       const CVoteInfo& vote) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayToList(cmd, src, dstUsers, cmdid::kStartVote);
    addVoteHeader(msg, vote);
    // The counts are left out, as nobody has voted when a vote starts.
    addVoteItems(msg, vote, false);
    Send(cmd);
}

// Same command as WriteCloseVote apart from the inner id. Only the vote's id is sent, so the
// receiver must already know the vote.
void CConfMsgProcessor::WriteStopVote(unsigned int src, unsigned int voteID) {
    TiXmlElement cmd = voteState(src, voteID, cmdid::kStopVote);
    Send(cmd);
}

void CConfMsgProcessor::WriteCloseVote(unsigned int src, unsigned int voteID) {
    TiXmlElement cmd = voteState(src, voteID, cmdid::kCloseVote);
    Send(cmd);
}

// Repeats the whole vote with its texts, so a receiver can show the result without having kept the
// start message. The totals stand on the message, the counts on the options.
void CConfMsgProcessor::WriteBrdVoteResult(unsigned int src, std::list<unsigned int>& dstUsers,
                                           const CVoteInfo& vote) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayToList(cmd, src, dstUsers, cmdid::kBrdVoteResult);
    addVoteHeader(msg, vote);
    AddInt(msg, "Voted", vote.m_dwVotedCount);
    AddInt(msg, "Giveup", vote.m_dwGiveupCount);
    addVoteItems(msg, vote, true);
    Send(cmd);
}

void CConfMsgProcessor::WriteVoteResult(unsigned int src, unsigned int dst, unsigned int voteID,
                                        signed char giveUp, const std::list<VoteItemResult>& results) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kVoteResult);
    AddInt(msg, "ID", voteID);
    AddInt(msg, "Giveup", giveUp);
    // Someone who gives up sends no choices, even if `results` is not empty; the reader applies
    // the same rule.
    if (giveUp == 0) {
        for (const VoteItemResult& result : results) {
            TiXmlElement* r = AddChild(msg, "Ret");
            AddInt(r, "Item", result.nItem);
            // One "Sel" per chosen option. An item without any is written as a "Ret" holding only
            // its number, which the reader then discards.
            for (int32_t sel : result.lsSel) AddInt(r, "Sel", sel);
        }
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteClientWaterMark(unsigned int src) {
    TiXmlElement cmd = command(cmdid::kRelay);
    // Addressed to 0 and without fields: the inner id is the whole message. The relay readers have
    // no row for it, so ConfMsgParser makes no callback.
    relayTo(cmd, src, 0, cmdid::kClientWaterMark);
    Send(cmd);
}

void CConfMsgProcessor::WriteClientWaterMarkRet(unsigned int src, unsigned int dst) {
    TiXmlElement cmd = command(cmdid::kRelay);
    TiXmlElement* msg = relayTo(cmd, src, dst, cmdid::kClientWaterMarkRet);
    // Repeats the sender inside the message, next to the "SrcUserID" of the relay command around
    // it.
    AddInt(msg, "UserID", src);
    Send(cmd);
}
