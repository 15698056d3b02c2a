/*
 * Prints the callbacks of a meeting room, of the group room state and of a switch between rooms as
 * text lines, and passes some of them on to RoomEvents, which carries the driver's reactions.
 * RoomUi serves both the main and the group room, told apart by the prefix of its lines.
 * GroupRoomNotify takes the group state's callbacks and forwards the in-room ones to the group's
 * RoomUi, while SwitchUi boils a switch down to a result code. Where a callback does both, the
 * line is printed before RoomEvents is called. That object is held by reference throughout and has
 * to outlive the printers.
 */
#include "tools/driver/RoomPrinters.h"

#include <functional>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/CMeetingRoomNotify.h"
#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "framecore/zarivuve/WGuid.h"
#include "tools/driver/DriverOutput.h"

namespace qvdriver {

namespace {

using ULL = unsigned long long;
using LL = long long;

// Joins names with a bar: two devices named A and B give "A|B", an empty list an empty text. The
// separator is added once out holds something, a pattern that the list-building callbacks below
// repeat.
std::string Join(std::vector<std::string> const& names) {
    std::string out;
    for (auto const& n : names) out += (out.empty() ? "" : "|") + Text(n);
    return out;
}

std::string Text(QVText const& text) {
    // Qualified, because inside the unnamed namespace this overload hides the Text of qvdriver,
    // and the plain name would not reach it. A null text goes on as a null pointer.
    return qvdriver::Text(text ? text->c_str() : nullptr);
}

std::string Guid(_guid_adaptor const& guid) {
    return ZARIVUVE::GuidToString(QVTypeConvert::FromGuidAdaptor(guid));
}

}  // namespace

// The meeting window of one room ("Main" or "Group"): every message printed.
class RoomUi final : public MeetingRoomStateDelegate {
public:
    // Keeps the pointer and the reference, not copies: the name has to be a string that lasts
    // (RoomPrinters passes literals), and events has to outlive this object.
    RoomUi(const char* room, RoomEvents& events) : m_P(room), s(events) {}

    const char* P() const { return m_P; }
    // The last field is the user's right as the room holds it. A user who
    // entered after someone took the chair learns it here, from the list the
    // room sends on entry: OnUserRight comes only when a right changes.
    void User(const char* op, RoomUserInfoObjPtr const& u) {
        // The casts matter in these printing calls: %llu reads an unsigned long long, while
        // uint64_t may be another type of the same size. The uint8_t arguments are widened to int
        // by the call and need no cast. u is used unchecked, so it must not be null.
        Print("%s.%s(%llu,%s,%u)", P(), op, ULL(u->dwUserID), Text(u->strNickName).c_str(), u->bUserRight);
    }

