// The meeting window offscreen, over the process-wide conference container
// with a recording configuration, users put into the core's user list,
// recording panels in the panels' places and tiles fed by solid colours and
// the virtual camera: the hub's fan-out, the window state's rules in the
// window, the sheets, and screenshots of the layouts in two languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/tests/RecordingConfConfig.h"
#include "MainFrame/CenterArea/QVViewMeetingLayoutForLCRCtrl.h"
#include "MainFrame/CenterArea/QVViewMeetingLayoutForLRCtrl.h"
#include "MainFrame/CenterArea/VideoArea/QVViewVideoAreaCtrl.h"
#include "MainFrame/CenterArea/VideoArea/testing/FakeVideoItemMedia.h"
#include "MainFrame/QVWndMainFrameCtrl.h"
#include "app/Login/QVWndStartupRoomCtrl.h"
#include "app/QVCommonString.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/ui/Modal.h"
#include "platform/ui/ViewGeometry.h"
#include "platform/ui/testing/UiTesting.h"

namespace mainframe {
namespace {

namespace uit = platform::ui::testing;

// One log serves the whole process and is not destroyed at exit, so a late note from a panel still
// finds it. Tests share it too: a test that compares exact entries clears it right before the
// event it measures.
std::vector<std::string>& hubLog() {
    static auto* l = new std::vector<std::string>;
    return *l;
}
void note(const std::string& s) {
    hubLog().push_back(s);
}
// User IDs, byte states and BOOL flags all widen to 64 bits here, so each prints as a decimal
// number. The expected strings rely on this form, such as "20 2" for user 20 in state 2.
std::string id(uint64_t v) {
    return std::to_string(v);
}

// Places that say what reaches them, each with a view of its own colour.
QWidget* tinted(QWidget* parent, QColor c, const char* label) {
    // The label belongs to its parent, so the places below keep only a plain pointer to it and do
    // not delete it.
    auto* w = new QLabel(label, parent);
    w->setAlignment(Qt::AlignCenter);
    // Without this a child label leaves its background unpainted, and the palette colour set below
    // would not show in the screenshots.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    return w;
}

// Stands in for the participant list. Apart from view(), each override only appends a line with
// the "list" prefix, so a test can read both who was called and in which order.
struct UserPlace : QVMeetingUserPlace {
    explicit UserPlace(QWidget* parent) : v(tinted(parent, QColor(237, 237, 242), "participants")) {}
    QWidget* v;
    QWidget* view() override { return v; }
    void OnUserEnter(const RoomUserInfoObjPtr& u) override {
        // A null user is logged as 0 here. The other handlers that take a user object dereference
        // it directly and need a non-null one.
        note("list OnUserEnter " + id(u ? u->dwUserID : 0));
    }
    void OnUserLeave(uint64_t u) override { note("list OnUserLeave " + id(u)); }
    void OnUserUpdateByUserID(uint64_t u) override { note("list OnUserUpdateByUserID " + id(u)); }
    void UpdateUserInfo(const RoomUserInfoObjPtr& u) override {
        note("list UpdateUserInfo " + id(u->dwUserID));
    }
    void updateUserState(const RoomUserInfoObjPtr& u) override {
        note("list updateUserState " + id(u->dwUserID));
    }
    void hideMenu(uint64_t u) override { note("list hideMenu " + id(u)); }
};
// Stands in for the chat panel. Its lines carry the "chat" prefix, which tells them apart from the
// list's lines for events of the same name, such as OnUserEnter.
struct ChatPlace : QVChatPlace {
    explicit ChatPlace(QWidget* parent) : v(tinted(parent, QColor(227, 230, 238), "chat")) {}
    QWidget* v;
    QWidget* view() override { return v; }
    void OnUserOnline(const RoomUserInfoObjPtr& u) override { note("chat OnUserOnline " + id(u->dwUserID)); }
    void OnUserEnter(const RoomUserInfoObjPtr& u) override { note("chat OnUserEnter " + id(u->dwUserID)); }
    void OnUserLeave(uint64_t u) override { note("chat OnUserLeave " + id(u)); }
    void OnUserAudioState(uint64_t u, uint8_t s) override {
        note("chat OnUserAudioState " + id(u) + " " + id(s));
    }
    void OnUserDataState(uint64_t u, uint8_t s) override {
        note("chat OnUserDataState " + id(u) + " " + id(s));
    }
    void OnUserUpdateInfo(const RoomUserInfoObjPtr& u) override {
        note("chat OnUserUpdateInfo " + id(u->dwUserID));
    }
    void OnChatMsg(uint64_t s, uint64_t d, uint64_t, const QVText& t,
                   const std::shared_ptr<QVFontObj>&) override {
        // The third ID and the font are left out of the line, so tests do not pin them. An absent
        // text is logged as "nil", which keeps it distinct from an empty one.
        note("chat OnChatMsg " + id(s) + " " + id(d) + " " + t.value_or("nil"));
    }
    void OnSysMsg(const QVText& t) override { note("chat OnSysMsg " + t.value_or("nil")); }
    void OnRoomEnableP2PChat(BOOL e) override { note("chat OnRoomEnableP2PChat " + id(e)); }
};
struct StatusPlace : QVStatusBarPlace {
    explicit StatusPlace(QWidget* parent) : v(tinted(parent, QColor(226, 228, 234), "status bar")) {}
    QWidget* v;
    QWidget* view() override { return v; }
    void updateInlineCount() override { note("status updateInlineCount"); }
    void OnUserUpdateInfo(const RoomUserInfoObjPtr& u) override {
        note("status OnUserUpdateInfo " + id(u->dwUserID));
    }
};
struct DataPlace : QVDataAreaPlace {
    explicit DataPlace(QWidget* parent) : v(tinted(parent, QColor(250, 250, 252), "data area")) {}
    QWidget* v;
    QWidget* view() override { return v; }
    void OnUserVNCState(uint64_t u, uint8_t s) override {
        note("data OnUserVNCState " + id(u) + " " + id(s));
    }
    void OnUserMediaShare(uint64_t u, uint8_t a, uint8_t b) override {
        // Both bytes are logged in argument order. A user whose audio share ID is 1 and who shares
        // nothing else gives "20 1 0".
        note("data OnUserMediaShare " + id(u) + " " + id(a) + " " + id(b));
    }
    void OnUserDataState(uint64_t u, uint8_t s) override {
        note("data OnUserDataState " + id(u) + " " + id(s));
    }
};

// Fixture state shared by all tests. The configuration adaptor is built on a pointer to config, so
// this object has to live as long as the window does. Each call of the window's state sender adds
// one line to sent.
struct World {
    bridgetest::RecordingConfConfig config;
    std::shared_ptr<testing::FakeVideoItemMedia> media;
    std::vector<std::string> sent;
};

// Returns a reference into the process-wide container. The adaptor in world() wraps this same
// object, so a change made through it is what the window reads.
CUserManager& users() {
    return CConfDataContainer::getInstance()->m_UserManager;
}

// Puts a user into the core's list without telling the window; the test calls OnUserEnter itself.
// Video channels are numbered from 0, so channels = 2 gives IDs 0 and 1, and 0 gives a user
// without video.
void addUser(uint32_t userID, const std::string& nick, uint8_t right, int channels, uint8_t dataState = 0) {
    RoomUserInfo u;
    u.dwUserID = userID;
    u.strNickName = nick;
    u.strUserName = nick;
    u.bUserRight = right;
    u.bDataState = dataState;
    u.audioChannel.bID = 0;
    u.audioChannel.bHasAudio = 1;
    for (int i = 0; i < channels; ++i) {
        VideoChannel ch;
        ch.bID = static_cast<uint8_t>(i);
        ch.bState = 2;
        ch.bHasVideo = 1;
        u.vclMgr.AddChannel(ch);
    }
    // Removing first makes a repeated call replace the record, so a test can add a user again with
    // other rights or channels.
    users().RemoveUser(userID);
    users().AddUser(u);
}

// Reads the local user's record, changes two fields and writes it back, so name and channels stay.
// The window is not told: a test follows up with OnUserDataState or updateUserRightData to make it
// look.
void setLocal(uint8_t right, uint8_t dataState) {
    RoomUserInfo u;
    users().GetUser(1, u);
    u.bUserRight = right;
    u.bDataState = dataState;
    users().ModifyUser(1, u);
}

// Each call fills a new object from the user list. Call it after changing the list, and again
// after an event whose effect on the user is to be checked.
RoomUserInfoObjPtr mirror(uint64_t userID) {
    auto u = std::make_shared<RoomUserInfoObj>();
    ConfDataContainerAdaptor::getInstance()->userMgr->getUser(userID, u);
    return u;
}

// The source lambda captures nothing and reads the environment variable on each call, so the
// variable has to be set before the strings are told to reload. Texts already shown in the window
// change only after the window's own languageChanged().
void setLanguage(const std::string& code) {
    setenv("QV_TEST_LANGUAGE", code.c_str(), 1);
    app::QVCommonString::setLanguageCodeSource([] { return std::string(std::getenv("QV_TEST_LANGUAGE")); });
    app::QVCommonString::instance().languageChanged();
}

// Builds the shared window once, on first use. The order matters: the capture backend and the
// application come first, then configuration and user list, then panel makers and fake media, and
// only then the window that uses them. The object is not freed, so it outlasts the last test.
World& world() {
    static World* w = [] {
        auto* w = new World;
        setenv("QV_CAPTURE_BACKEND", "virtual", 1);
        uit::ensureApplication();
        auto* adaptor = ConfDataContainerAdaptor::getInstance();
        // This is the limit behind the received-state test: a split of 16 is accepted there and
        // one of 64 is dropped.
        w->config.client.nMaxVideoSplitCount = 16;
        w->config.client.nInitWndMode = 1;
        w->config.client.nInitWndDataActive = 1;
        w->config.client.config.bEnableVideo = 1;
        w->config.client.config.bEnableAudio = 1;
        w->config.client.config.dwVideoRcvCountAttender = 64;
        w->config.client.config.dwVideoRcvCountChair = 64;
        adaptor->config = std::make_shared<ConfConfigAdaptor>(&w->config);
        adaptor->userMgr = std::make_shared<UserMgrAdaptor>(&users());
        // User 1 is the local user throughout; setLocal() and the expected log lines depend on
        // that number.
        users().SetLocalUserID(1);
        addUser(1, "Alice", 2, 1);
        setLanguage("en");
        auto& makers = meetingPanelMakers();
        makers.meetingUser = [](QWidget* p) { return std::make_shared<UserPlace>(p); };
        makers.chat = [](QWidget* p) { return std::make_shared<ChatPlace>(p); };
        makers.statusBar = [](QWidget* p) { return std::make_shared<StatusPlace>(p); };
        makers.dataArea = [](QWidget* p) { return std::make_shared<DataPlace>(p); };
        w->media = testing::FakeVideoItemMedia::install();
        // With a camera reported, the local user keeps video channel 0. The test without a camera
        // swaps this probe and puts it back afterwards.
        QVWndMainFrameCtrl::cameraProbe() = [] { return true; };
        w->media->cameraPreview = true;
        auto win = QVWndMainFrameCtrl::instance();
        // Records new state, old-client state and tile count, as in "3/0/4 old 3/0/4 tiles 4". The
        // tests compare only the front of the line, so the tile count is free to vary.
        win->wndStateSender = [w](const std::shared_ptr<RoomWndStateObj>& s,
                                  const std::shared_ptr<RoomWndStateObj>& old,
                                  const std::vector<std::shared_ptr<RecordVideoItemPosObj>>& pos) {
            w->sent.push_back(std::to_string(s->bMode) + "/" + std::to_string(s->bFull) + "/" +
                              std::to_string(s->bVideoRelayID) + " old " + std::to_string(old->bMode) + "/" +
                              std::to_string(old->bFull) + "/" + std::to_string(old->bVideoRelayID) +
                              " tiles " + std::to_string(pos.size()));
        };
        // The sender is already in place at this point, so anything the window sends while it
        // opens is recorded as well. Tests that count sent states therefore clear the record
        // first.
        win->initAction();
        win->showQVWindow();
        uit::processEvents(50);
        return w;
    }();
    return *w;
}

// Every test gets the window through here, because world() has to configure the singleton before
// it is used.
std::shared_ptr<QVWndMainFrameCtrl> window() {
    world();
    return QVWndMainFrameCtrl::instance();
}

// Builds a state as the room would send it. Despite its name, bVideoRelayID carries the split:
// wndState(3, 0, 9) is nine tiles without full screen. In these tests mode 1 is the standard
// layout and mode 2 picture in picture.
std::shared_ptr<RoomWndStateObj> wndState(uint8_t mode, uint8_t full, uint8_t split, uint64_t fullUser = 0) {
    auto s = std::make_shared<RoomWndStateObj>();
    s->bMode = mode;
    s->bFull = full;
    s->bVideoRelayID = split;
    s->fullVideoMedia->dwUserID = fullUser;
    return s;
}

// Gives mode/full/split, so nine tiles without full screen read "3/0/9".
std::string describe(const std::shared_ptr<RoomWndStateObj>& s) {
    return std::to_string(s->bMode) + "/" + std::to_string(s->bFull) + "/" + std::to_string(s->bVideoRelayID);
}

// The window and its log are shared, so this test must run before those that change the layout or
// clear the log. The default order, which is the order of definition, ensures that.
TEST(MainFrameWindow, OpensWithTheToolBarAndTheStandardLayoutOfTheConfiguration) {
    auto w = window();
    EXPECT_TRUE(w->window()->isVisible());
    EXPECT_EQ(w->productType(), 0);
    EXPECT_EQ(describe(w->MainframeWndState()), "1/0/0");
    EXPECT_FALSE(w->viewCtrl_LayoutForLCR->view()->isHidden());
    EXPECT_TRUE(w->viewCtrl_LayoutForLR->view()->isHidden());
    EXPECT_TRUE(w->toolbarItem_Chat->isHidden());
    EXPECT_FALSE(w->toolbarItem_WndLayout->isHidden());
    EXPECT_EQ(w->toolbarItem_Speak->str_Text(),
              app::QVCommonString::getCommonStringByKey("mainframeWnd_toolbarItem_ApplySpeak"));
    // The video column of the standard layout: four tiles.
    EXPECT_EQ(w->viewCtrl_VideoArea->data_SplitScreenModel.getSplitScreenCount(), 4u);
    // This entry was logged while world() opened the window; it is found only because nothing has
    // cleared the log since.
    EXPECT_NE(std::find(hubLog().begin(), hubLog().end(), "list OnUserEnter 1"), hubLog().end());
}

TEST(MainFrameWindow, UserEnteringReachesListChatStatusDataAndVideoInOrder) {
    auto w = window();
    addUser(20, "Bob", 2, 2);
    RoomUserInfo u;
    users().GetUser(20, u);
    // The sharing states are set before the user enters, so entering alone has to report them to
    // the data area. No separate event follows.
    u.bVNCState = 2;
    u.bAudioShareID = 1;
    users().ModifyUser(20, u);
    hubLog().clear();
    w->OnUserEnter(mirror(20));
    const std::vector<std::string> want = {"list OnUserEnter 20", "chat OnUserEnter 20",
                                           "status updateInlineCount", "data OnUserVNCState 20 2",
                                           "data OnUserMediaShare 20 1 0"};
    // Guards the begin() + 5 below. Further lines after the fifth are allowed; only the first five
    // and their order are fixed.
    ASSERT_GE(hubLog().size(), want.size());
    EXPECT_EQ(std::vector<std::string>(hubLog().begin(), hubLog().begin() + 5), want);
    EXPECT_GE(w->viewCtrl_VideoArea->searchItem(20, 0), 0);
    EXPECT_GE(w->viewCtrl_VideoArea->searchItem(20, 1), 0);
    hubLog().clear();
    w->OnUserLeave(20);
    EXPECT_EQ(hubLog(), (std::vector<std::string>{"list OnUserLeave 20", "chat OnUserLeave 20",
                                                  "status updateInlineCount"}));
    // A negative index means that no tile shows this channel.
    EXPECT_LT(w->viewCtrl_VideoArea->searchItem(20, 0), 0);
}

// Each row is one event with the complete list of panel calls it may cause. The paired rows show
// the conditions: audio state 2 reaches the chat for local user 1 but not for user 21, a system
// message of type 2 is ignored while type 1 is shown, and a rights change for unknown user 99
// reaches nobody.
TEST(MainFrameWindow, HubTableForTheOtherEvents) {
    auto w = window();
    struct Case {
        std::function<void()> event;
        std::vector<std::string> calls;
    };
    addUser(21, "Carol", 2, 0);
    const Case cases[] = {
        {[&] { w->OnUserAudioState(21, 0, 2); }, {"list OnUserUpdateByUserID 21"}},
        {[&] { w->OnUserAudioState(1, 0, 2); }, {"chat OnUserAudioState 1 2", "list OnUserUpdateByUserID 1"}},
        {[&] { w->OnUserAudioState(1, 0, 1); }, {"list OnUserUpdateByUserID 1"}},
        {[&] { w->OnSysMsg(2, std::string("x")); }, {}},
        {[&] { w->OnSysMsg(1, std::string("hello")); }, {"chat OnSysMsg hello"}},
        {[&] { w->OnUserAVInfoState(21); }, {"list OnUserUpdateByUserID 21"}},
        {[&] { w->OnRoomEnableP2PChat(1); }, {"list hideMenu 1", "chat OnRoomEnableP2PChat 1"}},
        {[&] { w->OnUserUpdateInfo(mirror(21)); },
         {"list UpdateUserInfo 21", "chat OnUserUpdateInfo 21", "status OnUserUpdateInfo 21"}},
        {[&] { w->OnUserDataState(21, 1); }, {"list OnUserUpdateByUserID 21"}},
        {[&] { w->OnChatMsg(21, 0, 0, std::string("hi"), nullptr); }, {"chat OnChatMsg 21 0 hi"}},
        {[&] { w->OnUserRight(21, 3); }, {"list updateUserState 21"}},
        {[&] { w->OnUserRight(99, 3); }, {}},
    };
    for (const auto& c : cases) {
        hubLog().clear();
        c.event();
        // The status bar hears the local user's refresh too; only the rows of the table count here.
        std::vector<std::string> got;
        // rfind with position 0 tests for a prefix. It drops the line for user 1 and keeps "status
        // OnUserUpdateInfo 21", which differs at the first digit.
        for (const auto& l : hubLog())
            if (l.rfind("status OnUserUpdateInfo 1", 0) != 0) got.push_back(l);
        EXPECT_EQ(got, c.calls) << (c.calls.empty() ? "(nothing)" : c.calls.front());
    }
}

TEST(MainFrameWindow, LocalUserTakingTheMainRightSendsTheStateInForce) {
    auto w = window();
    auto& wl = world();
    // Starting from nine tiles makes the following change to four a real one, so the empty record
    // means that nothing was sent rather than that nothing changed.
    w->meetingRoomWndStateChanged(wndState(3, 0, 9));
    wl.sent.clear();
    w->meetingRoomWndStateChanged(wndState(3, 0, 4));
    EXPECT_TRUE(wl.sent.empty()) << "a participant without the main right only follows";
    // Data state 2 is what gives the local user the main right here. The list is changed first,
    // then the event makes the window act on it.
    setLocal(2, 2);
    hubLog().clear();
    w->OnUserDataState(1, 2);
    ASSERT_FALSE(wl.sent.empty());
    // The first 14 characters end just before the old split: "3/0/4" is 5, " old " is 5 and "3/0/"
    // is 4. The old split is left open.
    EXPECT_EQ(wl.sent.back().substr(0, 14), "3/0/4 old 3/0/");
    EXPECT_NE(std::find(hubLog().begin(), hubLog().end(), "data OnUserDataState 1 2"), hubLog().end());
    EXPECT_NE(std::find(hubLog().begin(), hubLog().end(), "chat OnUserDataState 1 2"), hubLog().end());
    // The main speaker's data full screen goes to older clients as train, full 1, picture in picture.
    wl.sent.clear();
    w->isMaxSizeOnFullScreen = true;
    w->onWndStateChanged(wndState(1, 2, 4));
    ASSERT_EQ(wl.sent.size(), 1u);
    EXPECT_EQ(wl.sent[0].substr(0, 15), "1/2/4 old 2/1/3");
    // Full flag 3 takes another old form than flag 2: older clients get the tile mode with full 1
    // and the split kept, so 1/3/9 becomes 3/1/9.
    w->onWndStateChanged(wndState(1, 3, 9));
    EXPECT_EQ(wl.sent.back().substr(0, 15), "1/3/9 old 3/1/9");
    // Later tests use the same window, so the right, the flag and the layout go back to their
    // starting values.
    setLocal(2, 0);
    w->isMaxSizeOnFullScreen = false;
    w->meetingRoomWndStateChanged(wndState(1, 0, 0));
    uit::processEvents(50);
}

TEST(MainFrameWindow, ReceivedStatesAreCheckedNormalisedAndQueuedDuringFullScreen) {
    auto w = window();
    w->meetingRoomWndStateChanged(wndState(3, 0, 4));
    std::vector<std::shared_ptr<RecordVideoItemPosObj>> none;
    struct Case {
        std::shared_ptr<RoomWndStateObj> in;
        BOOL validFull;
        std::string stored;
        const char* what;
    };
    // The rows run in order and each builds on the state the one before left. Row three stores
    // 3/0/9: mode and split are taken, while full flag 2 is replaced by the local 0. The four rows
    // after it are refused whole, so 3/0/9 stays.
    const Case cases[] = {
        {wndState(6, 0, 9, 5), 1, "1/0/0", "mode 6 is standard with split 0"},
        {wndState(2, 0, 0), 1, "2/0/3", "train without split is stored as picture in picture"},
        {wndState(3, 2, 9), 0, "3/0/9", "an invalid full flag keeps the local one"},
        {wndState(3, 0, 64), 1, "3/0/9", "a split above the area's 16 is dropped"},
        {wndState(7, 0, 4), 1, "3/0/9", "an unknown mode is dropped"},
        {wndState(3, 9, 4), 1, "3/0/9", "an unknown full flag is dropped"},
        {wndState(3, 0, 5), 1, "3/0/9", "a split without a layout is dropped"},
    };
    for (const auto& c : cases) {
        w->OnWndState(c.in, none, c.validFull);
        EXPECT_EQ(describe(w->MainframeWndState()), c.stored) << c.what;
    }
    // Three states during a transition: only the last is applied.
    w->isWorkingToFullScreen = true;
    w->OnWndState(wndState(3, 0, 1), none, 1);
    w->OnWndState(wndState(3, 0, 2), none, 1);
    w->OnWndState(wndState(3, 0, 16), none, 1);
    EXPECT_EQ(describe(w->MainframeWndState()), "3/0/9");
    EXPECT_EQ(w->tempQueueWndState.size(), 3u);
    // Ends the transition: the queue is emptied and the state jumps from 3/0/9 straight to 3/0/16,
    // without passing through splits 1 and 2.
    w->RestoreNotWorking();
    EXPECT_EQ(describe(w->MainframeWndState()), "3/0/16");
    EXPECT_TRUE(w->tempQueueWndState.empty());
    EXPECT_EQ(w->viewCtrl_VideoArea->data_SplitScreenModel.getSplitScreenCount(), 16u);
    w->meetingRoomWndStateChanged(wndState(1, 0, 0));
}

TEST(MainFrameWindow, FullScreenFollowsTheStateAndTheUser) {
    auto w = window();
    std::vector<std::shared_ptr<RecordVideoItemPosObj>> none;
    // A state asking for video full screen puts the window into full screen
    // and the tiles over the whole window.
    w->OnWndState(wndState(3, 3, 4), none, 1);
    // The checks below describe the finished transition, so pending events have to be processed
    // first.
    uit::processEvents(50);
    EXPECT_TRUE(w->isMainframeFullScreen());
    EXPECT_FALSE(w->isWorkingToFullScreen);
    // The tile area has moved out of its column and is now a direct child of the window.
    EXPECT_EQ(w->viewCtrl_VideoArea->view_VideoWidgetArea->parentWidget(), w->window());
    // Leaving full screen resets the full flag.
    w->leaveMainframeFullScreen();
    uit::processEvents(50);
    EXPECT_FALSE(w->isMainframeFullScreen());
    EXPECT_EQ(w->MainframeWndState()->bFull, 0);
    // The user's own full screen stays when a state asks for none.
    w->willEnterOrExitFullScteen();
    uit::processEvents(50);
    EXPECT_TRUE(w->isMainframeFullScreen());
    w->OnWndState(wndState(1, 0, 0), none, 1);
    uit::processEvents(50);
    EXPECT_TRUE(w->isMainframeFullScreen());
    w->willEnterOrExitFullScteen();
    uit::processEvents(50);
    EXPECT_FALSE(w->isMainframeFullScreen());
    w->meetingRoomWndStateChanged(wndState(1, 0, 0));
}

TEST(MainFrameWindow, ApplyingAStateKeepsTheKeyboardFocusWhereItWas) {
    auto w = window();
    // A line half typed in the chat while the chair moves the columns to
    // another layout and back: the input keeps the focus, so Return still
    // reaches it.
    auto* input = new QLineEdit(w->viewCtrl_Chat->view());
    input->setGeometry(4, 4, 100, 24);
    input->show();
    // Qt reports a focus widget only within the active window, so the window is activated before
    // the focus is set.
    w->window()->activateWindow();
    uit::processEvents(50);
    input->setFocus(Qt::MouseFocusReason);
    uit::processEvents(20);
    ASSERT_EQ(QApplication::focusWidget(), input);
    for (auto s : {wndState(3, 0, 4), wndState(2, 0, 3), wndState(1, 0, 0)}) {
        w->meetingRoomWndStateChanged(s);
        uit::processEvents(20);
        EXPECT_EQ(QApplication::focusWidget(), input) << describe(s);
    }
    // The chat panel outlives this test, so the input is removed by hand and cannot hold the focus
    // in later ones.
    delete input;
}

TEST(MainFrameWindow, ChairPasswordSheetChecksTheLength) {
    auto w = window();
    w->onApplyChair();
    uit::processEvents();
    ASSERT_TRUE(platform::ui::sheetParent(w->wnd_ChairPsd));
    // One character over the limit. The test goes through 33, 0 and 32 characters: the first two
    // set an error text, and 32, the longest accepted length, closes the sheet.
    w->edit_Psd->setText(QString(33, 'a'));
    w->onChairPsdOk();
    EXPECT_TRUE(platform::ui::sheetParent(w->wnd_ChairPsd)) << "the sheet stays open";
    EXPECT_EQ(w->lab_PsdErrorMsg->text().toStdString(),
              app::QVCommonString::getCommonStringByKey("mainframeWnd_Msg_ChairPsdIsTooLong"));
    w->edit_Psd->setText("");
    w->onChairPsdOk();
    EXPECT_EQ(w->lab_PsdErrorMsg->text().toStdString(),
              app::QVCommonString::getCommonStringByKey("mainframeWnd_Msg_ChairPsdIsEmpty"));
    w->edit_Psd->setText(QString(32, 'a'));
    w->onChairPsdOk();
    EXPECT_FALSE(platform::ui::sheetParent(w->wnd_ChairPsd));
}

TEST(MainFrameWindow, CloseButtonAsksWithTheQuitSheetAndCancelKeepsTheWindow) {
    auto w = window();
    // False means that the close was refused. The window stays open and the decision moves to the
    // quit sheet.
    EXPECT_FALSE(w->performClose());
    uit::processEvents();
    EXPECT_TRUE(platform::ui::sheetParent(w->wnd_Quit));
    uit::saveArtefact(w->wnd_Quit, "mainframe-quit-sheet");
    w->onQuitCancel();
    EXPECT_FALSE(platform::ui::sheetParent(w->wnd_Quit));
    EXPECT_TRUE(w->window()->isVisible());
}

TEST(MainFrameWindow, SecondMessageReplacesTheFirstInsteadOfStacking) {
    auto w = window();
    w->sheetMsg("first");
    w->sheetMsg("second");
    EXPECT_EQ(w->Lab_SheetMsg->text().toStdString(), "second");
    // Zero queued sheets shows that the second text went into the sheet already open. A single
    // endSheetMsg() is therefore enough to close it.
    EXPECT_EQ(platform::ui::queuedSheetCount(w->window()), 0);
    w->endSheetMsg();
    EXPECT_FALSE(platform::ui::sheetParent(w->wnd_SheetMsg));
}

// Lets remote users 100, 101 and so on enter. The colour is registered and the user added before
// OnUserEnter, because the tile and mirror() read them then. Colours repeat after eight, so user
// 108 looks like user 100.
void showTiles(const std::shared_ptr<QVWndMainFrameCtrl>& w, int remote) {
    auto& wl = world();
    static const QColor palette[] = {QColor(198, 40, 40),  QColor(21, 101, 192), QColor(249, 168, 37),
                                     QColor(106, 27, 154), QColor(0, 131, 143),  QColor(239, 108, 0),
                                     QColor(85, 139, 47),  QColor(173, 20, 87)};
    for (int i = 0; i < remote; ++i) {
        const uint32_t uid = 100 + i;
        wl.media->colours[uid] = palette[i % 8];
        addUser(uid, "Guest " + std::to_string(i + 1), 2, 1);
        w->OnUserEnter(mirror(uid));
    }
}

// Covers IDs 100 to 119, more than the 15 guests of the largest shot, so it does not need to know
// how many entered. Every shot starts without guests from the one before.
void clearTiles(const std::shared_ptr<QVWndMainFrameCtrl>& w) {
    for (int i = 0; i < 20; ++i) {
        w->OnUserLeave(100 + i);
        users().RemoveUser(100 + i);
    }
}

TEST(MainFrameWindow, ScreenshotsOfTheLayoutsInTwoLanguages) {
    auto w = window();
    w->window()->resize(1280, 800);
    struct Shot {
        const char* name;
        uint8_t mode, split;
        int remote;
    };
    // Each layout gets one remote user fewer than it has tiles, since the local user fills the
    // last one: 8 guests and Alice for nine tiles. Split 0 stands for the standard layout and its
    // four tiles.
    const Shot shots[] = {
        {"standard", 1, 0, 3}, {"4-tiles", 3, 4, 3}, {"9-tiles", 3, 9, 8}, {"16-tiles", 3, 16, 15}};
    addUser(1, "Alice", 2, 1);
    w->OnUserEnter(mirror(1));
    for (const char* lang : {"en", "de"}) {
        // The string table changes first, then the window fetches its texts from it again.
        setLanguage(lang);
        w->languageChanged();
        for (const auto& s : shots) {
            w->meetingRoomWndStateChanged(wndState(s.mode, 0, s.split));
            showTiles(w, s.remote);
            uit::processEvents(2300);  // the local preview leaves its loading state after 2 s
            auto& area = *w->viewCtrl_VideoArea;
            const uint64_t count = area.data_SplitScreenModel.getSplitScreenCount();
            EXPECT_EQ(count, s.split == 0 ? 4u : s.split);
            int playing = 0;
            for (uint64_t p = 0; p < count; ++p)
                if (area.viewContainer_VideoItems[p]->state == QVViewVideoItem::Playing) ++playing;
            // Every tile should be playing: with 16 tiles and 15 guests this is min(16, 15 + 1) =
            // 16.
            EXPECT_EQ(playing, std::min<int>(static_cast<int>(count), s.remote + 1)) << s.name;
            uit::saveArtefact(w->window(), std::string("mainframe-") + s.name + "-" + lang);
            clearTiles(w);
        }
    }
    setLanguage("en");
    w->languageChanged();
    w->meetingRoomWndStateChanged(wndState(1, 0, 0));
}

TEST(MainFrameWindow, RemovalAlwaysTellsAndASecondEndingReplacesTheMessage) {
    auto w = window();
    std::vector<std::string> seen;
    // The removal of a user the list no longer knows still shows its message;
    // the room's closing while it is up replaces it instead of stacking.
    QTimer::singleShot(100, [&] {
        seen.push_back(w->lab_AlertMsg->text().toStdString());
        w->OnCloseRoom(0);
    });
    QTimer::singleShot(250, [&] {
        seen.push_back(w->lab_AlertMsg->text().toStdString());
        EXPECT_EQ(platform::ui::modalWindow(), w->wnd_AlertMsg);
        w->btn_AlertOK->click();
    });
    w->OnUserKicked(4242);
    // The message's modal loop runs once the event's dispatch has returned.
    for (int i = 0; i < 200 && (seen.size() < 2 || platform::ui::isRunningModal()); ++i)
        uit::processEvents(10);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], app::QVCommonString::getCommonStringByKey("mainframeWnd_roomMsg_beRemoved"));
    EXPECT_EQ(seen[1], app::QVCommonString::getCommonStringByKey("mainframeWnd_roomMsg_beClosed"));
    EXPECT_FALSE(platform::ui::isRunningModal());
}

