// Test support: recording implementations of every callback interface that
// the conference core reports to (the bridge's stand-in), and of
// IConfEventCallback (a procedure's stand-in). Each call is written to a
// CallLog as "Name(args)"; records passed by reference are written as "rec",
// pointers as 1/0 for set/null, GUIDs in their text form. The answers of
// OnNeedUpdate and InputRoomPassword are settable.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WUtf8.h"
#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/dispatch/IConfEventCallback.h"
#include "meetingcore/state/ConfStateCallbacks.h"
#include "meetingcore/testing/CallLog.h"

namespace qvtest {

// A GUID has no stream output of its own here, so recorders turn it into text before calling Add.
// The reference form needs no null case; an argument of type GUID& or GUID const& selects this
// overload, and a pointer selects the one below.
inline std::string GuidText(GUID const& guid) {
    return ZARIVUVE::GuidToString(guid);
}

// For callbacks that receive the GUID by address. Such a pointer is logged as the GUID it points
// to, or as "null", and not as 1/0, so a test can check which file or directory was named.
inline std::string GuidText(GUID const* guid) {
    return guid ? ZARIVUVE::GuidToString(*guid) : std::string("null");
}

// CallLog writes to a narrow stream, which would not print a wchar_t pointer as text. The name is
// therefore converted to UTF-8 first, and expected strings in tests must be UTF-8 too. A null
// pointer gives "null", which reads the same as a name spelled that way.
inline std::string WideText(wchar_t const* text) {
    return text ? ZARIVUVE::WideToUtf8Replacing(text) : std::string("null");
}

// Holds the log: its own, or one shared with other recorders.
class Recorder {
public:
    // With no argument the recorder writes to its own log. Given a log, it keeps only the pointer,
    // so that log must outlive the recorder. Two recorders built with the same CallLog append to
    // one sequence, which is what makes their relative order visible.
    explicit Recorder(CallLog* shared = nullptr) : m_pLog(shared ? shared : &m_OwnLog) {}
    // A copied m_pLog could still point at the source object's m_OwnLog, so the copy would write
    // into another recorder's log and dangle once that recorder was gone.
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Gives write access, so a test can call Clear between steps. On a shared log this also drops
    // what the other recorders have written.
    CallLog& Log() { return *m_pLog; }
    // Returns a reference to the live list, not a snapshot: later callbacks add to it, and Clear
    // empties it.
    const std::vector<std::string>& Calls() const { return m_pLog->Calls(); }

private:
    // Stays empty when a shared log was passed in.
    CallLog m_OwnLog;
    // Never null, because the constructor falls back to m_OwnLog. It is not owned and is not
    // changed after construction.
    CallLog* m_pLog;
};

// The inherited Recorder constructor lets this class, like the other recorders, be created with or
// without a shared log, while the callback base is default constructed.
class RecordingNoneCallback : public NoneConfStateCallBack, public Recorder {
public:
    using Recorder::Recorder;
    void DoLoginServer() override { Log().Add("DoLoginServer"); }
    void DoStartUpRoom() override { Log().Add("DoStartUpRoom"); }
};

// The operations of IStartupRoomNotify, shared by the start-up and the two
// switch callbacks.
template <typename Base>
class RecordingStartupNotify : public Base, public Recorder {
public:
    using Recorder::Recorder;
    // Returned by every OnNeedUpdate call until the test changes it, so it has to be set before
    // the code under test asks. The default of false refuses the update.
    bool answerNeedUpdate = false;
    // Works the same way for InputRoomPassword. With the default of false the caller is told that
    // no password was supplied.
    bool answerPassword = false;

