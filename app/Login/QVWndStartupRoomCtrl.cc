/*
 * Turns the start-up adaptor's callbacks into what the user sees and the user's answers into calls
 * back on the adaptor. initAction() has to bind the adaptor to this controller before callbacks
 * can arrive, and each showing resets the password count and the warnings. While the window is up,
 * OnState() writes the progress line and collects warnings, and the password and update callbacks
 * return at once, their answers following later through sheet buttons. A zero result saves the
 * login data and passes to the meeting window; an error sheet or a cancel ends in backToLogin(),
 * which cancels the start-up before the login window opens.
 */
#include "app/Login/QVWndStartupRoomCtrl.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "app/Login/MeetingWindowHooks.h"
#include "app/Login/QVWndLoginCtrl.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVLoading.h"
#include "app/UIWidget/QVTitlebars.h"
#include "app/UIWidget/SheetAlerts.h"
#include "platform/runloop/MainThread.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/KeyButtons.h"

namespace app::login {

namespace {

std::string text(const std::string& key) {
    return QVCommonString::getCommonStringByKey(key);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

ConfDataContainerAdaptor* container() {
    return ConfDataContainerAdaptor::getInstance();
}

}  // namespace

// The constructor is private, so make_shared cannot be used here. weak_from_this() gives an empty
// pointer until the shared_ptr exists, so the adaptor cannot be bound in the constructor and
// initAction() does it later.
std::shared_ptr<QVWndStartupRoomCtrl> QVWndStartupRoomCtrl::instance() {
    QV_ASSERT_MAIN_THREAD();
    // Never destroyed: windows must not outlive the application object.
    static auto* s_instance = new std::shared_ptr<QVWndStartupRoomCtrl>(new QVWndStartupRoomCtrl);
    return *s_instance;
}

QVWndStartupRoomCtrl::QVWndStartupRoomCtrl() : QVWindowController("QVWndStartupRoom") {
    load_Load = outlet<uiwidget::QVLoading>("load_Load");
    lab_State = outlet<QLabel>("lab_State");
    wnd_NeedPsd = outlet<QWidget>("wnd_NeedPsd");
    lab_Explain = outlet<QLabel>("lab_Explain");
    lab_RoomPsd = outlet<QLabel>("lab_RoomPsd");
    edit_RoomPsd = outlet<QLineEdit>("edit_RoomPsd");
    lab_Msg = outlet<QLabel>("lab_Msg");
    btn_Cancel = outlet<QPushButton>("btn_Cancel");
    btn_Ok = outlet<QPushButton>("btn_Ok");
    addAction("onEnterPsdOK:", [this](QObject*) { onEnterPsdOK(); });
    addAction("onEnterPsdCancel:", [this](QObject*) { onEnterPsdCancel(); });
    // Must come after the outlets are looked up, because it uses them. A virtual call made during
    // construction reaches this class's own override.
    windowDidLoad();
}

void QVWndStartupRoomCtrl::windowDidLoad() {
    if (auto* w = dynamic_cast<uiwidget::QVWndImageTitlebarBase*>(window()))
        w->setTitlebarImage(platform::ui::imageNamed("img-selectroom-titlebar"));
    window()->setWindowTitle(QString::fromUtf8("进入会议室"));
    if (btn_Ok) btn_Ok->setDefault(true);
    platform::ui::setDefaultButton(wnd_NeedPsd, btn_Ok);
    platform::ui::setCancelButton(wnd_NeedPsd, btn_Cancel);
    if (edit_RoomPsd) edit_RoomPsd->setEchoMode(QLineEdit::Password);
    isReconnectModel_ = false;
    // Taken before any progress text can widen the window; onBeforShowWindow() shrinks back to
    // this width.
    defaultWindowWidth = window()->width();
}

// The adaptor gets a weak pointer and so does not keep the controller alive. A second call keeps
// the adaptor and only sets the callback again.
void QVWndStartupRoomCtrl::initAction() {
    QV_ASSERT_MAIN_THREAD();
    if (!startupRoomActionAdaptor)
        startupRoomActionAdaptor = std::make_shared<StartUpRoomStateAdaptor>(weak_from_this());
    else
        startupRoomActionAdaptor->setUICallback(weak_from_this());
}

// The flag also decides whether giveUpReconnect() drops the meeting window. It keeps its value
// from one showing to the next, so an ordinary start-up after a reconnection has to set it back to
// false.
void QVWndStartupRoomCtrl::setIsReconnectModel(bool reconnect) {
    isReconnectModel_ = reconnect;
    window()->setWindowTitle(q(text(reconnect ? "startupMeetingRoomWnd_Title_Reconnect" : "MainTitle")));
}

// The progress line goes back to its general text here, until the next OnState() replaces it.
void QVWndStartupRoomCtrl::languageChanged() {
    window()->setWindowTitle(
        q(text(isReconnectModel_ ? "startupMeetingRoomWnd_Title_Reconnect" : "MainTitle")));
    if (lab_State) lab_State->setText(q(text("startupMeetingRoomWnd_lab_State")));
    if (lab_Explain) lab_Explain->setText(q(text("startupMeetingRoomWnd_lab_Explain")));
    if (lab_RoomPsd) lab_RoomPsd->setText(q(text("startupMeetingRoomWnd_lab_RoomPsd")));
    if (lab_Msg) lab_Msg->setText(q(text("startupMeetingRoomWnd_lab_Msg")));
    if (btn_Cancel) btn_Cancel->setText(q(text("startupMeetingRoomWnd_btn_Cancel")));
    if (btn_Ok) btn_Ok->setText(q(text("startupMeetingRoomWnd_btn_Ok")));
    if (wnd_NeedPsd) wnd_NeedPsd->setWindowTitle(q(text("startupMeetingRoomWnd_lab_RoomPsd")));
}

void QVWndStartupRoomCtrl::onBeforShowWindow() {
    if (window()->width() > defaultWindowWidth) window()->resize(defaultWindowWidth, window()->height());
}

void QVWndStartupRoomCtrl::onAfterShowWindow() {
    // With the count at zero the first password request of this showing hides the wrong-password
    // line. Clearing the warnings keeps those of an abandoned start-up out of the next meeting.
    inputPsdCount = 0;
    warnings.clear();
    if (lab_State) lab_State->setStyleSheet("");
    if (load_Load) load_Load->startLoading();
    if (!startupRoomActionAdaptor) initAction();
}

void QVWndStartupRoomCtrl::OnState(int64_t state) {
    if (state == 0 || !lab_State) return;
    // The old width is needed below, since adjustSize() overwrites it.
    const int noted = lab_State->width();
    const bool warning = isWarningState(state);
    if (warning) warnings.push_back(state);
    lab_State->setStyleSheet(warning ? "color: rgb(196, 112, 0);" : "");
    lab_State->setText(q(text("startupMeetingRoomWnd_StartupState_" + std::to_string(state))));
    lab_State->adjustSize();
    const int right = lab_State->x() + lab_State->width();
    if (right > window()->width()) {
        // Growing by the label's own growth keeps the right margin. A label at x 40 that goes from
        // 200 to 250 wide in a window of 260 ends at 290, so the window becomes 310 and the margin
        // stays 20.
        window()->resize(window()->width() + lab_State->width() - noted, window()->height());
        center();
    }
}

// Returns 0 without writing to the string: the password is typed later and reaches the core
// through onEnterPsdOK().
BOOL QVWndStartupRoomCtrl::InputRoomPassword(std::string&) {
    onNeedPsd();
    return 0;
}

void QVWndStartupRoomCtrl::onNeedPsd() {
    // Zero on the first request, at least 1 once a password has been sent, so the line appears
    // only when the core asks again.
    if (lab_Msg) lab_Msg->setVisible(inputPsdCount != 0);
    if (edit_RoomPsd) edit_RoomPsd->setFocus();
    if (wnd_NeedPsd) beginSheet(wnd_NeedPsd, [](int) {});
    if (load_Load) load_Load->stopLoading();
}

void QVWndStartupRoomCtrl::onEnterPsdOK() {
    platform::ui::endSheet(wnd_NeedPsd);
    ++inputPsdCount;
    auto param = std::make_shared<LoginParamObj>();
    // The cached record is read, changed in one field and written back, so the other login values
    // survive. It must be in the cache before the adaptor is told to go on, as that call carries
    // no password itself.
    container()->getLoginParamFromCache(param);
    param->strRoomPassword = edit_RoomPsd ? edit_RoomPsd->text().toStdString() : "";
    if (edit_RoomPsd) edit_RoomPsd->clear();
    container()->setLoginParamToCache(param);
    if (load_Load) load_Load->startLoading();
    if (startupRoomActionAdaptor) startupRoomActionAdaptor->StartupMeetingRoomWhenInputRoomPassWord();
}

void QVWndStartupRoomCtrl::onEnterPsdCancel() {
    platform::ui::endSheet(wnd_NeedPsd);
    if (load_Load) load_Load->stopLoading();
    backToLogin();
}

Rect QVWndStartupRoomCtrl::willPositionSheet(const Rect& proposed) const {
    Rect r = proposed;
    // Only y changes: in a window 300 high the sheet is placed at 278.
    r.y = window()->height() - 22;
    return r;
}

void QVWndStartupRoomCtrl::OnActionResult(int64_t result) {
    if (result != 0) {
        showErrorByErrorCode(false, result);
        return;
    }
    // Reached only with result 0, so a failed start-up leaves the saved login data as it was.
    container()->saveLoginInfoCacheToConfigOnStartupAction();
    enterMeetingRoom();
}

void QVWndStartupRoomCtrl::OnSessionClosed() {
    showErrorByErrorCode(true, 1);
}

void QVWndStartupRoomCtrl::OnSessionCreateFailed() {
    showErrorByErrorCode(true, 2);
}

void QVWndStartupRoomCtrl::showErrorByErrorCode(bool custom, int64_t errorCode) {
    // The password sheet may still be open when an error arrives; it is ended first so that the
    // message does not meet it on the same window.
    if (wnd_NeedPsd && platform::ui::sheetParent(wnd_NeedPsd)) platform::ui::endSheet(wnd_NeedPsd);
    if (load_Load) load_Load->stopLoading();
    uiwidget::showMessageSheet(
        window(), QVCommonString::getErrorMsgStringByErrorCode(custom, errorCode),
        [this](int code) {
            // The window stays until the user presses the button. The captured this remains valid
            // because instance() keeps the controller for the life of the process.
            if (code == platform::ui::kAlertFirstButtonReturn) backToLogin();
        },
        [this](const Rect& r) { return willPositionSheet(r); });
}

// Returns 0 at once. The user's choice arrives in one of the two callbacks: the first leaves the
// start-up, the second lets it continue without the update.
BOOL QVWndStartupRoomCtrl::OnNeedUpdate_updateVersion_lsDownloadUrl(BOOL mustUpdate,
                                                                    std::string& updateVersion,
                                                                    std::vector<std::string>& lsDownloadUrl) {
    std::string prefix;
    if (auto c = container()->config) c->ReadAppCustomParam("AppStoreLinkPrefix", prefix);
    updatePrompt.show(
        window(), mustUpdate != 0, updateVersion, lsDownloadUrl, prefix,
        [this](bool must) {
            exitStartMeeting();
            // No window would be left: a mandatory update ends the
            // application, after an optional one the login window is back.
            if (must) {
                // The container is released before the application is told to end, and the return
                // below keeps the login window from opening on the way out.
                container()->releaseDataContainer();
                platform::ui::Application::terminate(0);
                return;
            }
            auto loginWnd = QVWndLoginCtrl::instance();
            loginWnd->initAction();
            loginWnd->showQVWindow();
        },
        [this] {
            if (startupRoomActionAdaptor) startupRoomActionAdaptor->StartupMeetingRoomWhenUpdateLater();
        },
        [this](const Rect& r) { return willPositionSheet(r); });
    return 0;
}

void QVWndStartupRoomCtrl::enterMeetingRoom() {
    close();
    if (startupRoomActionAdaptor) startupRoomActionAdaptor->StartupSuccess();
    // The hook runs before showWarnings(), which needs the meeting window to attach its alert to.
    if (meetingWindowHooks().enterMeetingRoom) meetingWindowHooks().enterMeetingRoom();
    showWarnings();
}

void QVWndStartupRoomCtrl::showWarnings() {
    if (warnings.empty()) return;
    std::string message;
    for (int64_t w : warnings) {
        if (!message.empty()) message += "\n";
        message += text("startupMeetingRoomWnd_StartupState_" + std::to_string(w));
    }
    // Cleared before the window is looked up, so the warnings are shown once at most and are
    // dropped when there is no meeting window.
    warnings.clear();
    QWidget* meeting = meetingWindowHooks().window ? meetingWindowHooks().window() : nullptr;
    if (!meeting) return;
    auto alert = uiwidget::showMessageSheet(meeting, message);
    alert->dialog()->setWindowTitle(q(text("startupMeetingRoomWnd_Title_Warning")));
}

void QVWndStartupRoomCtrl::giveUpReconnect() {
    // The meeting that this start-up was to resume is over: its window,
    // kept for the resumption, goes.
    if (isReconnectModel_ && meetingWindowHooks().dropMeetingWindow) meetingWindowHooks().dropMeetingWindow();
}

void QVWndStartupRoomCtrl::backToLogin() {
    close();
    if (startupRoomActionAdaptor) startupRoomActionAdaptor->CancelStartup();
    giveUpReconnect();
    auto loginWnd = QVWndLoginCtrl::instance();
    loginWnd->initAction();
    loginWnd->showQVWindow();
}

// Tells the core of an exit, not a cancel, and leaves it to the caller to open another window or
// end the application.
void QVWndStartupRoomCtrl::exitStartMeeting() {
    close();
    if (startupRoomActionAdaptor) startupRoomActionAdaptor->ExitStartupMeetingRoom();
    giveUpReconnect();
}

// Cancels like backToLogin() but opens no login window.
void QVWndStartupRoomCtrl::quitStartup() {
    if (startupRoomActionAdaptor) startupRoomActionAdaptor->CancelStartup();
    close();
    giveUpReconnect();
}

bool QVWndStartupRoomCtrl::windowShouldClose() {
    if (wnd_NeedPsd && platform::ui::sheetParent(wnd_NeedPsd)) platform::ui::endSheet(wnd_NeedPsd);
    backToLogin();
    return true;
}

}  // namespace app::login
