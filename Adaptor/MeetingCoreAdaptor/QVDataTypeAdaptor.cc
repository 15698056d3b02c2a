/*
 * Compares and copies window layouts, and puts a nil-tolerant, main-thread face over one user's
 * channel manager. Each VideoChannelMgrAdaptor method asserts the thread, then tests m_pManager
 * before using it, so setVideoChannelManager has to come first for the others to have an effect.
 * Channels cross as records: a mirror is converted into a local VideoChannel on the way in, and
 * records are converted into mirrors on the way out.
 */
#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "meetingcore/records/VideoChannelManager.h"
#include "platform/runloop/MainThread.h"

// ---------------------------------------------------------------- RoomWndStateObj

BOOL RoomWndStateObj::isEqualTo(const std::shared_ptr<RoomWndStateObj>& other) const {
    RoomWndStateObj zero;
    // The constructor gives bMode the train layout and bDataActive 1, so both are cleared by hand
    // to make this stand for nil. A fresh mirror therefore differs from nil, since its bDataActive
    // is 1 against 0.
    zero.bMode = 0;
    zero.bDataActive = 0;
    const RoomWndStateObj& o = other ? *other : zero;
    const RecordMediaItemObj none;
    const RecordMediaItemObj& mine = fullVideoMedia ? *fullVideoMedia : none;
    // Tests other first because it may be nil here; the ids then come from none, whose fields are
    // 0.
    const RecordMediaItemObj& theirs = other && other->fullVideoMedia ? *other->fullVideoMedia : none;
    return bMode == o.bMode && bFull == o.bFull && bDataActive == o.bDataActive &&
           bVideoRelayID == o.bVideoRelayID && mine.bMediaID == theirs.bMediaID &&
           mine.dwUserID == theirs.dwUserID;
}

void RoomWndStateObj::copyTo(const std::shared_ptr<RoomWndStateObj>& other) const {
    if (!other) return;
    other->bMode = bMode;
    other->bFull = bFull;
    other->bDataActive = bDataActive;
    other->bVideoRelayID = bVideoRelayID;
    // The four bytes are already copied at this point; without a full-screen object in the target,
    // only the ids are left out.
    if (!other->fullVideoMedia) return;
    const RecordMediaItemObj none;
    // With no full-screen video here, zeros overwrite the target's ids, so an old user or media id
    // does not linger there.
    const RecordMediaItemObj& mine = fullVideoMedia ? *fullVideoMedia : none;
    other->fullVideoMedia->bMediaID = mine.bMediaID;
    other->fullVideoMedia->dwUserID = mine.dwUserID;
}

// ---------------------------------------------------------------- VideoChannelMgrAdaptor

VideoChannelMgrAdaptor::VideoChannelMgrAdaptor() = default;
// Defined here because the header only forward-declares CVideoChannelManager, and unique_ptr needs
// the complete type to delete it.
VideoChannelMgrAdaptor::~VideoChannelMgrAdaptor() = default;

void VideoChannelMgrAdaptor::setVideoChannelManager(std::unique_ptr<CVideoChannelManager> manager) {
    QV_ASSERT_MAIN_THREAD();
    // The manager held before is destroyed here, so a raw pointer taken earlier from
    // videoChannelManager() dangles afterwards. Passing null returns the adaptor to its empty
    // state.
    m_pManager = std::move(manager);
}

BOOL VideoChannelMgrAdaptor::isRecvVideo(uint8_t mediaID) {
    QV_ASSERT_MAIN_THREAD();
    return m_pManager && m_pManager->IsRecvVideo(mediaID);
}

BOOL VideoChannelMgrAdaptor::isRecvVideo() {
    QV_ASSERT_MAIN_THREAD();
    return m_pManager && m_pManager->IsRecvVideo();
}