    // These overrides come from Base, so a Base that lacks one of them does not compile with this
    // template.
    void OnActionResult(int code) override { Log().Add("OnActionResult", code); }
    void OnUserCancel() override { Log().Add("OnUserCancel"); }
    void OnSessionClosed() override { Log().Add("OnSessionClosed"); }
    void OnSessionCreateFailed() override { Log().Add("OnSessionCreateFailed"); }
    void OnState(int step) override { Log().Add("OnState", step); }
    // The text is logged as received, before the answer is returned. An empty text gives
    // "InputRoomPassword()", which looks like a call without arguments.
    bool InputRoomPassword(std::string const& text) override {
        Log().Add("InputRoomPassword", text);
        return answerPassword;
    }
    // Only the number of URLs is logged, and the list is left unchanged. With mustUpdate 1,
    // version "2.0" and three URLs the entry is "OnNeedUpdate(1,2.0,3)".
    bool OnNeedUpdate(int8_t mustUpdate, std::string newVersion, std::list<std::string>& urls) override {
        Log().Add("OnNeedUpdate", mustUpdate, newVersion, urls.size());
        return answerNeedUpdate;
    }
};

// Written out directly and not built on RecordingStartupNotify, since it records a different set
// of operations: it has OnNotNeedUpdate, but no OnState, OnUserCancel or InputRoomPassword.
class RecordingLoginCallback : public LoginConfStateCallback, public Recorder {
public:
    using Recorder::Recorder;
    // Separate from the member of the same name in RecordingStartupNotify; setting one recorder's
    // answer does not affect another's.
    bool answerNeedUpdate = false;

    void OnActionResult(int code) override { Log().Add("OnActionResult", code); }
    void OnSessionClosed() override { Log().Add("OnSessionClosed"); }
    void OnSessionCreateFailed() override { Log().Add("OnSessionCreateFailed"); }
    void OnNotNeedUpdate() override { Log().Add("OnNotNeedUpdate"); }
    // Logs in the same format as RecordingStartupNotify, so in a shared log the entry does not
    // tell which of the two recorders was asked.
    bool OnNeedUpdate(int8_t mustUpdate, std::string newVersion, std::list<std::string>& urls) override {
        Log().Add("OnNeedUpdate", mustUpdate, newVersion, urls.size());
        return answerNeedUpdate;
    }
    void didStartupRoom() override { Log().Add("didStartupRoom"); }
    void didStartSelectRoom() override { Log().Add("didStartSelectRoom"); }
    void didCancelLogin() override { Log().Add("didCancelLogin"); }
};

// Has no settable answers, because none of the operations recorded here returns a value.
class RecordingSelectRoomCallback : public SelectRoomConfStateCallback, public Recorder {
public:
    using Recorder::Recorder;
    void OnActionResult(int code) override { Log().Add("OnActionResult", code); }
    void OnSessionClosed() override { Log().Add("OnSessionClosed"); }
    // The entry is "LoadRoomList(rec)" whether the list is empty or full. A test that cares about
    // the rooms themselves cannot check them through this log.
    void LoadRoomList(std::list<RoomInfo>& /*rooms*/) override { Log().Add("LoadRoomList", "rec"); }
    void ResetRoomList() override { Log().Add("ResetRoomList"); }
    void enterIntoStartupRoomView() override { Log().Add("enterIntoStartupRoomView"); }
    void enterLoginView() override { Log().Add("enterLoginView"); }
};

// Adds the view changes that end the start-up step to the shared notifications. The inherited
// constructor passes the optional log on to Recorder.
class RecordingStartupRoomCallback : public RecordingStartupNotify<StartuptRoomConfStateCallback> {
public:
    using RecordingStartupNotify::RecordingStartupNotify;
    void enterIntoLoginView() override { Log().Add("enterIntoLoginView"); }
    void enterIntoMainRoomView() override { Log().Add("enterIntoMainRoomView"); }
    void exitStartUp() override { Log().Add("exitStartUp"); }
};

// Leaves through one of two calls, into the group room or back to the main room. Both are logged
// without arguments, so tests compare against "enterIntoGroupRoomView()" and "backToMainRoom()"
// with the parentheses.
class RecordingSwitchGroupCallback : public RecordingStartupNotify<SwitchGroupConfStateCallback> {
public:
    using RecordingStartupNotify::RecordingStartupNotify;
    void enterIntoGroupRoomView() override { Log().Add("enterIntoGroupRoomView"); }
    void backToMainRoom() override { Log().Add("backToMainRoom"); }
};

// The mirror image of the group switch. Its enterIntoMainRoomView entry is identical to the one
// from RecordingStartupRoomCallback, which matters when both write to one log.
class RecordingSwitchMainCallback : public RecordingStartupNotify<SwitchMainConfStateCallback> {
public:
    using RecordingStartupNotify::RecordingStartupNotify;
    void enterIntoMainRoomView() override { Log().Add("enterIntoMainRoomView"); }
    void backToGroupRoom() override { Log().Add("backToGroupRoom"); }
};

// The events IConfMainNotify and IConfEventCallback have alike: the room
// session's and the shared file list's.
template <typename Base>
class RecordingSharedEvents : public Base, public Recorder {
public:
    using Recorder::Recorder;

