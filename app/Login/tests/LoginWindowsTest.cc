// The login flow's windows, offscreen, over the process-wide conference
// container with recording procedures and a recording configuration: what
// each window shows for the core's events, what it asks of the core, and
// where it leads. Every window leaves a PNG in the artefacts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/tests/RecordingConfConfig.h"
#include "app/Login/MeetingWindowHooks.h"
#include "app/Login/QVUpdatePrompt.h"
#include "app/Login/QVWndLoginCtrl.h"
#include "app/Login/QVWndSelectRoomCtrl.h"
#include "app/Login/QVWndStartupRoomCtrl.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"
#include "app/UIWidget/QVSwitchCtrl.h"
#include "app/UIWidget/QVTextControls.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/testing/RecordingProcedures.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Workspace.h"
#include "platform/ui/testing/UiTesting.h"

namespace app::login {
namespace {

namespace uit = platform::ui::testing;

// Expected texts come from the same table as the windows' own, so the tests do not depend on
// wording. A key without an entry comes back as the key itself, which is why some tests also
// compare the text with its key.
std::string T(const std::string& key) {
    return QVCommonString::getCommonStringByKey(key);
}

// The order of the members matters: factory is constructed from procedures, so the log has to be
// declared before it.
struct World {
    qvtest::CallLog procedures;
    qvtest::RecordingProcedureFactory factory{procedures};
    bridgetest::RecordingConfConfig config;
    std::vector<std::string> opened;
};

// Built on first use, shared by the tests and never destroyed, because the container and the open
// handler keep pointers into it.
World& world() {
    static World* w = [] {
        auto* w = new World;
        // Qt needs its application object before the first widget is made.
        uit::ensureApplication();
        CConfDataContainer* c = CConfDataContainer::getInstance();
        w->factory.controller = c->m_pStateController;
        // From here on the core's requests are written to the log instead of being carried out.
        c->m_pStateController->SetProcedureFactory(w->factory.Make());
        w->config.client.lsDefServer = {"127.0.0.1"};
        w->config.net.dwServerPort = 1089;
        w->config.login.lsUserName = {"alice"};
        w->config.login.strLastUserName = "alice";
        w->config.login.strUserPassword = "stored-secret";
        w->config.login.bSaveUserPassword = 1;
        ConfDataContainerAdaptor::getInstance()->config = std::make_shared<ConfConfigAdaptor>(&w->config);
        // Fixes the language whatever the machine is set to; the table is then loaded again for
        // it.
        QVCommonString::setLanguageCodeSource([] { return std::string("en"); });
        QVCommonString::instance().languageChanged();
        // Links are recorded and reported as opened, so no browser starts during the tests.
        platform::ui::setOpenHandler([w](const std::string& url) {
            w->opened.push_back(url);
            return true;
        });
        return w;
    }();
    return *w;
}

// Pending events run first, so that calls still queued reach the log. Only the start of an entry
// is compared, which ignores arguments but also lets "Startup.StartupMeetingRoom" match the longer
// names that begin with it.
bool Logged(const std::string& call) {
    uit::processEvents();
    const auto& calls = world().procedures.Calls();
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.find(call) == 0; });
}

// The informative text of the alert sheet on `window`, "" when none.
std::string SheetText(QWidget* window) {
    QWidget* sheet = platform::ui::attachedSheet(window);
    if (!sheet) return "";
    auto* label = sheet->findChild<QLabel*>("alertInformative");
    return label ? label->text().toStdString() : "";
}

// Presses the button of `code` on the alert sheet of `window`.
bool PressAlert(QWidget* window, int code) {
    // Button codes count from 1000 in the order of the buttons, so 1001 is the second one. The
    // result is false when there is no sheet or no such button.
    QWidget* sheet = platform::ui::attachedSheet(window);
    if (!sheet) return false;
    auto* b = sheet->findChild<QPushButton*>(QString("alertButton%1").arg(code));
    if (!b) return false;
    b->click();
    // Lets whatever the click queued happen before the caller looks at the windows.
    uit::processEvents();
    return true;
}

// Titles in the order of their codes, 1000 to 1003; a code without a button is passed over, and
// without a sheet the list is empty.
std::vector<std::string> AlertButtons(QWidget* window) {
    std::vector<std::string> titles;
    QWidget* sheet = platform::ui::attachedSheet(window);
    for (int code = 1000; sheet && code < 1004; ++code)
        if (auto* b = sheet->findChild<QPushButton*>(QString("alertButton%1").arg(code)))
            titles.push_back(b->text().toStdString());
    return titles;
}

void EndAllSheets(QWidget* window) {
    while (QWidget* s = platform::ui::attachedSheet(window)) platform::ui::endSheet(s);
}

