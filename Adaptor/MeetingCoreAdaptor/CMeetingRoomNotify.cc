/*
 * Passes room callbacks from the core to a MeetingRoomStateDelegate, turning records, GUIDs and
 * texts into the adaptor's types on the way. Nearly every slot takes one path: assert the main
 * thread, lock the weak receiver through Shown or Unshown, return if it is null, and only then
 * convert the arguments and send. Most slots are generated by QV_EVENT from a signature, a
 * receiver choice and a send expression; those that need a loop, a list or a null check are
 * written out. The template members are defined here, so the explicit instantiations after them
 * supply the code for both room states.
 */
#include "Adaptor/MeetingCoreAdaptor/CMeetingRoomNotify.h"

#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "FileManager/IFileManager.h"
#include "meetingcore/vote/VoteInfo.h"
#include "platform/runloop/MainThread.h"

namespace {

// Builds a new object on each call, so two events about the same user hand the receiver two
// separate objects rather than one that changes under it.
RoomUserInfoObjPtr User(const RoomUserInfo& record) {
    auto user = std::make_shared<RoomUserInfoObj>();
    QVTypeConvert::CPPTOOC(record, user);
    return user;
}

// The caller names only Mirror; Record is deduced, as in Mirrored<AudioParamObj>(param). The pair
// must have a CPPTOOC overload that fills a shared mirror, otherwise the slot using it does not
// compile.
template <typename Mirror, typename Record>
std::shared_ptr<Mirror> Mirrored(const Record& record) {
    auto mirror = std::make_shared<Mirror>();
    QVTypeConvert::CPPTOOC(record, mirror);
    return mirror;
}

// Only the pointer is passed on, so the string's length is lost: a text holding a zero byte, such
// as "ab", zero, "cd", can be read only as "ab".
QVText Text(const std::string& text) {
    return QVTypeConvert::TextOrNil(text.c_str());
}

// Null is tested first because building a std::wstring from a null pointer is undefined. A text
// that is not null comes back as a present value, whatever the conversion leaves in utf8; nullopt
// here means null and nothing else.
QVText Text(const wchar_t* text) {
    if (!text) return std::nullopt;
    std::string utf8;
    QVTypeConvert::CPPTOOC(std::wstring(text), utf8);
    return utf8;
}

// A null pointer becomes a value-initialised adaptor, so an event built with this helper is still
// sent when the core passes no GUID.
_guid_adaptor Guid(const GUID* guid) {
    return guid ? QVTypeConvert::ToGuidAdaptor(*guid) : _guid_adaptor{};
}

std::shared_ptr<GroupRoomInfoObj> GroupRoom(const GroupRoomInfo& record) {
    // With a dictionary of its own, so that the room's users arrive too.
    auto room = std::make_shared<GroupRoomInfoObj>();
    // Must come before the conversion: a dictionary assigned after CPPTOOC would replace whatever
    // had been filled in and arrive empty.
    room->mapUser = std::make_shared<GroupRoomUserDict>();
    QVTypeConvert::CPPTOOC(record, room);
    return room;
}

// Stores the 32-bit value as it is, without splitting it into channels. Captions and the main
// room's chat send this object, while OnChatMsg sends the bare number, so the two chat slots are
// not interchangeable.
std::shared_ptr<QVColorObj> Color(uint32_t color) {
    auto object = std::make_shared<QVColorObj>();
    object->dwColor = color;
    return object;
}

}  // namespace

// The result is a strong pointer: a slot that holds it in a local keeps the receiver alive until
// its send returns. It is null when no receiver was set or when the last owner has released it.
template <typename Base>
std::shared_ptr<MeetingRoomStateDelegate> MeetingRoomEvents<Base>::Shown() const {
    QV_ASSERT_MAIN_THREAD();
    return m_Receiver.lock();
}

// The flag is read again for each event, so a change applies from the next one. Events that arrive
// while it is false are dropped, not queued, and turning it on later does not bring them back.
template <typename Base>
std::shared_ptr<MeetingRoomStateDelegate> MeetingRoomEvents<Base>::Unshown() const {
    QV_ASSERT_MAIN_THREAD();
    return m_bAll ? m_Receiver.lock() : nullptr;
}