void VideoChannelMgrAdaptor::addChannel(const std::shared_ptr<VideoChannelObj>& channel) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pManager) return;
    VideoChannel record;
    if (QVTypeConvert::OCTOCPP(channel, record)) m_pManager->AddChannel(record);
}

void VideoChannelMgrAdaptor::rmvChannel(uint8_t mediaID) {
    QV_ASSERT_MAIN_THREAD();
    if (m_pManager) m_pManager->RemoveChannel(mediaID);
}

void VideoChannelMgrAdaptor::clear() {
    QV_ASSERT_MAIN_THREAD();
    if (m_pManager) m_pManager->Clear();
}

void VideoChannelMgrAdaptor::clearStateDone(uint64_t userID) {
    QV_ASSERT_MAIN_THREAD();
    // The cast keeps the low 32 bits: 4294967301 (2^32 + 5) reaches the manager as 5.
    if (m_pManager) m_pManager->ClearStateDone(static_cast<uint32_t>(userID));
}

BOOL VideoChannelMgrAdaptor::motifyChannel(uint8_t mediaID, const std::shared_ptr<VideoChannelObj>& Channel) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pManager) return 0;
    VideoChannel record;
    QVTypeConvert::OCTOCPP(Channel, record);
    return m_pManager->ModifyChannel(mediaID, record);
}

BOOL VideoChannelMgrAdaptor::getChannel(uint8_t mediaID, const std::shared_ptr<VideoChannelObj>& Channel) {
    QV_ASSERT_MAIN_THREAD();
    VideoChannel record;
    if (!m_pManager || !m_pManager->GetChannel(mediaID, record)) return 0;
    QVTypeConvert::CPPTOOC(record, Channel);
    return 1;
}

uint8_t VideoChannelMgrAdaptor::getChannelState(uint8_t mediaID) {
    QV_ASSERT_MAIN_THREAD();
    return m_pManager ? m_pManager->GetChannelState(mediaID) : VideoState::kUnknown;
}

BOOL VideoChannelMgrAdaptor::setChannelState(uint8_t mediaID, uint8_t State) {
    QV_ASSERT_MAIN_THREAD();
    return m_pManager && m_pManager->SetChannelState(mediaID, State);
}

BOOL VideoChannelMgrAdaptor::setChannelDevIndex(uint8_t mediaID, int32_t Index) {
    QV_ASSERT_MAIN_THREAD();
    return m_pManager && m_pManager->SetChannelDevIndex(mediaID, Index);
}

BOOL VideoChannelMgrAdaptor::hasStateDone() {
    QV_ASSERT_MAIN_THREAD();
    return m_pManager && m_pManager->HasStateDone();
}

uint64_t VideoChannelMgrAdaptor::getChannelCount() {
    QV_ASSERT_MAIN_THREAD();
    return m_pManager ? m_pManager->GetChannelCount() : 0;
}

void VideoChannelMgrAdaptor::setCurVirtualDev(int32_t index) {
    QV_ASSERT_MAIN_THREAD();
    if (m_pManager) m_pManager->m_nCurVirtualDev = index;
}

int32_t VideoChannelMgrAdaptor::getCurVirtualDev() {
    QV_ASSERT_MAIN_THREAD();
    return m_pManager ? m_pManager->m_nCurVirtualDev : -1;
}

VideoChannelDict VideoChannelMgrAdaptor::getChannelMap() {
    QV_ASSERT_MAIN_THREAD();
    VideoChannelDict map;
    // The mirrors are detached from the manager: editing one changes nothing there until it is
    // handed to motifyChannel.
    if (m_pManager) QVTypeConvert::CPPTOOC(m_pManager->GetChannelMap(), map);
    return map;
}

BOOL VideoChannelMgrAdaptor::hasVideo() {
    QV_ASSERT_MAIN_THREAD();
    // Asks the manager's own map, which avoids building a mirror of each channel just to test for
    // emptiness. A channel counts whatever its state.
    return m_pManager && !m_pManager->GetChannelMap().empty();
}
