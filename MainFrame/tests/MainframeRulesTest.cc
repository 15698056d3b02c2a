// The meeting window's rules: which window states from the room are applied
// and how they are formed, and what the local user's rights show.
#include <gtest/gtest.h>

#include "MainFrame/MainframeRules.h"

namespace mainframe::rules {
namespace {

// Builds one state for the case tables, with fullUser 0 standing for no full-screen video.
// fullVideoMedia is dereferenced straight after default construction, so the constructor of
// RoomWndStateObj has to leave it pointing at an object.
RoomWndStateObj state(uint8_t mode, uint8_t full, uint8_t split, uint64_t fullUser = 0) {
    RoomWndStateObj s;
    s.bMode = mode;
    s.bFull = full;
    s.bVideoRelayID = split;
    s.fullVideoMedia->dwUserID = fullUser;
    return s;
}

// isAcceptableWndState gets the state and the area's own tile maximum. A row fails on a single
// field, so that a false answer points at one check. The accepted rows cover modes 1, 2, 3 and 6;
// mode 6 is accepted here because normaliseReceived turns it into 1 later.
TEST(WndStateRules, ReceivedStatesAreAppliedOnlyWithEveryFieldInRange) {
    struct Case {
        RoomWndStateObj s;
        int64_t max;
        bool ok;
        const char* what;
    };
    // The split has to pass three separate checks. 64 with a maximum of 36 fails on the area, 5
    // with 64 fits the area but is no layout, and 65 with 255 fits the area but is above the fixed
    // ceiling. The maximum itself is allowed, as 36 with 36 shows.
    const Case cases[] = {
        {state(1, 0, 0), 16, true, "standard"},
        {state(2, 1, 3), 16, true, "train with picture in picture"},
        {state(3, 3, 16), 16, true, "video, full screen, split at the maximum"},
        {state(6, 0, 4), 16, true, "older standard form"},
        {state(3, 0, 64), 36, false, "split above the area's maximum"},
        {state(3, 0, 36), 36, true, "split at the maximum"},
        {state(3, 0, 5), 64, false, "split without a layout"},
        {state(3, 0, 65), 255, false, "split above the product's maximum"},
        {state(0, 0, 4), 16, false, "mode 0"},
        {state(4, 0, 4), 16, false, "mode 4"},
        {state(255, 0, 4), 16, false, "mode 255"},
        {state(1, 4, 0), 16, false, "full-screen choice 4"},
        {state(1, 255, 0), 16, false, "full-screen choice 255"},
        {state(3, 0, 4), 0, false, "no tiles at all"},
    };
    for (const auto& c : cases) EXPECT_EQ(isAcceptableWndState(c.s, c.max), c.ok) << c.what;
}

// normaliseReceived changes the state in place and takes two more inputs: whether the received
// full flag counts, and the choice now in force locally. The four fields compared are mode, full,
// split and the full-video user.
TEST(WndStateRules, ReceivedStateNormalisation) {
    struct Case {
        RoomWndStateObj in;
        bool validFull;
        // The local full-screen choice, which replaces the received one when validFull is false.
        // With 2 received and 0 in force the result is 0; with 0 received and 3 in force it is 3.
        uint8_t fullInForce;
        uint8_t mode, full, split;
        uint64_t fullUser;
        const char* what;
    };
    // Split 0 becomes 4 only in modes 2 and 3; in mode 1 it stays 0. Mode 6 loses more than its
    // number: split 9 and user 7 both go to 0, while user 5 in mode 3 is kept.
    const Case cases[] = {
        {state(6, 0, 9, 7), true, 0, 1, 0, 0, 0, "mode 6 becomes standard, split 0, no full video"},
        {state(2, 0, 0), true, 0, 2, 0, 4, 0, "train without split gets four tiles"},
        {state(3, 0, 0), true, 0, 3, 0, 4, 0, "video without split gets four tiles"},
        {state(1, 0, 0), true, 0, 1, 0, 0, 0, "standard keeps split 0"},
        {state(3, 2, 9), false, 0, 3, 0, 9, 0, "an invalid full flag keeps the local choice"},
        {state(3, 0, 9), false, 3, 3, 3, 9, 0, "the local full screen survives"},
        {state(3, 2, 9), true, 0, 3, 2, 9, 0, "a valid full flag is taken"},
        {state(3, 0, 9, 5), true, 0, 3, 0, 9, 5, "a full-screen video stays"},
    };
    // Taken by value, because the table is const and normaliseReceived writes into the state.
    for (auto c : cases) {
        normaliseReceived(c.in, c.validFull, c.fullInForce);
        EXPECT_EQ(c.in.bMode, c.mode) << c.what;
        EXPECT_EQ(c.in.bFull, c.full) << c.what;
        EXPECT_EQ(c.in.bVideoRelayID, c.split) << c.what;
        EXPECT_EQ(c.in.fullVideoMedia->dwUserID, c.fullUser) << c.what;
    }
}

// Two steps run in a chain: normaliseStored on the input, then toOldClientForm on its result. The
// old columns therefore describe the conversion of the stored form, not of the input.
TEST(WndStateRules, StoredAndOlderClientForms) {
    struct Case {
        RoomWndStateObj in;
        uint8_t storedSplit;
        uint8_t oldMode, oldFull, oldSplit;
    };
    // The split kept in mode 1 depends on the full flag: 9 is stored as 0 with full 0 but stays 9
    // with full 3. For older clients full 3 becomes mode 3 with full 1, and full 2 becomes mode 2
    // with full 1 and split 3, although 4 was stored.
    const Case cases[] = {
        {state(3, 0, 0), 4, 3, 0, 4},  // video without split is stored with four tiles
        {state(2, 0, 4), 3, 2, 0, 3},  // train is stored with picture in picture
        {state(1, 0, 9), 0, 1, 0, 0},  // standard without full screen: the column
        {state(1, 3, 9), 9, 3, 1, 9},  // standard in video full screen keeps its split
        {state(3, 9, 9), 9, 3, 9, 9},  // out-of-table values are not touched here
        {state(1, 2, 4), 4, 2, 1, 3},  // data full screen: older clients see train, full 1
        {state(3, 3, 16), 16, 3, 1, 16}, {state(1, 1, 0), 0, 1, 1, 0},
    };
    for (auto c : cases) {
        normaliseStored(c.in);
        EXPECT_EQ(c.in.bVideoRelayID, c.storedSplit) << int(c.in.bMode) << "/" << int(c.in.bFull);
        // A second copy, so that the messages below still name the stored mode and full flag after
        // the conversion has overwritten them. The int casts there make the uint8_t values print
        // as numbers, not characters.
        RoomWndStateObj old = c.in;
        toOldClientForm(old);
        EXPECT_EQ(old.bMode, c.oldMode) << int(c.in.bMode) << "/" << int(c.in.bFull);
        EXPECT_EQ(old.bFull, c.oldFull) << int(c.in.bMode) << "/" << int(c.in.bFull);
        EXPECT_EQ(old.bVideoRelayID, c.oldSplit) << int(c.in.bMode) << "/" << int(c.in.bFull);
    }
}

// The same three values go to toolbarRights and menuRights. The tool bar translates them into
// image families and text keys, while the menu hands the audio and data values on unchanged.
TEST(RightsRules, ToolBarAndMenuFollowTheLocalUser) {
    struct Case {
        uint8_t right, audio, data;
        bool enabled;
        const char *speakFamily, *speakText, *mainFamily, *mainText;
        bool chairEnabled;
        int64_t chairState;
    };
    // Right 1 switches everything off: the families are empty and the texts are the plain apply
    // ones, although audio and data are 2. For other rights 0 means apply, 1 applying and 2 give
    // up. Values outside that range, such as 7 and 9, show as apply in the tool bar but reach the
    // menu as 7 and 9.
    const Case cases[] = {
        {1, 2, 2, false, "", "mainframeWnd_toolbarItem_ApplySpeak", "", "mainframeWnd_toolbarItem_ApplyMain",
         false, 0},
        {2, 0, 0, true, "applyspeak", "mainframeWnd_toolbarItem_ApplySpeak", "applymain",
         "mainframeWnd_toolbarItem_ApplyMain", true, 0},
        {2, 1, 1, true, "applyspeaking", "mainframeWnd_toolbarItem_ApplySpeaking", "applymaining",
         "mainframeWnd_toolbarItem_ApplyMaining", true, 0},
        {2, 2, 2, true, "speaking", "mainframeWnd_toolbarItem_GiveupSpeak", "maining",
         "mainframeWnd_toolbarItem_GiveupMain", true, 0},
        {3, 2, 0, true, "speaking", "mainframeWnd_toolbarItem_GiveupSpeak", "applymain",
         "mainframeWnd_toolbarItem_ApplyMain", true, 1},
        {0, 7, 9, true, "applyspeak", "mainframeWnd_toolbarItem_ApplySpeak", "applymain",
         "mainframeWnd_toolbarItem_ApplyMain", true, 0},
    };
    for (const auto& c : cases) {
        const auto t = toolbarRights(c.right, c.audio, c.data);
        EXPECT_EQ(t.enabled, c.enabled) << int(c.right);
        // No table column is needed: images are left alone exactly where the families are empty,
        // which is right 1.
        EXPECT_EQ(t.changeImages, c.right != 1) << int(c.right);
        EXPECT_EQ(t.speakFamily, c.speakFamily) << int(c.right);
        EXPECT_EQ(t.speakTextKey, c.speakText) << int(c.right);
        EXPECT_EQ(t.mainFamily, c.mainFamily) << int(c.right);
        EXPECT_EQ(t.mainTextKey, c.mainText) << int(c.right);
        const auto m = menuRights(c.right, c.audio, c.data);
        EXPECT_EQ(m.chairEnabled, c.chairEnabled) << int(c.right);
        EXPECT_EQ(m.chairState, c.chairState) << int(c.right);
        EXPECT_EQ(m.mainEnabled, c.right != 1) << int(c.right);
        EXPECT_EQ(m.mainState, c.data) << int(c.right);
        EXPECT_EQ(m.speakEnabled, c.right != 1) << int(c.right);
        EXPECT_EQ(m.speakState, c.audio) << int(c.right);
    }
}

// Tests both sides of the limit: 32 characters pass and 33 do not. Empty has a result of its own,
// so a caller can tell it from a password that is too long.
TEST(RightsRules, ChairPasswordLength) {
    EXPECT_EQ(checkChairPassword(""), ChairPasswordCheck::Empty);
    EXPECT_EQ(checkChairPassword(std::string(32, 'a')), ChairPasswordCheck::Ok);
    EXPECT_EQ(checkChairPassword(std::string(33, 'a')), ChairPasswordCheck::TooLong);
    // Characters, not bytes: 32 two-byte letters are 32 characters.
    std::string umlauts;
    // Gives 64 bytes, so a check that counted bytes would already refuse this string. With the
    // added x it is 65 bytes but 33 characters, the first length that must fail.
    for (int i = 0; i < 32; ++i) umlauts += "\xc3\xa4";
    EXPECT_EQ(checkChairPassword(umlauts), ChairPasswordCheck::Ok);
    EXPECT_EQ(checkChairPassword(umlauts + "x"), ChairPasswordCheck::TooLong);
}

}  // namespace
}  // namespace mainframe::rules
