/*
 * Turns the user interface's meeting-room calls into calls on the conference core, cutting 64-bit
 * ids to 32 bits and converting mirror objects to core records on the way. The in-room requests
 * pass through Action(), which looks up the core's operations at the moment of the call, so a
 * request made while there are none is dropped without an error. The two window-layout calls take
 * another path: they write straight to the container's message processor and do not depend on
 * m_pAction. The connection grade is read from the container's session manager and its audio/video
 * object. Room start, exit and reconnect work on m_pAction itself, and once resetMeetingRoom has
 * cleared it they and the requests do nothing until it is set again.
 */
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"

#include <algorithm>
#include <cstring>

#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/inroom/IConfMainAction.h"
#include "meetingcore/state/ConfStates.h"
#include "platform/runloop/MainThread.h"

namespace {

// Keeps the low 32 bits and drops the rest without a check, so 0x100000005 becomes 5. Two ids that
// differ only in the upper half become the same id.
uint32_t U32(uint64_t v) {
    return static_cast<uint32_t>(v);
}

// Goes through uint32_t so that the cut is plain modulo 2^32 before the bits are read as signed.
// Values that fit in 32 bits keep their sign: -1 stays -1. Larger ones wrap: 4294967295 also
// becomes -1.
int32_t I32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Builds the one font record that outgoing chat messages carry. The braces zero the whole
// structure first, so the fields not set below are 0.
tagLOGFONTA MakeChatFont() {
    tagLOGFONTA font{};
    font.lfHeight = 14;
    font.lfWeight = 400;
    font.lfCharSet = 1;
    font.lfQuality = 2;
    font.lfPitchAndFamily = 1;
    // The face name the peers expect, in UTF-8.
    static const unsigned char kFace[] = {0xE5, 0xBE, 0xAE, 0xE8, 0xBD, 0xAF,
                                          0xE9, 0x9B, 0x85, 0xE9, 0xBB, 0x91};
    // kFace has no terminating zero, and sizeof copies just its 12 bytes. The name ends properly
    // because the structure was zeroed beforehand; without that the receiver would read on into
    // leftover bytes. A longer name must still leave room for one zero byte in lfFaceName.
    std::memcpy(font.lfFaceName, kFace, sizeof kFace);
    return font;
}

}  // namespace

MeetingRoomStateAdaptor::MeetingRoomStateAdaptor(const std::weak_ptr<MeetingRoomStateDelegate>& receiver,
                                                 CConfDataContainer* container)
    : BaseStateAdaptor(receiver, container) {}

// The record is built on the first call and kept until the program ends, so the returned reference
// stays valid for callers that hold on to it. Later calls return the same object.
const tagLOGFONTA& MeetingRoomStateAdaptor::ChatFont() {
    static const tagLOGFONTA font = MakeChatFont();
    return font;
}

void MeetingRoomStateAdaptor::setDeliversAllEvents(BOOL all) {
    QV_ASSERT_MAIN_THREAD();
    // BOOL may be an integer type, so it is compared with 0 to make any non-zero value count as
    // true.
    m_pNotify->setDeliversAllEvents(all != 0);
}

// Gives the in-room operations, or null when there is no m_pAction or it has none to offer.
// Callers must test the result and should ask again for each request instead of storing the
// pointer, since resetMeetingRoom can clear m_pAction in between.
IConfMainAction* MeetingRoomStateAdaptor::Action() {
    QV_ASSERT_MAIN_THREAD();
    return m_pAction ? m_pAction->GetAction() : nullptr;
}

// ---------------------------------------------------------------- the room

void MeetingRoomStateAdaptor::startMeetingRoom() {
    QV_ASSERT_MAIN_THREAD();
    if (m_pAction) m_pAction->StartMainMeetingRoom();
}

void MeetingRoomStateAdaptor::exitMeetingRoom() {
    QV_ASSERT_MAIN_THREAD();
    if (m_pAction) m_pAction->ExitMainMeetingRoom();
}

void MeetingRoomStateAdaptor::reconnectMeetingRoom() {
    QV_ASSERT_MAIN_THREAD();
    if (m_pAction) m_pAction->ReconnectMeetingRoom();
}

void MeetingRoomStateAdaptor::resetMeetingRoom() {
    QV_ASSERT_MAIN_THREAD();
    // Makes no exit request. To leave the room through this adaptor, call exitMeetingRoom first:
    // after this line that call finds no action and does nothing.
    m_pAction = nullptr;
}