// The three controllers are process-wide instances that carry their state from test to test. The
// fixture therefore ends sheets, hides the windows and empties the logs before each test, and a
// test sets up for itself what else it depends on.
class LoginFlow : public ::testing::Test {
protected:
    LoginFlow() {
        // Has to run before the instances are fetched: building their windows needs the
        // application object, and their contents come from the configuration set there.
        world();
        login = QVWndLoginCtrl::instance();
        select = QVWndSelectRoomCtrl::instance();
        startup = QVWndStartupRoomCtrl::instance();
        for (QWidget* w : {login->window(), select->window(), startup->window()}) {
            EndAllSheets(w);
            w->hide();
        }
        // Replaced for each test, so the count goes to the fixture that is running now.
        meetingWindowHooks().enterMeetingRoom = [this] { ++meetingEntered; };
        // Comes after the clean-up above, so that calls caused by it are not taken for the test's
        // own.
        world().procedures.Clear();
        world().opened.clear();
    }
    ~LoginFlow() override {
        for (QWidget* w : {login->window(), select->window(), startup->window()}) EndAllSheets(w);
        uit::processEvents();
    }

    // Binds the adaptor first, then shows the window and lets the events of the showing run.
    void ShowLogin() {
        login->initAction();
        login->showQVWindow();
        uit::processEvents();
    }

    std::shared_ptr<QVWndLoginCtrl> login;
    std::shared_ptr<QVWndSelectRoomCtrl> select;
    std::shared_ptr<QVWndStartupRoomCtrl> startup;
    int meetingEntered = 0;
};

// Mode 0 is the login by account and mode 1 the login by room number. Switching must swap the
// visible fields, and the stored password must appear only because it was saved.
TEST_F(LoginFlow, LoginWindowShowsTheStoredAccount) {
    ShowLogin();
    EXPECT_EQ(login->activeMode(), 0);
    EXPECT_FALSE(login->cmb_User->isHidden());
    EXPECT_TRUE(login->edit_RoomID->isHidden());
    EXPECT_EQ(login->cmb_User->currentText().toStdString(), "alice");
    EXPECT_EQ(login->edit_Psd->stringValue(), "stored-secret");
    EXPECT_TRUE(login->btn_RememberPsd->isChecked());
    EXPECT_EQ(login->window()->windowTitle().toStdString(), T("MainTitle"));
    EXPECT_EQ(login->btn_Login->realTitle(), T("loginWnd_btn_Login"));
    uit::saveArtefact(login->window(), "login-window-account");
    login->switch_Btn->setActive(1);
    EXPECT_TRUE(login->cmb_User->isHidden());
    EXPECT_FALSE(login->edit_RoomID->isHidden());
    EXPECT_FALSE(login->cmb_NickName->isHidden());
    uit::saveArtefact(login->window(), "login-window-room-number");
}

TEST_F(LoginFlow, ServerSheetCancelRestoresWhatWasThere) {
    ShowLogin();
    login->btn_CustomServer->setChecked(false);
    // setChecked() does not emit the clicked signal, so the handler is called directly to bring
    // the fields into line with the box.
    login->onSetServerAddr();
    login->cmb_SrvAddress->setEditText("127.0.0.1");
    login->edit_Port->setText("1089");
    login->onNetSet();
    ASSERT_EQ(platform::ui::sheetParent(login->wnd_SetLogin), login->window());
    uit::saveArtefact(login->wnd_SetLogin, "login-server-sheet");
    // Three things change now, the box, the address and the port, and the enabled state of the
    // fields follows the box.
    login->btn_CustomServer->setChecked(true);
    login->onSetServerAddr();
    EXPECT_TRUE(login->cmb_SrvAddress->isEnabled());
    login->cmb_SrvAddress->setEditText("other.example.org");
    login->edit_Port->setText("2000");
    // Cancel must undo both the values and the enabled state; values alone would leave fields that
    // can be edited with the box off.
    login->onSetLoginCancel();
    EXPECT_EQ(platform::ui::sheetParent(login->wnd_SetLogin), nullptr);
    EXPECT_FALSE(login->btn_CustomServer->isChecked());
    EXPECT_FALSE(login->cmb_SrvAddress->isEnabled());
    EXPECT_FALSE(login->edit_Port->isEnabled());
    EXPECT_EQ(login->cmb_SrvAddress->currentText().toStdString(), "127.0.0.1");
    EXPECT_EQ(login->edit_Port->text().toStdString(), "1089");
}