// One slot: `Which` picks the receiver (Shown or Unshown), then the send.
#define QV_SLOT(Which)      \
    auto r = this->Which(); \
    if (!r) return

// Send is pasted in after the null test, so the conversions written inside it cost nothing when
// there is no receiver. Its parameter names must match those in Sig. Commas within parentheses are
// fine, but a bare one, as in a template with two arguments, would split the macro argument.
// QV_SLOT declares r and may return, so it fits once per scope and only in functions returning
// void.
#define QV_EVENT(Sig, Which, Send)      \
    template <typename Base>            \
    void MeetingRoomEvents<Base>::Sig { \
        QV_SLOT(Which);                 \
        r->Send;                        \
    }

// The result code is left unnamed because it goes nowhere: the receiver is not told even when
// every event is asked for.
template <typename Base>
void MeetingRoomEvents<Base>::OnActionResult(int) {
    QV_ASSERT_MAIN_THREAD();
}

// ---- users ----
QV_EVENT(OnUserOnline(RoomUserInfo& user), Shown, OnUserOnline(User(user)))
QV_EVENT(OnUserEnter(RoomUserInfo& user), Shown, OnUserEnter(User(user)))

template <typename Base>
void MeetingRoomEvents<Base>::OnUserEnter(std::vector<RoomUserInfo>& users) {
    // Asserted here as well, since an empty list never reaches the single-user slot and its check.
    // Each user locks the receiver anew: if it goes away after the second of five users, the last
    // three are dropped without an error.
    QV_ASSERT_MAIN_THREAD();
    // One message per user, through the single-user slot.
    for (RoomUserInfo& user : users) this->OnUserEnter(user);
}

// In the slots from here on, plain numbers pass through unchanged. Watch the order: the audio
// state slot takes mediaID before the state, the video state slot takes the state before mediaID.
// Both are uint8_t, so a swap would compile silently and deliver wrong values.
QV_EVENT(OnUserLeave(uint32_t userID), Shown, OnUserLeave(userID))
QV_EVENT(OnSyncOver(int8_t over), Shown, OnSyncOver(over))
QV_EVENT(OnUserAVInfoState(uint32_t userID), Shown, OnUserAVInfoState(userID))
QV_EVENT(OnUserAudioState(uint32_t userID, uint8_t mediaID, uint8_t audioState), Shown,
         OnUserAudioState(userID, mediaID, audioState))
QV_EVENT(OnUserDataState(uint32_t userID, uint8_t dataState), Shown, OnUserDataState(userID, dataState))
QV_EVENT(OnUserVideoState(uint32_t userID, uint8_t state, uint8_t mediaID), Shown,
         OnUserVideoState(userID, state, mediaID))
QV_EVENT(OnUserVNCState(uint32_t userID, uint8_t state), Shown, OnUserVNCState(userID, state))
QV_EVENT(OnUserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID), Shown,
         OnUserMediaShare(userID, audioShareID, videoShareID))
QV_EVENT(OnUserAudioOutMute(uint32_t userID, uint8_t mute), Shown, OnUserAudioOutMute(userID, mute))
QV_EVENT(OnUserPrivateTalkState(uint32_t optUserID, uint32_t stateUserID, uint32_t dstUserID,
                                uint8_t newState, uint8_t oldState),
         Shown, OnUserPrivateTalkState(optUserID, stateUserID, dstUserID, newState, oldState))
QV_EVENT(OnProprcessUserPrivateTalkState(PRIVATETALKINFO info), Shown,
         OnProprcessUserPrivateTalkState(Mirrored<PrivatetalkInfoObj>(info)))
QV_EVENT(OnUserUpdateInfo(RoomUserInfo const& user), Shown, OnUserUpdateInfo(User(user)))
QV_EVENT(OnUserWBMarkState(uint32_t userID, uint8_t state), Shown, OnUserWBMarkState(userID, state))

