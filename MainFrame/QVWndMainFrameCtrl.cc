#include "MainFrame/QVWndMainFrameCtrl.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "app/Login/MeetingWindowHooks.h"
#include "app/Login/QVWndStartupRoomCtrl.h"
#include "app/QVCommonString.h"
#include "app/QVMainMenuController.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"

namespace mainframe {

namespace {

std::string text(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Never destroyed at exit: windows must not outlive the application object.
std::shared_ptr<QVWndMainFrameCtrl>& shared() {
    static auto* s = new std::shared_ptr<QVWndMainFrameCtrl>;
    return *s;
}

}  // namespace

std::shared_ptr<QVWndMainFrameCtrl> QVWndMainFrameCtrl::instance() {
    QV_ASSERT_MAIN_THREAD();
    if (!shared()) shared().reset(new QVWndMainFrameCtrl);
    return shared();
}

bool QVWndMainFrameCtrl::exists() {
    return shared() != nullptr;
}

void QVWndMainFrameCtrl::destroyMainFrame() {
    QV_ASSERT_MAIN_THREAD();
    if (!shared()) return;
    shared()->close();
    // Widgets of the window may be on the stack (a menu item, a button).
    auto gone = std::move(shared());
    platform::runloop::post([gone] {});
}

void QVWndMainFrameCtrl::installHooks() {
    auto& hooks = app::login::meetingWindowHooks();
    hooks.enterMeetingRoom = [] {
        auto w = instance();
        w->initAction();
        w->showQVWindow();
        if (w->meetingRoomActionAdaptor) w->meetingRoomActionAdaptor->startMeetingRoom();
    };
    hooks.quitMeetingRoom = [] {
        if (!exists()) return;
        instance()->quitMeetingRoom();
        destroyMainFrame();
    };
    hooks.window = []() -> QWidget* { return exists() ? instance()->window() : nullptr; };
    hooks.languageChanged = [] { instance()->languageChanged(); };
}

QVWndMainFrameCtrl::QVWndMainFrameCtrl() : QVWindowController("QVWndMainFrame") {
    lab_RoomName = outlet<QLabel>("lab_RoomName");
    lab_Users = outlet<QLabel>("lab_Users");
    list_Users = outlet<QListWidget>("list_Users");
    btn_Quit = outlet<QPushButton>("btn_Quit");
    addAction("onQuit:", [this](QObject*) { performClose(); });
    windowDidLoad();
}

void QVWndMainFrameCtrl::windowDidLoad() {
    menuBar = new QMenuBar(window());
    menuBar->setObjectName("menuBar");
    if (auto* layout = window()->layout()) layout->setMenuBar(menuBar);
    if (auto* menu = app::QVMainMenuController::instance()) {
        menu->attachTo(menuBar);
        QObject::disconnect(menu->menuItem_Quit, &QAction::triggered, nullptr, nullptr);
        QObject::connect(menu->menuItem_Quit, &QAction::triggered, window(), [this] { performClose(); });
    }
}

void QVWndMainFrameCtrl::initAction() {
    QV_ASSERT_MAIN_THREAD();
    left_ = false;
    if (!meetingRoomActionAdaptor)
        meetingRoomActionAdaptor = std::make_shared<MeetingRoomStateAdaptor>(weak_from_this());
    else
        meetingRoomActionAdaptor->setUICallback(weak_from_this());
    if (auto* menu = app::QVMainMenuController::instance()) {
        menu->setEnabledMeetingMenu(false);
        menu->setEnabledLayoutMenu(false);
    }
}

void QVWndMainFrameCtrl::languageChanged() {
    if (btn_Quit) btn_Quit->setText(q(text("mainframeWnd_btn_Quit")));
    auto room = std::make_shared<RoomInfoObj>();
    const bool known = ConfDataContainerAdaptor::getInstance()->getCurrentRoomInfo(room);
    window()->setWindowTitle(q(text("MainTitle") + (known ? " — " + room->strRoomName : std::string())));
    if (lab_RoomName)
        lab_RoomName->setText(known ? q(app::QVCommonString::formatStringByKey(
                                          "mainframeWnd_lab_RoomTitle",
                                          {room->strRoomName, static_cast<int64_t>(room->dwRoomID)}))
                                    : QString());
    refreshUsers();
}

void QVWndMainFrameCtrl::onAfterShowWindow() {
    languageChanged();
    users.clear();
    refreshUsers();
}

void QVWndMainFrameCtrl::refreshUsers() {
    if (!list_Users) return;
    list_Users->clear();
    auto self = std::make_shared<RoomUserInfoObj>();
    auto mgr = ConfDataContainerAdaptor::getInstance()->userMgr;
    const bool haveSelf = mgr && mgr->getLocalUser(self) && self->dwUserID != 0;
    if (haveSelf && !users.count(self->dwUserID))
        users[self->dwUserID] = self->strNickName.empty() ? self->strUserName : self->strNickName;
    for (const auto& [id, name] : users)
        list_Users->addItem(haveSelf && id == self->dwUserID
                                ? q(app::QVCommonString::formatStringByKey("mainframeWnd_lab_Myself", {name}))
                                : q(name));
    if (lab_Users)
        lab_Users->setText(q(app::QVCommonString::formatStringByKey("mainframeWnd_lab_UserCount",
                                                                    {static_cast<int64_t>(users.size())})));
}

void QVWndMainFrameCtrl::OnUserEnter(const RoomUserInfoObjPtr& user) {
    if (!user) return;
    users[user->dwUserID] = user->strNickName.empty() ? user->strUserName : user->strNickName;
    refreshUsers();
}

void QVWndMainFrameCtrl::OnUserLeave(uint64_t userID) {
    users.erase(userID);
    refreshUsers();
}

void QVWndMainFrameCtrl::quitMeetingRoom() {
    if (left_) return;
    left_ = true;
    if (meetingRoomActionAdaptor) meetingRoomActionAdaptor->exitMeetingRoom();
}

void QVWndMainFrameCtrl::terminateMeetingRoom() {
    close();
    ConfDataContainerAdaptor::getInstance()->releaseDataContainer();
    platform::ui::Application::terminate(0);
}

bool QVWndMainFrameCtrl::windowShouldClose() {
    quitMeetingRoom();
    terminateMeetingRoom();
    return true;
}

void QVWndMainFrameCtrl::endWithMessage(const std::string& message) {
    // The core has closed the sessions already: tell the user, then end
    // (releasing the core, so that logs and settings are written out).
    left_ = true;
    platform::ui::Alert alert;
    alert.addButtonWithTitle(text("Common_String_Ok"));
    alert.setInformativeText(message);
    alert.setAlertStyle(platform::ui::Alert::Style::Warning);
    alert.runModal();
    terminateMeetingRoom();
}

void QVWndMainFrameCtrl::OnUserKicked(uint64_t) {
    endWithMessage(text("mainframeWnd_roomMsg_beRemoved"));
}

void QVWndMainFrameCtrl::OnCloseRoom(int64_t) {
    endWithMessage(text("mainframeWnd_roomMsg_beClosed"));
}

void QVWndMainFrameCtrl::OnSessionClosed(uint64_t) {
    // The room session is gone: enter the room again from the start-up
    // window in reconnect mode.
    close();
    if (meetingRoomActionAdaptor) meetingRoomActionAdaptor->resetMeetingRoom();
    auto startup = app::login::QVWndStartupRoomCtrl::instance();
    startup->initAction();
    startup->setIsReconnectModel(true);
    if (startup->startupRoomActionAdaptor) startup->startupRoomActionAdaptor->StartupMeetingRoom();
    startup->showQVWindow();
}

}  // namespace mainframe
