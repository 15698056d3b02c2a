// Starting the client at login: registers or unregisters the launcher
// (Contents/Library/LoginItems/Kindler.app) as the session's autostart
// entry, named by the launcher's bundle identifier that the client's
// information property list holds under "Kindler". The settings window
// calls it with the state of its check box. Main thread only.
#pragma once

#include <string>

namespace app {

struct LoginItemResult {
    bool ok = false;
    // The string-table key of the message to show when not ok.
    std::string messageKey;
};

// setKindler:
LoginItemResult setKindler(bool enabled);
// Whether the autostart entry is there.
bool isKindlerEnabled();

}  // namespace app
