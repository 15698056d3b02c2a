// Test support: the in-room operations (IConfMainAction) recorded, each
// call as "Operation(args)" in a CallLog (numbers as numbers, texts as they
// are, records and lists by their main fields); the last user, channels and
// chat font are kept. And a procedure of the meeting-room state that hands
// them out.
#pragma once

#include <list>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/inroom/IConfMainAction.h"
#include "meetingcore/state/ConfProcedures.h"
#include "meetingcore/testing/CallLog.h"

namespace bridgetest {

// Turns each in-room operation into one log entry whose arguments are already text, so a test can
// compare whole calls as strings. Every operation passes its arguments through Arg, where overload
// resolution picks the text form by type, and then through Note to the shared log. Some Arg
// overloads also copy the record into a public field, for tests that need more than the short
// text. RecordingMainProcedure owns one such action, gives out its address and logs its own steps
// to the same CallLog, so the order between the two can be checked. The log is held by reference
// and must outlive both objects.
class RecordingMainAction : public IConfMainAction {
public:
    explicit RecordingMainAction(qvtest::CallLog& log) : m_Log(log) {}
    virtual ~RecordingMainAction() = default;

    // Replaced as a whole by each UserUpdateInfo, so only the latest user can be inspected;
    // earlier ones remain in the log as id and nickname.
    RoomUserInfo lastUser;
    AudioChannel lastAudio;
    // The whole map of the latest UserAvInfo, not a merge: a channel missing from that call is
    // missing here too.
    std::map<uint32_t, VideoChannel> lastVideos;
    // The braces zero the font, so it has a defined value before the first ChatMsg.
    tagLOGFONTA lastFont{};

