/*
 * Works out the state of the eight user menu items from one set of facts. userMenuItems first
 * names the conditions that several items share, then fills each item at the index of its menu
 * tag, so the indices must keep matching MenuTag. mayReceive settles only whose camera may be
 * taken; its caller adds the conditions on configuration, cameras, group room and telephone.
 */
#include "MainFrame/CenterArea/LeftArea/UserMenuRules.h"

#include "Adaptor/MeetingCoreAdaptor/QVStateValues.h"

namespace mainframe::rules {

namespace {

// Receiving another's camera: the chair takes anyone but a listener; others
// only while nobody else presents, and a listener only as the main speaker.
bool mayReceive(const UserMenuFacts& f, bool chair, bool localMain) {
    if (f.self) return true;
    if (f.right == UserRight::kListener) return false;
    if (chair) return true;
    // localMain satisfies both halves, so the main speaker passes whatever the local right is.
    // Without it, a main speaker elsewhere or a local listener's right is enough to refuse.
    return (!f.someoneMain || localMain) && (f.localRight != UserRight::kListener || localMain);
}

}  // namespace

std::array<UserMenuItem, 8> userMenuItems(const UserMenuFacts& f) {
    std::array<UserMenuItem, 8> m{};
    const bool chair = f.localRight == UserRight::kChair;
    const bool localMain = f.localDataState == DataState::kMain;
    const bool manager = chair || localMain;
    const bool listener = f.right == UserRight::kListener;
    const bool group = f.groupState == GroupState::kInGroupRoom;
    const bool phone = f.terminal == Terminal::kTelephone;
    const bool av = f.audioEnabled && f.videoEnabled;
    const bool speaking = f.audioState == AudioState::kSpeaking;

    const bool recv = av && f.cameras >= 1 && !group && !phone && mayReceive(f, chair, localMain);
    // With two cameras, one of them received, the item is enabled, unticked and opens a submenu.
    // If receiving is not allowed, the same user gives a disabled item without submenu that still
    // shows its tick.
    m[0] = {recv, f.receiving && !(recv && f.cameras > 1), recv && f.cameras > 1};
    const bool broad = f.cameras >= 1 && !listener && f.videoEnabled && manager && !group && !phone;
    m[1] = {broad, f.broadcasting && !(broad && f.cameras > 1), broad && f.cameras > 1};
    m[2] = {av && !group && !listener && manager && f.hasAudio && !phone, f.broadcasting && speaking};
    m[3] = {!listener && manager && f.audioEnabled && f.hasAudio && !group, speaking};
    m[4] = {!phone && !group && !listener && manager, f.dataState == DataState::kMain};
    m[5].enabled =
        f.chatEnabled && f.roomChat && f.roomPrivateChat && !group && !phone && f.localMayChat && !f.self;
    m[6].enabled = f.self || chair;
    m[7].enabled = chair;
    m[7].hide = f.self;
    return m;
}

}  // namespace mainframe::rules