TEST_F(LoginFlow, ServerSheetRefusesBadAddressesAndPorts) {
    ShowLogin();
    // One row per refusal, and a last row that is accepted and must be stored.
    struct Case {
        const char* address;
        const char* port;
        const char* key;  // "" saves
    } cases[] = {
        {"meet-1.example.org", "1089", "loginWnd_errorMsg_SrvAddresNotFormat"},
        {"host:1", "1089", "loginWnd_errorMsg_SrvAddresNotFormat"},
        {"", "1089", "loginWnd_errorMsg_InputSrvAddres"},
        {"meet.example.org", "", "loginWnd_errorMsg_InputSrvPort"},
        {"meet.example.org", "70000", "loginWnd_errorMsg_SrvPortNotFormat"},
        {"meet.example.org", "1089", ""},
    };
    for (const auto& c : cases) {
        login->onNetSet();
        login->btn_CustomServer->setChecked(true);
        login->onSetServerAddr();
        login->cmb_SrvAddress->setEditText(c.address);
        login->edit_Port->setText(c.port);
        login->onSetLoginOk();
        if (*c.key) {
            // The message hangs on the server sheet, not on the login window, so the user can
            // correct the entry in place.
            EXPECT_EQ(SheetText(login->wnd_SetLogin), T(c.key)) << c.address << " " << c.port;
            EXPECT_EQ(platform::ui::sheetParent(login->wnd_SetLogin), login->window())
                << "the sheet stays open";
            // The message is ended before the sheet below it is cancelled, so that the next row
            // can open the sheet anew.
            EndAllSheets(login->wnd_SetLogin);
            login->onSetLoginCancel();
        } else {
            EXPECT_EQ(platform::ui::sheetParent(login->wnd_SetLogin), nullptr);
            // Searched for in the whole list, so the test does not fix the position at which a new
            // address is stored.
            EXPECT_NE(std::find(login->loginParam->lsServerAddr.begin(),
                                login->loginParam->lsServerAddr.end(), "meet.example.org"),
                      login->loginParam->lsServerAddr.end());
        }
    }
}

TEST_F(LoginFlow, InputFailuresStayInTheLoginWindow) {
    ShowLogin();
    // The meaning of the two texts depends on the mode: user name and password in mode 0, room
    // number and nickname in mode 1.
    struct Case {
        int mode;
        const char* first;   // user name or room number
        const char* second;  // password or nickname
        const char* key;
    } cases[] = {
        {0, "", "abcd", "loginWnd_errorMsg_InputUserName"},
        {0, "al ice", "abcd", "loginWnd_errorMsg_UserNameHasSpace"},
        {0, "alice", "abc", "loginWnd_errorMsg_UserPsdLimit"},
        {1, "", "Ann", "loginWnd_errorMsg_InputRoomID"},
        {1, "12345678901", "Ann", "loginWnd_errorMsg_RoomIDLimit"},
        {1, "10 01", "Ann", "loginWnd_errorMsg_RoomIDHasSpace"},
        {1, "1001", "", "loginWnd_errorMsg_InputNickName"},
    };
    for (const auto& c : cases) {
        login->switch_Btn->setActive(c.mode);
        if (c.mode == 0) {
            login->cmb_User->setEditText(c.first);
            login->edit_Psd->setStringValue(c.second);
        } else {
            login->edit_RoomID->setText(c.first);
            login->cmb_NickName->setEditText(c.second);
        }
        login->onLogin();
        EXPECT_EQ(SheetText(login->window()), T(c.key)) << c.first << "/" << c.second;
        // A refused entry must not leave the window in its waiting state.
        EXPECT_FALSE(login->isLoading());
        EndAllSheets(login->window());
    }
    // The log was last emptied in the fixture, so this covers the whole table: none of the refused
    // entries reached the core.
    EXPECT_FALSE(Logged("Login.CheakUpdate"));
    EXPECT_FALSE(Logged("Startup.StartupMeetingRoom"));
}

// The test plays the core's part. Login asks for an update check first; only the answer that none
// is needed sends the account to the server, and a zero result then opens room selection.
TEST_F(LoginFlow, AccountLoginLeadsToRoomSelection) {
    ShowLogin();
    login->switch_Btn->setActive(0);
    login->cmb_User->setEditText("alice");
    login->edit_Psd->setStringValue("alice-1089");
    login->onLogin();
    EXPECT_TRUE(login->isLoading());
    uit::saveArtefact(login->window(), "login-window-signing-in");
    EXPECT_TRUE(Logged("Login.CheakUpdate"));
    login->OnNotNeedUpdate();
    EXPECT_TRUE(Logged("Login.LoginServer"));
    login->OnActionResult(0);
    uit::processEvents();
    EXPECT_FALSE(login->window()->isVisible());
    EXPECT_TRUE(select->window()->isVisible());
    EXPECT_TRUE(Logged("SelectRoom.StartSelectRoom"));
    EXPECT_FALSE(select->view_Msg->isHidden()) << "the waiting message until the list comes";
    uit::saveArtefact(select->window(), "select-room-requesting");
}