    void OnUserOnline(RoomUserInfoObjPtr const& u) override { User("OnUserOnline", u); }
    void OnUserEnter(RoomUserInfoObjPtr const& u) override {
        User("OnUserEnter", u);
        // The line is out first, so that whatever OnUserArrived prints follows its cause. The id
        // is cut to its low 32 bits for the call, while the line shows the full value.
        s.OnUserArrived(static_cast<uint32_t>(u->dwUserID), u->strNickName);
    }
    void OnUserListEnter(std::vector<RoomUserInfoObjPtr>& users) override {
        // Prints a line per user under the name of the single entry, so a reader of the output
        // sees one form for both. OnUserArrived is not called for these users, and an empty list
        // prints nothing.
        for (auto const& u : users) User("OnUserEnter", u);
    }
    void OnUserLeave(uint64_t id) override { Print("%s.OnUserLeave(%llu)", P(), ULL(id)); }
    void OnSyncOver(BOOL over) override { Print("%s.OnSyncOver(%d)", P(), over); }
    void OnUserAVInfoState(uint64_t id) override { Print("%s.OnUserAVInfoState(%llu)", P(), ULL(id)); }
    void OnUserAudioState(uint64_t id, uint8_t media, uint8_t state) override {
        Print("%s.OnUserAudioState(%llu,%u,%u)", P(), ULL(id), media, state);
    }
    void OnUserDataState(uint64_t id, uint8_t state) override {
        Print("%s.OnUserDataState(%llu,%u)", P(), ULL(id), state);
    }
    // Here the state comes before the media id, the other way round from OnUserAudioState, and the
    // printed line keeps that order. Whoever reads both lines must not treat the fields alike.
    void OnUserVideoState(uint64_t id, uint8_t state, uint8_t media) override {
        Print("%s.OnUserVideoState(%llu,%u,%u)", P(), ULL(id), state, media);
    }
    void OnUserVNCState(uint64_t id, uint8_t state) override {
        Print("%s.OnUserVNCState(%llu,%u)", P(), ULL(id), state);
    }
    void OnUserMediaShare(uint64_t id, uint8_t audio, uint8_t video) override {
        Print("%s.OnUserMediaShare(%llu,%u,%u)", P(), ULL(id), audio, video);
    }
    void OnUserAudioOutMute(uint64_t id, uint8_t mute) override {
        Print("%s.OnUserAudioOutMute(%llu,%u)", P(), ULL(id), mute);
    }
    void OnUserPrivateTalkState(uint64_t opt, uint64_t user, uint64_t dst, uint8_t now,
                                uint8_t old) override {
        Print("%s.OnUserPrivateTalkState(%llu,%llu,%llu,%u,%u)", P(), ULL(opt), ULL(user), ULL(dst), now,
              old);
    }
    void OnProprcessUserPrivateTalkState(std::shared_ptr<PrivatetalkInfoObj> const& info) override {
        Print("%s.OnProprcessUserPrivateTalkState(%llu,%llu,%llu,%u)", P(), ULL(info->dwOptUserID),
              ULL(info->dwStateUserID), ULL(info->dwDstUserID), info->bPrivateTalkState);
    }
    void OnUserUpdateInfo(RoomUserInfoObjPtr const& u) override { User("OnUserUpdateInfo", u); }
    void OnUserWBMarkState(uint64_t id, uint8_t state) override {
        Print("%s.OnUserWBMarkState(%llu,%u)", P(), ULL(id), state);
    }
    void OnSetRoomMode(uint8_t v) override { Print("%s.OnSetRoomMode(%u)", P(), v); }
    void OnSetRoomLock(uint8_t v) override { Print("%s.OnSetRoomLock(%u)", P(), v); }
    void OnSetRoomRecord(uint8_t v) override { Print("%s.OnSetRoomRecord(%u)", P(), v); }
    void OnChatMsg(uint64_t src, uint64_t dst, uint64_t color, QVText const& text,
                   std::shared_ptr<QVFontObj> const&) override {
        Print("%s.OnChatMsg(%llu,%llu,%llu,%s)", P(), ULL(src), ULL(dst), ULL(color), Text(text).c_str());
    }
    void OnMeetingCharNotify(QVText const& text, int64_t roll,
                             std::shared_ptr<QVColorObj> const& color) override {
        // A missing colour prints as 0, so the line keeps its three fields; it then looks the same
        // as a colour whose value is 0.
        Print("%s.OnMeetingCharNotify(%s,%lld,%llu)", P(), Text(text).c_str(), LL(roll),
              ULL(color ? color->dwColor : 0));
    }
    void OnWndState(std::shared_ptr<RoomWndStateObj> const& state,
                    std::vector<std::shared_ptr<RecordVideoItemPosObj>>& positions, BOOL full) override {
        // A position becomes user, media id and place with colons between them, and spaces part
        // the positions: users 12 and 15 on media 0 at places 1 and 2 give [12:0:1 15:0:2]. No
        // positions give []. to_string turns the small fields into digits, where appending a byte
        // directly would add a character.
        std::string tiles;
        for (auto const& t : positions)
            tiles += (tiles.empty() ? "" : " ") + std::to_string(t->dwUserID) + ":" +
                     std::to_string(t->bMediaID) + ":" + std::to_string(t->bPos);
        Print("%s.OnWndState(%u,%u,%u,[%s],%d)", P(), state->bMode, state->bFull, state->bDataActive,
              tiles.c_str(), full);
    }
    void OnVNCControlState(uint64_t src, uint64_t dst, uint8_t state) override {
        Print("%s.OnVNCControlState(%llu,%llu,%u)", P(), ULL(src), ULL(dst), state);
    }
    void OnAudioParamRep(uint64_t src, uint64_t dst, std::shared_ptr<RemoteAudioParamObj> const& p) override {
        Print("%s.OnAudioParamRep(%llu,%llu,capture=%s,playback=%s)", P(), ULL(src), ULL(dst),
              Join(p->lsCapDevice).c_str(), Join(p->lsPlayDevice).c_str());
    }
    void OnVideoParamRep(uint64_t src, uint64_t dst, std::shared_ptr<RemoteVideoParamObj> const& p) override {
        std::string cams;
        for (auto const& item : p->lsVideoParam) cams += (cams.empty() ? "" : "|") + Text(item->szCapDevice);
        Print("%s.OnVideoParamRep(%llu,%llu,max=%dx%d,cameras=%s)", P(), ULL(src), ULL(dst),
              p->nMaxVideoWidth, p->nMaxVideoHeight, cams.c_str());
    }
    void OnSetAudioParamByRemote(std::shared_ptr<AudioParamObj> const&) override {
        // Reports just that the message came; the parameters themselves are not printed.
        // OnSetVideoParamByRemote, OnAVMixParamRep and OnOSDParamNoitfy do the same.
        Print("%s.OnSetAudioParamByRemote()", P());
    }
    void OnSetVideoParamByRemote(std::shared_ptr<VideoParamObj> const&) override {
        Print("%s.OnSetVideoParamByRemote()", P());
    }
    void OnCameraParamRep(uint64_t src, uint64_t dst,
                          std::vector<std::shared_ptr<RemoteCameraParamObj>>& params) override {
        // Pairs of media id and name, parted by bars: cameras 0 and 1 named Front and Desk give
        // 0:Front|1:Desk.
        std::string cams;
        for (auto const& cam : params)
            cams += (cams.empty() ? "" : "|") + std::to_string(cam->nMediaID) + ":" + Text(cam->strName);
        Print("%s.OnCameraParamRep(%llu,%llu,%s)", P(), ULL(src), ULL(dst), cams.c_str());
    }
    void OnKnockUserNotify(uint64_t id, QVText const& name, BOOL inLine) override {
        Print("%s.OnKnockUserNotify(%llu,%s,%d)", P(), ULL(id), Text(name).c_str(), inLine);
    }
    void OnSendFileNotify(uint64_t src, _guid_adaptor const& guid, QVText const& name, uint64_t size,
                          uint64_t check, uint64_t app, QVText const& link) override {
        Print("%s.OnSendFileNotify(%llu,%s,%s,%llu,%llu,%llu,%s)", P(), ULL(src), Guid(guid).c_str(),
              Text(name).c_str(), ULL(size), ULL(check), ULL(app), Text(link).c_str());
    }
    void OnTransDataFileStatus(uint64_t src, uint64_t dst, _guid_adaptor const& guid,
                               uint8_t value) override {
        Print("%s.OnTransDataFileStatus(%llu,%llu,%s,%u)", P(), ULL(src), ULL(dst), Guid(guid).c_str(),
              value);
    }
    void OnAVMixParamRep(std::shared_ptr<AudioMixParamObj> const&,
                         std::shared_ptr<VideoMixParamObj> const&) override {
        Print("%s.OnAVMixParamRep()", P());
    }
    void OnSysMsg(int64_t type, QVText const& text) override {
        Print("%s.OnSysMsg(%lld,%s)", P(), LL(type), Text(text).c_str());
    }
    void OnStartQuickRollCall(uint64_t src, _guid_adaptor const& guid, uint64_t duration) override {
        Print("%s.OnStartQuickRollCall(%llu,%s,%llu)", P(), ULL(src), Guid(guid).c_str(), ULL(duration));
    }
    void OnStopQuickRollCall(uint64_t src, _guid_adaptor const& guid) override {
        Print("%s.OnStopQuickRollCall(%llu,%s)", P(), ULL(src), Guid(guid).c_str());
    }
    void OnAckQuickRollCall(uint64_t src, uint64_t dst, _guid_adaptor const& guid) override {
        Print("%s.OnAckQuickRollCall(%llu,%llu,%s)", P(), ULL(src), ULL(dst), Guid(guid).c_str());
    }
    void OnUserRight(uint64_t id, uint8_t right) override {
        Print("%s.OnUserRight(%llu,%u)", P(), ULL(id), right);
    }
    void OnReqChairRightRet(uint8_t right, int64_t result) override {
        Print("%s.OnReqChairRightRet(%u,%lld)", P(), right, LL(result));
    }
    void OnRoomEnableChat(BOOL v) override { Print("%s.OnRoomEnableChat(%d)", P(), v); }
    void OnRoomEnableP2PChat(BOOL v) override { Print("%s.OnRoomEnableP2PChat(%d)", P(), v); }
    void OnRoomEnablePubChat(BOOL v) override { Print("%s.OnRoomEnablePubChat(%d)", P(), v); }
    void OnRoomEnableSendFile(BOOL v) override { Print("%s.OnRoomEnableSendFile(%d)", P(), v); }
    void OnRoomEnableSaveWB(BOOL v) override { Print("%s.OnRoomEnableSaveWB(%d)", P(), v); }
    void OnRoomReservePresenterVideo(BOOL v) override { Print("%s.OnRoomReservePresenterVideo(%d)", P(), v); }
    void OnUserEnableChat(uint64_t id, BOOL v) override {
        Print("%s.OnUserEnableChat(%llu,%d)", P(), ULL(id), v);
    }
    void OnVideoPollPreNotify(uint64_t src, uint64_t user, uint8_t media, uint64_t remain) override {
        Print("%s.OnVideoPollPreNotify(%llu,%llu,%u,%llu)", P(), ULL(src), ULL(user), media, ULL(remain));
    }
    void OnOSDParamNoitfy(std::shared_ptr<VideoOSDParamObj> const&) override {
        Print("%s.OnOSDParamNoitfy()", P());
    }
    void OnSilentNotify() override { Print("%s.OnSilentNotify()", P()); }
    void OnUserKicked(uint64_t id) override {
        Print("%s.OnUserKicked(%llu)", P(), ULL(id));
        // Hands on the id of the kicked user, whoever it is; telling the driver's own user from
        // others is left to RoomEvents. OnMainRoomUserKicked prints its line but makes no such
        // call.
        s.OnKicked(static_cast<uint32_t>(id));
    }
    void OnCloseRoom(int64_t reason) override {
        Print("%s.OnCloseRoom(%lld)", P(), LL(reason));
        // The reason is printed but not handed on, so RoomEvents cannot tell one kind of closing
        // from another by this call.
        s.OnRoomClosed();
    }
    void OnStartVote(uint64_t src, std::shared_ptr<CVoteInfoObj> const& vote) override {
        std::string name;
        vote->getName(name);
        std::vector<std::shared_ptr<VoteItemObj>> items;
        vote->getVoteItemList(items);
        Print("%s.OnStartVote(%llu,%llu,%s,%zu)", P(), ULL(src), ULL(vote->getVoteID()), Text(name).c_str(),
              items.size());
        // Hands over the shared pointer, so the receiver can keep the vote alive after this
        // callback has returned. The line above shows the number of items, not their texts.
        s.OnVoteStarted(static_cast<uint32_t>(src), vote);
    }
    void OnStopVote(uint64_t src, uint64_t vote) override {
        // Stopping and closing a vote are printed and go no further; its start, the answers and
        // the broadcast result are passed to RoomEvents.
        Print("%s.OnStopVote(%llu,%llu)", P(), ULL(src), ULL(vote));
    }
    void OnCloseVote(uint64_t src, uint64_t vote) override {
        Print("%s.OnCloseVote(%llu,%llu)", P(), ULL(src), ULL(vote));
    }
    void OnBrdVoteResult(uint64_t src, std::shared_ptr<CVoteInfoObj> const& vote) override {
        Print("%s.OnBrdVoteResult(%llu,%llu,voted=%llu,gaveup=%llu)", P(), ULL(src), ULL(vote->getVoteID()),
              ULL(vote->getVoteUserCount()), ULL(vote->getGiveupUserCount()));
        s.OnVoteBroadcast(vote);
    }
    void OnVoteResult(uint64_t src, uint64_t vote, BOOL giveUp,
                      std::vector<std::shared_ptr<VoteItemResultObj>>& results) override {
        std::string answers;
        for (auto const& a : results) {
            // Item number, a colon, then the chosen entries joined by plus signs: item 1 with 0
            // and 2, and item 2 with 1, print as [1:0+2 2:1]. An item without a choice keeps its
            // number and colon, as in 3:, so it still shows in the line.
            answers += (answers.empty() ? "" : " ") + std::to_string(a->nItem) + ":";
            std::string sel;
            for (int32_t i : a->lsSel) sel += (sel.empty() ? "" : "+") + std::to_string(i);
            answers += sel;
        }
        Print("%s.OnVoteResult(%llu,%llu,%d,[%s])", P(), ULL(src), ULL(vote), giveUp, answers.c_str());
        // Gets the results as they came, not the text built above; the ids of the sender and the
        // vote are cut to 32 bits.
        s.OnVoteAnswer(static_cast<uint32_t>(src), static_cast<uint32_t>(vote), giveUp, results);
    }
    void OnAddFile(std::shared_ptr<FileListItemObj> const& f) override {
        // A null entry prints no line at all, here and in OnAddDir.
        if (f)
            Print("%s.OnAddFile(%s,%s,%llu)", P(), Guid(f->guidFile).c_str(),
                  qvdriver::Text(f->strFileDisplayName).c_str(), ULL(f->dwFileSize));
    }
    void OnDelFile(_guid_adaptor const& file) override { Print("%s.OnDelFile(%s)", P(), Guid(file).c_str()); }
    void OnAddDir(std::shared_ptr<FileListItemObj> const& f) override {
        if (f)
            Print("%s.OnAddDir(%s,%s)", P(), Guid(f->guidFile).c_str(),
                  qvdriver::Text(f->strFileDisplayName).c_str());
    }
    void OnDelDir(_guid_adaptor const& dir) override { Print("%s.OnDelDir(%s)", P(), Guid(dir).c_str()); }
    void OnRenameRep(_guid_adaptor const& file, QVText const& name, uint64_t result) override {
        Print("%s.OnRenameRep(%s,%s,%llu)", P(), Guid(file).c_str(), Text(name).c_str(), ULL(result));
    }
    void OnMoveFileRep(_guid_adaptor const& file, _guid_adaptor const& parent, uint64_t result) override {
        Print("%s.OnMoveFileRep(%s,%s,%llu)", P(), Guid(file).c_str(), Guid(parent).c_str(), ULL(result));
    }
    void OnCreateGroupRoomMsg(std::vector<std::shared_ptr<GroupRoomInfoObj>>& rooms) override {
        // Room id and theme, parted by commas: rooms 7 and 8 with the themes Left and Right give
        // 7:Left,8:Right.
        std::string list;
        for (auto const& r : rooms)
            list += (list.empty() ? "" : ",") + std::to_string(r->dwRoomID) + ":" + Text(r->strTheme);
        Print("%s.OnCreateGroupRoomMsg(%s)", P(), list.c_str());
    }
    void OnUserGroupStateMsg(uint64_t id, uint8_t state) override {
        Print("%s.OnUserGroupStateMsg(%llu,%u)", P(), ULL(id), state);
    }
    void OnUserEnterGroupRoomRep(uint64_t id, std::shared_ptr<GroupRoomInfoObj> const& room,
                                 uint8_t right) override {
        Print("%s.OnUserEnterGroupRoomRep(%llu,%llu,%u)", P(), ULL(id), ULL(room->dwRoomID), right);
        // RoomEvents gets the id of the group room to go into, while the user's id and right are
        // just printed. OnUserEnterMainRoomRep is the counterpart for the way back and hands on no
        // id.
        s.IntoGroupRoom(static_cast<uint32_t>(room->dwRoomID));
    }
    void OnUserEnterMainRoomRep(uint64_t id) override {
        Print("%s.OnUserEnterMainRoomRep(%llu)", P(), ULL(id));
        s.BackToMainRoom();
    }
    void OnCloseGroupRoomMsg(std::vector<uint64_t>& ids) override {
        Print("%s.OnCloseGroupRoomMsg(%s)", P(), IdText(ids).c_str());
    }
    // A reconnect, under way or done, is printed and nothing more; RoomEvents hears of a session
    // in OnSessionClosed.
    void OnSessionReconnecting(uint64_t id) override {
        Print("%s.OnSessionReconnecting(%llu)", P(), ULL(id));
    }
    void OnSessionReconnected(uint64_t id) override { Print("%s.OnSessionReconnected(%llu)", P(), ULL(id)); }
    void OnSessionClosed(uint64_t id) override {
        Print("%s.OnSessionClosed(%llu)", P(), ULL(id));
        // The session id is narrowed to 16 bits for OnSessionLost, so it equals the printed value
        // up to 65535.
        s.OnSessionLost(static_cast<uint16_t>(id));
    }
    // From here to OnMainRoomSysMsg the callbacks mirror those above for the main room and do
    // nothing but print. The prefix is still that of this object, so the group's window prints
    // Group.OnMainRoomUserEnter, which stays distinct from Main.OnUserEnter.
    void OnMainRoomUserOnline(RoomUserInfoObjPtr const& u) override { User("OnMainRoomUserOnline", u); }
    void OnMainRoomUserEnter(RoomUserInfoObjPtr const& u) override { User("OnMainRoomUserEnter", u); }
    void OnMainRoomUserLeave(uint64_t id) override { Print("%s.OnMainRoomUserLeave(%llu)", P(), ULL(id)); }
    void OnMainRoomUserAVInfoState(uint64_t id) override {
        Print("%s.OnMainRoomUserAVInfoState(%llu)", P(), ULL(id));
    }
    void OnMainRoomUserAudioState(uint64_t id, uint8_t media, uint8_t state) override {
        Print("%s.OnMainRoomUserAudioState(%llu,%u,%u)", P(), ULL(id), media, state);
    }
    void OnMainRoomUserDataState(uint64_t id, uint8_t state) override {
        Print("%s.OnMainRoomUserDataState(%llu,%u)", P(), ULL(id), state);
    }
    void OnMainRoomUserVideoState(uint64_t id, uint8_t state, uint8_t media) override {
        Print("%s.OnMainRoomUserVideoState(%llu,%u,%u)", P(), ULL(id), state, media);
    }
    void OnMainRoomUserAudioOutMute(uint64_t id, uint8_t mute) override {
        Print("%s.OnMainRoomUserAudioOutMute(%llu,%u)", P(), ULL(id), mute);
    }
    void OnMainRoomUserPrivateTalkState(uint64_t opt, uint64_t user, uint64_t dst, uint8_t now,
                                        uint8_t old) override {
        Print("%s.OnMainRoomUserPrivateTalkState(%llu,%llu,%llu,%u,%u)", P(), ULL(opt), ULL(user), ULL(dst),
              now, old);
    }
    void OnMainRoomUserRight(uint64_t id, uint8_t right) override {
        Print("%s.OnMainRoomUserRight(%llu,%u)", P(), ULL(id), right);
    }
    void OnMainRoomUserEnableChat(uint64_t id, BOOL v) override {
        Print("%s.OnMainRoomUserEnableChat(%llu,%d)", P(), ULL(id), v);
    }
    void OnMainRoomUserGroupStateMsg(uint64_t id, uint8_t state) override {
        Print("%s.OnMainRoomUserGroupStateMsg(%llu,%u)", P(), ULL(id), state);
    }
    void OnMainRoomUserUpdateInfo(RoomUserInfoObjPtr const& u) override {
        User("OnMainRoomUserUpdateInfo", u);
    }
    void OnMainRoomUserKicked(uint64_t id) override { Print("%s.OnMainRoomUserKicked(%llu)", P(), ULL(id)); }
    void OnMainRoomCloseRoom(int64_t reason) override {
        Print("%s.OnMainRoomCloseRoom(%lld)", P(), LL(reason));
    }
    void OnMainRoomChatMsg(uint64_t src, uint64_t dst, std::shared_ptr<QVColorObj> const& color,
                           QVText const& text, std::shared_ptr<QVFontObj> const&) override {
        // The fields come in the same order as in OnChatMsg, though the colour arrives as an
        // object here; a null one prints as 0. The font is left out in both.
        Print("%s.OnMainRoomChatMsg(%llu,%llu,%llu,%s)", P(), ULL(src), ULL(dst),
              ULL(color ? color->dwColor : 0), Text(text).c_str());
    }
    void OnMainRoomSysMsg(int64_t type, QVText const& text) override {
        Print("%s.OnMainRoomSysMsg(%lld,%s)", P(), LL(type), Text(text).c_str());
    }
    void OnSetWaterMark(BOOL state, int64_t time) override {
        Print("%s.OnSetWaterMark(%d,%lld)", P(), state, LL(time));
    }
    void OnCallInvitationMsg(std::vector<std::shared_ptr<CallUserInfoObj>>&) override {
        // The call messages, from here to OnCallListMsg, print their arrival alone; their contents
        // are not shown.
        Print("%s.OnCallInvitationMsg()", P());
    }
    void OnHangupMsg(std::shared_ptr<CallUserInfoObj> const&) override { Print("%s.OnHangupMsg()", P()); }
    void OnStateMsg(std::shared_ptr<CallUserInfoObj> const&) override { Print("%s.OnStateMsg()", P()); }
    void OnCallListMsg(std::shared_ptr<CallUserInfoObj> const&) override { Print("%s.OnCallListMsg()", P()); }

private:
    const char* m_P;
    RoomEvents& s;
};

// The group room state's callback: its in-room events through the bridge's
// forwarding, every one of them; its own slots here.
class GroupRoomNotify final : public MeetingRoomEvents<GroupRoomConfStateCallback> {
public:
    // Set in the constructor, so it already holds when RoomPrinters sets the receiver and before
    // the object is handed out through Group().
    explicit GroupRoomNotify(RoomEvents& events) : s(events) { setDeliversAllEvents(true); }
    void didStartGroup() override {
        Print("Group.didStartGroup()");
        // Entering and leaving the group room reach RoomEvents through this slot and didExitGroup;
        // didSwitchToMain is printed only.
        s.OnInRoom(true, false);
    }
    void didSwitchToMain() override { Print("Group.didSwitchToMain()"); }
    void didExitGroup() override {
        Print("Group.didExitGroup()");
        s.OnRoomLeft();
    }

private:
    RoomEvents& s;
};

// The start-up window of a room switch.
class SwitchUi final : public StartupRoomStateDelegate {
public:
    // result gets the code from OnActionResult, or -1 when the attempt ends without one: the
    // session closed, it could not be made, or a password was wanted. Nothing here limits it to
    // one call, so its target has to bear a second, for instance when a session closes after a
    // result.
    SwitchUi(const char* name, std::function<void(int)> result) : m_Name(name), m_Result(std::move(result)) {}
    void OnActionResult(int64_t code) override {
        Print("%s.OnActionResult(%lld)", m_Name, LL(code));
        m_Result(static_cast<int>(code));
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
    // Progress only: calling m_Result here would report the switch as ended while it is still
    // under way.
    void OnState(int64_t step) override { Print("%s.OnState(%lld)", m_Name, LL(step)); }
    BOOL InputRoomPassword(std::string&) override {
        Print("%s.InputRoomPassword()", m_Name);
        // No password is filled in. The request counts as a failed switch, with -1 for the result
        // and 0 returned to the caller.
        m_Result(-1);
        return 0;
    }
    BOOL OnNeedUpdate_updateVersion_lsDownloadUrl(BOOL must, std::string& version,
                                                  std::vector<std::string>& urls) override {
        Print("%s.OnNeedUpdate(%d,%s,%zu)", m_Name, must, Text(version).c_str(), urls.size());
        return 0;
    }

private:
    const char* m_Name;
    std::function<void(int)> m_Result;
};

// Builds one window per room and one per direction of a switch. The first argument of
// OnSwitchResult tells the direction, true into the group and false back to the main room. The
// lambdas hold events by reference, so a switch that reports late still needs it alive.
RoomPrinters::RoomPrinters(RoomEvents& events)
    : m_pMain(std::make_shared<RoomUi>("Main", events)),
      m_pGroup(std::make_shared<RoomUi>("Group", events)),
      m_pGroupNotify(std::make_unique<GroupRoomNotify>(events)),
      m_pSwitchGroup(std::make_shared<SwitchUi>("SwitchGroup",
                                                [&events](int code) { events.OnSwitchResult(true, code); })),
      m_pSwitchMain(std::make_shared<SwitchUi>("SwitchMain",
                                               [&events](int code) { events.OnSwitchResult(false, code); })) {
    // Connects the group's in-room events to its window: GroupRoomNotify itself prints just its
    // own three slots, and the rest reaches m_pGroup by this link. The main room's window is not
    // connected here.
    m_pGroupNotify->setReceiver(m_pGroup);
}

// Defined here, where GroupRoomNotify is a complete type: the unique_ptr that holds it must see
// the full class to delete it.
RoomPrinters::~RoomPrinters() = default;

GroupRoomConfStateCallback* RoomPrinters::Group() {
    // The pointer stays owned by this object, so a caller must stop using it before the printers
    // are destroyed.
    return m_pGroupNotify.get();
}

}  // namespace qvdriver
