/*
 * Decides, without any state of its own, how a window state is checked and rewritten and what the
 * user's rights show. A received state is first tested against its ranges and can then be brought
 * into the form the window applies; separate rewrites give the stored form and the one for older
 * clients. The rewrites change the object they are given, so a caller that still needs the earlier
 * values must copy it first. The rights functions build new results from plain numbers.
 */
#include "MainFrame/MainframeRules.h"

#include "MainFrame/CenterArea/VideoArea/QVSplitScreenModel.h"

namespace mainframe::rules {

bool isAcceptableWndState(const RoomWndStateObj& s, std::int64_t maxVideoSplitCount) {
    if (s.bMode != LayoutMode::kStandard && s.bMode != LayoutMode::kTrain && s.bMode != LayoutMode::kVideo &&
        s.bMode != LayoutMode::kOldStandard)
        return false;
    if (s.bFull > FullScreen::kVideo) return false;
    // Both split tests are needed: at a maximum of 16, a split of 25 fails here even if the table
    // has it, and a number below 16 that names no layout fails at the table.
    if (s.bVideoRelayID > maxVideoSplitCount) return false;
    return splitScreenLayoutTable().count(s.bVideoRelayID) != 0;
}

void normaliseReceived(RoomWndStateObj& s, bool validFullMode, std::uint8_t fullInForce) {
    if (!validFullMode) s.bFull = fullInForce;
    // Done before the split is completed below: the old mode leaves here as standard with the
    // column split, which the train and video test then passes over.
    if (s.bMode == LayoutMode::kOldStandard) {
        s.bMode = LayoutMode::kStandard;
        s.bVideoRelayID = VideoSplit::kColumn;
        if (s.fullVideoMedia) *s.fullVideoMedia = RecordMediaItemObj{};
    }
    if ((s.bMode == LayoutMode::kTrain || s.bMode == LayoutMode::kVideo) &&
        s.bVideoRelayID == VideoSplit::kColumn)
        s.bVideoRelayID = 4;
}

// A train state loses the split it had: one received with 4 is stored with picture in picture. A
// standard state in full screen keeps its split, because only the one without full screen is set
// to the column.
void normaliseStored(RoomWndStateObj& s) {
    if (s.bMode == LayoutMode::kVideo && s.bVideoRelayID == VideoSplit::kColumn)
        s.bVideoRelayID = 4;
    else if (s.bMode == LayoutMode::kTrain)
        s.bVideoRelayID = VideoSplit::kPictureInPicture;
    else if (s.bMode == LayoutMode::kStandard && s.bFull == FullScreen::kNone)
        s.bVideoRelayID = VideoSplit::kColumn;
}

// Choices other than data and video pass through unchanged. Full-screen data becomes the train
// layout; full-screen video becomes the video mode and keeps its split.
void toOldClientForm(RoomWndStateObj& s) {
    if (s.bFull == FullScreen::kData) {
        s.bMode = LayoutMode::kTrain;
        s.bFull = FullScreen::kPanelsAside;
        s.bVideoRelayID = VideoSplit::kPictureInPicture;
    } else if (s.bFull == FullScreen::kVideo) {
        s.bMode = LayoutMode::kVideo;
        s.bFull = FullScreen::kPanelsAside;
    }
}

ToolbarRights toolbarRights(std::uint8_t userRight, std::uint8_t audioState, std::uint8_t dataState) {
    ToolbarRights r;
    // Returns before the states are read, so a listener gets the two "apply" texts even with a
    // speaking or main state, and both image families stay empty.
    if (userRight == UserRight::kListener) {
        r.enabled = false;
        r.changeImages = false;
        r.speakTextKey = "mainframeWnd_toolbarItem_ApplySpeak";
        r.mainTextKey = "mainframeWnd_toolbarItem_ApplyMain";
        return r;
    }
    switch (audioState) {
        case AudioState::kAsking:
            r.speakFamily = "applyspeaking", r.speakTextKey = "mainframeWnd_toolbarItem_ApplySpeaking";
            break;
        case AudioState::kSpeaking:
            r.speakFamily = "speaking", r.speakTextKey = "mainframeWnd_toolbarItem_GiveupSpeak";
            break;
        // Any value that is neither asking nor speaking, an unknown one included, offers the
        // request again.
        default:
            r.speakFamily = "applyspeak", r.speakTextKey = "mainframeWnd_toolbarItem_ApplySpeak";
            break;
    }
    switch (dataState) {
        case DataState::kAsking:
            r.mainFamily = "applymaining", r.mainTextKey = "mainframeWnd_toolbarItem_ApplyMaining";
            break;
        case DataState::kMain:
            r.mainFamily = "maining", r.mainTextKey = "mainframeWnd_toolbarItem_GiveupMain";
            break;
        default:
            r.mainFamily = "applymain", r.mainTextKey = "mainframeWnd_toolbarItem_ApplyMain";
            break;
    }
    return r;
}

// Unlike the tool bar, the states are passed on for a listener too; only the enabled flags differ.
// The chair state is 1 for the chair and 0 for others.
MenuRights menuRights(std::uint8_t userRight, std::uint8_t audioState, std::uint8_t dataState) {
    MenuRights m;
    const bool notListener = userRight != UserRight::kListener;
    m.chairEnabled = notListener;
    m.chairState = userRight == UserRight::kChair;
    m.mainEnabled = notListener;
    m.mainState = dataState;
    m.speakEnabled = notListener;
    m.speakState = audioState;
    return m;
}

ChairPasswordCheck checkChairPassword(const std::string& utf8) {
    if (utf8.empty()) return ChairPasswordCheck::Empty;
    std::size_t chars = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (binary 10xxxxxx). The
    // two bytes C3 A9 of "é" count as one, so 32 such letters pass although they take 64 bytes.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars > 32 ? ChairPasswordCheck::TooLong : ChairPasswordCheck::Ok;
}

}  // namespace mainframe::rules