TEST_F(LoginFlow, RoomNumberLoginGoesStraightToStartUp) {
    ShowLogin();
    login->switch_Btn->setActive(1);
    // The leading blank is typed on purpose; the cached room number below must still be 1001.
    login->edit_RoomID->setText(" 1001");
    login->cmb_NickName->setEditText("Ann");
    login->onLogin();
    EXPECT_FALSE(login->window()->isVisible());
    EXPECT_TRUE(startup->window()->isVisible());
    EXPECT_TRUE(Logged("Startup.StartupMeetingRoom"));
    // The start-up window gets its data through the cached record, so the record shows what the
    // login really handed over.
    auto cached = std::make_shared<LoginParamObj>();
    ConfDataContainerAdaptor::getInstance()->getLoginParamFromCache(cached);
    EXPECT_EQ(cached->dwLoginRoomID, 1001u);
    EXPECT_EQ(cached->nUserLoginType, 2);
    EXPECT_TRUE(cached->bLoginWithUnRegister);
}

TEST_F(LoginFlow, CoreFailuresShowTheirTextAndCancelTheLogin) {
    struct Case {
        const char* name;
        std::function<void(QVWndLoginCtrl&)> event;
        const char* key;
    } cases[] = {
        {"session closed", [](QVWndLoginCtrl& l) { l.OnSessionClosed(); }, "Custom_Error_1"},
        {"session not made", [](QVWndLoginCtrl& l) { l.OnSessionCreateFailed(); }, "Custom_Error_2"},
        {"wrong password", [](QVWndLoginCtrl& l) { l.OnActionResult(8449); }, "Protocol_Error_8449"},
    };
    for (const auto& c : cases) {
        ShowLogin();
        // Puts the window into its waiting state, so that the check further down shows that the
        // event ended it.
        login->showLoadingView(true);
        // Empties the log again for each row; a cancel from the row before would otherwise satisfy
        // the check.
        world().procedures.Clear();
        c.event(*login);
        EXPECT_EQ(SheetText(login->window()), T(c.key)) << c.name;
        // Without this, a missing text would go unnoticed, since both sides of the comparison
        // above would show the bare key.
        EXPECT_NE(T(c.key), c.key) << c.name << ": the table has the text";
        EXPECT_FALSE(login->isLoading()) << c.name;
        EXPECT_TRUE(Logged("Login.CancelLogin")) << c.name;
        if (std::string(c.key) == "Custom_Error_1") uit::saveArtefact(login->window(), "login-window-error");
        // Confirming the message leaves the user in the login window, ready to try again.
        EXPECT_TRUE(PressAlert(login->window(), 1000));
        EXPECT_TRUE(login->window()->isVisible());
    }
}