// The meeting window stays hidden after this test, so tests that need it visible have to come
// earlier.
TEST(MainFrameWindow, LostRoomSessionGoesBackToTheStartUpWindowToReconnect) {
    auto w = window();
    w->OnSessionClosed(1);
    uit::processEvents(50);
    EXPECT_FALSE(w->window()->isVisible());
    auto startup = app::login::QVWndStartupRoomCtrl::instance();
    EXPECT_TRUE(startup->window()->isVisible());
    EXPECT_EQ(startup->window()->windowTitle().toStdString(),
              app::QVCommonString::getCommonStringByKey("startupMeetingRoomWnd_Title_Reconnect"));
}

TEST(MainFrameWindow, WithoutACameraTheLocalUserOffersNoFirstVideoChannel) {
    auto w = window();
    // Makes sure that the user has a channel to lose; otherwise the check below would pass without
    // the probe playing any part.
    ASSERT_TRUE(mirror(1)->vclMgr->getChannelCount() > 0);
    QVWndMainFrameCtrl::cameraProbe() = [] { return false; };
    // Asks the probe again and withdraws channel 0 from the local user. The user is then fetched
    // anew to see the change.
    w->onAfterShowWindow();
    auto ch = std::make_shared<VideoChannelObj>();
    EXPECT_FALSE(mirror(1)->vclMgr->getChannel(0, ch));
    QVWndMainFrameCtrl::cameraProbe() = [] { return true; };
}