// ---------------------------------------------------------------- requests

// Every request: the in-room operations of the moment, or nothing.
#define QV_REQUEST(call)                 \
    if (IConfMainAction* a = Action()) { \
        a->call;                         \
    }

void MeetingRoomStateAdaptor::CmdMeetingChar(uint64_t duration, const std::string& szContent,
                                             int64_t nRollTime, const std::shared_ptr<QVColorObj>&) {
    // The colour argument is ignored and a fixed 0 goes in its place. The macro pastes the call
    // inside its null test, so the arguments are converted only when there are operations to
    // receive them. The c_str() pointer belongs to the caller's string and is good only until this
    // call returns, unless the caller keeps the string longer.
    QV_REQUEST(CmdMeetingChar(U32(duration), szContent.c_str(), I32(nRollTime), 0));
}

void MeetingRoomStateAdaptor::CmdSilent() {
    // Resolves to the member of IConfMainAction, because the macro puts a-> in front. The equal
    // names do not make this method call itself.
    QV_REQUEST(CmdSilent());
}

void MeetingRoomStateAdaptor::VNCControlState(uint64_t srcUserID, uint64_t dwDstUserID, uint8_t bState) {
    QV_REQUEST(VNCControlState(U32(srcUserID), U32(dwDstUserID), bState));
}

void MeetingRoomStateAdaptor::ControlCamera(uint64_t srcUserID, uint64_t dwDstUserID, uint8_t bCtrol,
                                            uint8_t bMediaID) {
    QV_REQUEST(ControlCamera(U32(srcUserID), U32(dwDstUserID), bCtrol, bMediaID));
}

void MeetingRoomStateAdaptor::AudioParamReq(uint64_t srcUserID, uint64_t dwDstUserID) {
    QV_REQUEST(AudioParamReq(U32(srcUserID), U32(dwDstUserID)));
}

void MeetingRoomStateAdaptor::VideoParamReq(uint64_t srcUserID, uint64_t dwDstUserID) {
    QV_REQUEST(VideoParamReq(U32(srcUserID), U32(dwDstUserID)));
}

void MeetingRoomStateAdaptor::SetVVDev(uint64_t srcUserID, uint64_t dwDstUserID, int64_t nVDevIndex) {
    // The index is signed, so it goes through I32 and a negative value arrives unchanged.
    QV_REQUEST(SetVVDev(U32(srcUserID), U32(dwDstUserID), I32(nVDevIndex)));
}

void MeetingRoomStateAdaptor::CameraParamReq(uint64_t srcUserID, uint64_t dwDstUserID) {
    QV_REQUEST(CameraParamReq(U32(srcUserID), U32(dwDstUserID)));
}

void MeetingRoomStateAdaptor::ChatMsg(uint64_t srcUserID, uint64_t dwDstUserID,
                                      const std::shared_ptr<QVColorObj>&, const std::string& szText,
                                      const std::shared_ptr<QVFontObj>&) {
    // The caller's colour and font are both ignored: each message goes out with colour 0 and the
    // shared ChatFont() record, whatever the user interface passed.
    QV_REQUEST(ChatMsg(U32(srcUserID), U32(dwDstUserID), 0, szText.c_str(), ChatFont()));
}

void MeetingRoomStateAdaptor::RoomLock(uint8_t lock) {
    QV_REQUEST(RoomLock(lock));
}

void MeetingRoomStateAdaptor::RoomMode(uint8_t mode) {
    QV_REQUEST(RoomMode(mode));
}

void MeetingRoomStateAdaptor::RoomRecord(uint8_t record) {
    QV_REQUEST(RoomRecord(record));
}

void MeetingRoomStateAdaptor::UserDataState(uint64_t userID, uint8_t bDataState) {
    QV_REQUEST(UserDataState(U32(userID), bDataState));
}

void MeetingRoomStateAdaptor::UserVNCState(uint64_t userID, uint8_t bVNCState) {
    QV_REQUEST(UserVNCState(U32(userID), bVNCState));
}

void MeetingRoomStateAdaptor::UserMediaShare(uint64_t userID, uint8_t bAudioShareID, uint8_t bVideoShareID) {
    QV_REQUEST(UserMediaShare(U32(userID), bAudioShareID, bVideoShareID));
}

void MeetingRoomStateAdaptor::UserAudioOutMute(uint64_t userID, uint8_t bAudioOutMute) {
    QV_REQUEST(UserAudioOutMute(U32(userID), bAudioOutMute));
}