TEST_F(LoginFlow, RoomListsAreSortedCountedAndShown) {
    auto room = [](uint64_t id, uint64_t users, uint64_t max, const std::string& name) {
        auto r = std::make_shared<RoomInfoObj>();
        r->dwRoomID = id;
        r->dwCurUserCount = users;
        r->dwMaxUserCount = max;
        r->strRoomName = name;
        return r;
    };
    // Shows the window anew for each part. The last part expects a single delivered room to be
    // entered at once, so a showing has to begin with an empty list.
    auto open = [&] {
        EndAllSheets(select->window());
        select->initAction();
        select->window()->hide();
        select->showQVWindow();
        world().procedures.Clear();
    };
    // None: the no-room message with its image.
    open();
    std::vector<std::shared_ptr<RoomInfoObj>> none;
    select->LoadRoomList(none);
    EXPECT_FALSE(select->view_Msg->isHidden());
    EXPECT_TRUE(select->view_RoomList->isHidden());
    EXPECT_EQ(select->lab_Msg->text().toStdString(), T("selectRoomWnd_msg_notHaveRoom"));
    EXPECT_FALSE(select->img_Msg->isHidden());
    uit::saveArtefact(select->window(), "select-room-no-room");

    // 300: all listed, most populated first, counts as present/maximum.
    open();
    std::vector<std::shared_ptr<RoomInfoObj>> many;
    // 37 and 50 share no factor, so the counts run through 0 to 49 in mixed order, six rooms for
    // each: 0, 37, 24, 11 and so on.
    for (uint64_t i = 0; i < 300; ++i)
        many.push_back(room(2000 + i, (i * 37) % 50, 50, "Room " + std::to_string(i)));
    select->LoadRoomList(many);
    ASSERT_EQ(select->tableView_RoomList->rowCount(), 300);
    EXPECT_TRUE(select->view_Msg->isHidden());
    // Rooms with equal counts are common in this data, so neighbours may be equal but must not
    // rise.
    for (std::size_t i = 1; i < select->data_RoomList.size(); ++i)
        EXPECT_GE(select->data_RoomList[i - 1]->dwCurUserCount, select->data_RoomList[i]->dwCurUserCount);
    EXPECT_EQ(select->tableView_RoomList->item(0, 1)->text().toStdString(), "49/50");
    // A second delivery adds to the list and sorts the whole again.
    std::vector<std::shared_ptr<RoomInfoObj>> more = {room(1001, 3, 50, "Open meeting"),
                                                      room(1002, 60, 80, "Board")};
    // The container gets the same rooms, because the room that was entered is read back from it
    // further down.
    ConfDataContainerAdaptor::getInstance()->addRoomListInfo(more);
    select->LoadRoomList(more);
    // 300 from before and 2 new ones. Board, with 60 present, passes the earlier maximum of 49 and
    // must move to the top.
    ASSERT_EQ(select->tableView_RoomList->rowCount(), 302);
    EXPECT_EQ(select->tableView_RoomList->item(0, 0)->text().toStdString(), "Board");
    EXPECT_EQ(select->tableView_RoomList->item(0, 1)->text().toStdString(), "60/80");
    const auto threeOf50 = select->tableView_RoomList->findItems("3/50", Qt::MatchExactly);
    EXPECT_FALSE(threeOf50.isEmpty());
    // A double click below the rows asks to pick one.
    select->onEnterRoom(302);
    // Rows run from 0 to 301, so 302 is the first index past the end.
    EXPECT_EQ(SheetText(select->window()), T("selectRoomWnd_msg_SelectOneRoom"));
    EndAllSheets(select->window());
    // Enter without a selection takes the first (most populated) room.
    select->tableView_RoomList->clearSelection();
    // The default argument is negative and nothing is selected, so row 0 is taken: Board, with
    // room number 1002.
    select->onEnterRoom();
    EXPECT_TRUE(Logged("SelectRoom.SelectedRoom"));
    auto current = std::make_shared<RoomInfoObj>();
    ConfDataContainerAdaptor::getInstance()->getCurrentRoomInfo(current);
    EXPECT_EQ(current->dwRoomID, 1002u);
    EXPECT_TRUE(startup->window()->isVisible());
    // Hidden again so that its being visible in the next part can only come from that part.
    startup->window()->hide();

    // One room: entered without a click.
    open();
    std::vector<std::shared_ptr<RoomInfoObj>> one = {room(1001, 1, 50, "Open meeting")};
    // The delivery alone must close this window and open the start-up window, without a call to
    // onEnterRoom() from the test.
    select->LoadRoomList(one);
    EXPECT_FALSE(select->window()->isVisible());
    EXPECT_TRUE(startup->window()->isVisible());
    EXPECT_TRUE(Logged("SelectRoom.SelectedRoom"));
    // Two ways into start-up are accepted here, as this test is about leaving room selection and
    // not about the mode of the start-up.
    EXPECT_TRUE(Logged("Startup.StartupMeetingRoomWithOutCheckUpdate") || Logged("Startup.SetStartupMode"));
}

TEST_F(LoginFlow, RoomListScreenshot) {
    select->initAction();
    select->showQVWindow();
    std::vector<std::shared_ptr<RoomInfoObj>> rooms;
    const char* names[] = {"Open meeting", "Board", "Members only", "Locked room", "Design review"};
    for (int i = 0; i < 5; ++i) {
        auto r = std::make_shared<RoomInfoObj>();
        r->dwRoomID = 1001 + i;
        r->strRoomName = names[i];
        // Gives 0, 7, 3, 10 and 6 present, so the sorted picture begins with Locked room, then
        // Board, and ends with Open meeting.
        r->dwCurUserCount = static_cast<uint64_t>((i * 7) % 11);
        r->dwMaxUserCount = 50;
        rooms.push_back(r);
    }
    select->LoadRoomList(rooms);
    uit::saveArtefact(select->window(), "select-room-list");
    // The keyboard's row: the focus frame goes round the whole of it.
    select->window()->activateWindow();
    select->tableView_RoomList->setFocus();
    // Row 1 and not 0, so that the picture shows the frame following the current cell.
    select->tableView_RoomList->setCurrentCell(1, 0);
    uit::processEvents();
    uit::saveArtefact(select->window(), "select-room-list-focus");
    // Cancel must do two things: tell the core and bring the login window back.
    select->onCancel();
    EXPECT_TRUE(login->window()->isVisible());
    EXPECT_TRUE(Logged("SelectRoom.CancelSelectRoom"));
}

