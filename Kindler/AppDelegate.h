// The launcher's application delegate: reads the launcher's own settings
// (Resources/KindlerCfg.plist: "appID", the client's bundle identifier, and
// "appName", its executable) and brings the running client forward or
// starts it.
//
// The launcher finds its bundle from its own executable, never from the
// environment, so that it always reads its own settings. It ends in every
// case: 0 when the client came forward or was started, non-zero with a
// reason on standard error otherwise. Main thread only.
#pragma once

#include <string>

namespace kindler {

// Exit statuses of the launcher.
constexpr int kExitLaunched = 0;
constexpr int kExitLaunchFailed = 1;
constexpr int kExitNoConfiguration = 2;

class AppDelegate {
public:
    // `bundlePath`: the launcher's Kindler.app; empty finds it from the
    // running executable.
    explicit AppDelegate(std::string bundlePath = {});

    // Reads the settings and runs the client; the exit status.
    int applicationDidFinishLaunching();
    // Brings the client with bundle identifier `appID` forward, or starts
    // Contents/MacOS/<appName> of the bundle the launcher sits in.
    int runMainApp(const std::string& appID, const std::string& appName);
    void applicationWillTerminate() {}

    const std::string& bundlePath() const { return bundlePath_; }
    // The client's executable for `appName`: "" when the launcher does not
    // sit in a client bundle's Library/LoginItems or the name is no plain
    // file name.
    std::string clientExecutable(const std::string& appName) const;

private:
    std::string bundlePath_;
};

}  // namespace kindler