// Right 1 is the listener and right 2 the attender. The tool bar takes its state from the user
// list only when updateUserRightData() runs, so each change to the list is followed by that call.
TEST(MainFrameWindow, ListenerSeesTheRequestItemsDisabledAndNoLayoutItem) {
    auto w = window();
    setLocal(1, 0);
    w->onAfterShowWindow();
    w->updateUserRightData();
    EXPECT_FALSE(w->toolbarItem_Main->enable());
    EXPECT_FALSE(w->toolbarItem_Speak->enable());
    EXPECT_TRUE(w->toolbarItem_WndLayout->isHidden());
    EXPECT_EQ(w->toolbarItem_Speak->str_Text(),
              app::QVCommonString::getCommonStringByKey("mainframeWnd_toolbarItem_ApplySpeak"));
    EXPECT_EQ(w->toolbarItem_Main->str_Text(),
              app::QVCommonString::getCommonStringByKey("mainframeWnd_toolbarItem_ApplyMain"));
    // Speaking and presenting change the attender's items.
    setLocal(2, 2);
    RoomUserInfo u;
    // Read after setLocal(), so writing the record back keeps the new right and data state and
    // adds only the audio state. Audio state 2 turns the speak item to giving up, and data state 2
    // does the same for the main item.
    users().GetUser(1, u);
    u.audioChannel.bState = 2;
    users().ModifyUser(1, u);
    w->updateUserRightData();
    EXPECT_EQ(w->toolbarItem_Speak->str_Text(),
              app::QVCommonString::getCommonStringByKey("mainframeWnd_toolbarItem_GiveupSpeak"));
    EXPECT_EQ(w->toolbarItem_Main->str_Text(),
              app::QVCommonString::getCommonStringByKey("mainframeWnd_toolbarItem_GiveupMain"));
}

}  // namespace
}  // namespace mainframe