    // The user list comes by non-const reference but is only read. Users 5 and 7 are logged as
    // [5,7], and a null file name or address as the word null.
    void SendFileInfo(std::list<uint32_t>& dstUsers, GUID const& fileGuid, char const* fileName,
                      uint32_t fileSize, uint32_t checkCode, uint16_t srvAppID,
                      char const* srvAddrLink) override {
        Note("SendFileInfo", Arg(dstUsers), Arg(fileGuid), Arg(fileName), Arg(fileSize), Arg(checkCode),
             Arg(srvAppID), Arg(srvAddrLink));
    }
    void TransDataReceiveInfo(uint32_t srcUserID, uint32_t dstUserID, GUID const& fileGuid,
                              uint8_t status) override {
        Note("TransDataReceiveInfo", Arg(srcUserID), Arg(dstUserID), Arg(fileGuid), Arg(status));
    }
    void CmdMeetingChar(uint32_t duration, char const* text, int32_t rollTime, uint32_t fontColor) override {
        Note("CmdMeetingChar", Arg(duration), Arg(text), Arg(rollTime), Arg(fontColor));
    }
    void CmdSilent() override { Note("CmdSilent"); }
    // The signed byte keeps its sign in the log: an allow of -1 is written as -1 and not as 255.
    void AllowKnockNotify(uint32_t userID, int8_t allow) override {
        Note("AllowKnockNotify", Arg(userID), Arg(allow));
    }
    void VNCControlState(uint32_t srcUserID, uint32_t dstUserID, uint8_t state) override {
        Note("VNCControlState", Arg(srcUserID), Arg(dstUserID), Arg(state));
    }
    void ControlCamera(uint32_t srcUserID, uint32_t dstUserID, uint8_t controlCode,
                       uint8_t mediaID) override {
        Note("ControlCamera", Arg(srcUserID), Arg(dstUserID), Arg(controlCode), Arg(mediaID));
    }
    void AudioParamReq(uint32_t srcUserID, uint32_t dstUserID) override {
        Note("AudioParamReq", Arg(srcUserID), Arg(dstUserID));
    }
    // The parameter record has no Arg overload of its own, so the entry shows the two user ids and
    // then rec. A test can tell that the call was made and for whom, but not what the record held.
    void AudioParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteAudioParam& param) override {
        Note("AudioParamRep", Arg(srcUserID), Arg(dstUserID), Arg(param));
    }
    void SetAudioParam(uint32_t srcUserID, uint32_t dstUserID, AudioParam& param) override {
        Note("SetAudioParam", Arg(srcUserID), Arg(dstUserID), Arg(param));
    }
    void VideoParamReq(uint32_t srcUserID, uint32_t dstUserID) override {
        Note("VideoParamReq", Arg(srcUserID), Arg(dstUserID));
    }
    void VideoParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteVideoParam& param) override {
        Note("VideoParamRep", Arg(srcUserID), Arg(dstUserID), Arg(param));
    }
    void SetVideoParam(uint32_t srcUserID, uint32_t dstUserID, VideoParam& param, int8_t enableQos) override {
        Note("SetVideoParam", Arg(srcUserID), Arg(dstUserID), Arg(param), Arg(enableQos));
    }
    void SetVVDev(uint32_t srcUserID, uint32_t dstUserID, int32_t virtualDevice) override {
        Note("SetVVDev", Arg(srcUserID), Arg(dstUserID), Arg(virtualDevice));
    }
    void CameraParamReq(uint32_t srcUserID, uint32_t dstUserID) override {
        Note("CameraParamReq", Arg(srcUserID), Arg(dstUserID));
    }
    // The list of camera records also falls to the general overload: it is logged as a single rec,
    // however many elements it has, even none.
    void CameraParamRep(uint32_t srcUserID, uint32_t dstUserID,
                        std::list<RemoteCameraParam>& params) override {
        Note("CameraParamRep", Arg(srcUserID), Arg(dstUserID), Arg(params));
    }
    void SetCameraParam(uint32_t srcUserID, uint32_t dstUserID, RemoteCameraParam& param) override {
        Note("SetCameraParam", Arg(srcUserID), Arg(dstUserID), Arg(param));
    }
    void WndState(RoomWndState const& state, std::list<RECORD_VIDEOITEMPOS> const& positions,
                  int8_t validFullMode) override {
        Note("WndState", Arg(state), Arg(positions), Arg(validFullMode));
    }
    // The font goes into the log as the plain word font, and its fields are copied to lastFont.
    // The colour is written in decimal, so 0x0000FF appears as 255.
    void ChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text,
                 tagLOGFONTA const& font) override {
        Note("ChatMsg", Arg(srcUserID), Arg(dstUserID), Arg(color), Arg(text), Arg(font));
    }
    void RoomLock(uint8_t lock) override { Note("RoomLock", Arg(lock)); }
    void RoomMode(uint8_t mode) override { Note("RoomMode", Arg(mode)); }
    void RoomRecord(uint8_t record) override { Note("RoomRecord", Arg(record)); }
    void UserDataState(uint32_t userID, uint8_t dataState) override {
        Note("UserDataState", Arg(userID), Arg(dataState));
    }
    void UserVNCState(uint32_t userID, uint8_t vncState) override {
        Note("UserVNCState", Arg(userID), Arg(vncState));
    }
    void UserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID) override {
        Note("UserMediaShare", Arg(userID), Arg(audioShareID), Arg(videoShareID));
    }
    void UserAudioOutMute(uint32_t userID, uint8_t mute) override {
        Note("UserAudioOutMute", Arg(userID), Arg(mute));
    }
    void UserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state) override {
        Note("UserPrivateTalkState", Arg(userID), Arg(dstUserID), Arg(state));
    }
    void UserVideoState(uint32_t userID, uint8_t mediaID, uint8_t state) override {
        Note("UserVideoState", Arg(userID), Arg(mediaID), Arg(state));
    }
    void UserAudioState(uint32_t userID, uint8_t mediaID, uint8_t state) override {
        Note("UserAudioState", Arg(userID), Arg(mediaID), Arg(state));
    }
    // Fills lastAudio and lastVideos while the text is built. The order in which the arguments are
    // evaluated is not fixed by the language, which does no harm here because the two overloads
    // write different fields.
    void UserAvInfo(uint32_t userID, AudioChannel& audio, std::map<uint32_t, VideoChannel>& videos) override {
        Note("UserAvInfo", Arg(userID), Arg(audio), Arg(videos));
    }
    void UserUpdateInfo(RoomUserInfo const& user) override { Note("UserUpdateInfo", Arg(user)); }
    void UserWBMarkState(uint32_t userID, uint8_t markState) override {
        Note("UserWBMarkState", Arg(userID), Arg(markState));
    }
    void CloseRoom(int32_t reason, char const* description) override {
        Note("CloseRoom", Arg(reason), Arg(description));
    }
    void KickUser(uint32_t operatorUserID, uint32_t kickedUserID) override {
        Note("KickUser", Arg(operatorUserID), Arg(kickedUserID));
    }
    void InitComplete() override { Note("InitComplete"); }
    void ReqOfflines() override { Note("ReqOfflines"); }
    void LogoutReq(uint32_t userID, uint32_t roomID, char const* roomSrvNodeID) override {
        Note("LogoutReq", Arg(userID), Arg(roomID), Arg(roomSrvNodeID));
    }
    // The password is a std::string and the other texts are pointers, so only those others can
    // appear as null. The capability record is logged as rec, between the password and the
    // language code.
    void LoginReq(CLIENTTYPE clientType, TERMINALTYPE terminalType, char const* roomSrvNodeID,
                  uint32_t roomID, uint32_t userID, char const* userName, uint8_t userType, char const* token,
                  int32_t verifyMode, std::string roomPassword, ClientCapability& capability,
                  int32_t languageCode) override {
        Note("LoginReq", Arg(clientType), Arg(terminalType), Arg(roomSrvNodeID), Arg(roomID), Arg(userID),
             Arg(userName), Arg(userType), Arg(token), Arg(verifyMode), Arg(roomPassword), Arg(capability),
             Arg(languageCode));
    }
    void AVMixParamReq() override { Note("AVMixParamReq"); }
    // Both mix records come out as rec, so two calls with the same enableDefault leave equal
    // entries whatever the records hold.
    void SetAVMixParam(int8_t enableDefault, AudioMixParam const& audio,
                       VideoMixParam const& video) override {
        Note("SetAVMixParam", Arg(enableDefault), Arg(audio), Arg(video));
    }
    void SetOSDParam(VideoOSDParam const& osd) override { Note("SetOSDParam", Arg(osd)); }
    void StartQuickRollCall(uint32_t srcUserID, std::list<uint32_t> const& dstUsers, GUID const& guid,
                            uint32_t duration) override {
        Note("StartQuickRollCall", Arg(srcUserID), Arg(dstUsers), Arg(guid), Arg(duration));
    }
    void StopQuickRollCall(uint32_t srcUserID, std::list<uint32_t> const& dstUsers,
                           GUID const& guid) override {
        Note("StopQuickRollCall", Arg(srcUserID), Arg(dstUsers), Arg(guid));
    }
    void AckQuickRollCall(uint32_t srcUserID, uint32_t dstUserID, GUID const& guid) override {
        Note("AckQuickRollCall", Arg(srcUserID), Arg(dstUserID), Arg(guid));
    }
    void ReqChairRight(uint8_t applyOrGiveUp, char const* chairPassword) override {
        Note("ReqChairRight", Arg(applyOrGiveUp), Arg(chairPassword));
    }
    void RoomEnableChat(uint8_t enable) override { Note("RoomEnableChat", Arg(enable)); }
    void RoomEnableP2PChat(uint8_t enable) override { Note("RoomEnableP2PChat", Arg(enable)); }
    void RoomEnablePubChat(uint8_t enable) override { Note("RoomEnablePubChat", Arg(enable)); }
    void RoomEnableSendFile(uint8_t enable) override { Note("RoomEnableSendFile", Arg(enable)); }
    void RoomEnableSaveWB(uint8_t enable) override { Note("RoomEnableSaveWB", Arg(enable)); }
    void RoomReservePresenterVideo(uint8_t enable) override {
        Note("RoomReservePresenterVideo", Arg(enable));
    }
    void UserEnableChat(uint32_t userID, uint8_t enable) override {
        Note("UserEnableChat", Arg(userID), Arg(enable));
    }
    void VideoPollPreNotify(uint32_t srcUserID, uint32_t videoUserID, uint8_t mediaID,
                            uint32_t remainTime) override {
        Note("VideoPollPreNotify", Arg(srcUserID), Arg(videoUserID), Arg(mediaID), Arg(remainTime));
    }
    void StartVote(uint32_t srcUserID, std::list<uint32_t>& dstUsers, CVoteInfo const& vote) override {
        Note("StartVote", Arg(srcUserID), Arg(dstUsers), Arg(vote));
    }
    void StopVote(uint32_t srcUserID, uint32_t voteID) override {
        Note("StopVote", Arg(srcUserID), Arg(voteID));
    }
    void CloseVote(uint32_t srcUserID, uint32_t voteID) override {
        Note("CloseVote", Arg(srcUserID), Arg(voteID));
    }
    void BrdVoteResult(uint32_t srcUserID, std::list<uint32_t>& dstUsers, CVoteInfo const& vote) override {
        Note("BrdVoteResult", Arg(srcUserID), Arg(dstUsers), Arg(vote));
    }
    // The vote id and the giveUp flag are readable in the entry; the list of results becomes one
    // rec.
    void VoteResult(uint32_t srcUserID, uint32_t dstUserID, uint32_t voteID, int8_t giveUp,
                    std::list<VoteItemResult> const& results) override {
        Note("VoteResult", Arg(srcUserID), Arg(dstUserID), Arg(voteID), Arg(giveUp), Arg(results));
    }
    void CreateGroupRoom(std::list<GroupRoomInfo>& rooms) override { Note("CreateGroupRoom", Arg(rooms)); }
    // The users are a map of GroupRoomUser, which does not match the overload for a map of
    // VideoChannel, so they are logged as rec and their ids do not appear.
    void EnterGroupRoomReq(uint32_t groupRoomID, std::map<uint32_t, GroupRoomUser> const& users) override {
        Note("EnterGroupRoomReq", Arg(groupRoomID), Arg(users));
    }
    void EnterMainRoomReq(std::list<uint32_t> const& userIDs) override {
        Note("EnterMainRoomReq", Arg(userIDs));
    }
    void UserGroupState(uint32_t userID, uint8_t groupState) override {
        Note("UserGroupState", Arg(userID), Arg(groupState));
    }
    void CloseGroupRoom(std::list<uint32_t>& groupRoomIDs, uint16_t sessionID) override {
        Note("CloseGroupRoom", Arg(groupRoomIDs), Arg(sessionID));
    }
    void ClientWaterMark(uint32_t srcUserID) override { Note("ClientWaterMark", Arg(srcUserID)); }
    void ClientWaterMarkRet(uint32_t srcUserID, uint32_t dstUserID) override {
        Note("ClientWaterMarkRet", Arg(srcUserID), Arg(dstUserID));
    }
    // The bool is written as 1 or 0, since it takes the one-byte branch of Arg and not a text
    // form.
    void WaterMarkStat(bool state, int32_t timer) override { Note("WaterMarkStat", Arg(state), Arg(timer)); }