void MeetingRoomStateAdaptor::UserPrivateTalkState(uint64_t userID, uint64_t dwDstUserID, uint8_t bState) {
    QV_REQUEST(UserPrivateTalkState(U32(userID), U32(dwDstUserID), bState));
}

void MeetingRoomStateAdaptor::UserVideoState(uint64_t userID, uint8_t bID, uint8_t bState) {
    QV_REQUEST(UserVideoState(U32(userID), bID, bState));
}

void MeetingRoomStateAdaptor::UserAudioState(uint64_t userID, uint8_t bID, uint8_t bState) {
    QV_REQUEST(UserAudioState(U32(userID), bID, bState));
}

void MeetingRoomStateAdaptor::UserAvInfo(uint64_t userID,
                                         const std::shared_ptr<AudioChannelObj>& audioChannel,
                                         const VideoChannelDict& mapVideoChannel) {
    // Written out instead of using QV_REQUEST because conversions that can fail stand between the
    // lookup and the call. The lookup comes first, so nothing is converted when there is no one to
    // send to.
    IConfMainAction* a = Action();
    if (!a) return;
    AudioChannel audio;
    std::map<uint32_t, VideoChannel> videos;
    // Both conversions must succeed before anything is sent, so the room does not get audio
    // channels without the matching video channels. If the audio fails, the video map is not
    // converted at all.
    if (!QVTypeConvert::OCTOCPP(audioChannel, audio) || !QVTypeConvert::OCTOCPP(mapVideoChannel, videos))
        return;
    a->UserAvInfo(U32(userID), audio, videos);
}

void MeetingRoomStateAdaptor::UserUpdateInfo(const std::shared_ptr<RoomUserInfoObj>& user) {
    IConfMainAction* a = Action();
    if (!a) return;
    RoomUserInfo record;
    // The record is sent only when the conversion succeeds; otherwise the call ends with no
    // request made.
    if (QVTypeConvert::OCTOCPP(user, record)) a->UserUpdateInfo(record);
}

void MeetingRoomStateAdaptor::UserWBMarkState(uint64_t userID, uint8_t bMarkState) {
    QV_REQUEST(UserWBMarkState(U32(userID), bMarkState));
}

void MeetingRoomStateAdaptor::CloseRoom(int64_t code, const std::string& szDesc) {
    QV_REQUEST(CloseRoom(I32(code), szDesc.c_str()));
}

void MeetingRoomStateAdaptor::KickUser(uint64_t userID, uint64_t dwKickedUserID) {
    QV_REQUEST(KickUser(U32(userID), U32(dwKickedUserID)));
}

void MeetingRoomStateAdaptor::InitComplete() {
    QV_REQUEST(InitComplete());
}

void MeetingRoomStateAdaptor::ReqOfflines() {
    QV_REQUEST(ReqOfflines());
}

void MeetingRoomStateAdaptor::LogoutReq(uint64_t userID, uint64_t dwRoomID,
                                        const std::string& szRoomSrvNodeID) {
    QV_REQUEST(LogoutReq(U32(userID), U32(dwRoomID), szRoomSrvNodeID.c_str()));
}

void MeetingRoomStateAdaptor::AVMixParamReq() {
    QV_REQUEST(AVMixParamReq());
}

void MeetingRoomStateAdaptor::ReqChairRight(uint8_t apply, const std::string& szChairPwd) {
    QV_REQUEST(ReqChairRight(apply, szChairPwd.c_str()));
}

void MeetingRoomStateAdaptor::RoomEnableChat(uint8_t enable) {
    QV_REQUEST(RoomEnableChat(enable));
}

void MeetingRoomStateAdaptor::RoomEnableP2PChat(uint8_t enable) {
    QV_REQUEST(RoomEnableP2PChat(enable));
}

void MeetingRoomStateAdaptor::RoomEnablePubChat(uint8_t enable) {
    QV_REQUEST(RoomEnablePubChat(enable));
}

void MeetingRoomStateAdaptor::RoomEnableSendFile(uint8_t enable) {
    QV_REQUEST(RoomEnableSendFile(enable));
}

void MeetingRoomStateAdaptor::RoomEnableSaveWB(uint8_t enable) {
    QV_REQUEST(RoomEnableSaveWB(enable));
}

void MeetingRoomStateAdaptor::RoomReservePresenterVideo(uint8_t enable) {
    QV_REQUEST(RoomReservePresenterVideo(enable));
}

