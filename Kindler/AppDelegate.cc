/*
 * Reads the launcher's settings and turns them into a running client.
 * applicationDidFinishLaunching checks the property list and hands the two names to runMainApp,
 * which first tries to reach a running instance and works out a program path only when there is
 * none. Settings and client are both located from bundlePath_, fixed at construction. Each failure
 * prints its reason and returns a status instead of throwing.
 */
#include "Kindler/AppDelegate.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/launch/InstanceChannel.h"
#include "platform/launch/Spawn.h"
#include "platform/ui/PropertyList.h"

namespace kindler {

namespace {

namespace fs = std::filesystem;

// Kindler.app of the running executable (Kindler.app/Contents/MacOS/Kindler).
std::string ownBundle() {
    // With the error code, a failed read gives an empty path instead of an exception. The three
    // parent steps drop the executable, MacOS and Contents: /a/Kindler.app/Contents/MacOS/Kindler
    // gives /a/Kindler.app.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return exe.parent_path().parent_path().parent_path().string();
}

// Keeps the configured name inside the client's MacOS folder: "Quorvane" passes, "../../x" does
// not.
bool plainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

AppDelegate::AppDelegate(std::string bundlePath)
    : bundlePath_(bundlePath.empty() ? ownBundle() : std::move(bundlePath)) {}

int AppDelegate::applicationDidFinishLaunching() {
    const std::string cfg = (fs::path(bundlePath_) / "Contents/Resources/KindlerCfg.plist").string();
    std::error_code ec;
    // An error while looking counts as a missing file, because this overload returns false then.
    if (!fs::exists(cfg, ec)) {
        std::fprintf(stderr, "Kindler: no launcher settings at %s\n", cfg.c_str());
        return kExitNoConfiguration;
    }
    std::string error;
    const auto plist = platform::ui::readPropertyList(cfg, &error);
    if (!plist || plist->kind != platform::ui::PlistValue::Kind::Dict) {
        std::fprintf(stderr, "Kindler: the launcher settings %s cannot be read: %s\n", cfg.c_str(),
                     plist ? "not a dictionary" : error.c_str());
        return kExitNoConfiguration;
    }
    const std::string appID = plist->stringFor("appID");
    const std::string appName = plist->stringFor("appName");
    if (appID.empty() || appName.empty()) {
        std::fprintf(stderr, "Kindler: the launcher settings lack %s\n",
                     appID.empty() && appName.empty() ? "\"appID\" and \"appName\""
                     : appID.empty()                  ? "\"appID\""
                                                      : "\"appName\"");
        return kExitNoConfiguration;
    }
    return runMainApp(appID, appName);
}

std::string AppDelegate::clientExecutable(const std::string& appName) const {
    if (!plainFileName(appName)) return "";
    // Drop the launcher's bundle, "LoginItems" and "Library": the client's
    // Contents folder remains.
    const fs::path bundle(bundlePath_);
    // For /a/Q.app/Contents/Library/LoginItems/Kindler.app this is the LoginItems folder. A
    // trailing slash on the bundle path would shift each step by one and make the name check below
    // fail.
    const fs::path loginItems = bundle.parent_path();
    const fs::path library = loginItems.parent_path();
    if (loginItems.filename() != "LoginItems" || library.filename() != "Library") return "";
    return (library.parent_path() / "MacOS" / appName).string();
}

int AppDelegate::runMainApp(const std::string& appID, const std::string& appName) {
    using platform::launch::SendResult;
    switch (platform::launch::sendToInstance(appID, {})) {
        case SendResult::Delivered:
            std::fprintf(stderr, "Kindler: %s came forward\n", appID.c_str());
            return kExitLaunched;
        case SendResult::NoInstance:
            break;
        // An instance holds the ID even though it did not take the message, so starting the
        // program now would give a second client. Only NoInstance goes on to the start below.
        case SendResult::Refused:
        case SendResult::Failed:
            std::fprintf(stderr, "Kindler: %s runs but did not answer\n", appID.c_str());
            return kExitLaunchFailed;
    }
    const std::string program = clientExecutable(appName);
    if (program.empty()) {
        std::fprintf(stderr, "Kindler: not inside a client bundle (%s)\n", bundlePath_.c_str());
        return kExitLaunchFailed;
    }
    std::string error;
    // The client is detached because the launcher ends right after this; success here says nothing
    // about how the client fares later.
    if (!platform::launch::spawnDetached(program, {}, &error)) {
        std::fprintf(stderr, "Kindler: %s could not be started: %s\n", program.c_str(), error.c_str());
        return kExitLaunchFailed;
    }
    std::fprintf(stderr, "Kindler: started %s\n", program.c_str());
    return kExitLaunched;
}

}  // namespace kindler
