// The user menu's items for each right and state of the local and the chosen
// user, and for the room's switches.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MainFrame/CenterArea/LeftArea/UserMenuRules.h"

namespace mainframe::rules {
namespace {

// "e" enabled or "-", then "t" ticked / "u" unticked when the tick is set,
// "s" with a camera submenu, "h" hidden; per item 0..7.
std::vector<std::string> looks(const std::array<UserMenuItem, 8>& items) {
    // The tick is optional: "eu" means the item is explicitly unticked, while a bare "e" means the
    // rules say nothing about a tick. The submenu letter comes before the hidden one, so expected
    // strings must be written in that order.
    std::vector<std::string> out;
    for (const auto& i : items) {
        std::string s = i.enabled ? "e" : "-";
        if (i.ticked) s += *i.ticked ? "t" : "u";
        if (i.subMenu) s += "s";
        if (i.hide) s += "h";
        out.push_back(s);
    }
    return out;
}

// A chair looking at an attender on a computer with one camera and a
// microphone, everything switched on, nobody presenting.
UserMenuFacts chairOnAttender() {
    // The starting point for every case. Facts not named here keep the defaults of UserMenuFacts,
    // and with them all eight items are enabled, as the first case checks.
    UserMenuFacts f;
    f.audioEnabled = f.videoEnabled = f.chatEnabled = true;
    f.roomChat = f.roomPrivateChat = true;
    // Rights are 1 for a listener, 2 for an attender and 3 for a chair.
    f.localRight = 3;
    f.localMayChat = true;
    f.right = 2;
    // 1 is a computer, 3 a mobile and 4 a telephone; the cases below override it with the last
    // two.
    f.terminal = 1;
    f.cameras = 1;
    f.hasAudio = true;
    return f;
}

TEST(UserMenuRules, ItemsFollowTheRightsAndStatesOfBothUsers) {
    // A case changes a few facts of the starting point and lists the looks expected then, so
    // comparing its row with the first one shows which items those facts affect.
    struct Case {
        const char* what;
        std::function<void(UserMenuFacts&)> change;
        std::vector<std::string> looks;
    };
    const Case cases[] = {
        {"a chair on an attender", [](UserMenuFacts&) {}, {"eu", "eu", "eu", "eu", "eu", "e", "e", "e"}},
        {"a chair on a listener",
         [](UserMenuFacts& f) { f.right = 1; },
         {"-u", "-u", "-u", "-u", "-u", "e", "e", "e"}},
        {"a chair on a speaking presenter whose camera is published and received",
         [](UserMenuFacts& f) {
             f.audioState = 2;
             f.broadcasting = f.receiving = true;
             f.dataState = 2;
         },
         {"et", "et", "et", "et", "et", "e", "e", "e"}},
        {"an attender asking for the word and to present",
         [](UserMenuFacts& f) {
             // Only state 2 sets a tick. A mere request, state 1, leaves the audio and presenting
             // items looking exactly as they do when nothing is asked.
             f.audioState = 1;
             f.dataState = 1;
         },
         {"eu", "eu", "eu", "eu", "eu", "e", "e", "e"}},
        {"two cameras: submenus in place of ticks",
         [](UserMenuFacts& f) {
             // One tick cannot describe two cameras, so items 0 and 1 stay unticked although video
             // is published and received, and offer a submenu each.
             f.cameras = 2;
             f.broadcasting = f.receiving = true;
         },
         {"eus", "eus", "eu", "eu", "eu", "e", "e", "e"}},
        {"two cameras with video switched off: ticks, no submenus",
         [](UserMenuFacts& f) {
             // With video off the submenus disappear and the ticks return, but both items are
             // disabled. Item 2 is disabled too, as it needs audio and video switched on; item 3,
             // for audio alone, stays enabled.
             f.cameras = 2;
             f.broadcasting = f.receiving = true;
             f.videoEnabled = false;
         },
         {"-t", "-t", "-u", "eu", "eu", "e", "e", "e"}},
        {"audio switched off",
         [](UserMenuFacts& f) { f.audioEnabled = false; },
         {"-u", "eu", "-u", "-u", "eu", "e", "e", "e"}},
        {"a user without a camera",
         [](UserMenuFacts& f) { f.cameras = 0; },
         {"-u", "-u", "eu", "eu", "eu", "e", "e", "e"}},
        {"a user without a microphone",
         [](UserMenuFacts& f) { f.hasAudio = false; },
         {"eu", "eu", "-u", "-u", "eu", "e", "e", "e"}},
        {"a telephone",
         [](UserMenuFacts& f) { f.terminal = 4; },
         {"-u", "-u", "-u", "eu", "-u", "-", "e", "e"}},
        {"a mobile is a computer here",
         [](UserMenuFacts& f) { f.terminal = 3; },
         {"eu", "eu", "eu", "eu", "eu", "e", "e", "e"}},
        {"a user in a group room",
         [](UserMenuFacts& f) { f.groupState = 2; },
         {"-u", "-u", "-u", "-u", "-u", "-", "e", "e"}},
        {"oneself as the chair",
         [](UserMenuFacts& f) {
             // A chair keeps control of items 0 to 4 for himself. Private chat is disabled, and
             // item 7 is hidden although its enabled flag stays set.
             f.self = true;
             f.right = 3;
         },
         {"eu", "eu", "eu", "eu", "eu", "-", "e", "eh"}},
        {"oneself as an attender",
         [](UserMenuFacts& f) {
             f.self = true;
             // Both rights are set together because the local and the chosen user are the same
             // person here; setting only one would describe someone who cannot exist.
             f.localRight = f.right = 2;
         },
         {"eu", "-u", "-u", "-u", "-u", "-", "e", "-h"}},
        {"oneself as a listener",
         [](UserMenuFacts& f) {
             f.self = true;
             f.localRight = f.right = 1;
         },
         {"eu", "-u", "-u", "-u", "-u", "-", "e", "-h"}},
        {"an attender while nobody presents",
         [](UserMenuFacts& f) { f.localRight = 2; },
         {"eu", "-u", "-u", "-u", "-u", "e", "-", "-"}},
        {"an attender while another presents",
         [](UserMenuFacts& f) {
             f.localRight = 2;
             // Compared with the case before, this flag costs the attender item 0 and nothing
             // else.
             f.someoneMain = true;
         },
         {"-u", "-u", "-u", "-u", "-u", "e", "-", "-"}},
        {"an attender who presents",
         [](UserMenuFacts& f) {
             f.localRight = 2;
             // Presenting gives an attender items 0 to 4 as a chair has them, but not the details
             // or the removal. someoneMain is set as well, since the local user is the one
             // presenting, and it must not count against him.
             f.localDataState = 2;
             f.someoneMain = true;
         },
         {"eu", "eu", "eu", "eu", "eu", "e", "-", "-"}},
        {"an attender asking to present is no presenter",
         [](UserMenuFacts& f) {
             f.localRight = 2;
             // State 1 is only a request, so the looks equal those of an attender while nobody
             // presents.
             f.localDataState = 1;
         },
         {"eu", "-u", "-u", "-u", "-u", "e", "-", "-"}},
        {"a listener while nobody presents",
         [](UserMenuFacts& f) { f.localRight = 1; },
         {"-u", "-u", "-u", "-u", "-u", "e", "-", "-"}},
        {"a listener who presents",
         [](UserMenuFacts& f) {
             f.localRight = 1;
             // Presenting outweighs even the listener's right: without it items 0 to 4 are
             // disabled, with it all five are enabled.
             f.localDataState = 2;
             f.someoneMain = true;
         },
         {"eu", "eu", "eu", "eu", "eu", "e", "-", "-"}},
        {"a chair while another presents",
         [](UserMenuFacts& f) { f.someoneMain = true; },
         {"eu", "eu", "eu", "eu", "eu", "e", "e", "e"}},
        {"chat off in the configuration",
         [](UserMenuFacts& f) { f.chatEnabled = false; },
         {"eu", "eu", "eu", "eu", "eu", "-", "e", "e"}},
        {"chat off in the room",
         [](UserMenuFacts& f) { f.roomChat = false; },
         {"eu", "eu", "eu", "eu", "eu", "-", "e", "e"}},
        {"private chat off in the room",
         [](UserMenuFacts& f) { f.roomPrivateChat = false; },
         {"eu", "eu", "eu", "eu", "eu", "-", "e", "e"}},
        {"the local user may not chat",
         [](UserMenuFacts& f) { f.localMayChat = false; },
         {"eu", "eu", "eu", "eu", "eu", "-", "e", "e"}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so one case's changes cannot reach the next and the order of
        // the table does not matter.
        UserMenuFacts f = chairOnAttender();
        c.change(f);
        EXPECT_EQ(looks(userMenuItems(f)), c.looks) << c.what;
    }
}

}  // namespace
}  // namespace mainframe::rules
