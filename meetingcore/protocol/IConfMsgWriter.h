// The conference command writer: one operation per command to the front and
// room servers. Every write builds the command element and sends it on the
// session the writer points at; a write has no result (a command that cannot
// be sent is logged with its id).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/config/ConfigParams.h"
#include "meetingcore/protocol/RelayRecords.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/records/UserRecords.h"
#include "meetingcore/vote/VoteInfo.h"

// ProcessMsg only takes a pointer to the callback, so the name is enough here and the callback's
// header need not be included.
class IConfMsgReadCallback;

// Also the video channels' writer (IVideoStateWriter, VideoChannelManager.h).
class IConfMsgWriter : public IVideoStateWriter {
public:
    // config is a non-const reference, unlike login, so an implementation is free to change it; do
    // not pass a record that must stay as it was.
    virtual void WriteFrontUserLoginReq(ClientConfig& config, const LoginParam& login) = 0;
    virtual void WriteFrontUserLogoutReq() = 0;
    virtual void WriteFrontRoomListReq(MCUROOMLISTTYPE type) = 0;
    virtual void WriteFrontRoomLoginReq(const char* roomNodeID, unsigned int roomID, int roomAppID) = 0;
    virtual void WriteFrontRoomLoginOutReq(const char* roomNodeID, unsigned int roomID) = 0;
    // The file fields match those of OnSendFileNotify one for one, but that callback names the
    // sender where this call names the receivers.
    virtual void WriteSendFileInfo(std::list<unsigned int>& dstUsers, const GUID& fileGuid, const char* name,
                                   unsigned int size, unsigned int checkCode, unsigned short srvAppID,
                                   const char* srvAddrLink) = 0;
    virtual void WriteTransDataReceiveInfo(unsigned int src, unsigned int dst, const GUID& fileGuid,
                                           unsigned char recvState) = 0;
    // duration is part of the write, yet OnMeetingCharNotify has no parameter for it: a received
    // 6615 with Duration 60 reports just the content, roll time and colour.
    virtual void WriteCmdMeetingChar(unsigned int duration, const char* content, int rollTime,
                                     unsigned int fontColor) = 0;
    virtual void WriteCmdSilent() = 0;
    virtual void WriteAllowKnockNotify(unsigned int userID, signed char allow) = 0;
    virtual void WriteVNCControlState(unsigned int src, unsigned int dst, unsigned char state) = 0;
    virtual void WriteControlCamera(unsigned int src, unsigned int dst, unsigned char cmd,
                                    unsigned char mediaID) = 0;
    virtual void WriteAudioParamReq(unsigned int src, unsigned int dst) = 0;
    // The reply carries RemoteAudioParam, the settings plus the device name lists, while
    // WriteSetAudioParam takes the bare settings.
    virtual void WriteAudioParamRep(unsigned int src, unsigned int dst, RemoteAudioParam& param) = 0;
    virtual void WriteSetAudioParam(unsigned int src, unsigned int dst, AudioParam& param) = 0;
    virtual void WriteVideoParamReq(unsigned int src, unsigned int dst) = 0;
    virtual void WriteVideoParamRep(unsigned int src, unsigned int dst, RemoteVideoParam& param) = 0;
    // param comes before enableQos here, while OnSetVideoParam takes them the other way round;
    // mind the order when passing one on to the other.
    virtual void WriteSetVideoParam(unsigned int src, unsigned int dst, VideoParam& param,
                                    signed char enableQos) = 0;
    virtual void WriteSetVVDev(unsigned int src, unsigned int dst, int vvDev) = 0;
    virtual void WriteCameraParamReq(unsigned int src, unsigned int dst) = 0;
    virtual void WriteCameraParamRep(unsigned int src, unsigned int dst,
                                     std::list<RemoteCameraParam>& params) = 0;
    virtual void WriteSetCameraParam(unsigned int src, unsigned int dst, RemoteCameraParam& param) = 0;
    virtual void WriteWndState(const RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& positions,
                               signed char validFullMode) = 0;
    // Both states have the same type, so swapping them still compiles: the state that
    // WriteWndState also takes comes first, oldClientState second.
    virtual void WriteWndStateEx(const RoomWndState& state, const RoomWndState& oldClientState,
                                 const std::list<RECORD_VIDEOITEMPOS>& positions,
                                 signed char validFullMode) = 0;
    // font is a reference and so cannot be absent, whereas OnChatMsg hands over a null font when
    // the message had none; check before forwarding a received message.
    virtual void WriteChatMsg(unsigned int src, unsigned int dst, unsigned int color, const char* text,
                              const tagLOGFONTA& font) = 0;
    virtual void WriteRoomLock(unsigned char lock) = 0;
    virtual void WriteRoomMode(unsigned char mode) = 0;
    virtual void WriteRoomRecord(unsigned char record) = 0;
    virtual void WriteUserDataState(unsigned int userID, unsigned char state) = 0;
    virtual void WriteUserVNCState(unsigned int userID, unsigned char state) = 0;
    // Give both ids in the one call: the reader reports a media share only when both are present
    // and drops a state holding AudioShareID alone.
    virtual void WriteUserMediaShare(unsigned int userID, unsigned char audioShareID,
                                     unsigned char videoShareID) = 0;
    virtual void WriteUserAudioOutMute(unsigned int userID, unsigned char mute) = 0;
    // Names two users, userID and dstUserID; OnUserPrivateTalkState reports a third id, optUserID,
    // and puts it first.
    virtual void WriteUserPrivateTalkState(unsigned int userID, unsigned int dstUserID,
                                           unsigned char state) = 0;
    // Overrides the function of IVideoStateWriter and stays pure, so a concrete writer must
    // implement it and can then be handed to code that knows just the video interface. The
    // signature has to match the base's.
    void WriteUserVideoState(unsigned int userID, unsigned char channelID, unsigned char state) override = 0;
    virtual void WriteUserAudioState(unsigned int userID, unsigned char channelID, unsigned char state) = 0;
    virtual void WriteUserAvInfo(unsigned int userID, AudioChannel& audio,
                                 std::map<unsigned int, VideoChannel>& videos) = 0;
    virtual void WriteUserUpdateInfo(const RoomUserInfo& user) = 0;
    virtual void WriteUserWBMarkState(unsigned int userID, unsigned char state) = 0;
    // The operator comes first and the user to remove second, the reverse of OnUserKicked(kickID,
    // userID), where userID is the operator. Both are unsigned int, so a swap compiles and names
    // the operator as the one to remove.
    virtual void WriteKickUser(unsigned int operatorID, unsigned int userID) = 0;
    virtual void WriteReqOfflines() = 0;
    // roomPassword and token belong to the login, so these arguments must stay out of ProtocolLog.
    // The room id precedes the user id here, while WriteLogoutReq takes the user id first.
    virtual void WriteLoginReq(CLIENTTYPE clientType, TERMINALTYPE terminalType, const char* roomSrvNodeID,
                               unsigned int roomID, unsigned int userID, const char* userName,
                               unsigned char userType, const char* token, int verifyMode,
                               std::string roomPassword, ClientCapability& capability, int lanCode) = 0;
    virtual void WriteLogoutReq(unsigned int userID, unsigned int roomID, const char* roomSrvNodeID) = 0;
    virtual void WriteInitComplete() = 0;
    virtual void WriteAVMixParamReq() = 0;
    virtual void WriteSetAVMixParam(signed char enableDefault, const AudioMixParam& audio,
                                    const VideoMixParam& video) = 0;
    virtual void WriteSetOSDParam(const VideoOSDParam& osd) = 0;
    // OnCloseRoom reports the reason alone, so the description does not reach a receiver through
    // the callback.
    virtual void WriteCloseRoom(int reason, const char* description) = 0;
    virtual void WriteStartQuickRollCall(unsigned int src, const std::list<unsigned int>& dstUsers,
                                         const GUID& guid, unsigned int duration) = 0;
    virtual void WriteStopQuickRollCall(unsigned int src, const std::list<unsigned int>& dstUsers,
                                        const GUID& guid) = 0;
    virtual void WriteAckQuickRollCall(unsigned int src, unsigned int dst, const GUID& guid) = 0;
    virtual void WriteReqChairRight(unsigned char chairRight, const char* chairPwd) = 0;
    virtual void WriteRoomEnableChat(unsigned char enable) = 0;
    virtual void WriteRoomEnableP2PChat(unsigned char enable) = 0;
    virtual void WriteRoomEnablePubChat(unsigned char enable) = 0;
    virtual void WriteRoomEnableSendFile(unsigned char enable) = 0;
    virtual void WriteRoomEnableSaveWB(unsigned char enable) = 0;
    virtual void WriteRoomReservePresenterVideo(unsigned char enable) = 0;
    virtual void WriteUserEnableChat(unsigned int userID, unsigned char enable) = 0;
    // remainTime must be above 0 to have an effect: the reader drops a 6738 with RemainTime 0.
    virtual void WriteVideoPollPreNotify(unsigned int src, unsigned int userID, unsigned char mediaID,
                                         unsigned int remainTime) = 0;
    virtual void WriteStartVote(unsigned int src, std::list<unsigned int>& dstUsers,
                                const CVoteInfo& vote) = 0;
    virtual void WriteStopVote(unsigned int src, unsigned int voteID) = 0;
    virtual void WriteCloseVote(unsigned int src, unsigned int voteID) = 0;
    virtual void WriteBrdVoteResult(unsigned int src, std::list<unsigned int>& dstUsers,
                                    const CVoteInfo& vote) = 0;
    // With giveUp set, the reader reports an empty result list even if the command holds choices,
    // so results count just when giveUp is 0.
    virtual void WriteVoteResult(unsigned int src, unsigned int dst, unsigned int voteID, signed char giveUp,
                                 const std::list<VoteItemResult>& results) = 0;
    virtual void WriteCreateGroupRoom(std::list<GroupRoomInfo>& rooms) = 0;
    virtual void WriteEnterGroupRoomReq(unsigned int roomID,
                                        const std::map<unsigned int, GroupRoomUser>& users) = 0;
    virtual void WriteEnterMainRoomReq(const std::list<unsigned int>& userIDs) = 0;
    virtual void WriteUserGroupState(unsigned int userID, unsigned char state) = 0;
    // The session comes with the call because SetSessionID does not steer this write; the caller
    // has to name it each time.
    virtual void WriteCloseGroupRoom(std::list<unsigned int>& roomIDs, unsigned short sessionID) = 0;
    virtual void WriteClientWaterMark(unsigned int src) = 0;
    virtual void WriteClientWaterMarkRet(unsigned int src, unsigned int dst) = 0;
    virtual void WriteWaterMarkStat(bool state, int timer) = 0;
    // Points every later write (but WriteCloseGroupRoom) at this session.
    virtual void SetSessionID(unsigned short sessionID) = 0;
    // The writer does not read: returns 0 and does nothing.
    virtual int ProcessMsg(unsigned char* data, unsigned int length, IConfMsgReadCallback* callback) = 0;
    virtual ~IConfMsgWriter() = default;
};
