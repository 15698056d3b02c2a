#include "tools/driver/RoomPrinters.h"

#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/records/RelayRecords.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/records/UserRecords.h"
#include "meetingcore/state/ConfStateController.h"
#include "tools/driver/DriverOutput.h"

namespace qvdriver {

namespace {

std::string Join(std::list<std::wstring> const& names) {
    std::string out;
    for (auto const& n : names) out += (out.empty() ? "" : "|") + Text(n);
    return out;
}

}  // namespace

// The meeting window: the main room's and the group room's callback. Events
// are printed with the room they came in.
class RoomUi final : public MainRoomConfStateCallback, public GroupRoomConfStateCallback {
public:
    RoomUi(CConfDataContainer& container, RoomEvents& events) : c(container), s(events) {}

    const char* P() {
        return c.m_pStateController && c.m_pStateController->getCurState() == ConfState_GroupRoom ? "Group"
                                                                                                  : "Main";
    }
    void User(const char* op, RoomUserInfo const& u) {
        Print("%s.%s(%u,%s,%u)", P(), op, u.dwUserID, Text(u.strNickName).c_str(), u.bUserRight);
    }

    void didStartMain() override {
        Print("Main.didStartMain()");
        s.OnInRoom(false, false);
    }
    void didExecuteSwitchMain() override {
        Print("Main.didExecuteSwitchMain()");
        s.OnInRoom(false, true);
    }
    void didSwitchToGroup() override { Print("Main.didSwitchToGroup()"); }
    void didExitRoom() override {
        Print("Main.didExitRoom()");
        s.OnRoomLeft();
    }
    void OnSetWaterMark(bool state, int32_t time) override {
        Print("Main.OnSetWaterMark(%d,%d)", state, time);
    }
    void didStartGroup() override {
        Print("Group.didStartGroup()");
        s.OnInRoom(true, false);
    }
    void didSwitchToMain() override { Print("Group.didSwitchToMain()"); }
    void didExitGroup() override {
        Print("Group.didExitGroup()");
        s.OnRoomLeft();
    }