// ---- the room ----
QV_EVENT(OnSetRoomMode(uint8_t mode), Shown, OnSetRoomMode(mode))
QV_EVENT(OnSetRoomLock(uint8_t lock), Shown, OnSetRoomLock(lock))
QV_EVENT(OnSetRoomRecord(uint8_t record), Shown, OnSetRoomRecord(record))
QV_EVENT(OnChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text, tagLOGFONTA*),
         Shown, OnChatMsg(srcUserID, dstUserID, color, QVTypeConvert::TextOrNil(text), nullptr))
QV_EVENT(OnMeetingCharNotify(std::string text, int32_t rollTime, uint32_t color), Unshown,
         OnMeetingCharNotify(Text(text), rollTime, Color(color)))

template <typename Base>
void MeetingRoomEvents<Base>::OnWndState(RoomWndState& state, std::list<RECORD_VIDEOITEMPOS> const& positions,
                                         int8_t validFullMode) {
    // Comes before the conversions, so neither the mirror nor the position list is built when
    // nobody listens.
    QV_SLOT(Shown);
    auto mirror = Mirrored<RoomWndStateObj>(state);
    // Mirrored makes one shared object, so the positions take another route: a CPPTOOC overload
    // converts the whole list into a local vector, which travels beside the mirror rather than
    // inside it.
    std::vector<std::shared_ptr<RecordVideoItemPosObj>> list;
    QVTypeConvert::CPPTOOC(positions, list);
    r->OnWndState(mirror, list, validFullMode);
}

// Both ids have the same type, so the compiler cannot catch a swap; source goes first and
// destination second, as in the parameter replies below.
QV_EVENT(OnVNCControlState(uint32_t srcUserID, uint32_t dstUserID, uint8_t state), Shown,
         OnVNCControlState(srcUserID, dstUserID, state))

// ---- device parameters ----
QV_EVENT(OnAudioParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteAudioParam& param), Unshown,
         OnAudioParamRep(srcUserID, dstUserID, Mirrored<RemoteAudioParamObj>(param)))
QV_EVENT(OnVideoParamRep(uint32_t srcUserID, uint32_t dstUserID, RemoteVideoParam& param), Unshown,
         OnVideoParamRep(srcUserID, dstUserID, Mirrored<RemoteVideoParamObj>(param)))
QV_EVENT(OnSetAudioParamByRemote(AudioParam& param), Shown,
         OnSetAudioParamByRemote(Mirrored<AudioParamObj>(param)))
QV_EVENT(OnSetVideoParamByRemote(VideoParam& param), Shown,
         OnSetVideoParamByRemote(Mirrored<VideoParamObj>(param)))

template <typename Base>
void MeetingRoomEvents<Base>::OnCameraParamRep(uint32_t srcUserID, uint32_t dstUserID,
                                               std::list<RemoteCameraParam>& params) {
    // Unless every event is asked for, this returns at once and the camera list is never
    // converted.
    QV_SLOT(Unshown);
    std::vector<std::shared_ptr<RemoteCameraParamObj>> list;
    QVTypeConvert::CPPTOOC(params, list);
    r->OnCameraParamRep(srcUserID, dstUserID, list);
}

// ---- knocking, files, mixing, messages, roll calls ----
QV_EVENT(OnKnockUserNotify(uint32_t userID, char const* displayName, int8_t inLine), Shown,
         OnKnockUserNotify(userID, QVTypeConvert::TextOrNil(displayName), inLine))
QV_EVENT(OnSendFileNotify(uint32_t srcUserID, GUID& guid, std::string& name, uint32_t size,
                          uint32_t checkCode, uint16_t serverAppID, std::string& serverAddrLink),
         Unshown,
         OnSendFileNotify(srcUserID, QVTypeConvert::ToGuidAdaptor(guid), Text(name), size, checkCode,
                          serverAppID, Text(serverAddrLink)))
QV_EVENT(OnTransDataFileStatus(uint32_t srcUserID, uint32_t dstUserID, GUID& guid, uint8_t value), Unshown,
         OnTransDataFileStatus(srcUserID, dstUserID, QVTypeConvert::ToGuidAdaptor(guid), value))
QV_EVENT(OnAVMixParamRep(AudioMixParam const& audio, VideoMixParam const& video), Unshown,
         OnAVMixParamRep(Mirrored<AudioMixParamObj>(audio), Mirrored<VideoMixParamObj>(video)))