private:
    // Receives text that Arg has already made and adds nothing to it. With no further arguments
    // the pack is empty and only the name is passed on.
    template <typename... Args>
    void Note(const char* name, Args&&... args) {
        m_Log.Add(name, std::forward<Args>(args)...);
    }
    // Takes numbers and enums only. The condition is the exact opposite of the one on the general
    // overload below, so for a given type just one of the two templates is open.
    template <typename T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>, int> = 0>
    std::string Arg(T v) {
        // An enum is cast first because std::to_string has no form for scoped enums. The branches
        // are chosen at compile time, so those that do not fit T are not instantiated.
        if constexpr (std::is_enum_v<T>)
            return std::to_string(static_cast<int64_t>(v));
        else if constexpr (sizeof(T) == 1)
            return std::to_string(static_cast<int>(v));
        else
            return std::to_string(v);
    }
    // A null pointer is replaced by a word because building a std::string from null is undefined.
    // A text that really reads null gives the same entry.
    std::string Arg(const char* text) { return text ? text : "null"; }
    // Being no template, this wins over the general overload when both match equally well; without
    // it a std::string would be logged as rec.
    std::string Arg(const std::string& text) { return text; }
    std::string Arg(const GUID& guid) { return ZARIVUVE::GuidToString(guid); }
    std::string Arg(const tagLOGFONTA& font) {
        // The copy is a side effect of making the text, so the field is up to date by the time the
        // entry is in the log.
        lastFont = font;
        return "font";
    }
    // User 1001 with nickname Ann is logged as user(1001,Ann), while lastUser keeps all the other
    // fields.
    std::string Arg(const RoomUserInfo& user) {
        lastUser = user;
        return "user(" + std::to_string(user.dwUserID) + "," + user.strNickName + ")";
    }
    // Only the name is shown, so a channel without a name gives audio() and has to be checked
    // through lastAudio.
    std::string Arg(const AudioChannel& audio) {
        lastAudio = audio;
        return "audio(" + audio.strName + ")";
    }
    std::string Arg(const std::map<uint32_t, VideoChannel>& videos) {
        lastVideos = videos;
        std::string ids;
        // The plus sign goes in front of each id but the first. A std::map runs in ascending key
        // order, so channels 3 and 1 give videos(1+3) whatever order they were added in, and an
        // empty map gives videos().
        for (const auto& [id, v] : videos) ids += (ids.empty() ? "" : "+") + std::to_string(id);
        return "videos(" + ids + ")";
    }
    // Four fields and then the full-screen video as user:media. Mode 1, full 0, data active 1,
    // relay 2 and media 3 of user 1001 give wnd(1,0,1,2,1001:3).
    std::string Arg(const RoomWndState& s) {
        return "wnd(" + Arg(s.bMode) + "," + Arg(s.bFull) + "," + Arg(s.bDataActive) + "," +
               Arg(s.bVideoRelayID) + "," + std::to_string(s.fullVideoMedia.dwUserID) + ":" +
               Arg(s.fullVideoMedia.bMediaID) + ")";
    }
    std::string Arg(const std::list<RECORD_VIDEOITEMPOS>& tiles) {
        std::string out;
        // Tiles keep the order of the list and are parted by spaces, each as user:media:position.
        // Two tiles may read [1001:1:0 1002:1:1]; an empty list gives [].
        for (const auto& t : tiles)
            out += (out.empty() ? "" : " ") + std::to_string(t.dwUserID) + ":" + Arg(t.bMediaID) + ":" +
                   Arg(t.bPos);
        return "[" + out + "]";
    }
    std::string Arg(const std::list<uint32_t>& ids) {
        std::string out;
        // Ids keep the order of the list, with repeats, so a test also checks the order in which
        // the caller gathered the users.
        for (uint32_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
        return "[" + out + "]";
    }
    // The fallback for records and containers without an overload above. To make such a type
    // visible in the log, add a non-template overload for it; the calls need no change, but
    // expected texts that contain rec do.
    template <typename T, std::enable_if_t<!std::is_arithmetic_v<T> && !std::is_enum_v<T>, int> = 0>
    std::string Arg(const T&) {
        return "rec";
    }

    // A reference, not a copy: the entries go straight into the log that the test reads.
    qvtest::CallLog& m_Log;
};