void MeetingRoomStateAdaptor::UserEnableChat(uint64_t userID, uint8_t bEnableChat) {
    QV_REQUEST(UserEnableChat(U32(userID), bEnableChat));
}

void MeetingRoomStateAdaptor::VideoPollPreNotify(uint64_t srcUserID, uint64_t dwVideoUserID, uint8_t bID,
                                                 uint64_t dwRemainTime) {
    QV_REQUEST(VideoPollPreNotify(U32(srcUserID), U32(dwVideoUserID), bID, U32(dwRemainTime)));
}

// ---------------------------------------------------------------- layout

void MeetingRoomStateAdaptor::WndState(const std::shared_ptr<RoomWndStateObj>& state,
                                       const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos,
                                       BOOL bValidFullMode) {
    // Does not ask Action(), so the layout is handed over even while there are no in-room
    // operations. It does need a container, as m_pContainer is used without a null test. The
    // record and the position list are locals, passed on once both conversions have run.
    QV_ASSERT_MAIN_THREAD();
    RoomWndState record;
    QVTypeConvert::OCTOCPP(state, record);
    std::list<RECORD_VIDEOITEMPOS> positions;
    QVTypeConvert::OCTOCPP(lsVideoPos, positions);
    m_pContainer->m_ConfMsgProcessor.WriteWndState(record, positions, bValidFullMode);
}

void MeetingRoomStateAdaptor::WndStateEx(
    const std::shared_ptr<RoomWndStateObj>& state, const std::shared_ptr<RoomWndStateObj>& forOldClient,
    const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& lsVideoPos, BOOL bValidFullMode) {
    // Like WndState, but with two separate layouts: the current one and one for old clients. Their
    // order in the final call matters, because both have the same type and the compiler would not
    // notice a swap. The position list is shared by both.
    QV_ASSERT_MAIN_THREAD();
    RoomWndState record, old;
    QVTypeConvert::OCTOCPP(state, record);
    QVTypeConvert::OCTOCPP(forOldClient, old);
    std::list<RECORD_VIDEOITEMPOS> positions;
    QVTypeConvert::OCTOCPP(lsVideoPos, positions);
    m_pContainer->m_ConfMsgProcessor.WriteWndStateEx(record, old, positions, bValidFullMode);
}

// ---------------------------------------------------------------- requests that do nothing

void MeetingRoomStateAdaptor::SendFileInfo(const std::vector<uint64_t>&, const _guid_adaptor&,
                                           const std::string&, uint64_t, uint64_t, uint16_t,
                                           const std::string&) {}
// The empty bodies in this group read none of their arguments, do not consult Action() and make no
// main-thread assertion.
void MeetingRoomStateAdaptor::TransDataReceiveInfo(uint64_t, uint64_t, const _guid_adaptor&, uint8_t) {}
void MeetingRoomStateAdaptor::AllowKnockNotify(uint64_t, BOOL) {}
void MeetingRoomStateAdaptor::AudioParamRep(uint64_t, uint64_t, const std::shared_ptr<RemoteAudioParamObj>&) {
}
void MeetingRoomStateAdaptor::SetAudioParam(uint64_t, uint64_t, const std::shared_ptr<AudioParamObj>&) {}
void MeetingRoomStateAdaptor::VideoParamRep(uint64_t, uint64_t, const std::shared_ptr<RemoteVideoParamObj>&) {
}
void MeetingRoomStateAdaptor::SetVideoParam(uint64_t, uint64_t, const std::shared_ptr<VideoParamObj>&, BOOL) {
}
void MeetingRoomStateAdaptor::CameraParamRep(uint64_t, uint64_t,
                                             const std::vector<std::shared_ptr<RemoteCameraParamObj>>&) {}
void MeetingRoomStateAdaptor::SetCameraParam(uint64_t, uint64_t,
                                             const std::shared_ptr<RemoteCameraParamObj>&) {}
void MeetingRoomStateAdaptor::LoginReq(const std::string&, uint64_t, uint64_t, const std::string&, uint8_t,
                                       const std::string&, int64_t, const std::string&) {}
void MeetingRoomStateAdaptor::SetAVMixParam(BOOL, const std::shared_ptr<AudioMixParamObj>&,
                                            const std::shared_ptr<VideoMixParamObj>&) {}
void MeetingRoomStateAdaptor::SetOSDParam(const std::shared_ptr<VideoOSDParamObj>&) {}
void MeetingRoomStateAdaptor::StartQuickRollCall(uint64_t, const std::vector<uint64_t>&, const _guid_adaptor&,
                                                 uint64_t) {}