QV_EVENT(OnSysMsg(int32_t type, char const* text), Shown, OnSysMsg(type, QVTypeConvert::TextOrNil(text)))
QV_EVENT(OnStartQuickRollCall(uint32_t srcUserID, GUID const& guid, uint32_t duration), Unshown,
         OnStartQuickRollCall(srcUserID, QVTypeConvert::ToGuidAdaptor(guid), duration))
QV_EVENT(OnStopQuickRollCall(uint32_t srcUserID, GUID const& guid), Unshown,
         OnStopQuickRollCall(srcUserID, QVTypeConvert::ToGuidAdaptor(guid)))
QV_EVENT(OnAckQuickRollCall(uint32_t srcUserID, uint32_t dstUserID, GUID const& guid), Unshown,
         OnAckQuickRollCall(srcUserID, dstUserID, QVTypeConvert::ToGuidAdaptor(guid)))

// ---- rights and switches ----
QV_EVENT(OnUserRight(uint32_t userID, uint8_t right), Shown, OnUserRight(userID, right))
QV_EVENT(OnReqChairRightRet(uint8_t right, int32_t result), Shown, OnReqChairRightRet(right, result))
QV_EVENT(OnRoomEnableChat(int8_t enable), Shown, OnRoomEnableChat(enable))
QV_EVENT(OnRoomEnableP2PChat(int8_t enable), Shown, OnRoomEnableP2PChat(enable))
QV_EVENT(OnRoomEnablePubChat(int8_t enable), Shown, OnRoomEnablePubChat(enable))
QV_EVENT(OnRoomEnableSendFile(int8_t enable), Shown, OnRoomEnableSendFile(enable))
QV_EVENT(OnRoomEnableSaveWB(int8_t enable), Shown, OnRoomEnableSaveWB(enable))
QV_EVENT(OnRoomReservePresenterVideo(int8_t enable), Shown, OnRoomReservePresenterVideo(enable))
QV_EVENT(OnUserEnableChat(uint32_t userID, int8_t enable), Shown, OnUserEnableChat(userID, enable))
QV_EVENT(OnVideoPollPreNotify(uint32_t srcUserID, uint32_t videoUserID, uint8_t mediaID, uint32_t remainTime),
         Shown, OnVideoPollPreNotify(srcUserID, videoUserID, mediaID, remainTime))
QV_EVENT(OnOSDParamNoitfy(VideoOSDParam const& param), Unshown,
         OnOSDParamNoitfy(Mirrored<VideoOSDParamObj>(param)))
QV_EVENT(OnSilentNotify(), Shown, OnSilentNotify())
QV_EVENT(OnUserKicked(uint32_t userID), Shown, OnUserKicked(userID))
QV_EVENT(OnCloseRoom(int32_t reason), Shown, OnCloseRoom(reason))

// ---- votes ----
QV_EVENT(OnStartVote(uint32_t srcUserID, CVoteInfo const& vote), Unshown,
         OnStartVote(srcUserID, std::make_shared<CVoteInfoObj>(vote)))
QV_EVENT(OnStopVote(uint32_t srcUserID, uint32_t voteID), Shown, OnStopVote(srcUserID, voteID))
QV_EVENT(OnCloseVote(uint32_t srcUserID, uint32_t voteID), Unshown, OnCloseVote(srcUserID, voteID))
QV_EVENT(OnBrdVoteResult(uint32_t srcUserID, CVoteInfo const& vote), Unshown,
         OnBrdVoteResult(srcUserID, std::make_shared<CVoteInfoObj>(vote)))

template <typename Base>
void MeetingRoomEvents<Base>::OnVoteResult(uint32_t srcUserID, uint32_t voteID, int8_t giveUp,
                                           std::list<VoteItemResult> const& results) {
    // The giveUp flag and the results are sent together without checking one against the other, so
    // a receiver can get an empty list with either value of the flag.
    QV_SLOT(Unshown);
    // VoteResultArray is static, so converting the results needs no vote object. It makes one new
    // object per result and keeps their order.
    auto list = CVoteInfoObj::VoteResultArray(results);
    r->OnVoteResult(srcUserID, voteID, giveUp, list);
}

