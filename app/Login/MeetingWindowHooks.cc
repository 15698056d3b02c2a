/*
 * Holds the single set of hooks, built empty on first use and handed out by reference.
 */
#include "app/Login/MeetingWindowHooks.h"

namespace app::login {

MeetingWindowHooks& meetingWindowHooks() {
    static MeetingWindowHooks hooks;
    return hooks;
}

}  // namespace app::login