// The meeting-room state's procedure: starts and ends the stay and hands
// out the recorded operations.
class RecordingMainProcedure : public IConfMainProcedure {
public:
    // The action is built from the parameter and not from m_Log, because members are initialised
    // in declaration order and m_Log comes last.
    explicit RecordingMainProcedure(qvtest::CallLog& log) : action(log), m_Log(log) {}
    // Shows in the log when the owner lets the procedure go, in order with the other steps. The
    // action dies with it, so pointers from GetConfMainAction must not be used after this entry.
    ~RecordingMainProcedure() override { m_Log.Add("Main.destroyed"); }
    // Cancel, Done and Excute all return 1 and leave no entry, so a test cannot tell from the log
    // that they were called.
    int Cancel() override { return 1; }
    int Done() override { return 1; }
    int Excute() override { return 1; }
    // Keeps the pointer without owning it and without an entry; a later call, also one with null,
    // replaces it.
    void SetNotify(IConfMainNotify* n) override { notify = n; }
    // The processor is dropped, so no session event comes out of this procedure.
    void SetEventProcessor(SessionEventProcessor*) override {}
    // Reports success every time, so this class cannot be used as it stands to test a failed
    // start.
    bool StartMeetingRoom() override {
        m_Log.Add("Main.StartMeetingRoom");
        return true;
    }
    void ExitMeetingRoom() override { m_Log.Add("Main.ExitMeetingRoom"); }
    void EndMeetingRoom() override { m_Log.Add("Main.EndMeetingRoom"); }
    // Succeeds without an entry, unlike the start, exit and end steps around it.
    bool SwitchMainRoom() override { return true; }
    // The action is a member, so each call gives the same pointer, and the caller must not delete
    // it.
    IConfMainAction* GetConfMainAction() override { return &action; }

    RecordingMainAction action;
    // Null until SetNotify is called. A test can call through it to play the part of the core,
    // after checking that it has been set.
    IConfMainNotify* notify = nullptr;

private:
    qvtest::CallLog& m_Log;
};

}  // namespace bridgetest
