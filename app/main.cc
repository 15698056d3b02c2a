// The meeting client's entry point.
//
// Before anything else: the broken-pipe signal is blocked, the two switches
// are read, and a launch URL is taken off the command line (its bytes are
// wiped: it may hold a password). When a client of this user already runs,
// the URL (or a request to come forward) goes to it over the user's
// instance socket and this process ends. Otherwise this process becomes the
// instance: the application object with the run loop drained inside Qt's
// loop, the main menu, the delegate's start-up, the login window.
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MainFrame/CenterArea/VideoArea/BridgeVideoItemMedia.h"
#include "MainFrame/PanelPlaces.h"
#include "MainFrame/QVWndMainFrameCtrl.h"
#include "app/QVMainMenuController.h"
#include "app/Shell/AppDelegate.h"
#include "app/Shell/CoreHost.h"
#include "platform/launch/InstanceChannel.h"
#include "platform/launch/LaunchArguments.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bundle.h"
#include "platform/videoview/qt/WidgetSurface.h"

namespace {

using platform::launch::InstanceMessage;

bool anyWindowVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

std::vector<std::string> declaredSchemes() {
    std::vector<std::string> schemes;
    if (const platform::ui::PlistValue* types = platform::ui::infoDictionary().find("CFBundleURLTypes"))
        for (const auto& type : types->array)
            if (const auto* list = type.find("CFBundleURLSchemes"))
                for (const auto& s : list->array) schemes.push_back(s.text);
    return schemes;
}

// SIGPIPE is blocked: a peer gone away is an error of the write, not the
// end of the process. SIGTERM and SIGINT end the application as its Quit
// does: they are blocked in every thread before the first one starts and
// read on the main thread from the signal descriptor returned.
int blockSignals() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &pipe, nullptr) != 0) std::printf("block sigpipe error\n");
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    return signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Hands the launch to the client of this user that runs already: the exit
// status of this start.
int forwardToRunningClient(const std::string& appID, const std::optional<std::string>& url) {
    // Whatever the link holds, it goes over: the running client says
    // why when it does not use it, and this start has done its part.
    InstanceMessage m;
    if (url) m = platform::launch::urlMessage(*url);
    const auto sent = platform::launch::sendToInstance(appID, m);
    if (sent == platform::launch::SendResult::Delivered) return 0;
    std::fprintf(stderr, "Quorvane: another instance runs but did not take the launch\n");
    return 1;
}

// The core's host and the windows' parts the core and the media engine
// reach.
void installHosts() {
    app::shell::installCoreHost();
    app::shell::installBoardViews();
    mainframe::QVWndMainFrameCtrl::installHooks();
    mainframe::installMeetingPanels();
    // The media engine's renders draw into the tiles' widgets.
    platform::videoview::InstallWidgetSurfaces();
    mainframe::installBridgeVideoItemMedia();
}

// Later launches of this user's client arrive over the instance socket.
std::unique_ptr<QSocketNotifier> serveLaterLaunches(platform::launch::InstanceServer& server,
                                                    app::shell::AppDelegate* delegate) {
    if (server.fd() < 0) {
        std::fprintf(stderr, "Quorvane: no instance socket; later launches start clients of their own\n");
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(server.fd(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [&server, delegate] {
        server.serve([delegate](const InstanceMessage& m) {
            if (m.kind == InstanceMessage::Kind::Url)
                delegate->handleURLEvent(m.url);
            else if (m.kind == InstanceMessage::Kind::RefusedUrl)
                delegate->handleRefusedLaunch(m.reason);
            else
                delegate->applicationShouldHandleReopen(anyWindowVisible());
        });
    });
    return notifier;
}

// A stop signal asks the delegate to end the application, once.
std::unique_ptr<QSocketNotifier> serveStopSignals(int stopFd, app::shell::AppDelegate* delegate) {
    if (stopFd < 0) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(stopFd, QSocketNotifier::Read);
    QSocketNotifier* n = notifier.get();
    QObject::connect(n, &QSocketNotifier::activated, [stopFd, n, delegate] {
        signalfd_siginfo info{};
        bool asked = false;
        while (read(stopFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) asked = true;
        if (!asked) return;
        n->setEnabled(false);
        delegate->applicationShouldTerminate();
    });
    return notifier;
}

[[noreturn]] void endProcess(int status) {
    // The windows are shared instances that live until the process ends
    // and the core was released by whoever ended the run: nothing is left
    // to tear down, and widgets must not outlive the application object in
    // static destructors.
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // The exit below skips the checker's own end-of-process leak check.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    // Asked by installers and users on any machine, with or without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Quorvane %s\n", QV_VERSION);
        return 0;
    }
    const int stopFd = blockSignals();
    const app::shell::Switches switches = app::shell::readSwitches(argc, argv);
    const std::optional<std::string> url = platform::launch::takeUrlArgument(argc, argv, declaredSchemes());

    const std::string appID = platform::ui::infoString("CFBundleIdentifier");
    platform::launch::InstanceServer server;
    if (server.listen(appID) == platform::launch::InstanceServer::ListenResult::OtherInstance)
        return forwardToRunningClient(appID, url);

    platform::ui::Application application(argc, argv);
    installHosts();
    app::QVMainMenuController mainMenu;
    auto delegate = std::make_shared<app::shell::AppDelegate>(switches, &mainMenu);
    std::unique_ptr<QSocketNotifier> notifier = serveLaterLaunches(server, delegate.get());
    std::unique_ptr<QSocketNotifier> stopNotifier = serveStopSignals(stopFd, delegate.get());

    delegate->applicationWillFinishLaunching();
    if (url) delegate->handleURLEvent(*url);
    delegate->applicationDidFinishLaunching();
    const int status = application.run();
    stopNotifier.reset();
    notifier.reset();
    server.close();
    endProcess(status);
}
