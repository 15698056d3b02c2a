// The room start-up window: a turning indicator and one line of progress
// per start-up step while the conference core enters a room; the room
// password sheet (asked again, with a line saying so, after a wrong one);
// the update prompt; the hand-over to the meeting window on success and the
// way back to the login window on every failure or cancel. Reconnect mode
// (after the room session closed) changes only the title.
//
// Steps 11 and 12 (entered without the media transport, without the file
// server) are warnings: shown in the progress line in the warning colour and,
// once the meeting window is up, as one alert on it.
//
// One shared instance (instance()), built from "QVWndStartupRoom"; the
// receiver of the start-up state's adaptor. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/StateAdaptors.h"
#include "Adaptor/MeetingCoreAdaptor/StateDelegates.h"
#include "app/Login/QVUpdatePrompt.h"
#include "app/UIWidget/QVWindowController.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace app::uiwidget {
class QVLoading;
}

namespace app::login {

using platform::ui::Rect;

class QVWndStartupRoomCtrl : public uiwidget::QVWindowController,
                             public StartupRoomStateDelegate,
                             public std::enable_shared_from_this<QVWndStartupRoomCtrl> {
public:
    static std::shared_ptr<QVWndStartupRoomCtrl> instance();
    // The start-up steps that are warnings, not progress.
    static bool isWarningState(int64_t state) { return state == 11 || state == 12; }

    void initAction();
    void setIsReconnectModel(bool reconnect);
    bool isReconnectModel() const { return isReconnectModel_; }
    void quitStartup();

    // StartupRoomStateDelegate
    void OnUserCancel() override {}
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    void OnState(int64_t state) override;
    BOOL InputRoomPassword(std::string& text) override;
    BOOL OnNeedUpdate_updateVersion_lsDownloadUrl(BOOL mustUpdate, std::string& updateVersion,
                                                  std::vector<std::string>& lsDownloadUrl) override;
    void OnActionResult(int64_t result) override;

    void languageChanged() override;
    void onBeforShowWindow() override;
    void onAfterShowWindow() override;
    bool windowShouldClose() override;
    Rect willPositionSheet(const Rect& proposed) const override;

    void onNeedPsd();
    void onEnterPsdOK();
    void onEnterPsdCancel();
    void showErrorByErrorCode(bool custom, int64_t errorCode);
    void enterMeetingRoom();
    void backToLogin();
    // A reconnection that is given up drops the meeting window it kept.
    void giveUpReconnect();
    void exitStartMeeting();

    std::shared_ptr<StartUpRoomStateAdaptor> startupRoomActionAdaptor;
    unsigned inputPsdCount = 0;
    int defaultWindowWidth = 0;
    QVUpdatePrompt updatePrompt;
    // The warnings of this start-up (steps 11, 12), shown once in the room.
    std::vector<int64_t> warnings;

    uiwidget::QVLoading* load_Load = nullptr;
    QLabel* lab_State = nullptr;
    QWidget* wnd_NeedPsd = nullptr;
    QLabel* lab_Explain = nullptr;
    QLabel* lab_RoomPsd = nullptr;
    QLineEdit* edit_RoomPsd = nullptr;
    QLabel* lab_Msg = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QPushButton* btn_Ok = nullptr;

private:
    QVWndStartupRoomCtrl();
    void windowDidLoad() override;
    void showWarnings();
    bool isReconnectModel_ = false;
};

}  // namespace app::login