    void OnActionResult(int code) override { Print("%s.OnActionResult(%d)", P(), code); }
    void OnUserOnline(RoomUserInfo& u) override { User("OnUserOnline", u); }
    void OnUserEnter(RoomUserInfo& u) override { User("OnUserEnter", u); }
    void OnUserEnter(std::vector<RoomUserInfo>& users) override {
        for (auto& u : users) User("OnUserEnter", u);
    }
    void OnUserLeave(uint32_t id) override { Print("%s.OnUserLeave(%u)", P(), id); }
    void OnSyncOver(int8_t over) override { Print("%s.OnSyncOver(%d)", P(), over); }
    void OnUserAVInfoState(uint32_t id) override { Print("%s.OnUserAVInfoState(%u)", P(), id); }
    void OnUserAudioState(uint32_t id, uint8_t media, uint8_t state) override {
        Print("%s.OnUserAudioState(%u,%u,%u)", P(), id, media, state);
    }
    void OnUserDataState(uint32_t id, uint8_t state) override {
        Print("%s.OnUserDataState(%u,%u)", P(), id, state);
    }
    void OnUserVideoState(uint32_t id, uint8_t state, uint8_t media) override {
        Print("%s.OnUserVideoState(%u,%u,%u)", P(), id, state, media);
    }
    void OnUserVNCState(uint32_t id, uint8_t state) override {
        Print("%s.OnUserVNCState(%u,%u)", P(), id, state);
    }
    void OnUserMediaShare(uint32_t id, uint8_t audio, uint8_t video) override {
        Print("%s.OnUserMediaShare(%u,%u,%u)", P(), id, audio, video);
    }
    void OnUserAudioOutMute(uint32_t id, uint8_t mute) override {
        Print("%s.OnUserAudioOutMute(%u,%u)", P(), id, mute);
    }
    void OnUserPrivateTalkState(uint32_t opt, uint32_t user, uint32_t dst, uint8_t now,
                                uint8_t old) override {
        Print("%s.OnUserPrivateTalkState(%u,%u,%u,%u,%u)", P(), opt, user, dst, now, old);
    }
    void OnProprcessUserPrivateTalkState(PRIVATETALKINFO info) override {
        Print("%s.OnProprcessUserPrivateTalkState(%u,%u,%u,%u)", P(), info.dwOptUserID, info.dwStateUserID,
              info.dwDstUserID, info.bPrivateTalkState);
    }
    void OnUserUpdateInfo(RoomUserInfo const& u) override { User("OnUserUpdateInfo", u); }
    void OnUserWBMarkState(uint32_t id, uint8_t state) override {
        Print("%s.OnUserWBMarkState(%u,%u)", P(), id, state);
    }
    void OnSetRoomMode(uint8_t v) override { Print("%s.OnSetRoomMode(%u)", P(), v); }
    void OnSetRoomLock(uint8_t v) override { Print("%s.OnSetRoomLock(%u)", P(), v); }
    void OnSetRoomRecord(uint8_t v) override { Print("%s.OnSetRoomRecord(%u)", P(), v); }
    void OnChatMsg(uint32_t src, uint32_t dst, uint32_t color, char const* text, tagLOGFONTA*) override {
        Print("%s.OnChatMsg(%u,%u,%u,%s)", P(), src, dst, color, Text(text).c_str());
    }
    void OnMeetingCharNotify(std::string text, int32_t roll, uint32_t color) override {
        Print("%s.OnMeetingCharNotify(%s,%d,%u)", P(), Text(text).c_str(), roll, color);
    }
    void OnWndState(RoomWndState& state, std::list<RECORD_VIDEOITEMPOS> const& positions,
                    int8_t full) override {
        std::string tiles;
        for (auto const& t : positions)
            tiles += (tiles.empty() ? "" : " ") + std::to_string(t.dwUserID) + ":" +
                     std::to_string(t.bMediaID) + ":" + std::to_string(t.bPos);
        Print("%s.OnWndState(%u,%u,%u,[%s],%d)", P(), state.bMode, state.bFull, state.bDataActive,
              tiles.c_str(), full);
    }
    void OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state) override {
        Print("%s.OnVNCControlState(%u,%u,%u)", P(), src, dst, state);
    }
    void OnAudioParamRep(uint32_t src, uint32_t dst, RemoteAudioParam& p) override {
        Print("%s.OnAudioParamRep(%u,%u,capture=%s,playback=%s)", P(), src, dst, Join(p.lsCapDevice).c_str(),
              Join(p.lsPlayDevice).c_str());
    }
    void OnVideoParamRep(uint32_t src, uint32_t dst, RemoteVideoParam& p) override {
        std::string cams;
        for (auto const& item : p.lsVideoParam) cams += (cams.empty() ? "" : "|") + Text(item.szCapDevice);
        Print("%s.OnVideoParamRep(%u,%u,max=%dx%d,cameras=%s)", P(), src, dst, p.nMaxVideoWidth,
              p.nMaxVideoHeight, cams.c_str());
    }
    void OnSetAudioParamByRemote(AudioParam&) override { Print("%s.OnSetAudioParamByRemote()", P()); }
    void OnSetVideoParamByRemote(VideoParam&) override { Print("%s.OnSetVideoParamByRemote()", P()); }
    void OnCameraParamRep(uint32_t src, uint32_t dst, std::list<RemoteCameraParam>& params) override {
        std::string cams;
        for (auto const& cam : params)
            cams += (cams.empty() ? "" : "|") + std::to_string(cam.nMediaID) + ":" + Text(cam.strName);
        Print("%s.OnCameraParamRep(%u,%u,%s)", P(), src, dst, cams.c_str());
    }
    void OnKnockUserNotify(uint32_t id, char const* name, int8_t inLine) override {
        Print("%s.OnKnockUserNotify(%u,%s,%d)", P(), id, Text(name).c_str(), inLine);
    }
    void OnSendFileNotify(uint32_t src, GUID& guid, std::string& name, uint32_t size, uint32_t check,
                          uint16_t app, std::string& link) override {
        Print("%s.OnSendFileNotify(%u,%s,%s,%u,%u,%u,%s)", P(), src, ZARIVUVE::GuidToString(guid).c_str(),
              Text(name).c_str(), size, check, app, Text(link).c_str());
    }
    void OnTransDataFileStatus(uint32_t src, uint32_t dst, GUID& guid, uint8_t value) override {
        Print("%s.OnTransDataFileStatus(%u,%u,%s,%u)", P(), src, dst, ZARIVUVE::GuidToString(guid).c_str(),
              value);
    }
    void OnAVMixParamRep(AudioMixParam const&, VideoMixParam const&) override {
        Print("%s.OnAVMixParamRep()", P());
    }
    void OnSysMsg(int32_t type, char const* text) override {
        Print("%s.OnSysMsg(%d,%s)", P(), type, Text(text).c_str());
    }
    void OnStartQuickRollCall(uint32_t src, GUID const& guid, uint32_t duration) override {
        Print("%s.OnStartQuickRollCall(%u,%s,%u)", P(), src, ZARIVUVE::GuidToString(guid).c_str(), duration);
    }
    void OnStopQuickRollCall(uint32_t src, GUID const& guid) override {
        Print("%s.OnStopQuickRollCall(%u,%s)", P(), src, ZARIVUVE::GuidToString(guid).c_str());
    }
    void OnAckQuickRollCall(uint32_t src, uint32_t dst, GUID const& guid) override {
        Print("%s.OnAckQuickRollCall(%u,%u,%s)", P(), src, dst, ZARIVUVE::GuidToString(guid).c_str());
    }
    void OnUserRight(uint32_t id, uint8_t right) override { Print("%s.OnUserRight(%u,%u)", P(), id, right); }
    void OnReqChairRightRet(uint8_t right, int32_t result) override {
        Print("%s.OnReqChairRightRet(%u,%d)", P(), right, result);
    }
    void OnRoomEnableChat(int8_t v) override { Print("%s.OnRoomEnableChat(%d)", P(), v); }
    void OnRoomEnableP2PChat(int8_t v) override { Print("%s.OnRoomEnableP2PChat(%d)", P(), v); }
    void OnRoomEnablePubChat(int8_t v) override { Print("%s.OnRoomEnablePubChat(%d)", P(), v); }
    void OnRoomEnableSendFile(int8_t v) override { Print("%s.OnRoomEnableSendFile(%d)", P(), v); }
    void OnRoomEnableSaveWB(int8_t v) override { Print("%s.OnRoomEnableSaveWB(%d)", P(), v); }
    void OnRoomReservePresenterVideo(int8_t v) override {
        Print("%s.OnRoomReservePresenterVideo(%d)", P(), v);
    }
    void OnUserEnableChat(uint32_t id, int8_t v) override { Print("%s.OnUserEnableChat(%u,%d)", P(), id, v); }
    void OnVideoPollPreNotify(uint32_t src, uint32_t user, uint8_t media, uint32_t remain) override {
        Print("%s.OnVideoPollPreNotify(%u,%u,%u,%u)", P(), src, user, media, remain);
    }
    void OnOSDParamNoitfy(VideoOSDParam const&) override { Print("%s.OnOSDParamNoitfy()", P()); }
    void OnSilentNotify() override { Print("%s.OnSilentNotify()", P()); }
    void OnUserKicked(uint32_t id) override {
        Print("%s.OnUserKicked(%u)", P(), id);
        s.OnKicked(id);
    }
    void OnCloseRoom(int32_t reason) override {
        Print("%s.OnCloseRoom(%d)", P(), reason);
        s.OnRoomClosed();
    }
    void OnStartVote(uint32_t src, CVoteInfo const& vote) override {
        Print("%s.OnStartVote(%u,%u,%s,%zu)", P(), src, vote.m_dwVoteID, Text(vote.m_strName).c_str(),
              vote.m_vecItem.size());
        s.OnVoteStarted(src, vote);
    }
    void OnStopVote(uint32_t src, uint32_t vote) override { Print("%s.OnStopVote(%u,%u)", P(), src, vote); }
    void OnCloseVote(uint32_t src, uint32_t vote) override { Print("%s.OnCloseVote(%u,%u)", P(), src, vote); }
    void OnBrdVoteResult(uint32_t src, CVoteInfo const& vote) override {
        Print("%s.OnBrdVoteResult(%u,%u,voted=%u,gaveup=%u)", P(), src, vote.m_dwVoteID, vote.m_dwVotedCount,
              vote.m_dwGiveupCount);
        s.OnVoteBroadcast(vote);
    }
    void OnVoteResult(uint32_t src, uint32_t vote, int8_t giveUp,
                      std::list<VoteItemResult> const& r) override {
        std::string answers;
        for (auto const& a : r) {
            answers += (answers.empty() ? "" : " ") + std::to_string(a.nItem) + ":";
            std::string sel;
            for (int32_t i : a.lsSel) sel += (sel.empty() ? "" : "+") + std::to_string(i);
            answers += sel;
        }
        Print("%s.OnVoteResult(%u,%u,%d,[%s])", P(), src, vote, giveUp, answers.c_str());
        s.OnVoteAnswer(src, vote, giveUp, r);
    }
    void OnAddFile(WFILELISTITEM const*) override { Print("%s.OnAddFile()", P()); }
    void OnDelFile(GUID const*) override { Print("%s.OnDelFile()", P()); }
    void OnAddDir(WFILELISTITEM const*) override { Print("%s.OnAddDir()", P()); }
    void OnDelDir(GUID const*) override { Print("%s.OnDelDir()", P()); }
    void OnRenameRep(GUID const& file, wchar_t const*, uint16_t result) override {
        Print("%s.OnRenameRep(%s,%u)", P(), ZARIVUVE::GuidToString(file).c_str(), result);
    }
    void OnMoveFileRep(GUID const& file, GUID const&, uint16_t result) override {
        Print("%s.OnMoveFileRep(%s,%u)", P(), ZARIVUVE::GuidToString(file).c_str(), result);
    }
    void OnCreateGroupRoomMsg(std::list<GroupRoomInfo> const& rooms) override {
        std::string list;
        for (auto const& r : rooms)
            list += (list.empty() ? "" : ",") + std::to_string(r.dwRoomID) + ":" + Text(r.strTheme);
        Print("%s.OnCreateGroupRoomMsg(%s)", P(), list.c_str());
    }
    void OnUserGroupStateMsg(uint32_t id, uint8_t state) override {
        Print("%s.OnUserGroupStateMsg(%u,%u)", P(), id, state);
    }
    void OnUserEnterGroupRoomRep(uint32_t id, GroupRoomInfo const& room, uint8_t right) override {
        Print("%s.OnUserEnterGroupRoomRep(%u,%u,%u)", P(), id, room.dwRoomID, right);
        s.IntoGroupRoom(room.dwRoomID);
    }
    void OnUserEnterMainRoomRep(uint32_t id) override {
        Print("%s.OnUserEnterMainRoomRep(%u)", P(), id);
        s.BackToMainRoom();
    }
    void OnCloseGroupRoomMsg(std::list<uint32_t>& ids) override {
        Print("%s.OnCloseGroupRoomMsg(%s)", P(), IdText(ids).c_str());
    }
    void OnSessionReconnecting(uint16_t id) override { Print("%s.OnSessionReconnecting(%u)", P(), id); }
    void OnSessionReconnected(uint16_t id) override { Print("%s.OnSessionReconnected(%u)", P(), id); }
    void OnSessionClosed(uint16_t id) override {
        Print("%s.OnSessionClosed(%u)", P(), id);
        s.OnSessionLost(id);
    }
    void OnMainRoomUserOnline(RoomUserInfo& u) override { User("OnMainRoomUserOnline", u); }
    void OnMainRoomUserEnter(RoomUserInfo& u) override { User("OnMainRoomUserEnter", u); }
    void OnMainRoomUserLeave(uint32_t id) override { Print("%s.OnMainRoomUserLeave(%u)", P(), id); }
    void OnMainRoomUserAVInfoState(uint32_t id) override {
        Print("%s.OnMainRoomUserAVInfoState(%u)", P(), id);
    }
    void OnMainRoomUserAudioState(uint32_t id, uint8_t media, uint8_t state) override {
        Print("%s.OnMainRoomUserAudioState(%u,%u,%u)", P(), id, media, state);
    }
    void OnMainRoomUserDataState(uint32_t id, uint8_t state) override {
        Print("%s.OnMainRoomUserDataState(%u,%u)", P(), id, state);
    }
    void OnMainRoomUserVideoState(uint32_t id, uint8_t state, uint8_t media) override {
        Print("%s.OnMainRoomUserVideoState(%u,%u,%u)", P(), id, state, media);
    }
    void OnMainRoomUserAudioOutMute(uint32_t id, uint8_t mute) override {
        Print("%s.OnMainRoomUserAudioOutMute(%u,%u)", P(), id, mute);
    }
    void OnMainRoomUserPrivateTalkState(uint32_t opt, uint32_t user, uint32_t dst, uint8_t now,
                                        uint8_t old) override {
        Print("%s.OnMainRoomUserPrivateTalkState(%u,%u,%u,%u,%u)", P(), opt, user, dst, now, old);
    }
    void OnMainRoomUserRight(uint32_t id, uint8_t right) override {
        Print("%s.OnMainRoomUserRight(%u,%u)", P(), id, right);
    }
    void OnMainRoomUserEnableChat(uint32_t id, int8_t v) override {
        Print("%s.OnMainRoomUserEnableChat(%u,%d)", P(), id, v);
    }
    void OnMainRoomUserGroupStateMsg(uint32_t id, uint8_t state) override {
        Print("%s.OnMainRoomUserGroupStateMsg(%u,%u)", P(), id, state);
    }
    void OnMainRoomUserUpdateInfo(RoomUserInfo const& u) override { User("OnMainRoomUserUpdateInfo", u); }
    void OnMainRoomUserKicked(uint32_t id) override { Print("%s.OnMainRoomUserKicked(%u)", P(), id); }
    void OnMainRoomCloseRoom(int32_t reason) override { Print("%s.OnMainRoomCloseRoom(%d)", P(), reason); }
    void OnMainRoomChatMsg(uint32_t src, uint32_t dst, uint32_t color, char const* text,
                           tagLOGFONTA*) override {
        Print("%s.OnMainRoomChatMsg(%u,%u,%u,%s)", P(), src, dst, color, Text(text).c_str());
    }
    void OnMainRoomSysMsg(int32_t type, char const* text) override {
        Print("%s.OnMainRoomSysMsg(%d,%s)", P(), type, Text(text).c_str());
    }

private:
    CConfDataContainer& c;
    RoomEvents& s;
};

