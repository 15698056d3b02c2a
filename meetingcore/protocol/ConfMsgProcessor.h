// The one conference command writer. It builds each command element and
// sends it through its own packer on the session it points at. Main thread
// only.
#pragma once

#include <cstdint>

#include "framecore/xmlprotocolparser/XmlMsgIOPack.h"
#include "meetingcore/protocol/IConfMsgWriter.h"

// The forward declaration is enough here because Send and SendOn take the element by reference;
// code that builds or reads an element needs the full TinyXML header.
class TiXmlElement;

// Callers can work through IConfMsgWriter, while Send, SendOn and the two field helpers stay
// private. The Write methods return void, so a caller learns nothing from the call itself about
// whether a command went out. The object starts with a null sink and session 0, so Init and
// SetSessionID belong before the first command.
class CConfMsgProcessor : public IConfMsgWriter {
public:
    CConfMsgProcessor();
    // Because this overrides a virtual base destructor, deleting the writer through an
    // IConfMsgWriter pointer still runs it and destroys the packer.
    ~CConfMsgProcessor() override;

    // False for a null sink.
    bool Init(IConfSessionSink* sink);
    void Release();

    // config is a non-const reference, unlike login, so the signature gives no promise that it
    // comes back unchanged.
    void WriteFrontUserLoginReq(ClientConfig& config, const LoginParam& login) override;
    void WriteFrontUserLogoutReq() override;
    void WriteFrontRoomListReq(MCUROOMLISTTYPE type) override;
    void WriteFrontRoomLoginReq(const char* roomNodeID, unsigned int roomID, int roomAppID) override;
    void WriteFrontRoomLoginOutReq(const char* roomNodeID, unsigned int roomID) override;
    // dstUsers binds to a named list, not a temporary, because the reference is non-const. With a
    // 32-bit unsigned int, size tops out at 4294967295; a 64-bit count of 4294967296 would arrive
    // as 0, so check the range before calling.
    void WriteSendFileInfo(std::list<unsigned int>& dstUsers, const GUID& fileGuid, const char* name,
                           unsigned int size, unsigned int checkCode, unsigned short srvAppID,
                           const char* srvAddrLink) override;
    void WriteTransDataReceiveInfo(unsigned int src, unsigned int dst, const GUID& fileGuid,
                                   unsigned char recvState) override;
    void WriteCmdMeetingChar(unsigned int duration, const char* content, int rollTime,
                             unsigned int fontColor) override;
    void WriteCmdSilent() override;
    void WriteAllowKnockNotify(unsigned int userID, signed char allow) override;
    void WriteVNCControlState(unsigned int src, unsigned int dst, unsigned char state) override;
    void WriteControlCamera(unsigned int src, unsigned int dst, unsigned char cmd,
                            unsigned char mediaID) override;
    void WriteAudioParamReq(unsigned int src, unsigned int dst) override;
    void WriteAudioParamRep(unsigned int src, unsigned int dst, RemoteAudioParam& param) override;
    void WriteSetAudioParam(unsigned int src, unsigned int dst, AudioParam& param) override;
    void WriteVideoParamReq(unsigned int src, unsigned int dst) override;
    void WriteVideoParamRep(unsigned int src, unsigned int dst, RemoteVideoParam& param) override;
    void WriteSetVideoParam(unsigned int src, unsigned int dst, VideoParam& param,
                            signed char enableQos) override;
    void WriteSetVVDev(unsigned int src, unsigned int dst, int vvDev) override;
    void WriteCameraParamReq(unsigned int src, unsigned int dst) override;
    void WriteCameraParamRep(unsigned int src, unsigned int dst,
                             std::list<RemoteCameraParam>& params) override;
    void WriteSetCameraParam(unsigned int src, unsigned int dst, RemoteCameraParam& param) override;
    void WriteWndState(const RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& positions,
                       signed char validFullMode) override;
    // Both room states have the same type, so swapping them still compiles; the current state goes
    // first and the old client's version second.
    void WriteWndStateEx(const RoomWndState& state, const RoomWndState& oldClientState,
                         const std::list<RECORD_VIDEOITEMPOS>& positions, signed char validFullMode) override;
    // tagLOGFONTA is the ANSI form of the Windows font record, so its face name is char text, not
    // wide characters. text carries no length and therefore ends at its first zero byte.
    void WriteChatMsg(unsigned int src, unsigned int dst, unsigned int color, const char* text,
                      const tagLOGFONTA& font) override;
    // The switch values are unsigned char rather than bool, so a wider integer is cut to its low
    // eight bits: 256 arrives as 0 and 257 as 1.
    void WriteRoomLock(unsigned char lock) override;
    void WriteRoomMode(unsigned char mode) override;
    void WriteRoomRecord(unsigned char record) override;
    void WriteUserDataState(unsigned int userID, unsigned char state) override;
    void WriteUserVNCState(unsigned int userID, unsigned char state) override;
    void WriteUserMediaShare(unsigned int userID, unsigned char audioShareID,
                             unsigned char videoShareID) override;
    void WriteUserAudioOutMute(unsigned int userID, unsigned char mute) override;
    void WriteUserPrivateTalkState(unsigned int userID, unsigned int dstUserID, unsigned char state) override;
    void WriteUserVideoState(unsigned int userID, unsigned char channelID, unsigned char state) override;
    void WriteUserAudioState(unsigned int userID, unsigned char channelID, unsigned char state) override;
    // The map holds one VideoChannel per key and iterates in ascending key order, whatever order
    // the channels were added in.
    void WriteUserAvInfo(unsigned int userID, AudioChannel& audio,
                         std::map<unsigned int, VideoChannel>& videos) override;
    void WriteUserUpdateInfo(const RoomUserInfo& user) override;
    void WriteUserWBMarkState(unsigned int userID, unsigned char state) override;
    // Both IDs are plain unsigned integers, so the compiler won't catch a swap: the operator comes
    // first, then the user to be removed.
    void WriteKickUser(unsigned int operatorID, unsigned int userID) override;
    void WriteReqOfflines() override;
    // roomPassword is a std::string taken by value, so changes to it never reach the caller.
    // Unlike the const char* arguments, it must not be given a null pointer; pass an empty string
    // instead.
    void WriteLoginReq(CLIENTTYPE clientType, TERMINALTYPE terminalType, const char* roomSrvNodeID,
                       unsigned int roomID, unsigned int userID, const char* userName, unsigned char userType,
                       const char* token, int verifyMode, std::string roomPassword,
                       ClientCapability& capability, int lanCode) override;
    void WriteLogoutReq(unsigned int userID, unsigned int roomID, const char* roomSrvNodeID) override;
    void WriteInitComplete() override;
    void WriteAVMixParamReq() override;
    void WriteSetAVMixParam(signed char enableDefault, const AudioMixParam& audio,
                            const VideoMixParam& video) override;
    void WriteSetOSDParam(const VideoOSDParam& osd) override;
    void WriteCloseRoom(int reason, const char* description) override;
    // Start and stop take a list of receivers, while the acknowledgement takes a single dst; all
    // three carry a guid.
    void WriteStartQuickRollCall(unsigned int src, const std::list<unsigned int>& dstUsers, const GUID& guid,
                                 unsigned int duration) override;
    void WriteStopQuickRollCall(unsigned int src, const std::list<unsigned int>& dstUsers,
                                const GUID& guid) override;
    void WriteAckQuickRollCall(unsigned int src, unsigned int dst, const GUID& guid) override;
    void WriteReqChairRight(unsigned char chairRight, const char* chairPwd) override;
    void WriteRoomEnableChat(unsigned char enable) override;
    void WriteRoomEnableP2PChat(unsigned char enable) override;
    void WriteRoomEnablePubChat(unsigned char enable) override;
    void WriteRoomEnableSendFile(unsigned char enable) override;
    void WriteRoomEnableSaveWB(unsigned char enable) override;
    void WriteRoomReservePresenterVideo(unsigned char enable) override;
    void WriteUserEnableChat(unsigned int userID, unsigned char enable) override;
    void WriteVideoPollPreNotify(unsigned int src, unsigned int userID, unsigned char mediaID,
                                 unsigned int remainTime) override;
    // Starting a vote and broadcasting its result take the whole CVoteInfo, whereas stop and close
    // identify the vote by voteID alone.
    void WriteStartVote(unsigned int src, std::list<unsigned int>& dstUsers, const CVoteInfo& vote) override;
    void WriteStopVote(unsigned int src, unsigned int voteID) override;
    void WriteCloseVote(unsigned int src, unsigned int voteID) override;
    void WriteBrdVoteResult(unsigned int src, std::list<unsigned int>& dstUsers,
                            const CVoteInfo& vote) override;
    void WriteVoteResult(unsigned int src, unsigned int dst, unsigned int voteID, signed char giveUp,
                         const std::list<VoteItemResult>& results) override;
    void WriteCreateGroupRoom(std::list<GroupRoomInfo>& rooms) override;
    void WriteEnterGroupRoomReq(unsigned int roomID,
                                const std::map<unsigned int, GroupRoomUser>& users) override;
    void WriteEnterMainRoomReq(const std::list<unsigned int>& userIDs) override;
    void WriteUserGroupState(unsigned int userID, unsigned char state) override;
    // This is the one writer here that is given a session in its arguments, separate from the one
    // stored by SetSessionID.
    void WriteCloseGroupRoom(std::list<unsigned int>& roomIDs, unsigned short sessionID) override;
    void WriteClientWaterMark(unsigned int src) override;
    void WriteClientWaterMarkRet(unsigned int src, unsigned int dst) override;
    // bool and int convert to each other silently, so argument order matters: calling it with (30,
    // true) compiles and yields state true and timer 1.
    void WriteWaterMarkStat(bool state, int timer) override;
    // The stored session is what Send uses, so a change redirects later commands sent that way.
    void SetSessionID(unsigned short sessionID) override;
    // The receiving direction: raw bytes come in with an explicit length, and the caller supplies
    // the callback object. data is not const, so don't pass read-only memory.
    int ProcessMsg(unsigned char* data, unsigned int length, IConfMsgReadCallback* callback) override;

