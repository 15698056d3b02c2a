#include "MainFrame/MainframeRules.h"

#include "MainFrame/CenterArea/VideoArea/QVSplitScreenModel.h"

namespace mainframe::rules {

bool isAcceptableWndState(const RoomWndStateObj& s, std::int64_t maxVideoSplitCount) {
    if (s.bMode != 1 && s.bMode != 2 && s.bMode != 3 && s.bMode != 6) return false;
    if (s.bFull > 3) return false;
    if (s.bVideoRelayID > maxVideoSplitCount) return false;
    return splitScreenLayoutTable().count(s.bVideoRelayID) != 0;
}

void normaliseReceived(RoomWndStateObj& s, bool validFullMode, std::uint8_t fullInForce) {
    if (!validFullMode) s.bFull = fullInForce;
    if (s.bMode == 6) {
        s.bMode = 1;
        s.bVideoRelayID = 0;
        if (s.fullVideoMedia) *s.fullVideoMedia = RecordMediaItemObj{};
    }
    if ((s.bMode == 2 || s.bMode == 3) && s.bVideoRelayID == 0) s.bVideoRelayID = 4;
}

void normaliseStored(RoomWndStateObj& s) {
    if (s.bMode == 3 && s.bVideoRelayID == 0)
        s.bVideoRelayID = 4;
    else if (s.bMode == 2)
        s.bVideoRelayID = 3;
    else if (s.bMode == 1 && s.bFull == 0)
        s.bVideoRelayID = 0;
}

void toOldClientForm(RoomWndStateObj& s) {
    if (s.bFull == 2) {
        s.bMode = 2;
        s.bFull = 1;
        s.bVideoRelayID = 3;
    } else if (s.bFull == 3) {
        s.bMode = 3;
        s.bFull = 1;
    }
}

ToolbarRights toolbarRights(std::uint8_t userRight, std::uint8_t audioState, std::uint8_t dataState) {
    ToolbarRights r;
    if (userRight == 1) {
        r.enabled = false;
        r.changeImages = false;
        r.speakTextKey = "mainframeWnd_toolbarItem_ApplySpeak";
        r.mainTextKey = "mainframeWnd_toolbarItem_ApplyMain";
        return r;
    }
    switch (audioState) {
        case 1:
            r.speakFamily = "applyspeaking", r.speakTextKey = "mainframeWnd_toolbarItem_ApplySpeaking";
            break;
        case 2:
            r.speakFamily = "speaking", r.speakTextKey = "mainframeWnd_toolbarItem_GiveupSpeak";
            break;
        default:
            r.speakFamily = "applyspeak", r.speakTextKey = "mainframeWnd_toolbarItem_ApplySpeak";
            break;
    }
    switch (dataState) {
        case 1:
            r.mainFamily = "applymaining", r.mainTextKey = "mainframeWnd_toolbarItem_ApplyMaining";
            break;
        case 2:
            r.mainFamily = "maining", r.mainTextKey = "mainframeWnd_toolbarItem_GiveupMain";
            break;
        default:
            r.mainFamily = "applymain", r.mainTextKey = "mainframeWnd_toolbarItem_ApplyMain";
            break;
    }
    return r;
}

MenuRights menuRights(std::uint8_t userRight, std::uint8_t audioState, std::uint8_t dataState) {
    MenuRights m;
    const bool notListener = userRight != 1;
    m.chairEnabled = notListener;
    m.chairState = userRight == 3;
    m.mainEnabled = notListener;
    m.mainState = dataState;
    m.speakEnabled = notListener;
    m.speakState = audioState;
    return m;
}

ChairPasswordCheck checkChairPassword(const std::string& utf8) {
    if (utf8.empty()) return ChairPasswordCheck::Empty;
    std::size_t chars = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars > 32 ? ChairPasswordCheck::TooLong : ChairPasswordCheck::Ok;
}

}  // namespace mainframe::rules