TEST_F(LoginFlow, StartUpShowsEveryStateAndWarning) {
    startup->initAction();
    // The mode outlives a showing, so it is set here whatever an earlier test left.
    startup->setIsReconnectModel(false);
    startup->showQVWindow();
    for (int64_t state : {1, 2, 3, 5, 6, 7, 8, 11, 12}) {
        startup->OnState(state);
        const std::string key = "startupMeetingRoomWnd_StartupState_" + std::to_string(state);
        EXPECT_EQ(startup->lab_State->text().toStdString(), T(key)) << state;
        // T() returns the key for a missing entry, so this finds a state whose text is not in the
        // table.
        EXPECT_NE(T(key), key) << "state " << state << " has no text";
        // The style must be set exactly for the warning states 11 and 12, and emptied again for
        // ordinary progress.
        EXPECT_EQ(startup->lab_State->styleSheet().isEmpty(), !QVWndStartupRoomCtrl::isWarningState(state));
        if (state == 3) uit::saveArtefact(startup->window(), "startup-progress");
        if (state == 11) uit::saveArtefact(startup->window(), "startup-warning");
    }
    // Warnings are kept in the order in which they came; the progress states leave no trace in the
    // list.
    EXPECT_EQ(startup->warnings, (std::vector<int64_t>{11, 12}));
    // The label sizes itself to its text, so the window has to have grown with it wherever the
    // text would have run past the edge.
    EXPECT_GE(startup->window()->width(), startup->lab_State->x() + startup->lab_State->width());
    // The next showing narrows the window back.
    startup->window()->hide();
    startup->showQVWindow();
    // Showing the window again runs the hooks that shrink it and empty the warnings.
    EXPECT_EQ(startup->window()->width(), startup->defaultWindowWidth);
    EXPECT_TRUE(startup->warnings.empty());
    // Reconnect changes the title, the next ordinary start-up restores it.
    startup->setIsReconnectModel(true);
    EXPECT_EQ(startup->window()->windowTitle().toStdString(), T("startupMeetingRoomWnd_Title_Reconnect"));
    startup->setIsReconnectModel(false);
    EXPECT_EQ(startup->window()->windowTitle().toStdString(), T("MainTitle"));
}

TEST_F(LoginFlow, SecondPasswordRequestSaysTheFirstWasWrong) {
    startup->initAction();
    startup->showQVWindow();
    // Begins the start-up on the core's side, so that the password request falls into a running
    // one.
    startup->startupRoomActionAdaptor->StartupMeetingRoom();
    std::string none;
    // The callback answers 0 right away and leaves the string alone; the sheet it opened is
    // checked next.
    EXPECT_EQ(startup->InputRoomPassword(none), 0);
    ASSERT_EQ(platform::ui::sheetParent(startup->wnd_NeedPsd), startup->window());
    EXPECT_TRUE(startup->lab_Msg->isHidden());
    startup->edit_RoomPsd->setText("board-1088");
    uit::saveArtefact(startup->wnd_NeedPsd, "startup-password-first");
    startup->onEnterPsdOK();
    // The password is not an argument of this call. The core finds it in the cached login record,
    // which is read back below.
    EXPECT_TRUE(Logged("Startup.StartupMeetingRoomWhenInputRoomPassWord"));
    auto cached = std::make_shared<LoginParamObj>();
    ConfDataContainerAdaptor::getInstance()->getLoginParamFromCache(cached);
    EXPECT_EQ(cached->strRoomPassword, "board-1088");
    EXPECT_TRUE(startup->edit_RoomPsd->text().isEmpty());
    // One password has been sent by now, so the count is 1 and the extra line must appear.
    startup->InputRoomPassword(none);
    EXPECT_FALSE(startup->lab_Msg->isHidden());
    EXPECT_EQ(startup->lab_Msg->text().toStdString(), T("startupMeetingRoomWnd_lab_Msg"));
    uit::saveArtefact(startup->wnd_NeedPsd, "startup-password-again");
    // Cancel goes back to the login window and cancels the start-up.
    startup->onEnterPsdCancel();
    EXPECT_FALSE(startup->window()->isVisible());
    EXPECT_TRUE(login->window()->isVisible());
    EXPECT_TRUE(Logged("Startup.CancelStartup"));
}

TEST_F(LoginFlow, StartUpErrorsLeadBackToLogin) {
    // Rows pair an event with the key of its message. Session events use the custom texts; for
    // results the sign decides, so 8451 gives a protocol text and -7 an exception text, spelled as
    // the table has it.
    struct Case {
        std::function<void(QVWndStartupRoomCtrl&)> event;
        const char* key;
    } cases[] = {
        {[](QVWndStartupRoomCtrl& s) { s.OnSessionClosed(); }, "Custom_Error_1"},
        {[](QVWndStartupRoomCtrl& s) { s.OnSessionCreateFailed(); }, "Custom_Error_2"},
        {[](QVWndStartupRoomCtrl& s) { s.OnActionResult(8451); }, "Protocol_Error_8451"},
        {[](QVWndStartupRoomCtrl& s) { s.OnActionResult(-7); }, "Exeption_Error_-7"},
    };
    for (const auto& c : cases) {
        // Hidden at the start of each row, so that its being visible at the end is the work of
        // this row's error.
        login->window()->hide();
        startup->initAction();
        startup->window()->hide();
        startup->showQVWindow();
        world().procedures.Clear();
        c.event(*startup);
        // The error is shown on the start-up window first; the way back to login opens only when
        // its button is pressed.
        EXPECT_EQ(SheetText(startup->window()), T(c.key)) << c.key;
        EXPECT_TRUE(PressAlert(startup->window(), 1000)) << c.key;
        EXPECT_FALSE(startup->window()->isVisible()) << c.key;
        EXPECT_TRUE(login->window()->isVisible()) << c.key;
        EXPECT_TRUE(Logged("Startup.CancelStartup")) << c.key;
    }
}

