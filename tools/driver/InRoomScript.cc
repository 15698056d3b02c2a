#include "tools/driver/InRoomScript.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WThread.h"
#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/inroom/IConfMainAction.h"
#include "meetingcore/records/RelayRecords.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/records/UserRecords.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/ConfStates.h"
#include "platform/runloop/RunLoop.h"
#include "tools/driver/DriverOutput.h"

namespace rl = platform::runloop;

namespace qvdriver {

namespace {

using qvdriver::Text;
std::string Text(std::wstring const& text) {
    return Text(confcfg::WideToUtf8(text));
}

std::string Guid(GUID const& guid) {
    char text[ZARIVUVE::kGuidTextLength + 1] = {};
    ZARIVUVE::StringFromGUID2(guid, text, sizeof(text));
    return text;
}

// Ids as one comma list.
template <class Ids>
std::string IdText(Ids const& ids) {
    std::string list;
    for (uint32_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    return list;
}

std::string Join(std::list<std::wstring> const& names) {
    std::string out;
    for (auto const& n : names) out += (out.empty() ? "" : "|") + Text(n);
    return out;
}

bool Number(std::string const& text, uint32_t& out) {
    if (text.empty() || text.size() > 10) return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (*end != '\0' || v > 0xFFFFFFFFull || text[0] == '-' || text[0] == '+') return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool SmallNumber(std::string const& text, uint8_t& out) {
    uint32_t v = 0;
    if (!Number(text, v) || v > 255) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// Ids separated by commas ("1002,1003").
bool IdList(std::string const& text, std::list<uint32_t>& out) {
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        uint32_t id = 0;
        if (!Number(part, id)) return false;
        out.push_back(id);
    }
    return !out.empty();
}

std::vector<std::string> Split(std::string const& text, char sep) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

// The text after the first `n` words of the line.
std::string After(std::string const& line, size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) return {};
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return {};
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? std::string() : line.substr(at);
}

// A file name inside the data folder: no folders, nothing hidden.
bool PlainFileName(std::string const& name) {
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '.' || ch == '_' || ch == '-';
    });
}

constexpr size_t kMaxLine = 65536;

}  // namespace

// Reads standard input on a thread of its own and hands each line to the
// run loop; the end of the input comes last.
class StdinReader : public ZARIVUVE::WThread {
public:
    explicit StdinReader(InRoomScript* script) : m_pScript(script) {}

    uint32_t ThreadProcEx() override {
        std::string pending;
        char buf[4096];
        bool overlong = false;
        while (!IsStopping()) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            const int ready = poll(&p, 1, kStopPollMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) continue;
            ssize_t n = ready > 0 ? read(STDIN_FILENO, buf, sizeof buf) : -1;
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buf, static_cast<size_t>(n));
            size_t eol;
            while ((eol = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                if (overlong) {
                    overlong = false;
                    continue;
                }
                if (!line.empty() && line.back() == '\r') line.pop_back();
                Post(std::move(line));
            }
            if (pending.size() > kMaxLine) {
                // The rest of that line is dropped with it.
                pending.clear();
                overlong = true;
                Post("\x01overlong");
            }
        }
        if (!pending.empty() && !overlong) Post(std::move(pending));
        InRoomScript* script = m_pScript;
        rl::post([script] { script->OnEndOfInput(); });
        return 0;
    }

private:
    void Post(std::string line) {
        InRoomScript* script = m_pScript;
        rl::post([script, line = std::move(line)] { script->OnLine(line); });
    }

    InRoomScript* m_pScript;
};

// The meeting window: the main room's and the group room's callback. Events
// are printed with the room they came in.
class InRoomScript::RoomUi : public MainRoomConfStateCallback, public GroupRoomConfStateCallback {
public:
    explicit RoomUi(InRoomScript& script) : s(script) {}