// ---- the room's file list ----
template <typename Base>
void MeetingRoomEvents<Base>::OnAddFile(WFILELISTITEM const* item) {
    // The receiver is looked up before the item is tested, so the thread check runs even for a
    // null item.
    QV_SLOT(Unshown);
    // Mirrored takes a reference, so a null item must be stopped here. The event is then not sent
    // at all, unlike a deletion with a null GUID, which still goes out.
    if (item) r->OnAddFile(Mirrored<FileListItemObj>(*item));
}

template <typename Base>
void MeetingRoomEvents<Base>::OnAddDir(WFILELISTITEM const* item) {
    QV_SLOT(Unshown);
    // Same rule as for files: no item, no event.
    if (item) r->OnAddDir(Mirrored<FileListItemObj>(*item));
}

// The deletions get pointers and go through Guid, which accepts null. Renames and moves get
// references and convert directly. A rename with a null display name is still sent, with nullopt
// as the name, so its result code is not lost.
QV_EVENT(OnDelFile(GUID const* file), Unshown, OnDelFile(Guid(file)))
QV_EVENT(OnDelDir(GUID const* dir), Unshown, OnDelDir(Guid(dir)))
QV_EVENT(OnRenameRep(GUID const& file, wchar_t const* displayName, uint16_t result), Unshown,
         OnRenameRep(QVTypeConvert::ToGuidAdaptor(file), Text(displayName), result))
QV_EVENT(OnMoveFileRep(GUID const& file, GUID const& parent, uint16_t result), Unshown,
         OnMoveFileRep(QVTypeConvert::ToGuidAdaptor(file), QVTypeConvert::ToGuidAdaptor(parent), result))

// ---- group rooms ----
template <typename Base>
void MeetingRoomEvents<Base>::OnCreateGroupRoomMsg(std::list<GroupRoomInfo> const& rooms) {
    QV_SLOT(Unshown);
    std::vector<std::shared_ptr<GroupRoomInfoObj>> list;
    // GroupRoom gives each room a separate user dictionary, so users of one room cannot show up in
    // another. An empty list of rooms is still sent, as an empty vector.
    for (const GroupRoomInfo& room : rooms) list.push_back(GroupRoom(room));
    r->OnCreateGroupRoomMsg(list);
}

// The state slot carries only numbers, while entering a group room also builds a full room mirror
// through GroupRoom, as the creation message does for each of its rooms.
QV_EVENT(OnUserGroupStateMsg(uint32_t userID, uint8_t state), Shown, OnUserGroupStateMsg(userID, state))
QV_EVENT(OnUserEnterGroupRoomRep(uint32_t userID, GroupRoomInfo const& room, uint8_t right), Unshown,
         OnUserEnterGroupRoomRep(userID, GroupRoom(room), right))
QV_EVENT(OnUserEnterMainRoomRep(uint32_t userID), Shown, OnUserEnterMainRoomRep(userID))

template <typename Base>
void MeetingRoomEvents<Base>::OnCloseGroupRoomMsg(std::list<uint32_t>& roomIDs) {
    QV_SLOT(Unshown);
    // The delegate takes 64-bit ids, so each 32-bit id is widened while copying; no value changes
    // and the order stays. The core's list is not modified, although it arrives as a non-const
    // reference.
    std::vector<uint64_t> ids(roomIDs.begin(), roomIDs.end());
    r->OnCloseGroupRoomMsg(ids);
}

// ---- the room's sessions ----
QV_EVENT(OnSessionReconnecting(uint16_t sessionID), Shown, OnSessionReconnecting(sessionID))
QV_EVENT(OnSessionReconnected(uint16_t sessionID), Shown, OnSessionReconnected(sessionID))
QV_EVENT(OnSessionClosed(uint16_t sessionID), Shown, OnSessionClosed(sessionID))

