// The room-selection window: after an account login that names no room it
// asks for the rooms the user may enter, shows them sorted by the users
// present (name, and present over maximum), enters a single room at once,
// and hands the chosen room to the start-up window. Cancel, closing and
// every error lead back to the login window.
//
// One shared instance (instance()), built from "QVWndSelectRoom"; the
// receiver of the room-selection state's adaptor. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/StateAdaptors.h"
#include "Adaptor/MeetingCoreAdaptor/StateDelegates.h"
#include "app/UIWidget/QVWindowController.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace app::uiwidget {
class QVLoading;
}

namespace app::login {

class QVWndSelectRoomCtrl : public uiwidget::QVWindowController,
                            public SelectRoomStateDelegate,
                            public std::enable_shared_from_this<QVWndSelectRoomCtrl> {
public:
    static std::shared_ptr<QVWndSelectRoomCtrl> instance();

    void initAction();
    void quitSelectRoom();

    // SelectRoomStateDelegate
    void OnSessionClosed() override;
    void LoadRoomList(std::vector<std::shared_ptr<RoomInfoObj>>& rooms) override;
    void ResetRoomList() override {}
    void OnActionResult(int64_t result) override;

    void languageChanged() override;
    void onAfterShowWindow() override;
    bool windowShouldClose() override;

    // onEnterRoom: from the Enter button (row < 0: the selected row, or row
    // 0 when none is) or a double click on `row`.
    void onEnterRoom(int clickedRow = -1);
    void onCancel();
    void showCustomView(bool showMsg, bool reqRoomList);
    void reqRoomListOver();
    void onEnterStartupRoom();
    void backToLogin();
    void showMsg(const std::string& text);
    void showErrorByErrorCode(bool custom, int64_t errorCode);

    std::vector<std::shared_ptr<RoomInfoObj>> data_RoomList;
    std::shared_ptr<SelectRoomStateAdaptor> selectRoomActionAdaptor;

    QLabel* lab_SelectRoom = nullptr;
    QWidget* view_RoomList = nullptr;
    QTableWidget* tableView_RoomList = nullptr;
    QPushButton* btn_Enter = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QPushButton* btn_Closed = nullptr;
    QWidget* view_Msg = nullptr;
    QWidget* view_MsgArea = nullptr;
    QLabel* lab_Msg = nullptr;
    QLabel* img_Msg = nullptr;
    uiwidget::QVLoading* load_Msg = nullptr;

private:
    QVWndSelectRoomCtrl();
    void windowDidLoad() override;
    void reloadTable();
    void centreMessage();
};

}  // namespace app::login
