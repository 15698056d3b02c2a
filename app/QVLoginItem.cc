/*
 * Switches the launcher's autostart entry on or off and tells whether it exists. Both functions
 * find the entry by the identifier in the client's own information list, so they agree on which
 * one is meant.
 */
#include "app/QVLoginItem.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/QVCommonString.h"
#include "platform/launch/DesktopEntry.h"
#include "platform/paths/Paths.h"
#include "platform/ui/Bundle.h"

namespace app {

LoginItemResult setKindler(bool enabled) {
    const std::string bundle =
        platform::paths::join(platform::paths::bundleContentsFolder(), "Library/LoginItems/Kindler.app");
    const std::string program = platform::paths::join(bundle, "Contents/MacOS/Kindler");
    struct stat st {};
    // The launcher must be on disk whichever way the switch goes: without it even disabling stops
    // here, with the entry untouched.
    if (::stat(program.c_str(), &st) != 0) return {false, "systempSetWnd_msg_LaunchHelperNotFound"};
    const std::string id = platform::ui::infoString("Kindler");
    if (id.empty()) return {false, "systempSetWnd_msg_LaunchHelperInfoNotFound"};
    if (!platform::launch::setAutostartEntry(id, enabled, QVCommonString::getCommonStringByKey("ProductName"),
                                             program))
        return {false, "systempSetWnd_msg_SetLaunchHelperFail"};
    std::fprintf(stderr, "QVLog:%s %s\n", id.c_str(),
                 enabled ? "starts at login" : "no longer starts at login");
    return {true, ""};
}

bool isKindlerEnabled() {
    const std::string id = platform::ui::infoString("Kindler");
    // Without an identifier the answer is false, and no entry is looked up.
    return !id.empty() && platform::launch::hasAutostartEntry(id);
}

}  // namespace app
