/*
 * Runs the application from launch to end: it collects the URL schemes, prepares the data folder,
 * language, product texts and main menu, and starts the login. A launch URL is decoded by
 * handleURLEvent() into dic_UrlParam and flagged in isHaveUrlLaunchAction; startLogin() checks it
 * and either refuses it with a message or has performUrlLaunch() leave the current step, after
 * asking when a room or meeting window is open. A URL that comes before isLaunchFinished waits in
 * those fields until applicationDidFinishLaunching() starts the login. The container's step number
 * tells which window is concerned.
 */
#include "app/Shell/AppDelegate.h"

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "app/Login/MeetingWindowHooks.h"
#include "app/Login/QVWndLoginCtrl.h"
#include "app/Login/QVWndSelectRoomCtrl.h"
#include "app/Login/QVWndStartupRoomCtrl.h"
#include "app/QVCommonString.h"
#include "app/QVMainMenuController.h"
#include "app/UIWidget/SheetAlerts.h"
#include "platform/launch/InstanceChannel.h"
#include "platform/paths/Paths.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Workspace.h"

namespace app::shell {

namespace {

ConfDataContainerAdaptor* container() {
    return ConfDataContainerAdaptor::getInstance();
}

std::string text(const std::string& key) {
    return QVCommonString::getCommonStringByKey(key);
}

// The window of an application step (1 login ... 4 meeting).
QWidget* windowOfStep(int32_t step) {
    switch (step) {
        case 1:
            return login::QVWndLoginCtrl::instance()->window();
        case 2:
            return login::QVWndSelectRoomCtrl::instance()->window();
        case 3:
            return login::QVWndStartupRoomCtrl::instance()->window();
        case 4:
            // The meeting window is reached through a hook, which may not be set; the step then
            // has no window.
            return login::meetingWindowHooks().window ? login::meetingWindowHooks().window() : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

Switches readSwitches(int argc, char** argv) {
    Switches s;
    for (int i = 0; i < argc; ++i) {
        if (!argv[i]) continue;
        // Switches must match exactly, case included; other arguments are passed over without a
        // message.
        if (std::strcmp(argv[i], "-openConfigDataPath") == 0) s.isOpenConfigDataPath = true;
        if (std::strcmp(argv[i], "-resetConfigData") == 0) s.isResetConfig = true;
    }
    return s;
}

AppDelegate::AppDelegate(Switches switches, QVMainMenuController* mainMenu)
    : switches_(switches), ctrl_MainMenu(mainMenu) {}

void AppDelegate::applicationWillFinishLaunching() {
    QV_ASSERT_MAIN_THREAD();
    const platform::ui::PlistValue* types = platform::ui::infoDictionary().find("CFBundleURLTypes");
    if (!types) return;
    for (const platform::ui::PlistValue& type : types->array) {
        const platform::ui::PlistValue* schemes = type.find("CFBundleURLSchemes");
        if (!schemes) continue;
        for (const platform::ui::PlistValue& scheme : schemes->array) {
            // Entries that are not text, or are empty, are skipped: an empty one would leave a
            // bare "://" as a prefix.
            if (scheme.kind != platform::ui::PlistValue::Kind::String || scheme.text.empty()) continue;
            array_UrlSchemes.push_back(scheme.text + "://");
            std::fprintf(stderr, "QVLog:url scheme %s\n", scheme.text.c_str());
        }
    }
}

std::vector<std::string> AppDelegate::schemeNames() const {
    std::vector<std::string> names;
    for (const std::string& s : array_UrlSchemes) names.push_back(s.substr(0, s.size() - 3));
    return names;
}

// The order of the steps counts. The data folder is set, and a requested reset done, before the
// container is initialised; the language source is in place before initLanguage() makes the string
// table ask for it; the product texts are read in the language just loaded; and the login starts
// last.
void AppDelegate::applicationDidFinishLaunching() {
    QV_ASSERT_MAIN_THREAD();
    initLocalDir();
    container()->initDataContainer();
    QVCommonString::setLanguageCodeSource([] { return container()->str_appLanCodeString; });
    initLanguage();
    auto oem = std::make_shared<tagOEMInfoObj>();
    QVCommonString::readOemInfo(*oem);
    // The product texts are written to the configuration only when they differ from what it holds.
    if (auto cfg = container()->config; cfg && !cfg->IsEqualOEMInfo(oem)) cfg->WriteOEMInfoParam(oem);
    // weak_from_this() gives a usable pointer only while a shared_ptr owns this object, so the
    // delegate must be created as one.
    noneConfStateAdaptor = std::make_shared<NoneStateAdaptor>(weak_from_this());
    languageObservation_ = platform::ui::ScopedObservation(
        "AppLanguageChanged",
        [this](const std::string&, const platform::ui::NotificationInfo&) { onLanguageChanged(); });
    if (ctrl_MainMenu) {
        ctrl_MainMenu->initInstance();
        ctrl_MainMenu->initAction();
        auto client = std::make_shared<ClientConfigObj>();
        if (auto cfg = container()->config) cfg->ReadClientConfig(client);
        ctrl_MainMenu->initSplitScreenMenu(client->nMaxVideoSplitCount);
        ctrl_MainMenu->setClientVersion(client->strClientVersion);
        // Comes after the split items and the version are set, because it titles the former and
        // shows the latter.
        ctrl_MainMenu->languageChanged();
        ctrl_MainMenu->setEnabledMeetingMenu(false);
        ctrl_MainMenu->setEnabledLayoutMenu(false);
        QObject::connect(ctrl_MainMenu->menuItem_QVHelp, &QAction::triggered, ctrl_MainMenu->menuItem_QVHelp,
                         [this] { onHelp(); });
    }
    // Must be set before startLogin(), which looks at a waiting link only when the launch is
    // finished.
    isLaunchFinished = true;
    startLogin();
}

bool AppDelegate::initLocalDir() {
    const std::string documents = platform::paths::documentsFolder();
    if (documents.empty()) return false;
    // The path always ends in a slash, because file names are appended to it directly:
    // "/home/u/Documents" leads to "/home/u/Documents/configData.xml".
    const std::string dataPath = documents.back() == '/' ? documents : documents + "/";
    std::fprintf(stderr, "QVLog:dataPath:%s\n", dataPath.c_str());
    container()->str_localDirPath = dataPath;
    if (switches_.isResetConfig) {
        const std::string file = dataPath + "configData.xml";
        std::fprintf(stderr, "QVLog:configData path:%s\n", file.c_str());
        // The 0 in the log also covers a file that was not there; neither outcome stops the
        // launch.
        const int removed = ::unlink(file.c_str()) == 0 ? 1 : 0;
        std::fprintf(stderr, "QVLog:remove configData:%d\n", removed);
    }
    if (switches_.isOpenConfigDataPath) platform::ui::openFile(container()->str_localDirPath);
    return true;
}

bool AppDelegate::initLanguage() {
    auto sys = std::make_shared<SysParamObj>();
    if (auto cfg = container()->config) cfg->ReadSysParam(sys);
    QVCommonString& strings = QVCommonString::instance();
    std::string code;
    // Language 0 means no stored choice. Both that and a number missing from the language list
    // leave the code empty, and the default language is taken.
    if (sys->wLanguage != 0) {
        const auto it = strings.languageDictionary().find(sys->wLanguage);
        if (it != strings.languageDictionary().end()) code = it->second.lanCodeString;
    }
    container()->str_appLanCodeString = code.empty() ? strings.getDefaultLanguage() : code;
    // The table reads the code back from the container through the source set at launch, so the
    // code has to be stored first.
    strings.languageChanged();
    return true;
}

void AppDelegate::startLogin() {
    if (isLaunchFinished && isHaveUrlLaunchAction) {
        // A link whose values the login window would refuse leaves the
        // user where they are, told why; one that started the application
        // leaves it at the ordinary login.
        const std::string refused = login::checkUrlLoginParam(login::makeUrlLoginParam(dic_UrlParam));
        if (refused.empty()) {
            performUrlLaunch();
            return;
        }
        // Read before refuseLink(), which resets the flag. On an application already running the
        // function ends after the refusal, so the login is not started a second time.
        const bool starting = startedByLink_;
        refuseLink(refused);
        if (!starting) return;
    }
    if (noneConfStateAdaptor) noneConfStateAdaptor->StartLoginServer();
}

void AppDelegate::enterIntoLoginView() {
    auto loginWnd = login::QVWndLoginCtrl::instance();
    loginWnd->initAction();
    loginWnd->showQVWindow();
    // The key is taken out before the call, because showLinkRefusal() may store it again when no
    // window is visible.
    if (!pendingRefusal_.empty()) showLinkRefusal(std::exchange(pendingRefusal_, {}));
}

void AppDelegate::handleRefusedLaunch(const std::string& reason) {
    QV_ASSERT_MAIN_THREAD();
    refuseLink(reason == platform::launch::kRefusedTooLong ? "appDelegate_msg_LinkTooLong"
                                                           : "appDelegate_msg_LinkUnreadable");
}

void AppDelegate::refuseLink(const std::string& reasonKey) {
    QVLogAdaptor::Trace("a launch URL was refused (%s)", reasonKey.c_str());
    // Dropping the link here makes a startLogin() that follows go on to the ordinary login.
    isHaveUrlLaunchAction = false;
    dic_UrlParam.clear();
    startedByLink_ = false;
    // During the launch the reason waits for enterIntoLoginView(). Only one is kept: a later
    // refusal overwrites it.
    if (!isLaunchFinished) {
        pendingRefusal_ = reasonKey;
        return;
    }
    showLinkRefusal(reasonKey);
}

void AppDelegate::showLinkRefusal(const std::string& reasonKey) {
    // A removal's or a room's end message holds the application, which
    // ends after it: nothing more is shown.
    if (platform::ui::isRunningModal()) return;
    QWidget* w = windowOfStep(container()->getAppStep());
    // The window of the current step is preferred; if it is closed, the first visible one from
    // step 1 on is taken. With step 3 closed and the login window open, the loop stops at step 1.
    for (int32_t step = 1; step <= 4 && !(w && w->isVisible()); ++step) w = windowOfStep(step);
    if (!w || !w->isVisible()) {
        pendingRefusal_ = reasonKey;  // shown with the login window
        return;
    }
    // One such message at a time: a later refusal takes the place of one
    // on screen; one still waiting behind another sheet stays.
    if (linkRefusal_) {
        // No parent means the earlier message is still waiting its turn, so it stays and the new
        // reason is not shown.
        if (!platform::ui::sheetParent(linkRefusal_->dialog())) return;
        platform::ui::endSheet(linkRefusal_->dialog(), kLinkConfirmReplaced);
        linkRefusal_.reset();
    }
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->addButtonWithTitle(text("Common_String_Ok"));
    alert->setMessageText(text("appDelegate_msg_LinkNotUsedTitle"));
    alert->setInformativeText(text(reasonKey));
    alert->setAlertStyle(platform::ui::Alert::Style::Warning);
    linkRefusal_ = alert;
    // The raw pointer is only compared, so the handler does not own the alert. The comparison
    // keeps the end of a replaced message from dropping its successor.
    uiwidget::beginAlertSheet(alert, w, [this, shown = alert.get()](int) {
        if (linkRefusal_.get() == shown) linkRefusal_.reset();
    });
    alert->dialog()->setWindowTitle(QString::fromStdString(text("appDelegate_msg_LinkNotUsedTitle")));
}

void AppDelegate::onLanguageChanged() {
    // The string table comes first: the menu, for one, takes its titles from it.
    QVCommonString::instance().languageChanged();
    if (auto* menu = QVMainMenuController::instance()) menu->languageChanged();
    login::QVWndLoginCtrl::instance()->languageChanged();
    login::QVWndSelectRoomCtrl::instance()->languageChanged();
    login::QVWndStartupRoomCtrl::instance()->languageChanged();
    if (login::meetingWindowHooks().languageChanged) login::meetingWindowHooks().languageChanged();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) return false;
    // The core's step stays where a cancelled room start-up left it until
    // the login acts again, so the step only picks among the windows that
    // are open: a closed one (done, or given up) never comes back.
    QWidget* w = windowOfStep(container()->getAppStep());
    for (int32_t step = 1; step <= 4 && !(w && w->isVisible()); ++step) w = windowOfStep(step);
    if (w && w->isVisible()) {
        w->raise();
        w->activateWindow();
    }
    return true;
}

void AppDelegate::onHelp() {
    auto oem = std::make_shared<tagOEMInfoObj>();
    QVCommonString::readOemInfo(*oem);
    // An empty manual name means there is no manual to open; initAction() hides the help item in
    // that case.
    if (!oem->sManualFile.empty())
        platform::ui::openFile(platform::paths::join(platform::ui::resourcePath(), oem->sManualFile));
}

// ---- launch URLs ----

std::optional<std::string> AppDelegate::formatUrlParam(const std::string& text) const {
    return login::formatUrlParam(text, array_UrlSchemes);
}

std::map<std::string, std::string> AppDelegate::GetOperateWithUrlText(const std::string& text) {
    dic_UrlParam = login::GetOperateWithUrlText(text);
    return dic_UrlParam;
}

void AppDelegate::handleURLEvent(const std::string& url) {
    QV_ASSERT_MAIN_THREAD();
    // The limit applies to the URL as received, before decoding; a URL of exactly the maximum
    // length still passes.
    if (url.size() > platform::launch::kMaxUrlLength) {
        refuseLink("appDelegate_msg_LinkTooLong");
        return;
    }
    const auto decoded = formatUrlParam(url);
    if (!decoded) {
        refuseLink("appDelegate_msg_LinkUnreadable");
        return;
    }
    GetOperateWithUrlText(*decoded);
    isHaveUrlLaunchAction = true;
    // Remembers whether the link came during the launch, which later decides between filling the
    // login window and asking with a sheet.
    startedByLink_ = !isLaunchFinished;
    // During the launch nothing more happens here; applicationDidFinishLaunching() calls
    // startLogin() itself.
    if (isLaunchFinished) startLogin();
}

void AppDelegate::performUrlLaunch() {
    const int32_t step = container()->getAppStep();
    QWidget* current = windowOfStep(step);
    // Without a visible room or meeting window there is nothing to lose, and the link is followed
    // without asking.
    if (step >= 2 && step <= 4 && current && current->isVisible()) {
        // Leaving a room selection, a start-up or a meeting is the user's
        // call, not a web page's.
        // The confirmation answers for the link it shows: a later link
        // takes its place and asks again.
        if (auto old = std::move(linkConfirm_)) platform::ui::endSheet(old->dialog(), kLinkConfirmReplaced);
        // The sheet keeps its own copy, because dic_UrlParam can be overwritten or cleared by
        // another link while the question is open.
        const auto link = dic_UrlParam;
        auto alert = std::make_shared<platform::ui::Alert>();
        alert->addButtonWithTitle(text("appDelegate_btn_LeaveForLink"));
        alert->setCancelButton(alert->addButtonWithTitle(text("appDelegate_btn_StayInRoom")));
        alert->setMessageText(text("appDelegate_msg_LinkOpenedTitle"));
        alert->setInformativeText(
            login::QVWndLoginCtrl::instance()->describeUrlLogin(login::makeUrlLoginParam(link)) + "\n\n" +
            text(step == 4 ? "appDelegate_msg_LinkLeavesMeeting" : "appDelegate_msg_LinkLeavesStartup"));
        alert->setAlertStyle(platform::ui::Alert::Style::Warning);
        linkConfirm_ = alert;
        alert->dialog()->setWindowTitle(QString::fromStdString(text("appDelegate_msg_LinkOpenedTitle")));
        uiwidget::beginAlertSheet(alert, current, [this, link, shown = alert.get()](int code) {
            // A replaced question must not touch the shared fields, which by now belong to the
            // newer link.
            if (code == kLinkConfirmReplaced) return;
            if (linkConfirm_.get() == shown) linkConfirm_.reset();
            if (code == platform::ui::kAlertFirstButtonReturn) {
                // Puts back the values the user agreed to, since leaveCurrentStepAndLogin() reads
                // them from the field.
                dic_UrlParam = link;
                leaveCurrentStepAndLogin();
            } else {
                // Any answer but the first button counts as staying, and the link is forgotten.
                isHaveUrlLaunchAction = false;
                dic_UrlParam.clear();
            }
        });
        return;
    }
    leaveCurrentStepAndLogin();
}

void AppDelegate::applicationShouldTerminate() {
    QV_ASSERT_MAIN_THREAD();
    std::fprintf(stderr, "QVLog:the application is asked to end\n");
    // A modal message's own loop would outlive the run's end.
    if (platform::ui::modalWindow()) platform::ui::stopModalWithCode(0);
    // The step is read from the container, so it has to be left before the container is released.
    leaveCurrentStep();
    container()->releaseDataContainer();
    platform::ui::Application::terminate(0);
}

void AppDelegate::leaveCurrentStep() {
    switch (container()->getAppStep()) {
        case 1:
            login::QVWndLoginCtrl::instance()->quitLogin();
            break;
        case 2:
            login::QVWndSelectRoomCtrl::instance()->quitSelectRoom();
            break;
        case 3:
            login::QVWndStartupRoomCtrl::instance()->quitStartup();
            break;
        case 4:
            // Without the hook there is no meeting to quit from here, and the step is passed over.
            if (login::meetingWindowHooks().quitMeetingRoom) login::meetingWindowHooks().quitMeetingRoom();
            break;
        default:
            break;
    }
}

void AppDelegate::leaveCurrentStepAndLogin() {
    leaveCurrentStep();
    // The login window is set up and shown before the values are handed to it.
    enterIntoLoginView();
    const login::UrlLoginParam param = login::makeUrlLoginParam(dic_UrlParam);
    // The values now live in param. Clearing the fields keeps a later startLogin() from using the
    // same link again.
    dic_UrlParam.clear();
    isHaveUrlLaunchAction = false;
    // A link that started the application fills the window and waits for
    // Sign In; one that reaches the running application asks with a sheet.
    // (A sheet begun while the login window is still coming up was seen to
    // lose its answer to the wrong button under a window manager.)
    login::QVWndLoginCtrl::instance()->onLoginWithParam(param, startedByLink_ == false);
    startedByLink_ = false;
}

}  // namespace app::shell