// The start-up window of the two room switches.
template <typename Base>
class SwitchUiBase : public Base {
public:
    SwitchUiBase(const char* name, std::function<void(int)> result)
        : m_Name(name), m_Result(std::move(result)) {}
    void OnActionResult(int code) override {
        Print("%s.OnActionResult(%d)", m_Name, code);
        m_Result(code);
    }
    void OnUserCancel() override { Print("%s.OnUserCancel()", m_Name); }
    void OnSessionClosed() override {
        Print("%s.OnSessionClosed()", m_Name);
        m_Result(-1);
    }
    void OnSessionCreateFailed() override {
        Print("%s.OnSessionCreateFailed()", m_Name);
        m_Result(-1);
    }
    void OnState(int step) override { Print("%s.OnState(%d)", m_Name, step); }
    bool InputRoomPassword(std::string const&) override {
        Print("%s.InputRoomPassword()", m_Name);
        m_Result(-1);
        return false;
    }
    bool OnNeedUpdate(int8_t must, std::string version, std::list<std::string>& urls) override {
        Print("%s.OnNeedUpdate(%d,%s,%zu)", m_Name, must, Text(version).c_str(), urls.size());
        return false;
    }

protected:
    const char* m_Name;
    std::function<void(int)> m_Result;
};

class SwitchGroupUi final : public SwitchUiBase<SwitchGroupConfStateCallback> {
public:
    explicit SwitchGroupUi(RoomEvents& s)
        : SwitchUiBase("SwitchGroup", [&s](int code) { s.OnSwitchResult(true, code); }), m_s(s) {}
    void enterIntoGroupRoomView() override {
        Print("SwitchGroup.enterIntoGroupRoomView()");
        m_s.OnSwitchEntered(true);
    }
    void backToMainRoom() override { Print("SwitchGroup.backToMainRoom()"); }

private:
    RoomEvents& m_s;
};

