// The participant list's user menu as a pure function: from what the local
// user, the chosen user, the room and its configuration are, which of the
// eight items is enabled, ticked, hidden or opens a camera submenu. The list
// applies it to its menu; tests check it as a table. Any thread (no state).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace mainframe::rules {

// What the user menu is prepared from.
struct UserMenuFacts {
    // The room configuration and the room's chat switches.
    bool audioEnabled = false;
    bool videoEnabled = false;
    bool chatEnabled = false;
    bool roomChat = false;
    bool roomPrivateChat = false;
    // The local user.
    uint8_t localRight = 0;
    uint8_t localDataState = 0;
    bool localMayChat = false;
    bool someoneMain = false;  // the room has a main speaker (maybe the local user)
    bool self = false;         // the chosen user is the local user
    // The chosen user.
    uint8_t right = 0;
    uint8_t dataState = 0;
    uint8_t groupState = 0;
    int32_t terminal = 0;
    uint64_t cameras = 0;       // video channels
    bool receiving = false;     // some camera is received here
    bool broadcasting = false;  // some camera is published
    bool hasAudio = false;
    uint8_t audioState = 0;
};

struct UserMenuItem {
    bool enabled = false;
    std::optional<bool> ticked;  // nullopt: the tick is left as it was
    bool subMenu = false;        // one entry per camera under the item
    bool hide = false;           // hidden (an item not hidden keeps its visibility)
};

// Items by tag 0..7, in the order of QVViewMeetingUserCtrl::MenuTag:
// receive video, broadcast video, broadcast audio and video, give the word,
// give the main right, private chat, the user's details, remove the user.
std::array<UserMenuItem, 8> userMenuItems(const UserMenuFacts& f);

}  // namespace mainframe::rules