    // The session id is part of the entry, so events of different sessions stay apart: id 2 gives
    // "OnSessionReconnecting(2)".
    void OnSessionReconnecting(uint16_t id) override { Log().Add("OnSessionReconnecting", id); }
    void OnSessionReconnected(uint16_t id) override { Log().Add("OnSessionReconnected", id); }
    // Takes an id, unlike the OnSessionClosed of the login and start-up recorders. The texts
    // differ accordingly, "OnSessionClosed(2)" against "OnSessionClosed()".
    void OnSessionClosed(uint16_t id) override { Log().Add("OnSessionClosed", id); }
    // Of the item only guidFile is logged; a changed name or other field does not show. Both
    // branches yield std::string, and a null item is checked before guidFile is read.
    void OnAddFile(WFILELISTITEM const* item) override {
        Log().Add("OnAddFile", item ? GuidText(item->guidFile) : std::string("null"));
    }
    void OnDelFile(GUID const* file) override { Log().Add("OnDelFile", GuidText(file)); }
    // Directories use the same record type as files and are identified by the same guidFile field,
    // so only the call name tells the two apart.
    void OnAddDir(WFILELISTITEM const* item) override {
        Log().Add("OnAddDir", item ? GuidText(item->guidFile) : std::string("null"));
    }
    void OnDelDir(GUID const* dir) override { Log().Add("OnDelDir", GuidText(dir)); }
    // The name is logged even when result reports a failure, so the entry holds the name delivered
    // with the reply and does not by itself show that the rename took effect.
    void OnRenameRep(GUID const& file, wchar_t const* name, uint16_t result) override {
        Log().Add("OnRenameRep", GuidText(file), WideText(name), result);
    }
    // The order is the moved file, then its parent, then the result. Both GUIDs are plain text, so
    // swapping them in an expected string is easy to miss.
    void OnMoveFileRep(GUID const& file, GUID const& parent, uint16_t result) override {
        Log().Add("OnMoveFileRep", GuidText(file), GuidText(parent), result);
    }
};

// Every IConfMainNotify event, for the main-room and group-room callbacks
// and for the file-list dispatcher's receivers.
template <typename Base>
class RecordingMainNotify : public RecordingSharedEvents<Base> {
public:
    using RecordingSharedEvents<Base>::RecordingSharedEvents;
    using RecordingSharedEvents<Base>::Log;