void MeetingRoomStateAdaptor::StopQuickRollCall(uint64_t, const std::vector<uint64_t>&,
                                                const _guid_adaptor&) {}
void MeetingRoomStateAdaptor::AckQuickRollCall(uint64_t, uint64_t, const _guid_adaptor&) {}
void MeetingRoomStateAdaptor::StartVote(uint64_t, const std::vector<uint64_t>&,
                                        const std::shared_ptr<CVoteInfoObj>&) {}
void MeetingRoomStateAdaptor::StopVote(uint64_t, uint64_t) {}
void MeetingRoomStateAdaptor::CloseVote(uint64_t, uint64_t) {}
void MeetingRoomStateAdaptor::BrdVoteResult(uint64_t, const std::vector<uint64_t>&,
                                            const std::shared_ptr<CVoteInfoObj>&) {}
void MeetingRoomStateAdaptor::VoteResult(uint64_t, uint64_t, uint64_t, BOOL,
                                         const std::vector<std::shared_ptr<VoteItemResultObj>>&) {}
void MeetingRoomStateAdaptor::CreateGroupRoom(const std::vector<std::shared_ptr<GroupRoomInfoObj>>&) {}
void MeetingRoomStateAdaptor::EnterGroupRoomReq(uint64_t, const GroupRoomUserDict&) {}
void MeetingRoomStateAdaptor::EnterMainRoomReq(const std::vector<uint64_t>&) {}
void MeetingRoomStateAdaptor::UserGroupState(uint64_t, uint8_t) {}
void MeetingRoomStateAdaptor::CloseGroupRoom(const std::vector<uint64_t>&, uint64_t) {}
void MeetingRoomStateAdaptor::ClientWaterMark(uint64_t) {}
void MeetingRoomStateAdaptor::ClientWaterMarkRet(uint64_t, uint64_t) {}
void MeetingRoomStateAdaptor::WaterMarkStat(BOOL, int64_t) {}
void MeetingRoomStateAdaptor::CallInvitation(const std::shared_ptr<CallUserInfoObj>&) {}
void MeetingRoomStateAdaptor::CallInvitationByList(const std::vector<std::shared_ptr<CallUserInfoObj>>&) {}
void MeetingRoomStateAdaptor::Hangup(const std::shared_ptr<CallUserInfoObj>&) {}
void MeetingRoomStateAdaptor::HangupByList(const std::vector<std::shared_ptr<CallUserInfoObj>>&) {}
void MeetingRoomStateAdaptor::GetInvitationList(uint64_t, uint64_t) {}

// ---------------------------------------------------------------- network state

int64_t MeetingRoomStateAdaptor::checkNetState() {
    // Answers 0 when the main session is not connected, otherwise a grade from 1 (worst) to 5
    // (best) drawn from the loss rates.
    QV_ASSERT_MAIN_THREAD();
    CConfDataContainer& c = *m_pContainer;
    SESSIONINFO info{};
    // The order of the tests matters: the manager is checked before it is used, session id 0
    // counts as no session, and dwState is read only after GetSessionInfo has succeeded.
    if (!c.m_pSessionManager || c.m_wMainSessionID == 0 ||
        FAILED(c.m_pSessionManager->GetSessionInfo(c.m_wMainSessionID, &info)) ||
        info.dwState != SESSION_STATE_CONNECTED)
        return 0;
    // Connected, but with no audio/video object to ask for loss rates: the lowest connected grade
    // is given, since 0 would mean no connection.
    if (!c.m_pMultiAVMP) return 1;
    // Zeroed beforehand, so a rate the call does not fill in counts as no loss.
    MULTIAV_QOSSTATE qos{};
    c.m_pMultiAVMP->GetQosState(&qos);
    // A negative rate is no loss.
    const int32_t v = std::max({qos.nUpMaxLostRate, qos.nDownMinLostRate, 0});
    // Keeps the formula below from leaving its range. A loss of 9 would give 5 - 10 / 2 = 0, which
    // callers would take for a lost connection, and 11 would give -1.
    if (v > 8) return 1;
    // Integer division makes steps two points wide: 0 gives 5, 1 and 2 give 4, 3 and 4 give 3, 5
    // and 6 give 2, 7 and 8 give 1. The larger of the two rates decides, so one bad direction is
    // enough to lower the grade.
    return 5 - (v + 1) / 2;
}