    const char* P() {
        return s.c.m_pStateController && s.c.m_pStateController->getCurState() == ConfState_GroupRoom
                   ? "Group"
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
        Print("%s.OnSendFileNotify(%u,%s,%s,%u,%u,%u,%s)", P(), src, Guid(guid).c_str(), Text(name).c_str(),
              size, check, app, Text(link).c_str());
    }
    void OnTransDataFileStatus(uint32_t src, uint32_t dst, GUID& guid, uint8_t value) override {
        Print("%s.OnTransDataFileStatus(%u,%u,%s,%u)", P(), src, dst, Guid(guid).c_str(), value);
    }
    void OnAVMixParamRep(AudioMixParam const&, VideoMixParam const&) override {
        Print("%s.OnAVMixParamRep()", P());
    }
    void OnSysMsg(int32_t type, char const* text) override {
        Print("%s.OnSysMsg(%d,%s)", P(), type, Text(text).c_str());
    }
    void OnStartQuickRollCall(uint32_t src, GUID const& guid, uint32_t duration) override {
        Print("%s.OnStartQuickRollCall(%u,%s,%u)", P(), src, Guid(guid).c_str(), duration);
    }
    void OnStopQuickRollCall(uint32_t src, GUID const& guid) override {
        Print("%s.OnStopQuickRollCall(%u,%s)", P(), src, Guid(guid).c_str());
    }
    void OnAckQuickRollCall(uint32_t src, uint32_t dst, GUID const& guid) override {
        Print("%s.OnAckQuickRollCall(%u,%u,%s)", P(), src, dst, Guid(guid).c_str());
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
        Print("%s.OnRenameRep(%s,%u)", P(), Guid(file).c_str(), result);
    }
    void OnMoveFileRep(GUID const& file, GUID const&, uint16_t result) override {
        Print("%s.OnMoveFileRep(%s,%u)", P(), Guid(file).c_str(), result);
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
    InRoomScript& s;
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

class InRoomScript::SwitchGroupUi : public SwitchUiBase<SwitchGroupConfStateCallback> {
public:
    explicit SwitchGroupUi(InRoomScript& s)
        : SwitchUiBase("SwitchGroup", [&s](int code) { s.OnSwitchResult(true, code); }), m_s(s) {}
    void enterIntoGroupRoomView() override {
        Print("SwitchGroup.enterIntoGroupRoomView()");
        m_s.OnSwitchEntered(true);
    }
    void backToMainRoom() override { Print("SwitchGroup.backToMainRoom()"); }

private:
    InRoomScript& m_s;
};

class InRoomScript::SwitchMainUi : public SwitchUiBase<SwitchMainConfStateCallback> {
public:
    explicit SwitchMainUi(InRoomScript& s)
        : SwitchUiBase("SwitchMain", [&s](int code) { s.OnSwitchResult(false, code); }), m_s(s) {}
    void enterIntoMainRoomView() override {
        Print("SwitchMain.enterIntoMainRoomView()");
        m_s.OnSwitchEntered(false);
    }
    void backToGroupRoom() override { Print("SwitchMain.backToGroupRoom()"); }

private:
    InRoomScript& m_s;
};

// ---------------------------------------------------------------- the script

InRoomScript::InRoomScript(CConfDataContainer& container, std::string dataDir, FinishFn finish)
    : c(container), m_DataDir(std::move(dataDir)), m_Finish(std::move(finish)) {
    m_pUi = std::make_unique<RoomUi>(*this);
    m_pSwitchGroupUi = std::make_unique<SwitchGroupUi>(*this);
    m_pSwitchMainUi = std::make_unique<SwitchMainUi>(*this);
}

InRoomScript::~InRoomScript() {
    Stop();
}

bool InRoomScript::Start() {
    ConfStateController* sc = c.m_pStateController;
    if (!sc) return false;
    m_pMain = dynamic_cast<MainRoomConfState*>(sc->getStateObj(ConfState_MainRoom));
    m_pGroup = dynamic_cast<GroupRoomConfState*>(sc->getStateObj(ConfState_GroupRoom));
    m_pSwitchGroup = dynamic_cast<SwitchGroupConfState*>(sc->getStateObj(ConfState_SwitchGroup));
    m_pSwitchMain = dynamic_cast<SwitchMainConfState*>(sc->getStateObj(ConfState_SwitchMain));
    m_pStartup = dynamic_cast<StartupRoomConfState*>(sc->getStateObj(ConfState_StartupRoom));
    if (!m_pMain || !m_pGroup || !m_pSwitchGroup || !m_pSwitchMain || !m_pStartup) return false;
    m_pMain->SetCallBack(m_pUi.get());
    m_pGroup->SetCallback(m_pUi.get());
    m_pSwitchGroup->SetCallback(m_pSwitchGroupUi.get());
    m_pSwitchMain->SetCallback(m_pSwitchMainUi.get());
    m_pReader = std::make_unique<StdinReader>(this);
    return m_pReader->StartThread();
}

void InRoomScript::Stop() {
    // What is still posted finds the run over.
    m_bFinished = true;
    if (m_pReader) m_pReader->StopThread();
}

void InRoomScript::EnterMainRoom() {
    m_Where = Where::Switching;
    m_pMain->StartMainMeetingRoom();
}

IConfMainAction* InRoomScript::Action() {
    if (m_Where == Where::Main) return m_pMain->GetAction();
    // The group room's state offers no in-room operations to the window.
    return nullptr;
}

uint32_t InRoomScript::LocalUserID() {
    return c.m_UserManager.GetLocalUserID();
}

void InRoomScript::OnInRoom(bool group, bool back) {
    m_Where = group ? Where::Group : Where::Main;
    m_bReentering = false;
    Print("driver: %s %u as user %u",
          group  ? "in group room"
          : back ? "back in room"
                 : "in room",
          c.m_CurRoomInfo.dwRoomID, LocalUserID());
    // Commands run on their own turn of the loop, not inside a state's event.
    rl::post([this] {
        if (!m_bFinished) RunQueued();
    });
}

void InRoomScript::OnRoomLeft() {
    if (m_bReentering || m_bFinished) return;
    m_Where = Where::Outside;
    m_bFinished = true;
    m_Finish(0, "left the room");
}

void InRoomScript::OnSessionLost(uint16_t sessionID) {
    if (m_Where != Where::Main || m_bFinished) return;
    if (sessionID != c.m_wMainSessionID) return;
    // As the meeting window does: leave what is left of the room and enter
    // again from the start (the start-up's full sequence).
    Print("driver: the room session was lost; entering the room again");
    m_bReentering = true;
    m_Where = Where::Switching;
    const RoomInfo room = c.m_CurRoomInfo;
    rl::post([this, room] {
        if (m_bFinished) return;
        m_pMain->ExitMainMeetingRoom();
        c.m_CurRoomInfo.dwRoomID = room.dwRoomID;
        c.m_CurRoomInfo.wRoomAppID = room.wRoomAppID;
        c.m_CurRoomInfo.strRoomNodeID = room.strRoomNodeID;
        c.m_CurRoomInfo.strRoomName = room.strRoomName;
        m_pStartup->StartupMeetingRoom();
    });
}

void InRoomScript::OnKicked(uint32_t userID) {
    if (userID != LocalUserID()) return;
    m_Where = Where::Outside;
    m_bFinished = true;
    m_Finish(0, "removed from the room");
}

void InRoomScript::OnRoomClosed() {
    m_Where = Where::Outside;
    m_bFinished = true;
    m_Finish(0, "the room was closed");
}

void InRoomScript::IntoGroupRoom(uint32_t groupRoomID) {
    if (m_Where != Where::Main) return;
    m_Where = Where::Switching;
    rl::post([this, groupRoomID] {
        if (m_bFinished) return;
        m_pMain->SwitchToGroup();
        if (!c.ReadySwitchGroupRoom(groupRoomID)) {
            Print("driver: error group room %u is not known", groupRoomID);
            m_Finish(1, "the group room switch failed");
            return;
        }
        m_pSwitchGroup->Switch();
    });
}

void InRoomScript::BackToMainRoom() {
    if (m_Where != Where::Group) return;
    m_Where = Where::Switching;
    rl::post([this] {
        if (m_bFinished) return;
        m_pGroup->SwitchToMain();
        if (!c.ReadySwitchMainRoom()) {
            m_Finish(1, "the main room switch failed");
            return;
        }
        m_pSwitchMain->Switch();
    });
}

void InRoomScript::OnSwitchResult(bool toGroup, int code) {
    if (code != 0) {
        m_Finish(1, toGroup ? "the group room switch failed" : "the main room switch failed");
        return;
    }
    // Not from inside the switch's own report: the success lets go of the
    // handler that is reporting.
    rl::post([this, toGroup] {
        if (m_bFinished) return;
        if (toGroup)
            m_pSwitchGroup->SwitchSuccess();
        else
            m_pSwitchMain->SwitchSuccess();
    });
}

void InRoomScript::OnSwitchEntered(bool toGroup) {
    if (toGroup)
        m_pGroup->StartGroupMeetingRoom();
    else
        m_pMain->ExecuteSwitchMain();
}

// ---------------------------------------------------------------- commands

void InRoomScript::OnLine(std::string const& line) {
    if (m_bFinished) return;
    m_Queue.push_back(line);
    RunQueued();
}

void InRoomScript::OnEndOfInput() {
    if (m_bFinished) return;
    m_Queue.push_back("\x01eof");
    RunQueued();
}

void InRoomScript::RunQueued() {
    while (!m_Queue.empty() && !m_bWaiting && !m_bFinished) {
        const std::string& front = m_Queue.front();
        const bool eof = front == "\x01eof";
        // Commands wait while the client is not in a room; the end of the
        // input also ends a run that never got in.
        if (!eof && m_Where != Where::Main && m_Where != Where::Group) return;
        std::string line = front;
        m_Queue.pop_front();
        if (eof) {
            // The exit is done when the call returns: the state has no
            // procedure left to deliver its exit event with.
            if (m_Where == Where::Main) {
                m_Where = Where::Leaving;
                m_pMain->ExitMainMeetingRoom();
                OnRoomLeft();
            } else if (m_Where == Where::Group) {
                m_Where = Where::Leaving;
                m_pGroup->ExitGroupMeetingRoom();
                OnRoomLeft();
            } else {
                m_bFinished = true;
                m_Finish(m_Where == Where::Outside ? 0 : 1, "end of input");
            }
            return;
        }
        if (line == "\x01overlong") {
            Print("driver: error the line is too long");
            continue;
        }
        std::vector<std::string> words;
        {
            std::istringstream in(line);
            std::string w;
            while (in >> w) words.push_back(w);
        }
        if (words.empty() || words[0][0] == '#') continue;
        std::string why;
        const std::string name = words[0];
        if (Run(words, line, why))
            Print("driver: ok %s", name.c_str());
        else
            Print("driver: error %s: %s", Text(name).c_str(), why.c_str());
    }
}

bool InRoomScript::Run(std::vector<std::string> const& w, std::string const& line, std::string& why) {
    const std::string& cmd = w[0];
    const size_t n = w.size();
    auto usage = [&why](const char* text) {
        why = std::string("usage: ") + text;
        return false;
    };
    const uint32_t self = LocalUserID();
    auto userOf = [self](std::string const& text, uint32_t& out) {
        if (text == "self") {
            out = self;
            return true;
        }
        return Number(text, out);
    };

    if (cmd == "wait") {
        uint32_t ms = 0;
        if (n != 2 || !Number(w[1], ms) || ms > 600000) return usage("wait <ms>");
        m_bWaiting = true;
        rl::addTimer(std::chrono::milliseconds(ms), [this] {
            if (m_bFinished) return;
            m_bWaiting = false;
            RunQueued();
        });
        return true;
    }
    if (cmd == "exit") {
        m_Queue.push_front("\x01eof");
        return true;
    }
    if (cmd == "users") {
        PrintUsers();
        return true;
    }
    if (cmd == "user") {
        uint32_t id = 0;
        if (n != 2 || !userOf(w[1], id)) return usage("user <userId|self>");
        PrintUser(id);
        return true;
    }
    if (cmd == "room-info") {
        PrintRoom();
        return true;
    }
    IConfMainAction* a = Action();
    if (!a) {
        why = "no in-room operations here";
        return false;
    }
    if (cmd == "chat") {
        uint32_t dst = 0;
        if (n < 3 || !Number(w[1], dst)) return usage("chat <dstUserId|0> <text>");
        tagLOGFONTA font{};
        a->ChatMsg(self, dst, 0, After(line, 2).c_str(), font);
        return true;
    }
    if (cmd == "state") {
        uint32_t user = 0;
        uint8_t v1 = 0, v2 = 0;
        if (n < 4 || !userOf(w[1], user)) return usage("state <userId|self> <field> <values>");
        const std::string& f = w[2];
        if (f == "name") {
            RoomUserInfo record;
            if (!c.m_UserManager.GetUser(user, record)) {
                why = "no such user";
                return false;
            }
            record.strNickName = After(line, 3);
            a->UserUpdateInfo(record);
            return true;
        }
        if (f == "privatetalk") {
            uint32_t dst = 0;
            if (n != 5 || !Number(w[3], dst) || !SmallNumber(w[4], v1))
                return usage("state <user> privatetalk <dst> <state>");
            a->UserPrivateTalkState(user, dst, v1);
            return true;
        }
        if (f == "share" || f == "audio" || f == "video") {
            if (n != 5 || !SmallNumber(w[3], v1) || !SmallNumber(w[4], v2))
                return usage("state <user> share|audio|video <a> <b>");
            if (f == "share") a->UserMediaShare(user, v1, v2);
            if (f == "audio") a->UserAudioState(user, v1, v2);
            if (f == "video") a->UserVideoState(user, v1, v2);
            return true;
        }
        if (n != 4 || !SmallNumber(w[3], v1)) return usage("state <user> <field> <value>");
        if (f == "data")
            a->UserDataState(user, v1);
        else if (f == "vnc")
            a->UserVNCState(user, v1);
        else if (f == "wbmark")
            a->UserWBMarkState(user, v1);
        else if (f == "outmute")
            a->UserAudioOutMute(user, v1);
        else if (f == "group")
            a->UserGroupState(user, v1);
        else if (f == "enablechat")
            a->UserEnableChat(user, v1);
        else
            return usage(
                "state <user> data|vnc|wbmark|outmute|group|enablechat|share|audio|video|privatetalk|name");
        return true;
    }
    if (cmd == "room") {
        uint8_t v = 0;
        if (n != 3 || !SmallNumber(w[2], v)) return usage("room <switch> <value>");
        const std::string& f = w[1];
        if (f == "mode")
            a->RoomMode(v);
        else if (f == "lock")
            a->RoomLock(v);
        else if (f == "record")
            a->RoomRecord(v);
        else if (f == "chat")
            a->RoomEnableChat(v);
        else if (f == "p2pchat")
            a->RoomEnableP2PChat(v);
        else if (f == "pubchat")
            a->RoomEnablePubChat(v);
        else if (f == "sendfile")
            a->RoomEnableSendFile(v);
        else if (f == "savewb")
            a->RoomEnableSaveWB(v);
        else if (f == "keepvideo")
            a->RoomReservePresenterVideo(v);
        else
            return usage("room mode|lock|record|chat|p2pchat|pubchat|sendfile|savewb|keepvideo <value>");
        return true;
    }
    if (cmd == "chair") {
        // The password is never echoed.
        if (n != 2) return usage("chair <password>");
        a->ReqChairRight(1, w[1].c_str());
        return true;
    }
    if (cmd == "release-chair") {
        a->ReqChairRight(0, "");
        return true;
    }
    if (cmd == "layout") {
        uint8_t mode = 0;
        if (n < 2 || !SmallNumber(w[1], mode)) return usage("layout <mode> [<user>:<media>:<pos>...]");
        RoomWndState state;
        state.bMode = mode;
        std::list<RECORD_VIDEOITEMPOS> tiles;
        for (size_t i = 2; i < n; ++i) {
            auto parts = Split(w[i], ':');
            RECORD_VIDEOITEMPOS t;
            if (parts.size() != 3 || !Number(parts[0], t.dwUserID) || !SmallNumber(parts[1], t.bMediaID) ||
                !SmallNumber(parts[2], t.bPos))
                return usage("layout <mode> [<user>:<media>:<pos>...]");
            tiles.push_back(t);
        }
        a->WndState(state, tiles, 0);
        return true;
    }
    if (cmd == "caption") {
        uint32_t duration = 0, roll = 0, color = 0;
        if (n < 5 || !Number(w[1], duration) || !Number(w[2], roll) || !Number(w[3], color))
            return usage("caption <duration> <rollTime> <color> <text>");
        a->CmdMeetingChar(duration, After(line, 4).c_str(), static_cast<int32_t>(roll), color);
        return true;
    }
    if (cmd == "silent") {
        a->CmdSilent();
        return true;
    }
    if (cmd == "audio-param-req" || cmd == "video-param-req" || cmd == "camera-param-req") {
        uint32_t dst = 0;
        if (n != 2 || !Number(w[1], dst)) return usage("*-param-req <userId>");
        if (cmd == "audio-param-req") a->AudioParamReq(self, dst);
        if (cmd == "video-param-req") a->VideoParamReq(self, dst);
        if (cmd == "camera-param-req") a->CameraParamReq(self, dst);
        return true;
    }
    if (cmd == "vote-start") {
        // vote-start <dst,...> <remember 0|1> <name>|<question>|<option>,<option>...
        std::list<uint32_t> dsts;
        uint8_t remember = 0;
        const auto parts = Split(After(line, 3), '|');
        if (n < 4 || !IdList(w[1], dsts) || !SmallNumber(w[2], remember) || parts.size() < 3)
            return usage("vote-start <dst,...> <0|1> <name>|<question>|<option>,<option>[|<question>|...]");
        CVoteInfo vote;
        vote.Initialize();
        vote.m_strName = parts[0];
        vote.m_dwCreator = self;
        vote.m_bRememName = static_cast<int8_t>(remember != 0);
        for (size_t i = 1; i + 1 < parts.size(); i += 2) {
            VoteItem item;
            item.strContent = parts[i];
            for (auto const& o : Split(parts[i + 1], ',')) {
                VoteOption option;
                option.strText = o;
                item.lsOption.push_back(option);
            }
            vote.m_vecItem.push_back(item);
        }
        vote.m_dwAllUserCount = static_cast<uint32_t>(dsts.size());
        vote.StartVote();
        a->StartVote(self, dsts, vote);
        m_Votes[vote.m_dwVoteID] = vote;
        Print("driver: vote %u started", vote.m_dwVoteID);
        return true;
    }
    if (cmd == "vote-answer") {
        // vote-answer <voteId> giveup | <item>:<option>[+<option>] ...
        uint32_t id = 0;
        if (n < 3 || !Number(w[1], id))
            return usage("vote-answer <voteId> giveup|<item>:<option>[+<option>]...");
        auto it = m_Votes.find(id);
        if (it == m_Votes.end()) {
            why = "no such vote";
            return false;
        }
        std::list<VoteItemResult> answers;
        const bool giveUp = w[2] == "giveup";
        for (size_t i = 2; i < n && !giveUp; ++i) {
            auto parts = Split(w[i], ':');
            uint32_t item = 0;
            if (parts.size() != 2 || !Number(parts[0], item))
                return usage("vote-answer <voteId> <item>:<option>");
            VoteItemResult r;
            r.nItem = static_cast<int32_t>(item);
            for (auto const& sel : Split(parts[1], '+')) {
                uint32_t option = 0;
                if (!Number(sel, option)) return usage("vote-answer <voteId> <item>:<option>[+<option>]");
                r.lsSel.push_back(static_cast<int32_t>(option));
            }
            answers.push_back(r);
        }
        it->second.UpdateLocalResult(answers);
        a->VoteResult(self, it->second.m_dwCreator, id, giveUp ? 1 : 0, answers);
        return true;
    }
    if (cmd == "vote-broadcast") {
        uint32_t id = 0;
        std::list<uint32_t> dsts;
        if (n != 3 || !Number(w[1], id) || !IdList(w[2], dsts))
            return usage("vote-broadcast <voteId> <dst,...>");
        auto it = m_Votes.find(id);
        if (it == m_Votes.end()) {
            why = "no such vote";
            return false;
        }
        a->BrdVoteResult(self, dsts, it->second);
        return true;
    }
    if (cmd == "vote-save") {
        // The result report, as the vote window saves it, in the data folder.
        uint32_t id = 0;
        if (n != 3 || !Number(w[1], id) || !PlainFileName(w[2]))
            return usage("vote-save <voteId> <file name>");
        auto it = m_Votes.find(id);
        if (it == m_Votes.end()) {
            why = "no such vote";
            return false;
        }
        const std::string path = m_DataDir + w[2];
        if (!it->second.SaveResult(path.c_str())) {
            why = "the result report was not written";
            return false;
        }
        Print("driver: vote %u result written to %s", id, Text(path).c_str());
        return true;
    }
    if (cmd == "send-file") {
        std::list<uint32_t> dsts;
        uint32_t size = 0;
        if (n != 4 || !IdList(w[1], dsts) || !Number(w[3], size))
            return usage("send-file <dst,...> <name> <size>");
        GUID guid{};
        ZARIVUVE::CoCreateGuid(&guid);
        a->SendFileInfo(dsts, guid, w[2].c_str(), size, 0, 0, "");
        Print("driver: file %s offered", Guid(guid).c_str());
        return true;
    }
    if (cmd == "kick") {
        uint32_t id = 0;
        if (n != 2 || !Number(w[1], id)) return usage("kick <userId>");
        a->KickUser(self, id);
        return true;
    }
    if (cmd == "close-room") {
        a->CloseRoom(0, "");
        return true;
    }
    if (cmd == "allow-knock") {
        uint32_t id = 0;
        uint8_t allow = 0;
        if (n != 3 || !Number(w[1], id) || !SmallNumber(w[2], allow) || allow > 1)
            return usage("allow-knock <userId> <0|1>");
        a->AllowKnockNotify(id, static_cast<int8_t>(allow));
        return true;
    }
    if (cmd == "group-create") {
        if (n < 2) return usage("group-create <theme>[|<theme>...]");
        std::list<GroupRoomInfo> rooms;
        for (auto const& theme : Split(After(line, 1), '|')) {
            GroupRoomInfo room;
            room.strTheme = theme;
            room.bEnableJoin = 1;
            room.bEnableLeave = 1;
            rooms.push_back(room);
        }
        a->CreateGroupRoom(rooms);
        return true;
    }
    if (cmd == "group-move") {
        uint32_t room = 0;
        std::list<uint32_t> ids;
        if (n != 3 || !Number(w[1], room) || !IdList(w[2], ids))
            return usage("group-move <groupRoomId> <user,...>");
        std::map<uint32_t, GroupRoomUser> users;
        for (uint32_t id : ids) users[id] = GroupRoomUser{id, 1};
        a->EnterGroupRoomReq(room, users);
        return true;
    }
    if (cmd == "group-back") {
        std::list<uint32_t> ids;
        if (n > 2 || (n == 2 && !IdList(w[1], ids))) return usage("group-back [user,...]");
        if (ids.empty()) ids.push_back(self);
        a->EnterMainRoomReq(ids);
        return true;
    }
    if (cmd == "group-close") {
        std::list<uint32_t> ids;
        if (n != 2 || !IdList(w[1], ids)) return usage("group-close <groupRoomId,...>");
        a->CloseGroupRoom(ids, c.m_wMainSessionID);
        return true;
    }
    why = "unknown command";
    return false;
}

// ---------------------------------------------------------------- votes

void InRoomScript::OnVoteStarted(uint32_t src, CVoteInfo const& vote) {
    CVoteInfo& mine = m_Votes[vote.m_dwVoteID];
    mine = vote;
    if (mine.m_dwCreator == 0) mine.m_dwCreator = src;
}

void InRoomScript::OnVoteAnswer(uint32_t src, uint32_t voteID, int8_t giveUp,
                                std::list<VoteItemResult> const& results) {
    auto it = m_Votes.find(voteID);
    if (it == m_Votes.end() || it->second.m_dwCreator != LocalUserID()) return;
    it->second.AddVoteResult(src, giveUp, results);
}

void InRoomScript::OnVoteBroadcast(CVoteInfo const& vote) {
    auto it = m_Votes.find(vote.m_dwVoteID);
    if (it == m_Votes.end())
        m_Votes[vote.m_dwVoteID] = vote;
    else
        it->second.UpdateVoteResult(vote);
}

// ---------------------------------------------------------------- views

void InRoomScript::PrintUsers() {
    std::vector<RoomUserInfo> users;
    c.m_UserManager.GetUserList(users, USERLIST_WITH_LOCAL | USERLIST_WITH_GROUP);
    std::vector<uint32_t> ids;
    for (auto const& u : users) ids.push_back(u.dwUserID);
    std::sort(ids.begin(), ids.end());
    Print("driver: users [%s]", IdText(ids).c_str());
}

void InRoomScript::PrintUser(uint32_t id) {
    RoomUserInfo u;
    if (!c.m_UserManager.GetUser(id, u)) {
        Print("driver: user %u unknown", id);
        return;
    }
    Print(
        "driver: user %u name=%s right=%u state=%u data=%u vnc=%u wbmark=%u outmute=%u group=%u "
        "enablechat=%u share=%u:%u audio=%u privatetalk=%u:%u",
        id, Text(u.strNickName).c_str(), u.bUserRight, u.bUserState, u.bDataState, u.bVNCState,
        u.bWBMarkState, u.bAudioOutMute, u.bGroupState, u.bEnableChat, u.bAudioShareID, u.bVideoShareID,
        u.audioChannel.bState, u.dwPrivateTalkDstUserID, u.bPrivateTalkState);
}

void InRoomScript::PrintRoom() {
    RoomInfo const& r = c.m_CurRoomInfo;
    Print(
        "driver: room %u mode=%u lock=%u record=%d chat=%d p2pchat=%d pubchat=%d sendfile=%d savewb=%d "
        "keepvideo=%d",
        r.dwRoomID, r.bRoomMode, r.bRoomLock, r.bEnableRecord, r.bEnableChat, r.bEnableP2PChat,
        r.bEnablePubChat, r.bEnableSendFile, r.bEnableSaveWB, r.bReservePresenterVideo);
}

}  // namespace qvdriver