    // Log() is found here through the using declaration above. The base class depends on the
    // template parameter, and an unqualified call would not be looked up in it otherwise.
    void OnActionResult(int code) override { Log().Add("OnActionResult", code); }
    void OnUserOnline(RoomUserInfo&) override { Log().Add("OnUserOnline", "rec"); }
    // The two OnUserEnter overloads are told apart by their placeholder: "OnUserEnter(rec)" for a
    // single user and "OnUserEnter(list)" for a batch. Neither shows which users entered, nor how
    // many.
    void OnUserEnter(RoomUserInfo&) override { Log().Add("OnUserEnter", "rec"); }
    void OnUserEnter(std::vector<RoomUserInfo>&) override { Log().Add("OnUserEnter", "list"); }
    void OnUserLeave(uint32_t id) override { Log().Add("OnUserLeave", id); }
    // An int8_t flag is logged as a number, so the entry reads "OnSyncOver(1)" and not
    // "OnSyncOver(true)".
    void OnSyncOver(int8_t over) override { Log().Add("OnSyncOver", over); }
    void OnUserAVInfoState(uint32_t id) override { Log().Add("OnUserAVInfoState", id); }
    // Arguments follow the signature, which puts media before state here and state before media in
    // OnUserVideoState. For user 7, media 1 and state 2 the entries are "OnUserAudioState(7,1,2)"
    // and "OnUserVideoState(7,2,1)".
    void OnUserAudioState(uint32_t id, uint8_t media, uint8_t state) override {
        Log().Add("OnUserAudioState", id, media, state);
    }
    void OnUserDataState(uint32_t id, uint8_t state) override { Log().Add("OnUserDataState", id, state); }
    void OnUserVideoState(uint32_t id, uint8_t state, uint8_t media) override {
        Log().Add("OnUserVideoState", id, state, media);
    }
    void OnUserVNCState(uint32_t id, uint8_t state) override { Log().Add("OnUserVNCState", id, state); }
    void OnUserMediaShare(uint32_t id, uint8_t audio, uint8_t video) override {
        Log().Add("OnUserMediaShare", id, audio, video);
    }
    void OnUserAudioOutMute(uint32_t id, uint8_t mute) override { Log().Add("OnUserAudioOutMute", id, mute); }
    // The new state comes before the old one: a change from 0 to 1 ends in ",1,0)".
    void OnUserPrivateTalkState(uint32_t opt, uint32_t user, uint32_t dst, uint8_t now,
                                uint8_t old) override {
        Log().Add("OnUserPrivateTalkState", opt, user, dst, now, old);
    }
    // The record arrives by value and is unpacked into these four fields instead of being written
    // as "rec", so a test can check who acted on whom.
    void OnProprcessUserPrivateTalkState(PRIVATETALKINFO info) override {
        Log().Add("OnProprcessUserPrivateTalkState", info.dwOptUserID, info.dwStateUserID, info.dwDstUserID,
                  info.bPrivateTalkState);
    }
    void OnUserUpdateInfo(RoomUserInfo const&) override { Log().Add("OnUserUpdateInfo", "rec"); }
    void OnUserWBMarkState(uint32_t id, uint8_t state) override { Log().Add("OnUserWBMarkState", id, state); }
    void OnSetRoomMode(uint8_t v) override { Log().Add("OnSetRoomMode", v); }
    void OnSetRoomLock(uint8_t v) override { Log().Add("OnSetRoomLock", v); }
    void OnSetRoomRecord(uint8_t v) override { Log().Add("OnSetRoomRecord", v); }
    // A null text becomes "null". The font is reduced to 1 or 0 for present or absent, since its
    // address would differ from run to run. Commas inside the text are kept, so compare the whole
    // entry and do not split it.
    void OnChatMsg(uint32_t src, uint32_t dst, uint32_t color, char const* text, tagLOGFONTA* font) override {
        Log().Add("OnChatMsg", src, dst, color, text, font ? 1 : 0);
    }
    void OnMeetingCharNotify(std::string text, int32_t roll, uint32_t color) override {
        Log().Add("OnMeetingCharNotify", text, roll, color);
    }
    // Only the full flag varies in this entry; the window state and the video positions are fixed
    // placeholders.
    void OnWndState(RoomWndState&, std::list<RECORD_VIDEOITEMPOS> const&, int8_t full) override {
        Log().Add("OnWndState", "rec", "list", full);
    }
    void OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state) override {
        Log().Add("OnVNCControlState", src, dst, state);
    }
    // The source and destination ids are the only values that can be checked here. The parameters
    // are passed by non-const reference but are not modified by the recorder.
    void OnAudioParamRep(uint32_t src, uint32_t dst, RemoteAudioParam&) override {
        Log().Add("OnAudioParamRep", src, dst, "rec");
    }
    void OnVideoParamRep(uint32_t src, uint32_t dst, RemoteVideoParam&) override {
        Log().Add("OnVideoParamRep", src, dst, "rec");
    }
    void OnSetAudioParamByRemote(AudioParam&) override { Log().Add("OnSetAudioParamByRemote", "rec"); }
    void OnSetVideoParamByRemote(VideoParam&) override { Log().Add("OnSetVideoParamByRemote", "rec"); }
    void OnCameraParamRep(uint32_t src, uint32_t dst, std::list<RemoteCameraParam>&) override {
        Log().Add("OnCameraParamRep", src, dst, "list");
    }
    void OnKnockUserNotify(uint32_t id, char const* name, int8_t inLine) override {
        Log().Add("OnKnockUserNotify", id, name, inLine);
    }
    // The GUID is logged in text form and the strings as they are, so each argument of a file
    // offer can be checked. An empty link leaves the entry ending in ",)".
    void OnSendFileNotify(uint32_t src, GUID& guid, std::string& name, uint32_t size, uint32_t check,
                          uint16_t app, std::string& link) override {
        Log().Add("OnSendFileNotify", src, GuidText(guid), name, size, check, app, link);
    }
    void OnTransDataFileStatus(uint32_t src, uint32_t dst, GUID& guid, uint8_t value) override {
        Log().Add("OnTransDataFileStatus", src, dst, GuidText(guid), value);
    }
    // Every call gives the same text, so a test can check that it came, how often and in what
    // order, but not with which values.
    void OnAVMixParamRep(AudioMixParam const&, VideoMixParam const&) override {
        Log().Add("OnAVMixParamRep", "rec", "rec");
    }
    void OnSysMsg(int32_t type, char const* text) override { Log().Add("OnSysMsg", type, text); }
    void OnStartQuickRollCall(uint32_t src, GUID const& guid, uint32_t duration) override {
        Log().Add("OnStartQuickRollCall", src, GuidText(guid), duration);
    }
    void OnStopQuickRollCall(uint32_t src, GUID const& guid) override {
        Log().Add("OnStopQuickRollCall", src, GuidText(guid));
    }
    void OnAckQuickRollCall(uint32_t src, uint32_t dst, GUID const& guid) override {
        Log().Add("OnAckQuickRollCall", src, dst, GuidText(guid));
    }
    void OnUserRight(uint32_t id, uint8_t right) override { Log().Add("OnUserRight", id, right); }
    // The result is signed and keeps its sign in the log, so a code of -1 appears as "-1".
    void OnReqChairRightRet(uint8_t right, int32_t result) override {
        Log().Add("OnReqChairRightRet", right, result);
    }
    // The room switches are int8_t and are logged as 0 or 1 when used as flags; other values would
    // show as their number too.
    void OnRoomEnableChat(int8_t v) override { Log().Add("OnRoomEnableChat", v); }
    void OnRoomEnableP2PChat(int8_t v) override { Log().Add("OnRoomEnableP2PChat", v); }
    void OnRoomEnablePubChat(int8_t v) override { Log().Add("OnRoomEnablePubChat", v); }
    void OnRoomEnableSendFile(int8_t v) override { Log().Add("OnRoomEnableSendFile", v); }
    void OnRoomEnableSaveWB(int8_t v) override { Log().Add("OnRoomEnableSaveWB", v); }
    void OnRoomReservePresenterVideo(int8_t v) override { Log().Add("OnRoomReservePresenterVideo", v); }
    void OnUserEnableChat(uint32_t id, int8_t v) override { Log().Add("OnUserEnableChat", id, v); }
    void OnVideoPollPreNotify(uint32_t src, uint32_t user, uint8_t media, uint32_t remain) override {
        Log().Add("OnVideoPollPreNotify", src, user, media, remain);
    }
    void OnOSDParamNoitfy(VideoOSDParam const&) override { Log().Add("OnOSDParamNoitfy", "rec"); }
    void OnSilentNotify() override { Log().Add("OnSilentNotify"); }
    void OnUserKicked(uint32_t id) override { Log().Add("OnUserKicked", id); }
    void OnCloseRoom(int32_t reason) override { Log().Add("OnCloseRoom", reason); }
    // The vote itself is logged as "rec". OnStopVote and OnCloseVote, in contrast, log the vote
    // id, so an entry for a started vote cannot be matched to its stop by id.
    void OnStartVote(uint32_t src, CVoteInfo const&) override { Log().Add("OnStartVote", src, "rec"); }
    void OnStopVote(uint32_t src, uint32_t vote) override { Log().Add("OnStopVote", src, vote); }
    void OnCloseVote(uint32_t src, uint32_t vote) override { Log().Add("OnCloseVote", src, vote); }
    void OnBrdVoteResult(uint32_t src, CVoteInfo const&) override {
        Log().Add("OnBrdVoteResult", src, "rec");
    }
    // The individual results are not logged, not even their count.
    void OnVoteResult(uint32_t src, uint32_t vote, int8_t giveUp, std::list<VoteItemResult> const&) override {
        Log().Add("OnVoteResult", src, vote, giveUp, "list");
    }
    void OnCreateGroupRoomMsg(std::list<GroupRoomInfo> const&) override {
        Log().Add("OnCreateGroupRoomMsg", "list");
    }
    void OnUserGroupStateMsg(uint32_t id, uint8_t state) override {
        Log().Add("OnUserGroupStateMsg", id, state);
    }
    void OnUserEnterGroupRoomRep(uint32_t id, GroupRoomInfo const&, uint8_t right) override {
        Log().Add("OnUserEnterGroupRoomRep", id, "rec", right);
    }
    void OnUserEnterMainRoomRep(uint32_t id) override { Log().Add("OnUserEnterMainRoomRep", id); }
    // Unlike the other list arguments here, this one is logged by its size: closing three rooms
    // gives "OnCloseGroupRoomMsg(3)". Which rooms were closed is not visible.
    void OnCloseGroupRoomMsg(std::list<uint32_t>& ids) override {
        Log().Add("OnCloseGroupRoomMsg", ids.size());
    }
    // From here on the calls concern the main room and carry its name in the entry, so they do not
    // mix with the plain events, even in a shared log. Arguments are written in the same forms as
    // in their plain counterparts.
    void OnMainRoomUserOnline(RoomUserInfo&) override { Log().Add("OnMainRoomUserOnline", "rec"); }
    void OnMainRoomUserEnter(RoomUserInfo&) override { Log().Add("OnMainRoomUserEnter", "rec"); }
    void OnMainRoomUserLeave(uint32_t id) override { Log().Add("OnMainRoomUserLeave", id); }
    void OnMainRoomUserAVInfoState(uint32_t id) override { Log().Add("OnMainRoomUserAVInfoState", id); }
    void OnMainRoomUserAudioState(uint32_t id, uint8_t media, uint8_t state) override {
        Log().Add("OnMainRoomUserAudioState", id, media, state);
    }
    void OnMainRoomUserDataState(uint32_t id, uint8_t state) override {
        Log().Add("OnMainRoomUserDataState", id, state);
    }
    void OnMainRoomUserVideoState(uint32_t id, uint8_t state, uint8_t media) override {
        Log().Add("OnMainRoomUserVideoState", id, state, media);
    }
    void OnMainRoomUserAudioOutMute(uint32_t id, uint8_t mute) override {
        Log().Add("OnMainRoomUserAudioOutMute", id, mute);
    }
    // Keeps the order of OnUserPrivateTalkState, new state before old.
    void OnMainRoomUserPrivateTalkState(uint32_t opt, uint32_t user, uint32_t dst, uint8_t now,
                                        uint8_t old) override {
        Log().Add("OnMainRoomUserPrivateTalkState", opt, user, dst, now, old);
    }
    void OnMainRoomUserRight(uint32_t id, uint8_t right) override {
        Log().Add("OnMainRoomUserRight", id, right);
    }
    void OnMainRoomUserEnableChat(uint32_t id, int8_t v) override {
        Log().Add("OnMainRoomUserEnableChat", id, v);
    }
    void OnMainRoomUserGroupStateMsg(uint32_t id, uint8_t state) override {
        Log().Add("OnMainRoomUserGroupStateMsg", id, state);
    }
    void OnMainRoomUserUpdateInfo(RoomUserInfo const&) override {
        Log().Add("OnMainRoomUserUpdateInfo", "rec");
    }
    void OnMainRoomUserKicked(uint32_t id) override { Log().Add("OnMainRoomUserKicked", id); }
    void OnMainRoomCloseRoom(int32_t reason) override { Log().Add("OnMainRoomCloseRoom", reason); }
    // Text and font are treated as in OnChatMsg: "null" for a missing text, 1 or 0 for the font.
    void OnMainRoomChatMsg(uint32_t src, uint32_t dst, uint32_t color, char const* text,
                           tagLOGFONTA* font) override {
        Log().Add("OnMainRoomChatMsg", src, dst, color, text, font ? 1 : 0);
    }
    void OnMainRoomSysMsg(int32_t type, char const* text) override {
        Log().Add("OnMainRoomSysMsg", type, text);
    }
};

