// The participant list over a room of the test's own: counts, the three
// tables' membership, rows, the user menu's enabling and its actions, the
// row buttons and the details window. Screenshots in two languages go to
// the artefacts.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "MainFrame/CenterArea/LeftArea/QVUserTableViewItem.h"
#include "MainFrame/CenterArea/LeftArea/QVViewChatCtrl.h"
#include "MainFrame/CenterArea/LeftArea/QVViewMeetingUserCtrl.h"
#include "MainFrame/Host/tests/PanelTestWorld.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/UiTesting.h"

namespace mainframe {
namespace {

namespace uit = platform::ui::testing;
using paneltest::PanelWorld;
using Ids = std::vector<uint64_t>;
using Strings = std::vector<std::string>;

// The expected text is looked up when the call is made, so a comparison follows whichever language
// useLanguage set last and no translation is written into the tests.
std::string T(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

// The language source is kept by the string table after this call returns, so the lambda holds its
// own copy of the code; a captured reference would dangle. Only the string table is told here. A
// view that already exists must be refreshed through its own languageChanged().
void useLanguage(const std::string& code) {
    app::QVCommonString::setLanguageCodeSource([code] { return code; });
    app::QVCommonString::instance().languageChanged();
}

// Takes the record by value and returns it, so calls can be nested around PanelWorld::User. State
// 1 is a request to speak, 2 is the floor, 0 is neither. The id comes back as the second argument
// of UserAudioState requests, which is why some tests choose an unusual one such as 4 or 6.
RoomUserInfo WithAudio(RoomUserInfo u, uint8_t state, uint8_t id = 0) {
    u.audioChannel.bHasAudio = 1;
    u.audioChannel.bState = state;
    u.audioChannel.bID = id;
    return u;
}

// Adds a channel to those the record already has, so two nested calls make a user with two
// cameras. State 2 stands for a published camera, the default 0 for one that is not.
RoomUserInfo WithCamera(RoomUserInfo u, uint8_t id, uint8_t state = 0, const std::string& name = "cam") {
    VideoChannel c;
    c.bID = id;
    c.bState = state;
    c.bHasVideo = 1;
    c.strName = name;
    u.vclMgr.AddChannel(c);
    return u;
}

// Each test starts with Ann, user 1001, in the room as a chair with a microphone and a camera, and
// as the local user. She is not entered into the list, so the tables start empty and the first
// user a test enters lands in row 0.
class MeetingUser : public ::testing::Test {
protected:
    // The language is set before the list is created, and again for every test, because the string
    // table is shared by the whole process and an earlier test may have left another language. Ann
    // is in the room and marked as local before the list exists.
    MeetingUser() {
        useLanguage("en");
        world.put(WithCamera(WithAudio(PanelWorld::User(1001, "Ann", 3), 0), 0));
        world.setLocal(1001);
        list = QVViewMeetingUserCtrl::create();
        list->languageChanged();
        chat = QVViewChatCtrl::create();
        // The host gets plain pointers; the fixture's shared pointers keep the ownership.
        world.host.users = list.get();
        world.host.chat = chat.get();
        list->view()->resize(240, 320);
        // Tests ask the child tables for isVisible(), which Qt answers with false as long as a
        // parent is not shown.
        list->view()->show();
    }
    // A test can end with a menu still open. Either pointer may be null, because not every test
    // builds both menus.
    ~MeetingUser() override {
        for (QMenu* m : {list->menu_More.data(), list->menu_MultiVideo.data()})
            if (m) m->close();
    }
    // The record goes into the room first, since the list is handed the room's mirrored copy and
    // not the argument itself.
    void enter(const RoomUserInfo& u) {
        world.put(u);
        list->OnUserEnter(world.mirror(u.dwUserID));
    }
    // Only the ID is passed on, so the new record must already be in the room when the list is
    // told. A bare world.put() changes the room without telling the list, and some tests rely on
    // that difference.
    void change(const RoomUserInfo& u) {
        world.put(u);
        list->OnUserUpdateByUserID(u.dwUserID);
    }
    std::string tab(app::uiwidget::QVSwitchButtonItem* item) { return item->text(); }
    // Needs menu_More to be built. The tags are the item numbers 0 to 7 that the expectations use.
    QAction* item(long tag) { return platform::ui::itemWithTag(list->menu_More, tag); }
    // "e" enabled, "t" ticked, "h" hidden, "s" with a submenu, per item 0..7.
    Strings menuLooks() {
        // A disabled item starts with "-". The letters are added in a fixed order, so a ticked
        // item with a submenu reads "ets" and a disabled hidden one "-h"; expected strings must
        // keep that order.
        Strings out;
        for (long tag = 0; tag < 8; ++tag) {
            QAction* a = item(tag);
            std::string s;
            if (!a->isEnabled()) s += "-";
            if (a->isEnabled()) s += "e";
            if (platform::ui::itemState(a)) s += "t";
            if (platform::ui::isItemHidden(a)) s += "h";
            if (a->menu()) s += "s";
            out.push_back(s);
        }
        return out;
    }
    // The reset comes before the target's record is applied, because the table-driven tests use
    // one menu for many targets in a row.
    void prepareMenu(uint32_t target) {
        list->resetMenu();
        list->resetMenuWithItemUserInfo(world.mirror(target));
    }

    // Declared before the list and the chat, and therefore destroyed after them: members go in
    // reverse order, so the room and the host outlast the views that work with them.
    PanelWorld world;
    std::shared_ptr<QVViewMeetingUserCtrl> list;
    std::shared_ptr<QVViewChatCtrl> chat;
};

// The first count is Ann 1, Bob 1 and 12 from the number after the colon in the aggregate entry's
// name, together 14, although the table has only three rows.
TEST_F(MeetingUser, TheAllTabCountsTheAggregateEntryAndLeavesOutAListeningLocalUser) {
    enter(PanelWorld::User(1001, "Ann", 3));
    enter(PanelWorld::User(1002, "Bob"));
    enter(PanelWorld::User(0x7FFFFFFF, "by telephone:12"));
    EXPECT_EQ(tab(list->switch_item_AllUser), "(14)");
    // A listening local user is not counted.
    world.put(PanelWorld::User(1001, "Ann", 1));
    // Ann's change to a listener was put into the room without a notice, so Cleo's arrival is what
    // brings the recount: Ann 0, Bob 1, Cleo 1 and 12 by telephone make 14 again.
    enter(PanelWorld::User(1003, "Cleo"));
    EXPECT_EQ(tab(list->switch_item_AllUser), "(14)");
    // An aggregate name without a colon counts no one.
    world.put(PanelWorld::User(0x7FFFFFFF, "by telephone"));
    // Bob's departure triggers the recount here. Ann listens and the aggregate name has no number,
    // so Cleo alone is left and the tab shows 1 while three rows remain.
    list->OnUserLeave(1002);
    EXPECT_EQ(tab(list->switch_item_AllUser), "(1)");
    // The local user, entered again after a showing, is listed once.
    enter(PanelWorld::User(1001, "Ann", 1));
    // Entering Ann again neither adds a second row nor moves her: she keeps the first place, ahead
    // of the aggregate entry and Cleo.
    EXPECT_EQ(list->tableData_AllUser, (Ids{1001, 0x7FFFFFFF, 1003}));
}

TEST_F(MeetingUser, AnArrivalOrADepartureLeavesTheOtherRowsAsTheyAre) {
    enter(PanelWorld::User(1002, "Bob"));
    enter(PanelWorld::User(1003, "Cleo"));
    // The addresses of the row widgets are remembered and compared later. Equal pointers show that
    // a row was kept; equal texts would also be found on a row that had been rebuilt.
    QVUserTableViewItem* bob = list->rowView(list->table_AllUser, 0);
    QVUserTableViewItem* cleo = list->rowView(list->table_AllUser, 1);
    ASSERT_NE(bob, nullptr);
    // Three hundred further arrivals, 2000 to 2299, make sure the first rows survive a long series
    // of insertions.
    for (uint32_t id = 2000; id < 2300; ++id) enter(PanelWorld::User(id, "Guest " + std::to_string(id)));
    EXPECT_EQ(list->rowView(list->table_AllUser, 0), bob);
    EXPECT_EQ(list->rowView(list->table_AllUser, 1), cleo);
    // With Bob gone Cleo moves from row 1 to row 0, still as the same widget. The guests fill rows
    // 1 to 300, so the last row holds 2299 and the table has 301 rows.
    list->OnUserLeave(1002);
    EXPECT_EQ(list->rowView(list->table_AllUser, 0), cleo);
    EXPECT_EQ(list->rowView(list->table_AllUser, 0)->lab_UserName->text().toStdString(), "Cleo");
    EXPECT_EQ(list->rowView(list->table_AllUser, 300)->userID, 2299);
    EXPECT_EQ(list->numberOfRowsInTableView(list->table_AllUser), 301);
    // The selected row's name turns white.
    list->table_AllUser->selectRow(1);
    EXPECT_TRUE(list->rowView(list->table_AllUser, 1)->isSelected());
    EXPECT_FALSE(list->rowView(list->table_AllUser, 0)->isSelected());
}

// Membership of the speaking and request tables through a user's states.
TEST_F(MeetingUser, TheTablesFollowTheUsersRequestsAndFloor) {
    // One change to Bob's record and the two tables expected after it. For audio and data alike, 1
    // is a request and 2 a grant.
    struct Step {
        const char* name;
        uint8_t audio, data;
        Ids active, request;
    };
    enter(WithAudio(PanelWorld::User(1002, "Bob"), 0));
    // The order of the steps matters, because the result depends on what went before. Audio state
    // 1 leaves the speaking table empty in the first step, but in the third Bob already has the
    // floor and stays in that table while he is also listed as asking. Only audio state 0 takes
    // him out of it.
    const Step steps[] = {
        {"asks to speak", 1, 0, {}, {1002}},
        {"is given the floor", 2, 0, {1002}, {}},
        {"asks again while speaking", 1, 0, {1002}, {1002}},
        {"asks to present too", 1, 1, {1002}, {1002}},
        {"audio answered, presenting still asked", 0, 1, {}, {1002}},
        {"both answered", 0, 0, {}, {}},
    };
    for (const Step& s : steps) {
        // The record is built afresh for each step, so nothing is carried over from the last one
        // except what the list itself remembers.
        RoomUserInfo u = WithAudio(PanelWorld::User(1002, "Bob"), s.audio);
        u.bDataState = s.data;
        change(u);
        EXPECT_EQ(list->tableData_ActiveUser, s.active) << s.name;
        EXPECT_EQ(list->tableData_ReqUser, s.request) << s.name;
        EXPECT_EQ(tab(list->switch_item_ActiveUser), "(" + std::to_string(s.active.size()) + ")") << s.name;
        EXPECT_EQ(tab(list->switch_item_RequestUser), "(" + std::to_string(s.request.size()) + ")") << s.name;
    }
    // A user entering with a request is listed there at once; leaving empties all three.
    enter(WithAudio(PanelWorld::User(1003, "Cleo"), 1));
    EXPECT_EQ(list->tableData_ReqUser, Ids{1003});
    // This record has no audio request any more when the departure is announced, yet Cleo must
    // still disappear from the request table. Removal therefore cannot depend on the request still
    // being in the record.
    RoomUserInfo gone = PanelWorld::User(1003, "Cleo");
    gone.bUserState = 1;
    world.put(gone);
    list->OnUserLeave(1003);
    EXPECT_EQ(list->tableData_ReqUser, Ids{});
    EXPECT_EQ(list->tableData_AllUser, Ids{1002});
}

TEST_F(MeetingUser, TabsShowOneTableAndFullScreenHidesTheList) {
    list->onActive(2);
    EXPECT_TRUE(list->table_ReqUser->isVisible());
    EXPECT_FALSE(list->table_AllUser->isVisible());
    EXPECT_FALSE(list->table_ActiveUser->isVisible());
    // There is no table 7. An index out of range must leave the current table showing and not
    // blank the list.
    list->onActive(7);
    EXPECT_TRUE(list->table_ReqUser->isVisible());
    auto full = std::make_shared<RoomWndStateObj>();
    full->bFull = 1;
    list->setWndState(full);
    EXPECT_FALSE(list->view()->isVisible());
    // The same object is altered and handed over a second time, so the list has to act on the
    // flag's value at each call and not on a change of pointer.
    full->bFull = 0;
    list->setWndState(full);
    EXPECT_TRUE(list->view()->isVisible());
}

// What a row shows for a record.
TEST_F(MeetingUser, RowsShowTheRoleIconAndTheStateButtons) {
    // One record is shown in both kinds of row. The request row's icon has its own column because
    // it differs for two records: it gives a telephone the attender icon and a user in a group
    // room the plain chair.
    struct Case {
        const char* name;
        RoomUserInfo user;
        const char* icon;
        int audio;  // -1 hidden, else the button state
        int video;
        const char* requestIcon;
    };
    // Applies a change to a copy of the record, so that fields without a helper of their own can
    // be set inside the table.
    auto with = [](RoomUserInfo u, auto f) {
        f(u);
        return u;
    };
    // The audio button's state is the audio state plus one: 0 gives 1, 1 gives 2, 2 gives 3, and a
    // value out of range such as 7 falls back to 0. The video button shows 1 for a camera that is
    // not published and 2 for a published one.
    const Case cases[] = {
        {"a listener: icon and name only", WithCamera(WithAudio(PanelWorld::User(2001, "L", 1), 2), 0),
         "img-userlist-userico-listener", -1, -1, "img-userlist-userico-listener"},
        {"an attender speaking with a published camera",
         WithCamera(WithAudio(PanelWorld::User(2002, "A"), 2), 0, 2), "img-userlist-userico-attender", 3, 2,
         "img-userlist-userico-attender"},
        {"a chair asking to speak, no camera", WithAudio(PanelWorld::User(2003, "C", 3), 1),
         "img-userlist-userico-chair", 2, -1, "img-userlist-userico-chair"},
        {"no microphone", WithCamera(PanelWorld::User(2004, "N"), 0), "img-userlist-userico-attender", -1, 1,
         "img-userlist-userico-attender"},
        {"an audio state out of range", WithAudio(PanelWorld::User(2005, "O"), 7),
         "img-userlist-userico-attender", 0, -1, "img-userlist-userico-attender"},
        {"a telephone never shows video",
         with(WithCamera(WithAudio(PanelWorld::User(2006, "T"), 0), 0), [](auto& u) { u.TerminalType = 4; }),
         "img-userlist-userico-phone", 1, -1, "img-userlist-userico-attender"},
        {"a mobile device", with(PanelWorld::User(2007, "M"), [](auto& u) { u.TerminalType = 3; }),
         "img-userlist-usericon-mobile_device", -1, -1, "img-userlist-usericon-mobile_device"},
        {"in a group room", with(PanelWorld::User(2008, "G", 3), [](auto& u) { u.bGroupState = 2; }),
         "img-userlist-userico-chair-group", -1, -1, "img-userlist-userico-chair"},
        {"the presenter wins over phone and group",
         with(PanelWorld::User(2009, "P"),
              [](auto& u) {
                  u.bDataState = 2;
                  u.TerminalType = 4;
                  u.bGroupState = 2;
              }),
         "img-userlist-userico-main", -1, -1, "img-userlist-userico-main"},
    };
    for (const Case& c : cases) {
        world.put(c.user);
        QVViewUserItem row;
        row.updateViewByUserInfo(world.mirror(c.user.dwUserID));
        EXPECT_EQ(row.iconName(), c.icon) << c.name;
        EXPECT_EQ(row.lab_UserName->text().toStdString(), c.user.strNickName) << c.name;
        // The row is never shown in this test, so isVisible() would be false for every button.
        // isVisibleTo(&row) tells whether the button would appear once the row does.
        EXPECT_EQ(row.imgBtn_AudioState->isVisibleTo(&row) ? int(row.imgBtn_AudioState->buttonState()) : -1,
                  c.audio)
            << c.name;
        EXPECT_EQ(row.imgBtn_VideoState->isVisibleTo(&row) ? int(row.imgBtn_VideoState->buttonState()) : -1,
                  c.video)
            << c.name;
        QVViewReqUserItem req;
        req.updateViewByUserInfo(world.mirror(c.user.dwUserID));
        EXPECT_EQ(req.iconName(), c.requestIcon) << c.name;
    }
    // The request button: presenting wins over speaking, and nothing pending keeps the look.
    RoomUserInfo both = WithAudio(PanelWorld::User(2010, "B"), 1);
    both.bDataState = 1;
    world.put(both);
    QVViewReqUserItem req;
    req.updateViewByUserInfo(world.mirror(2010));
    EXPECT_EQ(req.imgBtn_ReqOpera->buttonState(), 2);
    world.put(WithAudio(PanelWorld::User(2010, "B"), 1));
    req.updateViewByUserInfo(world.mirror(2010));
    EXPECT_EQ(req.imgBtn_ReqOpera->buttonState(), 1);
    // The same row widget is used for all three records. The 1 expected below is what the speaking
    // request left behind, so this check only means something after that one.
    world.put(PanelWorld::User(2010, "B"));
    req.updateViewByUserInfo(world.mirror(2010));
    EXPECT_EQ(req.imgBtn_ReqOpera->buttonState(), 1);
}

TEST_F(MeetingUser, TheMoreButtonShowsWhileThePointerIsOverTheRow) {
    enter(PanelWorld::User(1002, "Bob"));
    QVUserTableViewItem* row = list->rowView(list->table_AllUser, 0);
    ASSERT_NE(row, nullptr);
    auto* user = dynamic_cast<QVViewUserItem*>(row);
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(user->imgBtn_More->isVisibleTo(user));
    // The pointer events are made by hand and delivered at once by sendEvent, so the test needs no
    // real pointer and can check the button on the next line.
    QEnterEvent in(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(user, &in);
    EXPECT_TRUE(user->imgBtn_More->isVisibleTo(user));
    EXPECT_TRUE(user->isHot());
    QEvent out(QEvent::Leave);
    QCoreApplication::sendEvent(user, &out);
    EXPECT_FALSE(user->imgBtn_More->isVisibleTo(user));
}

// The user menu's items for the local user's and the target's rights.
TEST_F(MeetingUser, TheUserMenuEnablesItsItemsByRights) {
    // The presenter is a third person put into the room for the case, or nobody. The looks are in
    // the notation of menuLooks().
    struct Case {
        const char* name;
        RoomUserInfo local;
        RoomUserInfo target;
        std::optional<RoomUserInfo> presenter;
        Strings looks;  // items 0..7
    };
    const RoomUserInfo chair = WithCamera(WithAudio(PanelWorld::User(1001, "Ann", 3), 0), 0);
    const RoomUserInfo attender = WithCamera(WithAudio(PanelWorld::User(1001, "Ann", 2), 0), 0);
    RoomUserInfo phone = WithCamera(WithAudio(PanelWorld::User(1002, "Tel"), 0), 0);
    phone.TerminalType = 4;
    RoomUserInfo other = PanelWorld::User(1009, "Pat");
    other.bDataState = 2;
    // By tag, 1 to 4 act on the target's camera, camera and microphone together, microphone, and
    // presenting; 5 is private chat, 6 the details and 7 the removal from the room. With two
    // cameras, items 0 and 1 carry a submenu and no tick, even though one camera is published.
    const Case cases[] = {
        {"a chair on a listener",
         chair,
         WithCamera(WithAudio(PanelWorld::User(1002, "Lis", 1), 0), 0),
         std::nullopt,
         {"-", "-", "-", "-", "-", "e", "e", "e"}},
        {"oneself", attender, attender, std::nullopt, {"e", "-", "-", "-", "-", "-", "e", "-h"}},
        {"a chair on a speaking attender with a published camera",
         chair,
         WithCamera(WithAudio(PanelWorld::User(1002, "Bob"), 2), 0, 2),
         std::nullopt,
         {"e", "et", "et", "et", "e", "e", "e", "e"}},
        {"an attender while someone else presents",
         attender,
         WithCamera(WithAudio(PanelWorld::User(1002, "Bob"), 0), 0),
         other,
         {"-", "-", "-", "-", "-", "e", "-", "-"}},
        {"an attender while nobody presents",
         attender,
         WithCamera(WithAudio(PanelWorld::User(1002, "Bob"), 0), 0),
         std::nullopt,
         {"e", "-", "-", "-", "-", "e", "-", "-"}},
        {"a chair on a telephone", chair, phone, std::nullopt, {"-", "-", "-", "e", "-", "-", "e", "e"}},
        {"a chair on a user with two cameras",
         chair,
         WithCamera(WithCamera(PanelWorld::User(1002, "Bob"), 0, 2), 1),
         std::nullopt,
         {"es", "es", "-", "-", "e", "e", "e", "e"}},
    };
    for (const Case& c : cases) {
        // A presenter left over from an earlier case would still count as someone presenting, and
        // item 0 would then be disabled for an attender in the case where nobody presents.
        world.remove(1009);
        world.put(c.local);
        if (c.presenter) world.put(*c.presenter);
        world.put(c.target);
        if (!list->menu_More) list->initMenu();
        prepareMenu(c.target.dwUserID);
        EXPECT_EQ(menuLooks(), c.looks) << c.name;
    }
    // The more button's menu leaves out items 1 and 3; a right click keeps them.
    world.put(chair);
    world.put(WithAudio(PanelWorld::User(1002, "Bob"), 0));
    list->openMoreMenu(1002);
    EXPECT_TRUE(platform::ui::isItemHidden(item(1)));
    EXPECT_TRUE(platform::ui::isItemHidden(item(3)));
    list->menu_More->close();
    // The more menu is opened by user ID and needs no row, but a right click is resolved through a
    // table row. Bob therefore has to be entered first, and as the only one listed he is row 0.
    enter(WithAudio(PanelWorld::User(1002, "Bob"), 0));
    list->menuWhenRClickedInRow(list->table_AllUser, 0);
    EXPECT_FALSE(platform::ui::isItemHidden(item(1)));
    EXPECT_FALSE(platform::ui::isItemHidden(item(3)));
    EXPECT_EQ(list->menuUserID, 1002);
}

TEST_F(MeetingUser, MenuItemsAndRowButtonsSendTheirRequests) {
    // Bob speaks on audio channel 4 and has published camera 0, so the items that toggle must send
    // the new state 0 with exactly these channel numbers.
    world.put(WithCamera(WithAudio(PanelWorld::User(1002, "Bob"), 2, 4), 0, 2));
    list->initMenu();
    prepareMenu(1002);
    // What an item sends to the meeting is kept apart from what it hands to the host; item 0 does
    // only the latter.
    struct Case {
        long tag;
        Strings sent;
        Strings handed;
    };
    // Sending a request does not alter Bob's record, which is why items 1, 2 and 3 can each switch
    // him off again. Item 2 sends the audio request before the video one. KickUser names the local
    // user first and the target second.
    const Case cases[] = {
        {0, {}, {"add 1002:0"}},
        {1, {"UserVideoState(1002,0,0)"}, {}},
        {2, {"UserAudioState(1002,4,0)", "UserVideoState(1002,0,0)"}, {}},
        {3, {"UserAudioState(1002,4,0)"}, {}},
        {4, {"UserDataState(1002,2)"}, {}},
        {7, {"KickUser(1001,1002)"}, {}},
    };
    for (const Case& c : cases) {
        // The host's record has to be emptied by hand, whereas world.requests() gives only what
        // was sent since it was last asked.
        world.host.handed.clear();
        list->onMenuChange(item(c.tag));
        EXPECT_EQ(world.requests(), c.sent) << c.tag;
        EXPECT_EQ(world.host.handed, c.handed) << c.tag;
    }
    // Private chat and the details window.
    list->onMenuChange(item(5));
    EXPECT_EQ(chat->targetTag(chat->popBtn_ChatUser->currentIndex()), 1002u);
    list->onMenuChange(item(6));
    EXPECT_TRUE(list->wndCtrl_UserInfo->window()->isVisible());
    EXPECT_EQ(list->edit_NickName->text().toStdString(), "Bob");
    list->onUserInfoCancel();

    // The audio button mutes a speaking user and gives a silent one the floor.
    list->onUserAudioBtnAction(1002);
    EXPECT_EQ(world.requests(), Strings{"UserAudioState(1002,4,0)"});
    // The record is changed by hand to silent, as the request above did not do it. The same button
    // now sends state 2 in place of 0.
    world.put(WithCamera(WithAudio(PanelWorld::User(1002, "Bob"), 0, 4), 0, 2));
    list->onUserAudioBtnAction(1002);
    EXPECT_EQ(world.requests(), Strings{"UserAudioState(1002,4,2)"});
    list->onUserVideoBtnAction(1002);
    EXPECT_EQ(world.requests(), Strings{"UserVideoState(1002,0,0)"});
    list->onUserAudioBtnAction(0x7FFFFFFF);
    EXPECT_TRUE(world.requests().empty());

    // The request button grants presenting first, then speaking.
    RoomUserInfo asks = WithAudio(PanelWorld::User(1003, "Cleo"), 1, 6);
    asks.bDataState = 1;
    world.put(asks);
    list->onUserRequestBtnAction(1003);
    EXPECT_EQ(world.requests(), Strings{"UserDataState(1003,2)"});
    // Presenting is no longer asked for in this record, as if it had been granted, so the next
    // press answers the speaking request on channel 6.
    world.put(WithAudio(PanelWorld::User(1003, "Cleo"), 1, 6));
    list->onUserRequestBtnAction(1003);
    EXPECT_EQ(world.requests(), Strings{"UserAudioState(1003,6,2)"});

    // An attender manages nobody.
    world.put(WithAudio(PanelWorld::User(1001, "Ann", 2), 0));
    list->onUserRequestBtnAction(1003);
    list->onUserAudioBtnAction(1002);
    EXPECT_TRUE(world.requests().empty());
}

std::string emoji(int n) {
    // Each character takes four bytes in UTF-8 and two units in UTF-16, so 32 of them are 128
    // bytes but 64 units. This tells a limit on units from one on bytes or characters.
    std::string s;
    for (int i = 0; i < n; ++i) s += "\xF0\x9F\x98\x80";
    return s;
}

// The function returns the message key of the first rule broken, or nothing when all three fields
// pass.
TEST(UserInfoFields, AreCheckedInOrderFormatBeforeLength) {
    struct Case {
        const char* name;
        std::string nick, mobile, email;
        std::optional<std::string> broken;
    };
    const std::string n64(64, 'n');
    // The limits are tried on both sides: a nickname of 1 to 64 units, at most 32 digits, and an
    // address of at most 64 characters, where 60 letters plus "@b.c" just fit and 61 do not. The
    // number with 32 digits and an "x" breaks both of its rules and must report the format.
    const Case cases[] = {
        {"all fine, empty optional fields", "Ann", "", "", std::nullopt},
        {"empty nickname", "", "", "", "meetingUserView_Msg_NickNameLength"},
        {"65 characters", n64 + "n", "", "", "meetingUserView_Msg_NickNameLength"},
        {"64 characters", n64, "", "", std::nullopt},
        {"32 characters outside the basic plane are 64 units", emoji(32), "", "", std::nullopt},
        {"33 of them are 66", emoji(33), "", "", "meetingUserView_Msg_NickNameLength"},
        {"a space in the number", "Ann", "0171 234", "", "meetingUserView_Msg_MobileFormatError"},
        {"a plus sign", "Ann", "+49171", "", "meetingUserView_Msg_MobileFormatError"},
        {"a line feed", "Ann", "0171\n234", "", "meetingUserView_Msg_MobileFormatError"},
        {"32 digits", "Ann", std::string(32, '1'), "", std::nullopt},
        {"33 digits", "Ann", std::string(33, '1'), "", "meetingUserView_Msg_MobileLength"},
        {"33 characters, one wrong: the format first", "Ann", std::string(32, '1') + "x", "",
         "meetingUserView_Msg_MobileFormatError"},
        {"a hyphen", "Ann", "", "a-b@example.org", "meetingUserView_Msg_EmailFormatError"},
        {"a plus sign in the address", "Ann", "", "a+b@example.org", "meetingUserView_Msg_EmailFormatError"},
        {"no at sign passes", "Ann", "", "ann.example.org", std::nullopt},
        {"64 allowed characters", "Ann", "", std::string(60, 'a') + "@b.c", std::nullopt},
        {"65 characters", "Ann", "", std::string(61, 'a') + "@b.c", "meetingUserView_Msg_EmailLength"},
    };
    for (const Case& c : cases) EXPECT_EQ(checkUserInfoFields(c.nick, c.mobile, c.email), c.broken) << c.name;
}

TEST_F(MeetingUser, SavingTheDetailsSendsThemOrNothingWhenTheUserLeft) {
    RoomUserInfo bob = PanelWorld::User(1002, "Bob");
    bob.strMobile = "0171";
    world.put(bob);
    list->showWndForUserInfo(world.mirror(1002));
    EXPECT_EQ(list->edit_Mobile->text().toStdString(), "0171");
    // A rejected save shows the message, sends nothing and leaves the window open, so the entries
    // can be corrected and saved again, as the following lines do.
    list->edit_NickName->setText("");
    list->onUserInfoSave();
    EXPECT_EQ(list->lastMessage, T("meetingUserView_Msg_NickNameLength"));
    EXPECT_TRUE(list->wndCtrl_UserInfo->window()->isVisible());
    EXPECT_TRUE(world.requests().empty());
    list->edit_NickName->setText("Robert");
    list->edit_Email->setText("bob@example.org");
    // A cleared field must be sent as empty and not fall back to the earlier 0171.
    list->edit_Mobile->setText("");
    list->onUserInfoSave();
    EXPECT_EQ(world.requests(), Strings{"UserUpdateInfo(user(1002,Robert))"});
    // The request's text holds only the ID and the nickname, so the other fields are read from the
    // record that was passed along.
    EXPECT_EQ(world.procedure->action.lastUser.strEMail, "bob@example.org");
    EXPECT_EQ(world.procedure->action.lastUser.strMobile, "");
    EXPECT_FALSE(list->wndCtrl_UserInfo->window()->isVisible());

    list->showWndForUserInfo(world.mirror(1002));
    // Bob leaves while his details are open. Saving then closes the window without sending
    // anything.
    world.remove(1002);
    list->onUserInfoSave();
    EXPECT_TRUE(world.requests().empty());
    EXPECT_FALSE(list->wndCtrl_UserInfo->window()->isVisible());
}

TEST_F(MeetingUser, TheListInTwoLanguages) {
    enter(WithCamera(WithAudio(PanelWorld::User(1001, "Ann", 3), 0), 0));
    enter(WithCamera(WithAudio(PanelWorld::User(1002, "Bob"), 2), 0, 2));
    enter(WithAudio(PanelWorld::User(1003, "Cleo"), 1));
    RoomUserInfo phone = WithAudio(PanelWorld::User(1004, "Dial-in"), 0);
    phone.TerminalType = 4;
    enter(phone);
    enter(PanelWorld::User(1005, "Lena (listening)", 1));
    uit::saveArtefact(list->view(), "participant-list-en");
    list->switch_User->setActive(2);
    list->onActive(2);
    uit::saveArtefact(list->view(), "participant-list-requests-en");
    list->onActive(0);
    // The string table has to change before the list is told, since the list fetches its texts
    // again during languageChanged().
    useLanguage("de");
    list->languageChanged();
    EXPECT_EQ(item(5)->text().toStdString(), T("meetingUserView_menu_SendChatMsg"));
    list->showWndForUserInfo(world.mirror(1002));
    EXPECT_EQ(list->btn_Save->text().toStdString(), T("meetingUserView_btn_Save"));
    uit::saveArtefact(list->wndCtrl_UserInfo->window(), "participant-details-de");
    uit::saveArtefact(list->view(), "participant-list-de");
    list->onUserInfoCancel();
    // Set back because the language belongs to the whole process and not to this fixture.
    useLanguage("en");
    // The end of the meeting empties the tables.
    list->destroy();
    EXPECT_TRUE(list->tableData_AllUser.empty());
    EXPECT_EQ(list->menuUserID, 0);
}

}  // namespace
}  // namespace mainframe
