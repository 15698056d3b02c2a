/*
 * Runs the login window, where the user signs in with an account or enters a room by number and
 * nickname. onLogin checks the fields, copies them into loginParam and the data container's cache,
 * then either goes straight to the start-up window or asks loginServerAction for the update check,
 * the login and finally OnActionResult. A meeting link enters through onLoginWithParam, which
 * prepares a separate copy in pendingLaunch_ and marks it with urlLoginPending until the user
 * signs in, confirms it or the window is shown afresh. initAction must run before a login, and a
 * link has to be handed over after onAfterShowWindow, because that method discards a pending
 * launch.
 */
#include "app/Login/QVWndLoginCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "app/Login/LoginInput.h"
#include "app/Login/QVWndSelectRoomCtrl.h"
#include "app/Login/QVWndStartupRoomCtrl.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"
#include "app/UIWidget/QVLoading.h"
#include "app/UIWidget/QVTextControls.h"
#include "app/UIWidget/QVTitlebars.h"
#include "app/UIWidget/SheetAlerts.h"
#include "platform/runloop/MainThread.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/KeyButtons.h"
#include "platform/ui/Modal.h"
#include "platform/ui/ViewGeometry.h"
#include "platform/ui/Workspace.h"

namespace app::login {

namespace {

std::string text(const std::string& key) {
    return QVCommonString::getCommonStringByKey(key);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string s(const QString& t) {
    return t.toStdString();
}

ConfDataContainerAdaptor* container() {
    return ConfDataContainerAdaptor::getInstance();
}

}  // namespace

// The object is owned by a shared_ptr from the start because initAction hands out weak_from_this.
std::shared_ptr<QVWndLoginCtrl> QVWndLoginCtrl::instance() {
    QV_ASSERT_MAIN_THREAD();
    // Never destroyed: windows must not outlive the application object.
    static auto* s_instance = new std::shared_ptr<QVWndLoginCtrl>(new QVWndLoginCtrl);
    return *s_instance;
}

// Looks up the controls by name and binds the actions. Registering the object as a delegate waits
// for initAction, since weak_from_this gives nothing inside a constructor.
QVWndLoginCtrl::QVWndLoginCtrl() : QVWindowController("QVWndLogin") {
    // awakeFromNib
    isDisplayServerAddress = true;
    switch_Btn = outlet<uiwidget::QVSwitchCtrl>("switch_Btn");
    cmb_User = outlet<uiwidget::QVComboBox>("cmb_User");
    edit_Psd = outlet<uiwidget::QVPsdTextEdit>("edit_Psd");
    cmb_NickName = outlet<uiwidget::QVComboBox>("cmb_NickName");
    edit_RoomID = outlet<uiwidget::QVTextEdit>("edit_RoomID");
    btn_RememberPsd = outlet<QCheckBox>("btn_RememberPsd");
    btn_Login = outlet<uiwidget::QV4StateButton>("btn_Login");
    btn_NetSet = outlet<QAbstractButton>("btn_NetSet");
    btn_OnlineHelp = outlet<QAbstractButton>("btn_OnlineHelp");
    view_Login = outlet<QWidget>("view_Login");
    view_Load = outlet<QWidget>("view_Load");
    imgView_Image = outlet<QLabel>("imgView_Image");
    load_Load = outlet<uiwidget::QVLoading>("load_Load");
    lab_LoadState = outlet<QLabel>("lab_LoadState");
    wnd_SetLogin = outlet<QWidget>("wnd_SetLogin");
    btn_CustomServer = outlet<QCheckBox>("btn_CustomServer");
    lab_SrvAddress = outlet<QLabel>("lab_SrvAddress");
    lab_Port = outlet<QLabel>("lab_Port");
    cmb_SrvAddress = outlet<QComboBox>("cmb_SrvAddress");
    edit_Port = outlet<QLineEdit>("edit_Port");
    btn_Cancel = outlet<QPushButton>("btn_Cancel");
    btn_Save = outlet<QPushButton>("btn_Save");
    lab_Product = outlet<QLabel>("lab_Product");
    addAction("onLogin:", [this](QObject*) { onLogin(); });
    addAction("onNetSet:", [this](QObject*) { onNetSet(); });
    addAction("onOnlineHelp:", [this](QObject*) { onOnlineHelp(); });
    addAction("onSetServerAddr:", [this](QObject*) { onSetServerAddr(); });
    addAction("onSetLoginOk:", [this](QObject*) { onSetLoginOk(); });
    addAction("onSetLoginCancel:", [this](QObject*) { onSetLoginCancel(); });
    // Comes last because it works on the outlets fetched above.
    windowDidLoad();
}

void QVWndLoginCtrl::windowDidLoad() {
    if (auto* w = dynamic_cast<uiwidget::QVWndImageTitlebarBase*>(window()))
        w->setTitlebarImage(platform::ui::imageNamed("img-login-titlebar"));
    if (imgView_Image) imgView_Image->setPixmap(platform::ui::imageNamed("img-login-banner"));
    if (switch_Btn) {
        const char* sides[] = {"left", "right"};
        // The order sets the index: left becomes item 0, the account side, and right item 1, the
        // room side, as onActive and activeMode expect.
        for (const char* side : sides) {
            uiwidget::QVSwitchButtonItem* item = switch_Btn->addItem(199);
            if (!item) continue;
            item->setItemDelegate(switch_Btn);
            item->setTextColor(QColor(76, 86, 100), QColor(59, 153, 252));
            const std::string base = std::string("img-login-switch-") + side + "-";
            item->setImage(platform::ui::imageNamed(base + "normal"), platform::ui::imageNamed(base + "hot"),
                           platform::ui::imageNamed(base + "active"));
        }
    }
    for (uiwidget::QVComboBox* c : {cmb_User, cmb_NickName}) {
        if (!c) continue;
        c->resize(264, 42);
        c->setBorderColor(QColor(101, 111, 129));
    }
    if (edit_Psd) edit_Psd->setBorderColor(QColor(172, 178, 185));
    if (edit_RoomID) edit_RoomID->setBorderColor(QColor(172, 178, 185));
    if (btn_Login) {
        btn_Login->setImages(platform::ui::imageNamed("img-login-loginbtn-normal"),
                             platform::ui::imageNamed("img-login-loginbtn-hot"),
                             platform::ui::imageNamed("img-login-loginbtn-press"),
                             platform::ui::imageNamed("img-login-loginbtn-disable"));
        btn_Login->setTitleColor(QColor(255, 255, 255), QColor(230, 240, 250));
    }
    if (btn_Save) btn_Save->setDefault(true);
    platform::ui::setDefaultButton(window(), btn_Login);
    platform::ui::setDefaultButton(wnd_SetLogin, btn_Save);
    platform::ui::setCancelButton(wnd_SetLogin, btn_Cancel);
    // The same five characters that checkServerPort allows.
    if (edit_Port) edit_Port->setMaxLength(5);
    // Created even without a config, since the other methods use loginParam without testing it.
    loginParam = std::make_shared<LoginParamObj>();
    if (auto c = config()) c->ReadLoginParam(loginParam);
}

// May be null, so callers test the result before they read from it.
std::shared_ptr<ConfConfigAdaptor> QVWndLoginCtrl::config() const {
    return container()->config;
}

// Never null: without a config the caller gets a default object. The config is read again on each
// call, so changes to the answer stay with the caller.
std::shared_ptr<ClientConfigObj> QVWndLoginCtrl::readClientConfig() {
    auto cfg = std::make_shared<ClientConfigObj>();
    if (auto c = config()) c->ReadClientConfig(cfg);
    return cfg;
}

// The first call creates the login action and registers for the switch's events. Later calls keep
// that action, but stop a login still under way and register this window as its receiver again.
void QVWndLoginCtrl::initAction() {
    QV_ASSERT_MAIN_THREAD();
    // Without the switch loginServerAction stays null, one reason why its users test it.
    if (!switch_Btn) return;
    if (!loginServerAction) {
        loginServerAction = std::make_shared<LoginStateAdaptor>(weak_from_this());
        switch_Btn->setCtrlDelegate(weak_from_this());
        return;
    }
    loginServerAction->cancelLogin();
    loginServerAction->setUICallback(weak_from_this());
}

// Sets the visible texts anew from the string table, so it can be called again after each change
// of language.
void QVWndLoginCtrl::languageChanged() {
    window()->setWindowTitle(q(text("MainTitle")));
    if (switch_Btn) {
        switch_Btn->setTitle(0, text("loginWnd_switch_Left"));
        switch_Btn->setTitle(1, text("loginWnd_switch_Right"));
    }
    if (cmb_User) cmb_User->lineEdit()->setPlaceholderText(q(text("loginWnd_cmb_User")));
    if (edit_Psd) edit_Psd->setPlaceholderString(text("loginWnd_edit_Psd"));
    if (cmb_NickName) cmb_NickName->lineEdit()->setPlaceholderText(q(text("loginWnd_edit_NickName")));
    if (edit_RoomID) edit_RoomID->setPlaceholderText(q(text("loginWnd_cmb_Room")));
    if (btn_RememberPsd) btn_RememberPsd->setText(q(text("loginWnd_btn_RememberPsd")));
    if (btn_Login) btn_Login->setTitle(text("loginWnd_btn_Login"));
    if (btn_NetSet) btn_NetSet->setText(q(text("loginWnd_btn_NetSet")));
    if (btn_OnlineHelp) btn_OnlineHelp->setText(q(text("loginWnd_btn_OnlineHelp")));
    if (btn_CustomServer) btn_CustomServer->setText(q(text("loginWnd_btn_CustomServer")));
    if (btn_Cancel) btn_Cancel->setText(q(text("loginWnd_btn_Cancel")));
    if (btn_Save) btn_Save->setText(q(text("loginWnd_btn_Save")));
    if (lab_SrvAddress) lab_SrvAddress->setText(q(text("loginWnd_lab_SrvAddress")));
    if (lab_Port) lab_Port->setText(q(text("loginWnd_lab_Port")));
    if (lab_LoadState) lab_LoadState->setText(q(text("loginWnd_lab_LoadState")));
    if (lab_Product) lab_Product->setText(q(text("MainTitle")));
    if (wnd_SetLogin) wnd_SetLogin->setWindowTitle(q(text("loginWnd_btn_NetSet")));
    // This one is a setting kept in the string table, not a text. It decides whether
    // onAfterShowWindow lists the default servers and whether saveLoginParamConfig takes them out
    // again.
    isDisplayServerAddress = textIntValue(text("DisplayServerAddress")) != 0;
}

// Index 1 is room entry and any other index the account side; the two groups of fields are never
// shown together.
void QVWndLoginCtrl::onActive(std::int64_t index) {
    const bool room = index == 1;
    if (btn_RememberPsd) btn_RememberPsd->setVisible(!room);
    if (cmb_User) cmb_User->setVisible(!room);
    if (edit_Psd) edit_Psd->setVisible(!room);
    if (cmb_NickName) cmb_NickName->setVisible(room);
    if (edit_RoomID) edit_RoomID->setVisible(room);
}

// Without a switch the window counts as being on the account side.
int QVWndLoginCtrl::activeMode() const {
    return switch_Btn ? static_cast<int>(switch_Btn->ActiveIndex()) : 0;
}

// isHidden asks for the view's own state, so the answer does not depend on whether the window
// around it is on screen.
bool QVWndLoginCtrl::isLoading() const {
    return view_Load && !view_Load->isHidden();
}

// Clearing and refilling an editable combo box changes its edit text, so the text is saved and put
// back. Signals are blocked meanwhile, so listeners do not take the passing values for user input.
void QVWndLoginCtrl::reloadCombo(QComboBox* combo, const std::vector<std::string>& items) {
    if (!combo) return;
    const QString current = combo->currentText();
    combo->blockSignals(true);
    combo->clear();
    for (const std::string& i : items) combo->addItem(q(i));
    combo->setEditText(current);
    combo->blockSignals(false);
}

// Fills the window from loginParam each time it is shown, and starts from a clean state: no
// loading view and no pending launch.
void QVWndLoginCtrl::onAfterShowWindow() {
    showLoadingView(false);
    urlLoginPending = false;
    pendingLaunch_.reset();
    // The room fields start hidden; onActive brings them up when the room side is chosen.
    if (cmb_NickName) cmb_NickName->hide();
    if (edit_RoomID) edit_RoomID->hide();
    if (switch_Btn) switch_Btn->setActive(loginParam->bLoginWithUnRegister ? 1 : 0);
    if (btn_RememberPsd) btn_RememberPsd->setChecked(loginParam->bSaveUserPassword != 0);
    // The password field is emptied when the password is not to be remembered, so nothing typed
    // earlier stays in it.
    if (edit_Psd) edit_Psd->setStringValue(loginParam->bSaveUserPassword ? loginParam->strUserPassword : "");
    reloadCombo(cmb_User, loginParam->lsUserName);
    if (cmb_User) cmb_User->setEditText(q(loginParam->strLastUserName));
    reloadCombo(cmb_NickName, loginParam->lsNickName);
    if (cmb_NickName) cmb_NickName->setEditText(q(loginParam->strLastNickName));
    // Room number 0 means no room, and the field is then left alone.
    if (edit_RoomID && loginParam->dwLoginRoomID != 0)
        edit_RoomID->setText(QString::number(static_cast<qulonglong>(loginParam->dwLoginRoomID)));

    auto client = readClientConfig();
    // The default servers are mixed into the history only so that the list shows them;
    // saveLoginParamConfig removes them before the history is cached. SIZE_MAX lifts the usual
    // limit of ten, which would otherwise push out the user's own entries.
    if (!client->lsDefServer.empty() && isDisplayServerAddress) {
        for (const std::string& srv : client->lsDefServer)
            addToHistory(loginParam->lsServerAddr, srv, SIZE_MAX);
    }
    // Without default servers there is nothing to switch back to, so the box is locked. The last
    // step of this method unlocks it when the history is empty too.
    if (btn_CustomServer) btn_CustomServer->setEnabled(!client->lsDefServer.empty());
    reloadCombo(cmb_SrvAddress, loginParam->lsServerAddr);
    if (!loginParam->strLastServerAddr.empty()) {
        if (cmb_SrvAddress) cmb_SrvAddress->setEditText(q(loginParam->strLastServerAddr));
        addToHistory(loginParam->lsServerAddr, loginParam->strLastServerAddr, SIZE_MAX);
    }
    auto oem = std::make_shared<tagOEMInfoObj>();
    QVCommonString::readOemInfo(*oem);
    // The help button needs a service link that can be opened, so it is hidden unless the link
    // contains "http".
    if (btn_OnlineHelp) btn_OnlineHelp->setVisible(oem->sServiceLink.find("http") != std::string::npos);
    if (btn_CustomServer) btn_CustomServer->setChecked(loginParam->bSetServerAddr != 0);
    onSetServerAddr();
    auto net = std::make_shared<NetworkParamObj>();
    if (auto c = config()) c->ReadNetParam(net);
    if (edit_Port) edit_Port->setText(QString::number(static_cast<qulonglong>(net->dwServerPort)));
    // Loaded a second time because the last used server may have joined the history since the
    // first load; reloadCombo keeps the address already shown.
    reloadCombo(cmb_SrvAddress, loginParam->lsServerAddr);
    // With neither default nor remembered servers no login is possible, so the server sheet opens
    // at once.
    if (client->lsDefServer.empty() && loginParam->lsServerAddr.empty()) {
        loginParam->bSetServerAddr = 1;
        // Without a server anywhere the user must type one: the box is
        // usable and on, so the sheet's fields are too.
        if (btn_CustomServer) {
            btn_CustomServer->setEnabled(true);
            btn_CustomServer->setChecked(true);
        }
        onSetServerAddr();
        onNetSet();
    }
}

// Called by the user's click and by code that has just set the box, to keep both fields in step
// with it. A missing box counts as off.
void QVWndLoginCtrl::onSetServerAddr() {
    const bool on = btn_CustomServer && btn_CustomServer->isChecked();
    if (cmb_SrvAddress) cmb_SrvAddress->setEnabled(on);
    if (edit_Port) edit_Port->setEnabled(on);
}

// Opens the server sheet after noting the box, address and port as they stand, which is what
// onSetLoginCancel restores. The list is reloaded first, so the address noted is the one the sheet
// shows.
void QVWndLoginCtrl::onNetSet() {
    if (!wnd_SetLogin) return;
    reloadCombo(cmb_SrvAddress, loginParam->lsServerAddr);
    b_isCustomAddress = btn_CustomServer && btn_CustomServer->isChecked();
    str_SrvAddress = cmb_SrvAddress ? s(cmb_SrvAddress->currentText()) : "";
    str_SrvPort = edit_Port ? s(edit_Port->text()) : "";
    beginSheet(wnd_SetLogin, [](int) {});
}

// Accepts the sheet. The values stay in its fields, from where saveLoginParamConfig takes them at
// the next sign-in; only the history in loginParam changes here.
void QVWndLoginCtrl::onSetLoginOk() {
    // With the custom server off the fields are disabled, so their content is not checked.
    if (!btn_CustomServer || !btn_CustomServer->isChecked()) {
        platform::ui::endSheet(wnd_SetLogin);
        return;
    }
    // Stripped before the check, so that the field and the history get the same address that was
    // checked.
    const std::string address = login::withoutTrailingLineFeeds(s(cmb_SrvAddress->currentText()));
    std::string key = checkServerAddress(address);
    // The port is looked at only when the address is in order, so one message appears at a time.
    if (key.empty()) key = checkServerPort(s(edit_Port->text()));
    if (!key.empty()) {
        // Shown on the sheet itself, which stays open with the user's input.
        showMsg(text(key), wnd_SetLogin);
        return;
    }
    cmb_SrvAddress->setEditText(q(address));
    edit_Port->setText(q(login::withoutTrailingLineFeeds(s(edit_Port->text()))));
    addToHistory(loginParam->lsServerAddr, address, SIZE_MAX);
    platform::ui::endSheet(wnd_SetLogin);
}

// Puts back the three values noted by onNetSet, and the enabled state that follows from the box.
void QVWndLoginCtrl::onSetLoginCancel() {
    if (btn_CustomServer) btn_CustomServer->setChecked(b_isCustomAddress);
    if (cmb_SrvAddress) {
        cmb_SrvAddress->setEnabled(b_isCustomAddress);
        cmb_SrvAddress->setEditText(q(str_SrvAddress));
    }
    if (edit_Port) {
        edit_Port->setEnabled(b_isCustomAddress);
        edit_Port->setText(q(str_SrvPort));
    }
    platform::ui::endSheet(wnd_SetLogin);
}

// Changes only the vertical position, to that of the banner image; without a banner the proposal
// stands.
Rect QVWndLoginCtrl::willPositionSheet(const Rect& proposed) const {
    Rect r = proposed;
    if (imgView_Image) r.y = platform::ui::frame(imgView_Image).y;
    return r;
}

// The order matters: the fields are checked first, then a pending launch is merged in, then the
// fields are saved over it, so what the user sees wins over the link where both have a value.
void QVWndLoginCtrl::onLogin() {
    // What signs in is what the fields show once a completion the user did
    // not take is gone.
    for (uiwidget::QVComboBox* c : {cmb_User, cmb_NickName})
        if (c) c->dropOfferedCompletion();
    // Nothing has changed in the launch state yet, so after a refused input the next try still
    // knows the link's room.
    if (!checkLoginParam()) return;
    showLoadingView(true);
    // A login the user starts after a launch filled the window keeps the
    // launch's room; any other clears it.
    loginParam->bRunFromCmdLine = urlLoginPending ? 1 : 0;
    // Brings over what the fields do not show, such as the room password. On the account side
    // saveLoginParamConfig then replaces the password with the one in the field.
    if (urlLoginPending && pendingLaunch_) {
        loginParam->strRoomPassword = pendingLaunch_->strRoomPassword;
        // On the room side the number comes from the field instead, which the user may have
        // edited.
        if (activeMode() == 0) loginParam->dwLoginRoomID = pendingLaunch_->dwLoginRoomID;
        loginParam->lsServerAddr = pendingLaunch_->lsServerAddr;
        loginParam->strUserPassword = pendingLaunch_->strUserPassword;
    }
    // The launch is used up here, so a further sign-in counts as an ordinary one.
    urlLoginPending = false;
    pendingLaunch_.reset();
    saveLoginParamConfig();
    // Room entry needs no account, so it skips the update check and the login and goes directly to
    // the start-up window. An account login continues in OnNotNeedUpdate or the update prompt.
    if (loginParam->bLoginWithUnRegister) {
        enterStartUpRoom();
        return;
    }
    if (loginServerAction) loginServerAction->checkNeedUpdate();
}

// Checks the fields of the active side, shows the first failure and answers whether the login may
// go on. Names that pass join their history here, before anything has been sent.
bool QVWndLoginCtrl::checkLoginParam() {
    std::string key;
    if (activeMode() == 1) {
        const std::string room = edit_RoomID ? s(edit_RoomID->text()) : "";
        const std::string nick = cmb_NickName ? s(cmb_NickName->currentText()) : "";
        key = checkRoomNumber(room);
        if (key.empty()) key = checkNickName(nick);
        if (key.empty()) addToHistory(loginParam->lsNickName, nick);
    } else {
        const std::string user = cmb_User ? s(cmb_User->currentText()) : "";
        key = checkUserName(user);
        if (key.empty()) {
            // Added as soon as the name passes, even if the password check after it fails. It is
            // trimmed, as saveLoginParamConfig stores it, so " anna" and "anna" make one entry.
            addToHistory(loginParam->lsUserName, trimBlanks(user));
            key = checkPassword(edit_Psd ? edit_Psd->stringValue() : "");
        }
    }
    if (!key.empty()) {
        showMsg(text(key), window());
        return false;
    }
    auto client = readClientConfig();
    // Correct input is not enough without a server: the server sheet opens, and the user has to
    // press the button again after filling it.
    if (client->lsDefServer.empty() && loginParam->lsServerAddr.empty()) {
        onNetSet();
        return false;
    }
    return true;
}

// Copies the fields into loginParam and both into the container's caches. It relies on
// checkLoginParam having passed, and writes only the active side's values, so the other side's
// last name remains.
void QVWndLoginCtrl::saveLoginParamConfig() {
    const bool room = activeMode() == 1;
    // 2 stands for room entry and 1 for an account, the same values onLoginWithParam uses.
    loginParam->nUserLoginType = room ? 2 : 1;
    if (!room) {
        loginParam->strLastUserName = trimBlanks(s(cmb_User->currentText()));
        loginParam->bSaveUserPassword = btn_RememberPsd && btn_RememberPsd->isChecked();
        loginParam->strUserPassword = edit_Psd->stringValue();
    } else {
        loginParam->dwLoginRoomID = roomNumberValue(s(edit_RoomID->text()));
        loginParam->strLastNickName = s(cmb_NickName->currentText());
        container()->setCurrentRoomInfo(loginParam->dwLoginRoomID);
    }
    loginParam->bLoginWithUnRegister = room;
    loginParam->bSetServerAddr = btn_CustomServer && btn_CustomServer->isChecked();
    loginParam->strLastServerAddr = cmb_SrvAddress ? s(cmb_SrvAddress->currentText()) : "";
    // Undoes the mixing done by onAfterShowWindow, and must happen before the cache is set: a
    // history of a, b, c with b as a default server is cached as a, c.
    if (isDisplayServerAddress) {
        auto client = readClientConfig();
        auto& h = loginParam->lsServerAddr;
        for (const std::string& srv : client->lsDefServer) std::erase(h, srv);
    }
    container()->setLoginParamToCache(loginParam);
    // Read first so that the other network settings keep their stored values; only the port and
    // its switch are replaced.
    auto net = std::make_shared<NetworkParamObj>();
    if (auto c = config()) c->ReadNetParam(net);
    net->bSetServerPort = loginParam->bSetServerAddr;
    // A negative number would turn into a huge one in the unsigned field, so it is raised to 0; a
    // missing field gives 0 as well.
    net->dwServerPort =
        edit_Port ? static_cast<uint64_t>(std::max(0, textIntValue(s(edit_Port->text())))) : 0;
    container()->setLoginNetworkParamToCache(net);
}

// The login view and the loading view take each other's place, so the fields are out of reach
// while a login runs.
void QVWndLoginCtrl::showLoadingView(bool loading) {
    if (load_Load) loading ? load_Load->startLoading() : load_Load->stopLoading();
    if (view_Login) view_Login->setVisible(!loading);
    if (view_Load) view_Load->setVisible(loading);
}

// Only messages on the main window are lined up with the banner; on the server sheet the default
// position applies.
void QVWndLoginCtrl::showMsg(const std::string& message, QWidget* parentWnd) {
    uiwidget::showMessageSheet(parentWnd, message, {},
                               parentWnd == window() ? platform::ui::SheetPositioner([this](const Rect& r) {
                                   return willPositionSheet(r);
                               })
                                                     : platform::ui::SheetPositioner());
}

// The login is cancelled before the message appears, and the fields are back behind it, so the
// user can correct them and try again.
void QVWndLoginCtrl::showErrorByErrorCode(bool custom, int64_t errorCode) {
    if (loginServerAction) loginServerAction->cancelLogin();
    showLoadingView(false);
    showMsg(QVCommonString::getErrorMsgStringByErrorCode(custom, errorCode), window());
}

// The same return to the fields as after an error, but without a message.
void QVWndLoginCtrl::quitLogin() {
    if (loginServerAction) loginServerAction->cancelLogin();
    showLoadingView(false);
}

// Closing the login window ends the application. The login is stopped before the data container is
// released, and the application ends last.
bool QVWndLoginCtrl::windowShouldClose() {
    if (loginServerAction) loginServerAction->cancelLogin();
    container()->releaseDataContainer();
    platform::ui::Application::terminate(0);
    return true;
}

void QVWndLoginCtrl::onOnlineHelp() {
    auto oem = std::make_shared<tagOEMInfoObj>();
    QVCommonString::readOemInfo(*oem);
    if (!oem->sServiceLink.empty()) platform::ui::openURL(oem->sServiceLink);
}

// ---- the login state ----

BOOL QVWndLoginCtrl::OnNotNeedUpdate() {
    // Second stage of an account login, begun only once the update check is settled. The prompt's
    // "later" answer comes through here too.
    if (loginServerAction) loginServerAction->loginServer();
    return 1;
}

// The login waits while the prompt is up: it goes on through OnNotNeedUpdate on "later", and is
// cancelled once a link was opened.
BOOL QVWndLoginCtrl::OnNeedUpdate_updataVersion_downloadUrl(BOOL mustUpdate, std::string& updataVersion,
                                                            std::vector<std::string>& downloadUrl) {
    // Without a config the prefix stays empty, and the prompt then treats no link as a store link.
    std::string prefix;
    if (auto c = config()) c->ReadAppCustomParam("AppStoreLinkPrefix", prefix);
    updatePrompt.show(
        window(), mustUpdate != 0, updataVersion, downloadUrl, prefix,
        [this](bool must) {
            // A mandatory update ends the application; after an optional
            // one the user may still sign in with this version.
            if (must) {
                // The same order as in windowShouldClose, with the window closed in between.
                if (loginServerAction) loginServerAction->cancelLogin();
                close();
                container()->releaseDataContainer();
                platform::ui::Application::terminate(0);
                return;
            }
            quitLogin();
        },
        [this] { OnNotNeedUpdate(); }, [this](const Rect& r) { return willPositionSheet(r); });
    return 0;
}

// Last stage of an account login; 0 is success, and any other result is the error code to show.
void QVWndLoginCtrl::OnActionResult(int64_t result) {
    if (result != 0) {
        showErrorByErrorCode(false, result);
        return;
    }
    onLoginOK();
    // The cached login data is written to the config only after the server accepted it, so a
    // failed attempt is not remembered.
    container()->saveLoginInfoCacheToConfigOnLoginAction();
    // A room number alone is not enough, as loginParam may still hold one from an earlier sign-in.
    // With room 5 left over and no launch the room list opens; with a launch to room 5 the
    // start-up window does.
    if (loginParam->bLoginWithUnRegister || (loginParam->bRunFromCmdLine && loginParam->dwLoginRoomID != 0))
        enterStartUpRoom();
    else
        enterSelectRoom();
}

// Reported as custom code 1, and a failed creation below as custom code 2, so both cancel the
// login and bring the fields back like any other error.
void QVWndLoginCtrl::OnSessionClosed() {
    showErrorByErrorCode(true, 1);
}

void QVWndLoginCtrl::OnSessionCreateFailed() {
    showErrorByErrorCode(true, 2);
}

void QVWndLoginCtrl::onLoginOK() {
    close();
}

// The window is shown before its action starts, so the room list has a window to report to.
void QVWndLoginCtrl::enterSelectRoom() {
    auto select = QVWndSelectRoomCtrl::instance();
    select->initAction();
    select->showQVWindow();
    if (select->selectRoomActionAdaptor) select->selectRoomActionAdaptor->StartSelectRoom();
}

// Closes the login window itself, because room entry and a confirmed link arrive here without
// passing through OnActionResult. After an account login the window is closed already.
void QVWndLoginCtrl::enterStartUpRoom() {
    onLoginOK();
    auto startup = QVWndStartupRoomCtrl::instance();
    startup->initAction();
    startup->setIsReconnectModel(false);
    startup->showQVWindow();
    if (startup->startupRoomActionAdaptor) startup->startupRoomActionAdaptor->StartupMeetingRoom();
}

// ---- launch with parameters ----

void QVWndLoginCtrl::onLoginWithParam(const UrlLoginParam& param, bool askWithSheet) {
    // The link is checked as a whole before any field is touched, so a refused one leaves the
    // window as it was. The trace names the message key and none of the link's values.
    const std::string refused = checkUrlLoginParam(param);
    if (!refused.empty()) {
        QVLogAdaptor::Trace("login: a launch with parameters was refused (%s)", refused.c_str());
        showMsg(text(refused), window());
        return;
    }
    QVLogAdaptor::Trace("login: the window takes a meeting link's parameters");
    const bool room = param.loginKind != 0;
    if (switch_Btn) switch_Btn->setActive(room ? 1 : 0);
    if (room) {
        edit_RoomID->setText(q(param.roomID));
        cmb_NickName->setEditText(q(param.nickName));
    } else {
        cmb_User->setEditText(q(param.userName));
        edit_Psd->setStringValue(param.userPwd);
    }
    auto client = readClientConfig();
    // Stored credentials go only to servers the user configured or used.
    const bool knownServer = param.svrAddress.empty() || contains(client->lsDefServer, param.svrAddress) ||
                             contains(loginParam->lsServerAddr, param.svrAddress);
    // A link that names a server switches the custom server on, even where the box was locked. One
    // that names none leaves the user's server settings alone.
    if (!param.svrAddress.empty()) {
        btn_CustomServer->setEnabled(true);
        btn_CustomServer->setChecked(true);
        onSetServerAddr();
        cmb_SrvAddress->setEditText(q(param.svrAddress));
        // Port 0 means the link gave none, so the port already shown is kept.
        if (param.svrPort != 0) edit_Port->setText(QString::number(param.svrPort));
    }
    // The launch works on a copy: the window's parameters and histories
    // take its values only once the user confirmed.
    auto launch = std::make_shared<LoginParamObj>(*loginParam);
    launch->bRunFromCmdLine = 1;
    launch->nUserLoginType = room ? 2 : 1;
    // Values the link leaves out keep what the copy took from the window's parameters.
    if (!param.userName.empty()) launch->strLastUserName = param.userName;
    // With a known server and no password in the link, the stored password is used. With an
    // unknown server only the link's own password counts, even if it is empty.
    if (!param.userPwd.empty() || !knownServer) launch->strUserPassword = param.userPwd;
    // The field has to follow, since a later sign-in by button reads the password from there and
    // would send the remembered one.
    if (!knownServer && edit_Psd) edit_Psd->setStringValue(param.userPwd);
    if (!param.nickName.empty()) launch->strLastNickName = param.nickName;
    if (!param.roomID.empty()) {
        launch->dwLoginRoomID = roomNumberValue(param.roomID);
        container()->setCurrentRoomInfo(launch->dwLoginRoomID);
    } else if (!room) {
        // An account link without a room leads to the room list, never into
        // the room of an earlier sign-in.
        launch->dwLoginRoomID = 0;
    }
    // Set even when the link has none, so the password of an earlier room is not carried over.
    launch->strRoomPassword = param.roomPwd;
    launch->bLoginWithUnRegister = room;
    launch->bSetServerAddr = btn_CustomServer->isChecked();
    launch->strLastServerAddr = s(cmb_SrvAddress->currentText());
    // A default server enters the history only while default servers are listed there;
    // saveLoginParamConfig removes it again.
    if (!param.svrAddress.empty() &&
        (!contains(client->lsDefServer, param.svrAddress) || isDisplayServerAddress))
        addToHistory(launch->lsServerAddr, param.svrAddress, SIZE_MAX);
    // Kept for a sign-in by button, where onLogin merges it into loginParam.
    pendingLaunch_ = launch;
    container()->setLoginParamToCache(launch);
    // As in saveLoginParamConfig, the stored settings are read first and only the port and its
    // switch change.
    auto net = std::make_shared<NetworkParamObj>();
    if (auto c = config()) c->ReadNetParam(net);
    net->bSetServerPort = launch->bSetServerAddr;
    net->dwServerPort = static_cast<uint64_t>(std::max(0, textIntValue(s(edit_Port->text()))));
    container()->setLoginNetworkParamToCache(net);
    urlLoginPending = true;
    // An account link without a usable password is not put up for confirmation. The launch stays
    // pending, so that once the password is typed onLogin still knows the link's room.
    if (!room && launch->strUserPassword.empty()) {
        // The user types the password and signs in with the button.
        showMsg(text("loginWnd_errorMsg_InputUserPsd"), window());
        return;
    }
    // Without the sheet the launch simply waits for the login button.
    if (askWithSheet) confirmUrlLogin(param, net);
}

// Names the person, the server and, if the link has one, the room, so the user sees where the
// sign-in leads. An account link with a room number gets the room wording too.
std::string QVWndLoginCtrl::describeUrlLogin(const UrlLoginParam& param) const {
    const std::string who = param.loginKind != 0 ? param.nickName : param.userName;
    const std::string where = param.loginKind != 0 || !param.roomID.empty() ? param.roomID : "";
    // A link without a server uses the one in the address field, so that one is shown.
    const std::string server = param.svrAddress.empty() ? s(cmb_SrvAddress->currentText()) : param.svrAddress;
    return where.empty()
               ? QVCommonString::formatStringByKey("loginWnd_msg_UrlLoginAccount", {who, server})
               : QVCommonString::formatStringByKey("loginWnd_msg_UrlLoginRoom", {who, where, server});
}

// Asks before a link signs in, and on consent makes the launch copy the window's own parameters.
void QVWndLoginCtrl::confirmUrlLogin(const UrlLoginParam& param,
                                     const std::shared_ptr<NetworkParamObj>& net) {
    // A confirmation answers for the link it shows: a later link takes its
    // place (and asks again), and Sign In uses the values it was shown with.
    if (auto old = std::move(urlConfirm_)) platform::ui::endSheet(old->dialog(), kUrlConfirmReplaced);
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->addButtonWithTitle(text("loginWnd_btn_Login"));
    alert->setCancelButton(alert->addButtonWithTitle(text("loginWnd_btn_Cancel")));
    alert->setMessageText(text("loginWnd_msg_UrlLoginTitle"));
    alert->setInformativeText(describeUrlLogin(param));
    alert->setAlertStyle(platform::ui::Alert::Style::Informational);
    urlConfirm_ = alert;
    // The handler keeps this very launch, since pendingLaunch_ may be replaced or cleared while
    // the sheet is open.
    const auto launch = pendingLaunch_;
    const bool hasRoom = !param.roomID.empty();
    uiwidget::beginAlertSheet(
        alert, window(),
        [this, launch, net, hasRoom, shown = alert.get()](int code) {
            // The newer link already owns urlConfirm_ and the pending state, so a replaced sheet
            // must not touch them.
            if (code == kUrlConfirmReplaced) return;
            // The pointer is only compared, so a sheet clears its own entry and not that of a
            // successor.
            if (urlConfirm_.get() == shown) urlConfirm_.reset();
            // urlLoginPending is false if the user has signed in by button or the window was shown
            // again meanwhile; the answer then comes too late and has no effect. Cancel leaves the
            // launch pending for the login button.
            if (code != platform::ui::kAlertFirstButtonReturn || !urlLoginPending || !launch) return;
            urlLoginPending = false;
            pendingLaunch_.reset();
            *loginParam = *launch;
            // The room and both caches are set again, because they may have been written since the
            // sheet was opened.
            if (hasRoom) container()->setCurrentRoomInfo(launch->dwLoginRoomID);
            container()->setLoginParamToCache(launch);
            if (net) container()->setLoginNetworkParamToCache(net);
            showLoadingView(true);
            enterStartUpRoom();
        },
        [this](const Rect& r) { return willPositionSheet(r); });
    alert->dialog()->setWindowTitle(q(text("loginWnd_msg_UrlLoginTitle")));
}

}  // namespace app::login