// Adds nothing of its own; it gives the template a concrete form for receivers that implement only
// IConfMainNotify.
class RecordingConfMainNotify : public RecordingMainNotify<IConfMainNotify> {
public:
    using RecordingMainNotify::RecordingMainNotify;
};

// Puts the transitions of the main-room state into the same log as the room events, so a test can
// check, for instance, that a user event came before didExitRoom.
class RecordingMainRoomCallback : public RecordingMainNotify<MainRoomConfStateCallback> {
public:
    using RecordingMainNotify::RecordingMainNotify;
    void didStartMain() override { Log().Add("didStartMain"); }
    void didExecuteSwitchMain() override { Log().Add("didExecuteSwitchMain"); }
    void didSwitchToGroup() override { Log().Add("didSwitchToGroup"); }
    void didExitRoom() override { Log().Add("didExitRoom"); }
    // The state is a real bool and is logged as a word, as in "OnSetWaterMark(true,5)", unlike the
    // int8_t switches above.
    void OnSetWaterMark(bool state, int32_t time) override { Log().Add("OnSetWaterMark", state, time); }
};

// Differs from the main-room recorder only in its transitions; the room events, including the
// OnMainRoom ones, come from the same template.
class RecordingGroupRoomCallback : public RecordingMainNotify<GroupRoomConfStateCallback> {
public:
    using RecordingMainNotify::RecordingMainNotify;
    void didStartGroup() override { Log().Add("didStartGroup"); }
    void didSwitchToMain() override { Log().Add("didSwitchToMain"); }
    void didExitGroup() override { Log().Add("didExitGroup"); }
};

