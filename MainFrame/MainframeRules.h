// The meeting window's rules as pure functions: what a window state from the
// room must hold to be applied, how a received, a stored and an older
// client's state are formed, and what the local user's rights show in the
// tool bar and the meeting menu. QVWndMainFrameCtrl applies them; tests check
// them as tables. Any thread (no state).
#pragma once

#include <cstdint>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"

namespace mainframe::rules {

// A window state from the network is applied only when every field is in its
// range: a known mode (1, 2, 3 or the older 6), a full-screen choice up to 3,
// a split that names a layout and is at most `maxVideoSplitCount`.
bool isAcceptableWndState(const RoomWndStateObj& state, std::int64_t maxVideoSplitCount);

// A received state as the window applies it: without a valid full-screen
// flag the local choice `fullInForce` stays; mode 6 becomes the standard
// layout; the train and video modes without a split get four tiles.
void normaliseReceived(RoomWndStateObj& state, bool validFullMode, std::uint8_t fullInForce);

// The split the state in force is stored (and sent) with.
void normaliseStored(RoomWndStateObj& state);

// The form older clients understand: they know only full-screen choice 1.
void toOldClientForm(RoomWndStateObj& state);

// The two request items of the tool bar for the local user's record.
struct ToolbarRights {
    bool enabled = true;       // false for a listener (never enabled again)
    bool changeImages = true;  // a listener's images stay as they were
    std::string speakFamily;   // "applyspeak", "applyspeaking", "speaking"
    std::string speakTextKey;
    std::string mainFamily;  // "applymain", "applymaining", "maining"
    std::string mainTextKey;
};
ToolbarRights toolbarRights(std::uint8_t userRight, std::uint8_t audioState, std::uint8_t dataState);

// The meeting menu's three request items: enabled and state.
struct MenuRights {
    bool chairEnabled = false;
    std::int64_t chairState = 0;
    bool mainEnabled = false;
    std::int64_t mainState = 0;
    bool speakEnabled = false;
    std::int64_t speakState = 0;
};
MenuRights menuRights(std::uint8_t userRight, std::uint8_t audioState, std::uint8_t dataState);

// A chair password the window sends: not empty and at most 32 characters.
enum class ChairPasswordCheck { Ok, Empty, TooLong };
ChairPasswordCheck checkChairPassword(const std::string& utf8);

}  // namespace mainframe::rules