    unsigned short GetSessionID() const { return m_wSessionID; }

private:
    // Sends on the writer's session; a failure is logged with the command id
    // (never the text, which may hold a password).
    void Send(TiXmlElement& cmd);
    // Taking the session as an argument lets a command go to another session without changing
    // m_wSessionID and having to restore it.
    void SendOn(TiXmlElement& cmd, unsigned short sessionID);
    // The server's address on the current session as "ip:port"; empty when
    // the session is unknown.
    std::string SessionServerText();
    // The field name is a parameter, which suits room commands that differ just in one name and
    // one byte value.
    void WriteRoomSwitch(const char* field, unsigned char value);
    // The per-user counterpart of WriteRoomSwitch, with userID added. It has no place for a second
    // number such as a channelID or dstUserID.
    void WriteUserState(unsigned int userID, const char* field, unsigned char value);

    // Held by value, so it lives exactly as long as the writer, and this header must include the
    // packer's full definition.
    CXmlMsgIOPack m_Pack;
    // A raw pointer doesn't keep the sink alive, so the sink has to outlast its use here.
    IConfSessionSink* m_pSink = nullptr;
    // Sixteen bits wide: a larger number is reduced modulo 65536, so 65536 would become 0, the
    // same as the starting value.
    unsigned short m_wSessionID = 0;
};
