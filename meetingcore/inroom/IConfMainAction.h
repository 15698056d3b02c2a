// The requests the user interface makes while the user is in a room. Each
// one writes one command on the room session through the protocol writer
// (the operation of the same name with the prefix Write); none returns a
// result, and a command that cannot be sent is logged by the writer.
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

// The requests return nothing, so an answer to one of the Req calls cannot come back through the
// call itself. Many parameters are neighbouring integers of the same type, so the compiler does
// not notice swapped user ids; check the order of each declaration. The in-room action is made by
// the factory's CreateConfMainAction maker.
class IConfMainAction {
public:
    // Passes the file's description and a server address, not its contents.
    virtual void SendFileInfo(std::list<uint32_t>& dstUsers, GUID const& fileGuid, char const* fileName,
                              uint32_t fileSize, uint32_t checkCode, uint16_t srvAppID,
                              char const* srvAddrLink) = 0;
    // Takes no file name or size, so the GUID has to be the one the file was announced with.
    virtual void TransDataReceiveInfo(uint32_t srcUserID, uint32_t dstUserID, GUID const& fileGuid,
                                      uint8_t status) = 0;
    virtual void CmdMeetingChar(uint32_t duration, char const* text, int32_t rollTime,
                                uint32_t fontColor) = 0;
    virtual void CmdSilent() = 0;
    virtual void AllowKnockNotify(uint32_t userID, int8_t allow) = 0;
    virtual void VNCControlState(uint32_t srcUserID, uint32_t dstUserID, uint8_t state) = 0;
    virtual void ControlCamera(uint32_t srcUserID, uint32_t dstUserID, uint8_t controlCode,
                               uint8_t mediaID) = 0;
    // Asks only; the values travel in a separate AudioParamRep. The video and camera requests
    // below follow the same pattern of Req, Rep and Set.
    virtual void AudioParamReq(uint32_t srcUserID, uint32_t dstUserID) = 0;
    virtual void AudioParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteAudioParam& param) = 0;
    // Takes an AudioParam, while the reply carries a RemoteAudioParam, so the two are not the same
    // record.
    virtual void SetAudioParam(uint32_t srcUserID, uint32_t dstUserID, AudioParam& param) = 0;
    virtual void VideoParamReq(uint32_t srcUserID, uint32_t dstUserID) = 0;
    virtual void VideoParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteVideoParam& param) = 0;
    // The QoS switch is passed beside the parameters, so each call has to state it as well.
    virtual void SetVideoParam(uint32_t srcUserID, uint32_t dstUserID, VideoParam& param,
                               int8_t enableQos) = 0;
    virtual void SetVVDev(uint32_t srcUserID, uint32_t dstUserID, int32_t virtualDevice) = 0;
    virtual void CameraParamReq(uint32_t srcUserID, uint32_t dstUserID) = 0;
    // The reply carries a list, while SetCameraParam takes one entry: changing two cameras takes
    // two calls.
    virtual void CameraParamRep(uint32_t srcUserID, uint32_t dstUserID,
                                std::list<RemoteCameraParam>& params) = 0;
    virtual void SetCameraParam(uint32_t srcUserID, uint32_t dstUserID, RemoteCameraParam& param) = 0;
    virtual void WndState(RoomWndState const& state, std::list<RECORD_VIDEOITEMPOS> const& positions,
                          int8_t validFullMode) = 0;
    // The text is a narrow string, and the font is the ANSI form of LOGFONT, whose face name is
    // narrow too.
    virtual void ChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text,
                         tagLOGFONTA const& font) = 0;
    virtual void RoomLock(uint8_t lock) = 0;
    virtual void RoomMode(uint8_t mode) = 0;
    virtual void RoomRecord(uint8_t record) = 0;
    virtual void UserDataState(uint32_t userID, uint8_t dataState) = 0;
    virtual void UserVNCState(uint32_t userID, uint8_t vncState) = 0;
    // Both share ids go in one call, so a caller that changes one must also pass the current value
    // of the other.
    virtual void UserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID) = 0;
    virtual void UserAudioOutMute(uint32_t userID, uint8_t mute) = 0;
    virtual void UserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state) = 0;
    // The state belongs to one channel, picked by `mediaID`, since a user can have several video
    // channels; see the map in UserAvInfo.
    virtual void UserVideoState(uint32_t userID, uint8_t mediaID, uint8_t state) = 0;
    virtual void UserAudioState(uint32_t userID, uint8_t mediaID, uint8_t state) = 0;
    virtual void UserAvInfo(uint32_t userID, AudioChannel& audio,
                            std::map<uint32_t, VideoChannel>& videos) = 0;
    virtual void UserUpdateInfo(RoomUserInfo const& user) = 0;
    virtual void UserWBMarkState(uint32_t userID, uint8_t markState) = 0;
    virtual void CloseRoom(int32_t reason, char const* description) = 0;
    // The operator comes first and the user being removed second; swapped ids compile without a
    // warning.
    virtual void KickUser(uint32_t operatorUserID, uint32_t kickedUserID) = 0;
    virtual void InitComplete() = 0;
    virtual void ReqOfflines() = 0;
    // The user id comes before the room id here, but LoginReq takes the room id first. Both are
    // uint32_t, so a mix-up compiles.
    virtual void LogoutReq(uint32_t userID, uint32_t roomID, char const* roomSrvNodeID) = 0;
    // The room password is taken by value, so the caller's string is not changed; the other texts
    // are plain pointers that must stay valid during the call.
    virtual void LoginReq(CLIENTTYPE clientType, TERMINALTYPE terminalType, char const* roomSrvNodeID,
                          uint32_t roomID, uint32_t userID, char const* userName, uint8_t userType,
                          char const* token, int32_t verifyMode, std::string roomPassword,
                          ClientCapability& capability, int32_t languageCode) = 0;
    virtual void AVMixParamReq() = 0;
    virtual void SetAVMixParam(int8_t enableDefault, AudioMixParam const& audio,
                               VideoMixParam const& video) = 0;
    virtual void SetOSDParam(VideoOSDParam const& osd) = 0;
    // `guid` identifies the roll call: stopping and acknowledging it take the same value, and
    // neither repeats the duration.
    virtual void StartQuickRollCall(uint32_t srcUserID, std::list<uint32_t> const& dstUsers, GUID const& guid,
                                    uint32_t duration) = 0;
    virtual void StopQuickRollCall(uint32_t srcUserID, std::list<uint32_t> const& dstUsers,
                                   GUID const& guid) = 0;
    // Goes to a single user, whereas start and stop take a list.
    virtual void AckQuickRollCall(uint32_t srcUserID, uint32_t dstUserID, GUID const& guid) = 0;
    // One command covers both directions; the first argument selects between applying and giving
    // up.
    virtual void ReqChairRight(uint8_t applyOrGiveUp, char const* chairPassword) = 0;
    // This switch and the ones after it act on the whole room, with separate ones for P2P and
    // public chat; UserEnableChat acts on one user.
    virtual void RoomEnableChat(uint8_t enable) = 0;
    virtual void RoomEnableP2PChat(uint8_t enable) = 0;
    virtual void RoomEnablePubChat(uint8_t enable) = 0;
    virtual void RoomEnableSendFile(uint8_t enable) = 0;
    virtual void RoomEnableSaveWB(uint8_t enable) = 0;
    virtual void RoomReservePresenterVideo(uint8_t enable) = 0;
    virtual void UserEnableChat(uint32_t userID, uint8_t enable) = 0;
    virtual void VideoPollPreNotify(uint32_t srcUserID, uint32_t videoUserID, uint8_t mediaID,
                                    uint32_t remainTime) = 0;
    // Carries the whole vote, while StopVote and CloseVote name it only by id, so the id must
    // match the one in this record.
    virtual void StartVote(uint32_t srcUserID, std::list<uint32_t>& dstUsers, CVoteInfo const& vote) = 0;
    virtual void StopVote(uint32_t srcUserID, uint32_t voteID) = 0;
    virtual void CloseVote(uint32_t srcUserID, uint32_t voteID) = 0;
    virtual void BrdVoteResult(uint32_t srcUserID, std::list<uint32_t>& dstUsers, CVoteInfo const& vote) = 0;
    // Giving up is a flag of its own, so it need not be inferred from an empty result list.
    virtual void VoteResult(uint32_t srcUserID, uint32_t dstUserID, uint32_t voteID, int8_t giveUp,
                            std::list<VoteItemResult> const& results) = 0;
    // The list is passed by non-const reference, so do not rely on it being unchanged after the
    // call.
    virtual void CreateGroupRoom(std::list<GroupRoomInfo>& rooms) = 0;
    // Users come as a map, one entry per key; EnterMainRoomReq takes a plain list, which can hold
    // the same id twice.
    virtual void EnterGroupRoomReq(uint32_t groupRoomID, std::map<uint32_t, GroupRoomUser> const& users) = 0;
    virtual void EnterMainRoomReq(std::list<uint32_t> const& userIDs) = 0;
    virtual void UserGroupState(uint32_t userID, uint8_t groupState) = 0;
    // The one request that takes a session id. While a group room is current, the main room's
    // session is kept open beside the room session, so the caller has to say which is meant.
    virtual void CloseGroupRoom(std::list<uint32_t>& groupRoomIDs, uint16_t sessionID) = 0;
    virtual void ClientWaterMark(uint32_t srcUserID) = 0;
    virtual void ClientWaterMarkRet(uint32_t srcUserID, uint32_t dstUserID) = 0;
    virtual void WaterMarkStat(bool state, int32_t timer) = 0;

protected:
    // Protected and non-virtual: code holding only this interface cannot delete the action, so its
    // owner must keep the concrete type.
    ~IConfMainAction() = default;
};