// ---- the main room's users ----
QV_EVENT(OnMainRoomUserOnline(RoomUserInfo& user), Shown, OnMainRoomUserOnline(User(user)))
QV_EVENT(OnMainRoomUserEnter(RoomUserInfo& user), Shown, OnMainRoomUserEnter(User(user)))
QV_EVENT(OnMainRoomUserLeave(uint32_t userID), Shown, OnMainRoomUserLeave(userID))
QV_EVENT(OnMainRoomUserAVInfoState(uint32_t userID), Shown, OnMainRoomUserAVInfoState(userID))
QV_EVENT(OnMainRoomUserAudioState(uint32_t userID, uint8_t mediaID, uint8_t audioState), Unshown,
         OnMainRoomUserAudioState(userID, mediaID, audioState))
QV_EVENT(OnMainRoomUserDataState(uint32_t userID, uint8_t dataState), Unshown,
         OnMainRoomUserDataState(userID, dataState))
QV_EVENT(OnMainRoomUserVideoState(uint32_t userID, uint8_t state, uint8_t mediaID), Unshown,
         OnMainRoomUserVideoState(userID, state, mediaID))
QV_EVENT(OnMainRoomUserAudioOutMute(uint32_t userID, uint8_t mute), Unshown,
         OnMainRoomUserAudioOutMute(userID, mute))
QV_EVENT(OnMainRoomUserPrivateTalkState(uint32_t optUserID, uint32_t stateUserID, uint32_t dstUserID,
                                        uint8_t newState, uint8_t oldState),
         Unshown, OnMainRoomUserPrivateTalkState(optUserID, stateUserID, dstUserID, newState, oldState))
QV_EVENT(OnMainRoomUserRight(uint32_t userID, uint8_t right), Unshown, OnMainRoomUserRight(userID, right))
QV_EVENT(OnMainRoomUserEnableChat(uint32_t userID, int8_t enable), Unshown,
         OnMainRoomUserEnableChat(userID, enable))
QV_EVENT(OnMainRoomUserGroupStateMsg(uint32_t userID, uint8_t state), Unshown,
         OnMainRoomUserGroupStateMsg(userID, state))
QV_EVENT(OnMainRoomUserUpdateInfo(RoomUserInfo const& user), Unshown, OnMainRoomUserUpdateInfo(User(user)))
QV_EVENT(OnMainRoomUserKicked(uint32_t userID), Unshown, OnMainRoomUserKicked(userID))
QV_EVENT(OnMainRoomCloseRoom(int32_t reason), Unshown, OnMainRoomCloseRoom(reason))
QV_EVENT(OnMainRoomChatMsg(uint32_t srcUserID, uint32_t dstUserID, uint32_t color, char const* text,
                           tagLOGFONTA*),
         Unshown,
         OnMainRoomChatMsg(srcUserID, dstUserID, Color(color), QVTypeConvert::TextOrNil(text), nullptr))
QV_EVENT(OnMainRoomSysMsg(int32_t type, char const* text), Unshown,
         OnMainRoomSysMsg(type, QVTypeConvert::TextOrNil(text)))

template class MeetingRoomEvents<MainRoomConfStateCallback>;
// The template's members are defined only in this source file, so other files link against these
// two instantiations. A further callback base needs its own line here, and the lines must stay
// below the member definitions, since an explicit instantiation covers only members already
// defined at that point.
template class MeetingRoomEvents<GroupRoomConfStateCallback>;

// ---------------------------------------------------------------- CMeetingRoomNotify

void CMeetingRoomNotify::didStartMain() {
    // Like the three slots after it, this only checks the thread. The receiver gets no message
    // about the change of state and cannot rely on one.
    QV_ASSERT_MAIN_THREAD();
}

void CMeetingRoomNotify::didExecuteSwitchMain() {
    QV_ASSERT_MAIN_THREAD();
}

void CMeetingRoomNotify::didSwitchToGroup() {
    QV_ASSERT_MAIN_THREAD();
}

void CMeetingRoomNotify::didExitRoom() {
    QV_ASSERT_MAIN_THREAD();
}

void CMeetingRoomNotify::OnSetWaterMark(bool state, int32_t time) {
    // The macro works outside the template too, because Shown is inherited as a protected member.
    // Using Shown makes delivery independent of the every-event flag.
    QV_SLOT(Shown);
    r->OnSetWaterMark(state, time);
}
