// The participant list of the meeting window: the room's users in three
// tables (all users, those speaking, those with a pending request to speak
// or to present), the row buttons and user menus through which the chair or
// the presenter grants and withdraws audio, video and the presenter's
// right, and the small window that edits a user's details.
//
// The list keeps user ids only and reads a fresh record through the bridge
// whenever it draws a row, decides a rule or builds a menu. It changes the
// room only through the requests of the room's adaptor; the resulting
// events come back through the meeting window and redraw the rows. A user
// already listed is not listed again (the room reports a user both when it
// enters and when it comes online). Main thread only.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"
#include "app/UIWidget/QVSwitchCtrl.h"
#include "app/UIWidget/QVTextControls.h"
#include "app/UIWidget/QVWindowController.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStandardItemModel;
class MeetingRoomStateAdaptor;

namespace mainframe {

class QVUserTableViewItem;
namespace rules {
struct UserMenuFacts;
}

// The field rules of the details window, in the order Save checks them:
// the key of the message for the first rule broken, nullopt when all hold.
// Lengths count UTF-16 code units.
std::optional<std::string> checkUserInfoFields(const std::string& nickName, const std::string& mobile,
                                               const std::string& email);

class QVViewMeetingUserCtrl : public app::uiwidget::QVViewController,
                              public app::uiwidget::QVSwitchCtrlDelegate,
                              public app::uiwidget::QVTableViewDelegate,
                              public std::enable_shared_from_this<QVViewMeetingUserCtrl> {
public:
    static constexpr uint64_t kAggregateUserID = 0x7FFFFFFF;
    // The user menu's items by tag.
    enum MenuTag : long {
        kRecvVideo = 0,
        kBroadVideo = 1,
        kBroadAudioAndVideo = 2,
        kAwardSpeak = 3,
        kAwardMain = 4,
        kSendChatMsg = 5,
        kShowUserInfo = 6,
        kKickUser = 7,
    };

    // Loads "QVViewMeetingUser" and runs viewDidLoad.
    static std::shared_ptr<QVViewMeetingUserCtrl> create(QWidget* parent = nullptr);
    ~QVViewMeetingUserCtrl() override;

    void viewDidLoad() override;
    void languageChanged() override;

    // Room events
    void OnUserEnter(const RoomUserInfoObjPtr& user);
    void OnUserOnline(const RoomUserInfoObjPtr& user) { OnUserEnter(user); }
    void OnUserLeave(uint64_t userID);
    void UpdateUserInfo(const RoomUserInfoObjPtr& user);
    void updateUserState(const RoomUserInfoObjPtr& user);
    void OnUserUpdateByUserID(uint64_t userID);
    void hideMenu(uint64_t userID);
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state);
    void destroy();

    // Tabs and tables
    void onActive(int64_t index) override;
    int64_t numberOfRowsInTableView(const app::uiwidget::QVTableView* table) const;
    void menuWhenRClickedInRow(app::uiwidget::QVTableView* table, int64_t row) override;
    // The row view a table shows for that row (nullptr when none).
    QVUserTableViewItem* rowView(const app::uiwidget::QVTableView* table, int64_t row) const;

    // Menus and actions
    void initMenu();
    void resetMenu();
    void resetMenuWithItemUserInfo(const RoomUserInfoObjPtr& user);
    void openMoreMenu(uint64_t userID);
    void onUserAudioBtnAction(uint64_t tag);
    void onUserVideoBtnAction(uint64_t tag);
    void onUserMoreBtnAction(uint64_t tag);
    void onUserRequestBtnAction(uint64_t tag);
    void onMenuChange(QAction* item);
    void onBroadMultiVideoMenuChange(QAction* item);
    void onRecvMultiVideoMenuChange(QAction* item);
    QMenu* buildMultiVideoSubMenu(QMenu* menu, const RoomUserInfoObjPtr& user, bool isRecvMenu);
    void onBroadUserAudio(const RoomUserInfoObjPtr& user, bool bBroad);
    void onBroadUserVideo(const RoomUserInfoObjPtr& user, uint64_t mediaID, bool bBroad);
    void onRecvUserVideo(const RoomUserInfoObjPtr& user, uint64_t mediaID, bool bRecv);