TEST_F(LoginFlow, SuccessfulStartUpOpensTheMeetingWindow) {
    startup->initAction();
    startup->showQVWindow();
    // The core's success result is given directly, without the states that would come before it.
    startup->OnActionResult(0);
    EXPECT_FALSE(startup->window()->isVisible());
    EXPECT_TRUE(Logged("Startup.StartupSuccess"));
    // Exactly one call of the hook: the meeting window must not be opened twice.
    EXPECT_EQ(meetingEntered, 1);
}

TEST_F(LoginFlow, UpdatePromptButtonsAndLinks) {
    const std::string store = "https://store.example.org/app/1";
    const std::string web = "https://download.example.org/q.deb";
    const std::string prefix = "https://store.example.org/";
    // Rows give the links, the buttons expected for them, the button to press and what it must
    // open. The codes belong to the buttons shown, so 1001 is the web link in one row and "later"
    // in another.
    struct Case {
        const char* name;
        std::vector<std::string> links;
        bool must;
        std::vector<std::string> buttons;  // keys
        int press;
        std::string opens;  // "" continues as "later"
    } cases[] = {
        {"store then web",
         {store, web},
         false,
         {"updateMsg_DownloadFromAppStore", "updateMsg_DownloadClientFromWeb", "updateMsg_UpdateLater"},
         1001,
         web},
        {"store then web, store",
         {store, web},
         false,
         {"updateMsg_DownloadFromAppStore", "updateMsg_DownloadClientFromWeb", "updateMsg_UpdateLater"},
         1000,
         store},
        {"store then web, later",
         {store, web},
         false,
         {"updateMsg_DownloadFromAppStore", "updateMsg_DownloadClientFromWeb", "updateMsg_UpdateLater"},
         1002,
         ""},
        {"web then store",
         {web, store},
         false,
         {"updateMsg_DownloadFromAppStore", "updateMsg_DownloadClientFromWeb", "updateMsg_UpdateLater"},
         1001,
         web},
        {"web only", {web}, false, {"updateMsg_DownloadClientFromWeb", "updateMsg_UpdateLater"}, 1000, web},
        {"web only, mandatory", {web}, true, {"updateMsg_DownloadClientFromWeb"}, 1000, web},
        {"store only", {store}, false, {"updateMsg_DownloadFromAppStore", "updateMsg_UpdateLater"}, 1001, ""},
        {"no links, mandatory", {}, true, {"OK"}, 1000, ""},
        {"two store links",
         {store, store + "b"},
         false,
         {"updateMsg_DownloadFromAppStore", "updateMsg_DownloadClientFromWeb", "updateMsg_UpdateLater"},
         1001,
         store + "b"},
        {"a link of another scheme is not offered",
         {"file:///etc/passwd", web},
         false,
         {"updateMsg_DownloadClientFromWeb", "updateMsg_UpdateLater"},
         1000,
         web},
        {"javascript is not offered", {"javascript:alert(1)"}, false, {"updateMsg_UpdateLater"}, 1000, ""},
    };
    // A plain window is enough as the parent: the prompt is tested apart from the start-up window
    // that normally shows it.
    QWidget window;
    window.resize(400, 300);
    window.show();
    for (const auto& c : cases) {
        world().opened.clear();
        int later = 0;
        std::vector<bool> openedMust;
        // Lives until the end of the row, so it is still there when its button is pressed.
        QVUpdatePrompt prompt;
        prompt.show(
            &window, c.must, "2.0", c.links, prefix, [&](bool m) { openedMust.push_back(m); },
            [&] { ++later; });
        std::vector<std::string> want;
        // "OK" is the one title that is not looked up as a key here.
        for (const auto& k : c.buttons) want.push_back(k == "OK" ? "OK" : T(k));
        EXPECT_EQ(AlertButtons(&window), want) << c.name;
        if (std::string(c.name) == "store then web")
            uit::saveArtefact(prompt.alert()->dialog(), "update-prompt");
        // Fatal on purpose: without a press the checks below would say nothing about this row.
        ASSERT_TRUE(PressAlert(&window, c.press)) << c.name;
        // Each press has one outcome. Either a link opens and the first callback gets the
        // mandatory flag, or nothing opens and the second callback runs once.
        if (c.opens.empty()) {
            EXPECT_TRUE(world().opened.empty()) << c.name;
            EXPECT_EQ(later, 1) << c.name;
        } else {
            EXPECT_EQ(world().opened, std::vector<std::string>{c.opens}) << c.name;
            EXPECT_EQ(openedMust, std::vector<bool>{c.must}) << c.name;
            EXPECT_EQ(later, 0) << c.name;
        }
    }
    // The user part before the @ and the port are left out, so only the real host remains.
    EXPECT_EQ(QVUpdatePrompt::linkHost("https://user@dl.example.org:8443/x"), "dl.example.org");
}

