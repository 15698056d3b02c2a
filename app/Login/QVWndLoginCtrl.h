// The login window: sign in by account (user name and password) or by room
// number (room number and nickname), chosen with a two-item switch; the
// input checks, the user-name, nickname and server histories, the server
// sheet, the hand-over to room selection or room start-up, and the launch
// with parameters from a URL.
//
// One shared instance (instance()), built from "QVWndLogin". It is the
// receiver of the login state's adaptor; windows that open it send
// initAction() and then showQVWindow(). Closing the window quits the
// application. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVConfigDataTypeAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StateAdaptors.h"
#include "Adaptor/MeetingCoreAdaptor/StateDelegates.h"
#include "app/Login/QVUpdatePrompt.h"
#include "app/Login/UrlLaunch.h"
#include "app/UIWidget/QVSwitchCtrl.h"
#include "app/UIWidget/QVWindowController.h"
#include "platform/ui/Alert.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app::uiwidget {
class QV4StateButton;
class QVComboBox;
class QVLoading;
class QVPsdTextEdit;
class QVTextEdit;
}  // namespace app::uiwidget

namespace app::login {

using platform::ui::Rect;

class QVWndLoginCtrl : public uiwidget::QVWindowController,
                       public uiwidget::QVSwitchCtrlDelegate,
                       public LoginStateDelegate,
                       public std::enable_shared_from_this<QVWndLoginCtrl> {
public:
    static std::shared_ptr<QVWndLoginCtrl> instance();

    void initAction();
    void quitLogin();
    // Fills the window from a launch; signing in waits for the user: the
    // question of a sheet (`askWithSheet`) or the Sign In button.
    void onLoginWithParam(const UrlLoginParam& param, bool askWithSheet = true);

    // Actions of the interface file.
    void onLogin();
    void onNetSet();
    void onOnlineHelp();
    void onSetServerAddr();
    void onSetLoginOk();
    void onSetLoginCancel();

    // QVSwitchCtrlDelegate
    void onActive(std::int64_t index) override;

    // LoginStateDelegate
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    BOOL OnNotNeedUpdate() override;
    BOOL OnNeedUpdate_updataVersion_downloadUrl(BOOL mustUpdate, std::string& updataVersion,
                                                std::vector<std::string>& downloadUrl) override;
    void OnActionResult(int64_t result) override;

    // QVWindowController
    void languageChanged() override;
    void onAfterShowWindow() override;
    bool windowShouldClose() override;
    Rect willPositionSheet(const Rect& proposed) const override;

    bool checkLoginParam();
    void saveLoginParamConfig();
    void showLoadingView(bool loading);
    void showMsg(const std::string& text, QWidget* parentWnd);
    void showErrorByErrorCode(bool custom, int64_t errorCode);
    void onLoginOK();
    void enterSelectRoom();
    void enterStartUpRoom();

    // Outlets and state (tests read them).
    uiwidget::QVSwitchCtrl* switch_Btn = nullptr;
    uiwidget::QVComboBox* cmb_User = nullptr;
    uiwidget::QVPsdTextEdit* edit_Psd = nullptr;
    uiwidget::QVComboBox* cmb_NickName = nullptr;
    uiwidget::QVTextEdit* edit_RoomID = nullptr;
    QCheckBox* btn_RememberPsd = nullptr;
    uiwidget::QV4StateButton* btn_Login = nullptr;
    QAbstractButton* btn_NetSet = nullptr;
    QAbstractButton* btn_OnlineHelp = nullptr;
    QWidget* view_Login = nullptr;
    QWidget* view_Load = nullptr;
    QLabel* imgView_Image = nullptr;
    uiwidget::QVLoading* load_Load = nullptr;
    QLabel* lab_LoadState = nullptr;
    QWidget* wnd_SetLogin = nullptr;
    QCheckBox* btn_CustomServer = nullptr;
    QLabel* lab_SrvAddress = nullptr;
    QLabel* lab_Port = nullptr;
    QComboBox* cmb_SrvAddress = nullptr;
    QLineEdit* edit_Port = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QPushButton* btn_Save = nullptr;
    QLabel* lab_Product = nullptr;

    std::shared_ptr<LoginStateAdaptor> loginServerAction;
    std::shared_ptr<LoginParamObj> loginParam;
    bool isDisplayServerAddress = true;
    bool b_isCustomAddress = false;
    std::string str_SrvAddress;
    std::string str_SrvPort;
    QVUpdatePrompt updatePrompt;
    // A launch filled the window and waits for the user's confirmation.
    bool urlLoginPending = false;

    // What a link signs in as, where: "NAME will enter room N on the server S."
    std::string describeUrlLogin(const UrlLoginParam& param) const;

    // Whether the login window is showing its waiting view.
    bool isLoading() const;
    int activeMode() const;

private:
    QVWndLoginCtrl();
    void windowDidLoad() override;
    void reloadCombo(QComboBox* combo, const std::vector<std::string>& items);
    std::shared_ptr<ClientConfigObj> readClientConfig();
    std::shared_ptr<ConfConfigAdaptor> config() const;
    void confirmUrlLogin(const UrlLoginParam& param, const std::shared_ptr<NetworkParamObj>& net);
    // The answer of a confirmation that a later link replaced.
    static constexpr int kUrlConfirmReplaced = -1;
    std::shared_ptr<platform::ui::Alert> urlConfirm_;
    // The parameters of a launch that waits for the user's confirmation.
    std::shared_ptr<LoginParamObj> pendingLaunch_;
};

}  // namespace app::login