    // The details window
    void showWndForUserInfo(const RoomUserInfoObjPtr& user);
    void onUserInfoSave();
    void onUserInfoCancel();

    // Outlets
    QLabel* lab_Title = nullptr;
    app::uiwidget::QVSwitchCtrl* switch_User = nullptr;
    app::uiwidget::QVTableView* table_AllUser = nullptr;
    app::uiwidget::QVTableView* table_ActiveUser = nullptr;
    app::uiwidget::QVTableView* table_ReqUser = nullptr;
    // The tables are their own scroll views here.
    app::uiwidget::QVTableView* tableView_AllUser = nullptr;
    app::uiwidget::QVTableView* tableView_ActiveUser = nullptr;
    app::uiwidget::QVTableView* tableView_ReqUser = nullptr;
    std::unique_ptr<app::uiwidget::QVWindowController> wndCtrl_UserInfo;
    QLabel* lab_UserName = nullptr;
    QLineEdit* edit_UserName = nullptr;
    QLabel* lab_NickName = nullptr;
    QLineEdit* edit_NickName = nullptr;
    QLabel* lab_Mobile = nullptr;
    QLineEdit* edit_Mobile = nullptr;
    QLabel* lab_Email = nullptr;
    QLineEdit* edit_Email = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QPushButton* btn_Save = nullptr;

    std::vector<uint64_t> tableData_AllUser, tableData_ActiveUser, tableData_ReqUser;
    app::uiwidget::QVSwitchButtonItem* switch_item_AllUser = nullptr;
    app::uiwidget::QVSwitchButtonItem* switch_item_ActiveUser = nullptr;
    app::uiwidget::QVSwitchButtonItem* switch_item_RequestUser = nullptr;
    QPointer<QMenu> menu_More;
    QPointer<QMenu> menu_MultiVideo;
    int64_t menuUserID = 0;

    // The last alert shown on the details window (tests read it).
    std::string lastMessage;

private:
    explicit QVViewMeetingUserCtrl(QWidget* parent);
    // What the user menu shows for `user`, read from the room and the local user.
    rules::UserMenuFacts userMenuFacts(const RoomUserInfoObj& user);
    struct Table;
    Table* tableOf(const app::uiwidget::QVTableView* table) const;
    void initMeetingUserData();
    void reload(Table& t);
    QVUserTableViewItem* makeRow(Table& t, uint64_t id);
    void appendRow(Table& t);
    void removeRow(Table& t, int row);
    void colourSelection(Table& t);
    void addUserInfo(const RoomUserInfoObjPtr& user);
    void removeUserInfo(const RoomUserInfoObjPtr& user);
    void addColumnInAllUser(const RoomUserInfoObjPtr& user);
    void addColumnInActiveUser(const RoomUserInfoObjPtr& user);
    void addColumnInRequestUser(const RoomUserInfoObjPtr& user);
    void removeColumnInAllUser(const RoomUserInfoObjPtr& user);
    void removeColumnInActiveUser(const RoomUserInfoObjPtr& user);
    void removeColumnInRequestUser(const RoomUserInfoObjPtr& user);
    bool updateColumnInAllUser(const RoomUserInfoObjPtr& user);
    bool updateColumnInActiveUser(const RoomUserInfoObjPtr& user);
    bool updateColumnInRequestUser(const RoomUserInfoObjPtr& user);
    void updateAllUserCount();
    void updateAllTableViewByUser(const RoomUserInfoObjPtr& user);
    void refreshRow(Table& t, const RoomUserInfoObjPtr& user);
    void setTabCount(app::uiwidget::QVSwitchButtonItem* item, size_t n);
    app::uiwidget::QVTableView* currentTable() const;
    bool readUser(uint64_t userID, const RoomUserInfoObjPtr& user) const;
    bool readLocalUser(const RoomUserInfoObjPtr& user) const;
    std::shared_ptr<MeetingRoomStateAdaptor> room() const;
    void popUp(QMenu* menu);
    void showMsg(const std::string& text);

    std::unique_ptr<Table> all_, active_, request_;
};

}  // namespace mainframe