TEST_F(LoginFlow, LaunchWithParametersFillsTheWindowAndAsksFirst) {
    ShowLogin();
    // The text is already free of its scheme, as GetOperateWithUrlText() expects. There is no
    // userType, which makes this a login by room number and explains mode 1 below.
    UrlLoginParam p = makeUrlLoginParam(
        GetOperateWithUrlText("roomID(1001)nickName(Ann)svrAddress(127.0.0.1)svrPort(1089)"));
    login->onLoginWithParam(p);
    EXPECT_EQ(login->activeMode(), 1);
    EXPECT_EQ(login->edit_RoomID->text().toStdString(), "1001");
    EXPECT_EQ(login->cmb_NickName->currentText().toStdString(), "Ann");
    // A server address in the launch must switch the custom server on, or the address in the field
    // would not apply.
    EXPECT_TRUE(login->btn_CustomServer->isChecked());
    EXPECT_EQ(login->cmb_SrvAddress->currentText().toStdString(), "127.0.0.1");
    // Two buttons mean a question, not an error: login first, cancel second.
    EXPECT_EQ(AlertButtons(login->window()),
              (std::vector<std::string>{T("loginWnd_btn_Login"), T("loginWnd_btn_Cancel")}));
    uit::saveArtefact(login->window(), "login-window-url-launch");
    EXPECT_FALSE(Logged("Startup.StartupMeetingRoom")) << "nothing happens before the user says so";
    // Cancel keeps the filled window; confirming signs in.
    PressAlert(login->window(), 1001);
    // Code 1001 was Cancel. The window stays open and the core has still not been asked to start.
    EXPECT_TRUE(login->window()->isVisible());
    EXPECT_FALSE(Logged("Startup.StartupMeetingRoom"));
    // The same launch is given again, as the cancelled question is gone; this time it is
    // confirmed.
    login->onLoginWithParam(p);
    PressAlert(login->window(), 1000);
    EXPECT_TRUE(Logged("Startup.StartupMeetingRoom"));
    EXPECT_TRUE(startup->window()->isVisible());
}

TEST_F(LoginFlow, LaunchNeverHandsStoredCredentialsToAnUnknownServer) {
    // Each row says whether the saved password may stay in the cached record, and whether the
    // launch ends in a refusal or in the question.
    struct Case {
        const char* url;
        bool storedPasswordKept;
        const char* refusalKey;  // a message instead of the confirmation
    } cases[] = {
        {"userType(1)userName(alice)svrAddress(evil.example.org)", false, "loginWnd_errorMsg_InputUserPsd"},
        {"roomID(1001)nickName(Ann)svrAddress(evil.example.org)", false, ""},
        {"userType(1)userName(alice)svrAddress(127.0.0.1)", true, ""},
        {"userType(1)userName(alice)", true, ""},
        {"roomID(1001)nickName(Ann)svrPort(99999)", true, "loginWnd_errorMsg_SrvPortNotFormat"},
    };
    for (const auto& c : cases) {
        // The rows before may have dropped the saved password, so it is put back and written to
        // the cache before the window is shown again.
        login->loginParam->strUserPassword = "stored-secret";
        login->loginParam->bSaveUserPassword = 1;
        ConfDataContainerAdaptor::getInstance()->setLoginParamToCache(login->loginParam);
        login->window()->hide();
        ShowLogin();
        login->onLoginWithParam(makeUrlLoginParam(GetOperateWithUrlText(c.url)));
        auto cached = std::make_shared<LoginParamObj>();
        ConfDataContainerAdaptor::getInstance()->getLoginParamFromCache(cached);
        EXPECT_EQ(cached->strUserPassword == "stored-secret", c.storedPasswordKept) << c.url;
        if (*c.refusalKey)
            EXPECT_EQ(SheetText(login->window()), T(c.refusalKey)) << c.url;
        else
            EXPECT_EQ(AlertButtons(login->window()).size(), 2u) << c.url;
        EndAllSheets(login->window());
        // Holds for refused launches and for those still waiting for an answer, since no row
        // presses the login button.
        EXPECT_FALSE(Logged("Startup.StartupMeetingRoom")) << c.url;
    }
}

}  // namespace
}  // namespace app::login
