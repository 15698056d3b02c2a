// The client's application delegate: the start-up after the application
// object exists (URL schemes, data folder, the core through the bridge,
// language and product texts, the idle state's adaptor, the main menu, the
// login), launch URLs, the language fan-out, and a later launch that asks
// the running client to come forward (what a click on the dock icon is
// elsewhere).
//
// Launch URLs never act on their own: they fill the login window, which
// asks the user before signing in; a launch that would leave a running room
// selection, start-up or meeting asks first. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/StateAdaptors.h"
#include "Adaptor/MeetingCoreAdaptor/StateDelegates.h"
#include "app/Login/UrlLaunch.h"
#include "platform/ui/Alert.h"
#include "platform/ui/NotificationCenter.h"

namespace app {
class QVMainMenuController;
}

namespace app::shell {

// The two switches of the command line ("-openConfigDataPath",
// "-resetConfigData"), compared byte for byte, the program path included.
struct Switches {
    bool isOpenConfigDataPath = false;
    bool isResetConfig = false;
};
Switches readSwitches(int argc, char** argv);

class AppDelegate : public NoneStateDelegate, public std::enable_shared_from_this<AppDelegate> {
public:
    AppDelegate(Switches switches, QVMainMenuController* mainMenu);

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    bool initLocalDir();
    bool initLanguage();
    void startLogin();
    void enterIntoLoginView() override;
    void onLanguageChanged();
    // A later launch without a URL: the current step's window comes
    // forward, or the open window of another step; a closed window stays
    // closed.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The application is asked to end from outside (the desktop session's
    // end, SIGTERM): whatever step the user is in is left as its own Quit
    // leaves it, the core is released, and the run ends with 0.
    void applicationShouldTerminate();

    // A launch URL (the command line's or a later launch's). A link that
    // is not used (too long, not UTF-8, control characters, a value the
    // login window refuses) changes nothing: one short message on the
    // window the user has open says so and why.
    void handleURLEvent(const std::string& url);
    // A later launch whose URL could not be handed over, and why (the
    // channel's reason word).
    void handleRefusedLaunch(const std::string& reason);
    std::optional<std::string> formatUrlParam(const std::string& text) const;
    std::map<std::string, std::string> GetOperateWithUrlText(const std::string& text);
    void onHelp();

    std::vector<std::string> array_UrlSchemes;
    std::map<std::string, std::string> dic_UrlParam;
    bool isLaunchFinished = false;
    bool isHaveUrlLaunchAction = false;
    std::shared_ptr<NoneStateAdaptor> noneConfStateAdaptor;
    const Switches& switches() const { return switches_; }
    // The bare scheme names (for the command line).
    std::vector<std::string> schemeNames() const;

private:
    void performUrlLaunch();
    void refuseLink(const std::string& reasonKey);
    void showLinkRefusal(const std::string& reasonKey);
    // A refusal that waits for the login window (the application's start).
    std::string pendingRefusal_;
    // The message that a link was not used, while it stands.
    std::shared_ptr<platform::ui::Alert> linkRefusal_;
    void leaveCurrentStep();
    void leaveCurrentStepAndLogin();
    // The pending link came with the application's own launch.
    bool startedByLink_ = false;
    Switches switches_;
    QVMainMenuController* ctrl_MainMenu;
    platform::ui::ScopedObservation languageObservation_;
    // The sheet that asks whether to leave for a link, while it is shown.
    std::shared_ptr<platform::ui::Alert> linkConfirm_;
    static constexpr int kLinkConfirmReplaced = -1;
};

}  // namespace app::shell