class SwitchMainUi final : public SwitchUiBase<SwitchMainConfStateCallback> {
public:
    explicit SwitchMainUi(RoomEvents& s)
        : SwitchUiBase("SwitchMain", [&s](int code) { s.OnSwitchResult(false, code); }), m_s(s) {}
    void enterIntoMainRoomView() override {
        Print("SwitchMain.enterIntoMainRoomView()");
        m_s.OnSwitchEntered(false);
    }
    void backToGroupRoom() override { Print("SwitchMain.backToGroupRoom()"); }

private:
    RoomEvents& m_s;
};

RoomPrinters::RoomPrinters(CConfDataContainer& container, RoomEvents& events)
    : m_pRoom(std::make_unique<RoomUi>(container, events)),
      m_pSwitchGroup(std::make_unique<SwitchGroupUi>(events)),
      m_pSwitchMain(std::make_unique<SwitchMainUi>(events)) {}

RoomPrinters::~RoomPrinters() = default;

MainRoomConfStateCallback* RoomPrinters::Main() {
    return m_pRoom.get();
}

GroupRoomConfStateCallback* RoomPrinters::Group() {
    return m_pRoom.get();
}

SwitchGroupConfStateCallback* RoomPrinters::SwitchGroup() {
    return m_pSwitchGroup.get();
}

SwitchMainConfStateCallback* RoomPrinters::SwitchMain() {
    return m_pSwitchMain.get();
}

}  // namespace qvdriver