// A procedure's stand-in: records the 25 operations that IConfEventCallback
// adds (the decoded commands of IConfMsgReadCallback keep their defaults).
class RecordingConfEventCallback : public RecordingSharedEvents<IConfEventCallback> {
public:
    using RecordingSharedEvents::RecordingSharedEvents;

    // Carries the session id, whereas the login and start-up recorders log a call of this name
    // without arguments.
    void OnSessionCreateFailed(uint16_t id) override { Log().Add("OnSessionCreateFailed", id); }
    void OnSessionCreated(uint16_t id) override { Log().Add("OnSessionCreated", id); }
    void OnTimer(uint32_t id) override { Log().Add("OnTimer", id); }
    void OnAVMPLoginResult(int result) override { Log().Add("OnAVMPLoginResult", result); }
    // The first value is unsigned and the second signed, so -1 passed as l is logged as "-1",
    // while the same bits in w give a large positive number.
    void OnCMNotify(uint64_t w, int64_t l) override { Log().Add("OnCMNotify", w, l); }
    void OnFileServerLoginResult(int result) override { Log().Add("OnFileServerLoginResult", result); }
    void OnUpdateResult(int result) override { Log().Add("OnUpdateResult", result); }
    void OnUploadNotify(uint32_t w, uint32_t l) override { Log().Add("OnUploadNotify", w, l); }
    void OnDownLoadNotify(uint32_t w, uint32_t l) override { Log().Add("OnDownLoadNotify", w, l); }
    void OnVNCViewChangeNotify(uint32_t w, uint32_t l) override { Log().Add("OnVNCViewChangeNotify", w, l); }
    // The answer is fixed at 1 and cannot be set, unlike those of OnNeedUpdate. A test that needs
    // another value has to override this method and log the call itself.
    int GetImageSize(uint32_t w, uint32_t h) override {
        Log().Add("GetImageSize", w, h);
        return 1;
    }
    void OnRegResult(int r) override { Log().Add("OnRegResult", r); }
    void OnLoginResult(int r) override { Log().Add("OnLoginResult", r); }
    void OnAddMeetingResult(int r) override { Log().Add("OnAddMeetingResult", r); }
    void OnMeetingLstResult(int r) override { Log().Add("OnMeetingLstResult", r); }
    // The entry repeats the method's spelling exactly, and expected strings must match it letter
    // for letter.
    void OnDelMeestingResult(int r) override { Log().Add("OnDelMeestingResult", r); }
};

}  // namespace qvtest
