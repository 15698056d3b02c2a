// What the login flow asks of the meeting window, which sits above it: the
// start-up window opens it on entry, a launch URL leaves it, the application
// brings it forward and passes language changes on. The program installs the
// hooks once at start-up (the meeting window of the time fills them), so the
// login flow never includes the meeting window. Main thread only.
#pragma once

#include <functional>

class QWidget;

namespace app::login {

struct MeetingWindowHooks {
    // initAction, showQVWindow and the room's start, in that order.
    std::function<void()> enterMeetingRoom;
    // Leaves the room and destroys the window (a launch URL ends the meeting).
    std::function<void()> quitMeetingRoom;
    // Destroys the window of a meeting that is over (its room session closed
    // and the reconnection given up), so that the next entry starts from
    // the room's own state.
    std::function<void()> dropMeetingWindow;
    // The meeting window (nullptr while there is none).
    std::function<QWidget*()> window;
    std::function<void()> languageChanged;
};

MeetingWindowHooks& meetingWindowHooks();

}  // namespace app::login
