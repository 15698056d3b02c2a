// The meeting data area and its tab bar offscreen, with fake tabs: the tab
// button's geometry, the arrows and the closing rights, the selection a
// window state makes and hands back, the sharing and whiteboard events.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "MainFrame/DataArea/QVViewMeetingDataAreaCtrl.h"
#include "MainFrame/DataArea/QVViewWhiteBoardCtrl.h"
#include "MainFrame/Host/tests/PanelTestWorld.h"
#include "app/UIWidget/QVImageButtons.h"
#include "platform/ui/ViewGeometry.h"
#include "platform/ui/testing/UiTesting.h"

namespace mainframe {
namespace {

namespace uit = platform::ui::testing;
using paneltest::PanelWorld;

// A tab that records what reaches it.
class FakeTab : public QVViewMeetingDataItemCtrl {
public:
    // The log belongs to the caller and must outlive the tab. The kind becomes itemType, and so
    // the number in each log entry's prefix.
    FakeTab(QWidget* parent, int32_t kind, std::vector<std::string>* log)
        : QVViewMeetingDataItemCtrl(new QWidget(parent)), log_(log) {
        itemType = kind;
    }
    void onItemClosed() override { note("closed"); }
    void OnUserVNCState(uint64_t u, uint8_t s) override {
        note("vnc " + std::to_string(u) + " " + std::to_string(s));
        // State 2 starts watching a user, and state 0 ends it only for the user being watched.
        // sharingUser() reports the result, with 0 for nobody.
        if (s == 2) watched = u;
        if (s == 0 && u == watched) watched = 0;
    }
    void OnUserMediaShare(uint64_t u, uint8_t a, uint8_t v) override {
        note("media " + std::to_string(u) + " " + std::to_string(a) + " " + std::to_string(v));
    }
    void OnUserDataState(uint64_t u, uint8_t s) override {
        note("data " + std::to_string(u) + " " + std::to_string(s));
    }
    void SetCurPage(int p) override { note("page " + std::to_string(p)); }
    uint64_t sharingUser() const override { return watched; }
    QWidget* boardParent() override { return view(); }
    // The prefix is the tab's kind, not its ID or board, so two whiteboard tabs write the same
    // "tab0".
    void note(const std::string& s) { log_->push_back("tab" + std::to_string(itemType) + " " + s); }
    uint64_t watched = 0;

private:
    std::vector<std::string>* log_;
};

// Records each bridge call as text with the values exactly as sent, so a colour appears in the
// board's count from 0, not as the menu's tag.
class FakeBoards : public DataAreaBoards {
public:
    void setActiveWB(uint64_t b) override { calls.push_back("active " + std::to_string(b)); }
    void setCurZoom(uint64_t b, int32_t z) override {
        calls.push_back("zoom " + std::to_string(b) + " " + std::to_string(z));
    }
    void setViewBkColor(uint64_t b, int32_t c) override {
        calls.push_back("colour " + std::to_string(b) + " " + std::to_string(c));
    }
    void setCurPage(uint64_t b, int32_t p) override {
        calls.push_back("page " + std::to_string(b) + " " + std::to_string(p));
    }
    void close(uint64_t b) override { calls.push_back("close " + std::to_string(b)); }
    std::vector<std::string> calls;
};

// Runs the real data area and tab bar over fake tabs that share one log. Calls on the boards are
// kept in a separate list, so a test can check what tabs hear apart from what the bridge is asked.
class DataArea : public ::testing::Test {
protected:
    void SetUp() override {
        uit::ensureApplication();
        world = std::make_unique<PanelWorld>();
        world->put(PanelWorld::User(1001, "me"));
        world->setLocal(1001);
        DataAreaTabMakers m;
        // The fake tab ignores the bridge it is offered, so whatever lands in boards->calls during
        // these tests was not sent by a tab.
        m.whiteBoard = [this](QWidget* p, std::weak_ptr<DataAreaBoards>) {
            return std::make_shared<FakeTab>(p, 0, &log);
        };
        m.vnc = [this](QWidget* p) { return std::make_shared<FakeTab>(p, 1, &log); };
        m.mediaShare = [this](QWidget* p) { return std::make_shared<FakeTab>(p, 2, &log); };
        boards = std::make_shared<FakeBoards>();
        area = QVViewMeetingDataAreaCtrl::create(nullptr, m, boards);
        area->view()->resize(900, 500);
    }
    // The area goes first, while the world it was built in and the log its tabs write to still
    // exist.
    void TearDown() override {
        area.reset();
        world.reset();
    }
    QVViewMeetingDataTabBarCtrl& bar() { return *area->viewCtrl_TabBar; }
    // The user is updated in the world before the area is told, so a lookup made while the event
    // is handled finds the same state as the event carries.
    void setLocalDataState(uint8_t s) {
        auto u = PanelWorld::User(1001, "me");
        u.bDataState = s;
        world->put(u);
        area->OnUserDataState(1001, s);
    }
    // Returns the bDataActive of each state handed to the host since the last call, then empties
    // the list. Some tests call it only to discard what their setup caused.
    std::vector<uint8_t> handedActive() {
        std::vector<uint8_t> out;
        for (auto& s : world->host.handedStates) out.push_back(s->bDataActive);
        world->host.handedStates.clear();
        return out;
    }
    // IDs in the order the bar holds its buttons, so a comparison checks order as well as
    // presence.
    std::vector<int64_t> buttonIDs() {
        std::vector<int64_t> out;
        for (auto* i : bar().buttonArrayBar->array_Items()) out.push_back(i->itemID());
        return out;
    }
    // The defaults, mode 2 and full 0, describe an area that is shown and not full screen; tests
    // override only what they vary.
    std::shared_ptr<RoomWndStateObj> state(uint8_t active, uint8_t mode = 2, uint8_t full = 0) {
        auto s = std::make_shared<RoomWndStateObj>();
        s->bDataActive = active;
        s->bMode = mode;
        s->bFull = full;
        return s;
    }

    std::unique_ptr<PanelWorld> world;
    std::vector<std::string> log;
    std::shared_ptr<FakeBoards> boards;
    std::shared_ptr<QVViewMeetingDataAreaCtrl> area;
};

TEST(TabButton, PartsArePlacedByTheMarginsForEachSize) {
    uit::ensureApplication();
    struct Case {
        double w, h;
        platform::ui::Rect label, close;
    };
    // The close button is 16 wide and ends 5 short of the right edge: 140 - 5 - 16 = 119. The
    // label starts at 10 and stops 5 before it: 119 - 5 - 10 = 104. Both are centred vertically,
    // so height 31 gives (31 - 16) / 2 = 7.5, cut to 7.
    const Case cases[] = {
        {140, 32, {10, 8, 104, 16}, {119, 8, 16, 16}},
        {200, 40, {10, 12, 164, 16}, {179, 12, 16, 16}},
        {140, 31, {10, 7, 104, 16}, {119, 7, 16, 16}},  // halves truncate
    };
    for (const Case& c : cases) {
        QVTabBarItemButton b("Board", c.w, c.h);
        SCOPED_TRACE(c.w);
        EXPECT_EQ(platform::ui::frame(&b), (platform::ui::Rect{0, 0, c.w, c.h}));
        EXPECT_EQ(platform::ui::frame(b.lab_Title), c.label);
        EXPECT_EQ(platform::ui::frame(b.imgBtn_Closed), c.close);
        // Closing has to be granted: a new button starts with it off.
        EXPECT_FALSE(b.imgBtn_Closed->isCellEnabled());
        EXPECT_FALSE(b.enableClosed);
    }
}

TEST(TabButton, ALongTitleIsCutAtTheTailAndKeptWholeInTheToolTip) {
    uit::ensureApplication();
    auto bar = QVViewMeetingDataTabBarCtrl::create(nullptr);
    const std::string title = "A whiteboard with a very long name that cannot fit into the tab";
    const uint64_t id = bar->addBUttonItem(title);
    ASSERT_NE(id, 0u);
    QVTabBarItemButton* b = bar->button(id);
    ASSERT_TRUE(b);
    const QString shown = b->lab_Title->text();
    // U+2026 is the single ellipsis character, so the cut text is compared by its last character
    // and by being shorter than the title.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), int(title.size()));
    EXPECT_EQ(b->lab_Title->toolTip().toStdString(), title);
    // An empty title is refused, and ID 0 reports it.
    EXPECT_EQ(bar->addBUttonItem(""), 0u);
}

TEST_F(DataArea, SelectionIsEmptyUntilAutoChangePicksTheLastTab) {
    EXPECT_EQ(bar().getSelectedItemID(), -1);
    bar().autoChangeItem();  // no buttons: nothing
    EXPECT_EQ(bar().getSelectedItemID(), -1);
    ASSERT_TRUE(area->AddWB(7, "one", 1));
    ASSERT_TRUE(area->AddWB(8, "two", 1));
    EXPECT_EQ(bar().getSelectedItemID(), -1);  // adding selects nothing
    bar().autoChangeItem();
    // IDs count up from 1 in the order of adding, so boards 7 and 8 have tabs 1 and 2, and the
    // last tab is 2.
    EXPECT_EQ(bar().getSelectedItemID(), 2);
    bar().selectItem(1);
    bar().autoChangeItem();  // a selection stays
    EXPECT_EQ(bar().getSelectedItemID(), 1);
}

TEST_F(DataArea, ArrowsFollowTheNeighboursOfTheSelection) {
    for (uint64_t b : {7, 8, 9}) ASSERT_TRUE(area->AddWB(b, "board " + std::to_string(b), 1));
    // Boards 7, 8 and 9 have tabs 1, 2 and 3. The middle one has a neighbour on both sides, so
    // both arrows start enabled.
    bar().selectItem(2);
    EXPECT_TRUE(bar().imgBtn_GoLeft->isCellEnabled());
    EXPECT_TRUE(bar().imgBtn_GoRight->isCellEnabled());
    bar().onGoLeft();
    EXPECT_EQ(bar().getSelectedItemID(), 1);
    EXPECT_FALSE(bar().imgBtn_GoLeft->isCellEnabled());
    EXPECT_TRUE(bar().imgBtn_GoRight->isCellEnabled());
    bar().onGoLeft();  // nothing to the left
    EXPECT_EQ(bar().getSelectedItemID(), 1);
    // Two steps from tab 1 reach tab 3, the right end, which holds board 9.
    bar().onGoRight();
    bar().onGoRight();
    EXPECT_EQ(bar().getSelectedItemID(), 3);
    EXPECT_FALSE(bar().imgBtn_GoRight->isCellEnabled());
    EXPECT_TRUE(bar().imgBtn_GoLeft->isCellEnabled());
    // A move is a selection: the board becomes the active one.
    EXPECT_EQ(boards->calls.back(), "active 9");

    // Another data state turns both off; the next selection turns them on by the neighbours.
    setLocalDataState(0);
    EXPECT_FALSE(bar().imgBtn_GoLeft->isCellEnabled());
    EXPECT_FALSE(bar().imgBtn_GoRight->isCellEnabled());
    bar().selectItem(2);
    EXPECT_TRUE(bar().imgBtn_GoLeft->isCellEnabled());
    EXPECT_TRUE(bar().imgBtn_GoRight->isCellEnabled());
}

TEST_F(DataArea, TabsCloseOnlyWhileTheLocalUserHoldsTheMainRight) {
    ASSERT_TRUE(area->AddWB(7, "one", 1));
    QVTabBarItemButton* first = bar().button(1);
    // Closing is off: the close button is not shown, and does nothing.
    EXPECT_TRUE(first->imgBtn_Closed->isHidden());
    // Calls the action directly, as the hidden button cannot be clicked; the refusal must come
    // from the action itself, not just from hiding the button.
    first->onClosedAction();
    EXPECT_EQ(buttonIDs(), (std::vector<int64_t>{1}));
    EXPECT_TRUE(boards->calls.empty());

    // Data state 2 is the main right. The tab that already exists must gain its close button too,
    // not only tabs added afterwards.
    setLocalDataState(2);
    EXPECT_TRUE(first->imgBtn_Closed->isCellEnabled());
    EXPECT_FALSE(first->imgBtn_Closed->isHidden());
    // A tab added later can be closed at once.
    ASSERT_TRUE(area->AddWB(8, "two", 1));
    QVTabBarItemButton* second = bar().button(2);
    EXPECT_TRUE(second->enableClosed);
    EXPECT_TRUE(second->imgBtn_Closed->isCellEnabled());
    // Clears what the tab heard before, so the comparison below holds only the effects of closing.
    log.clear();
    second->onClosedAction();
    EXPECT_EQ(buttonIDs(), (std::vector<int64_t>{1}));
    EXPECT_EQ(log, (std::vector<std::string>{"tab0 closed"}));
    // Tabs are looked up by kind and by the ID they stand for: kind 0 is a whiteboard, 8 the
    // board.
    EXPECT_EQ(area->findMeetingDataItem(0, 8), nullptr);

    // State 1 is not enough to close tabs, and moving to it withdraws the right from a button that
    // had it.
    setLocalDataState(1);
    EXPECT_FALSE(first->enableClosed);
    EXPECT_TRUE(first->imgBtn_Closed->isHidden());
    first->onClosedAction();
    EXPECT_EQ(buttonIDs(), (std::vector<int64_t>{1}));
}

TEST_F(DataArea, AfterTheLastButtonGoesNoArrowTurnsOn) {
    ASSERT_TRUE(area->AddWB(7, "one", 1));
    setLocalDataState(2);
    bar().button(1)->onClosedAction();
    EXPECT_TRUE(buttonIDs().empty());
    // Sends the state once more with the bar empty, so the arrows are worked out again with no
    // selection and no neighbours.
    setLocalDataState(2);
    EXPECT_FALSE(bar().imgBtn_GoLeft->isCellEnabled());
    EXPECT_FALSE(bar().imgBtn_GoRight->isCellEnabled());
}

TEST_F(DataArea, AWindowStateSelectsByKindAndHandsTheSelectionBack) {
    ASSERT_TRUE(area->AddWB(7, "one", 1));  // tab 1
    ASSERT_TRUE(area->AddWB(8, "two", 1));  // tab 2
    area->OnUserVNCState(1002, 2);          // tab 3, selected
    // Besides checking the hand-back, this empties the list, so the first row below sees only its
    // own states.
    EXPECT_EQ(handedActive(), (std::vector<uint8_t>{2}));
    struct Case {
        const char* name;
        uint8_t active, mode, full;
        int64_t selected;
        std::vector<uint8_t> handed;
        bool shown;
    };
    // The rows run in order on one area, each starting from the selection the last one left: "mode
    // 3" expects tab 4 because the media rows selected it. The active value is a bit for the tab's
    // kind: kinds 0, 1 and 2 answer to 1, 2 and 4. An empty handed list means the state made no
    // selection. New rows must fit the selection at their place.
    const Case cases[] = {
        {"whiteboard: the first", 1, 2, 0, 1, {1}, true},
        {"sharing", 2, 2, 0, 3, {2}, true},
        {"media share: made empty", 4, 2, 0, 4, {4}, true},
        {"media share: exists", 4, 2, 0, 4, {4}, true},
        {"mode 3 hides, selects nothing", 1, 3, 0, 4, {}, false},
        {"full 3 hides after selecting", 2, 2, 3, 3, {2}, false},
        {"other kind: selection stays", 0, 2, 0, 3, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->setWndState(state(c.active, c.mode, c.full));
        EXPECT_EQ(bar().getSelectedItemID(), c.selected);
        EXPECT_EQ(handedActive(), c.handed);
        EXPECT_EQ(!area->view()->isHidden(), c.shown);
        // The two buttons are opposites, and any full value other than 0 counts as full screen, so
        // 3 shows the exit button as 2 would.
        EXPECT_EQ(bar().imgBtn_ExitFullScreen->isHidden(), c.full == 0);
        EXPECT_EQ(bar().imgBtn_FullScreen->isHidden(), c.full != 0);
    }
    // The media-share tab the state asked for got an empty share.
    EXPECT_NE(std::find(log.begin(), log.end(), "tab2 media 0 0 0"), log.end());
    // Only the selected tab's view shows.
    int shown = 0;
    // isHidden tells whether the view itself was hidden, whatever its parents do. isVisible would
    // also need every ancestor to be visible.
    for (auto& [id, c] : area->dic_MeetingDataCtrls) shown += c->view()->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 1);
}

TEST_F(DataArea, ActivatingABoardSelectsItWhenWhiteboardsAreLookedAt) {
    ASSERT_TRUE(area->AddWB(7, "one", 1));
    ASSERT_TRUE(area->AddWB(8, "two", 1));
    // With sharing as the host's current data, activating a board must not pull the selection
    // away. The board is only remembered, for when whiteboards are looked at again.
    world->host.state->bDataActive = 2;
    area->ActiveWB(8);
    EXPECT_EQ(bar().getSelectedItemID(), -1);
    EXPECT_EQ(area->int_LastSelectWBItemID, 8u);
    world->host.state->bDataActive = 1;
    area->ActiveWB(8);
    EXPECT_EQ(bar().getSelectedItemID(), 2);
    // Board ID 0 stands for no board and must not overwrite the remembered 8.
    area->ActiveWB(0);  // nothing
    EXPECT_EQ(area->int_LastSelectWBItemID, 8u);
    // The remembered board is what a whiteboard window state selects.
    bar().selectItem(1);
    // Tab 1 is selected, yet the state moves to tab 2, because the remembered board 8 wins over
    // the first whiteboard.
    area->setWndState(state(1));
    EXPECT_EQ(bar().getSelectedItemID(), 2);
    // Only the remembered board is forgotten. Both tabs stay, and the next whiteboard state falls
    // back to the first one, tab 1.
    area->ClearWB();
    area->setWndState(state(1));
    EXPECT_EQ(bar().getSelectedItemID(), 1);
    EXPECT_EQ(area->dic_MeetingDataCtrls.size(), 2u);
}

TEST_F(DataArea, AStopForAUserNobodyWatchesChangesNothing) {
    ASSERT_TRUE(area->AddWB(7, "one", 1));
    // With no sharing tab open, a stop must not create one just to deliver the event.
    area->OnUserVNCState(1002, 0);
    EXPECT_EQ(area->dic_MeetingDataCtrls.size(), 1u);
    EXPECT_EQ(buttonIDs(), (std::vector<int64_t>{1}));
    EXPECT_TRUE(handedActive().empty());
    area->CloseWB(7);
    area->OnUserVNCState(1002, 0);
    EXPECT_TRUE(area->dic_MeetingDataCtrls.empty());
    EXPECT_TRUE(buttonIDs().empty());
    EXPECT_TRUE(handedActive().empty());

    ASSERT_TRUE(area->AddWB(8, "two", 1));
    area->OnUserVNCState(1002, 2);
    // Drops the states handed back by the setup; the return value is not needed.
    handedActive();
    log.clear();
    area->OnUserVNCState(1003, 0);  // someone else stops: the watched view stays
    EXPECT_TRUE(log.empty());
    // Closing board 7 did not free its ID: the new board has tab 2 and the share tab 3.
    EXPECT_EQ(buttonIDs(), (std::vector<int64_t>{2, 3}));
    // Selects the board before closing it, so the selected tab is the one that goes and the share
    // is left alone in the bar.
    bar().selectItem(2);
    area->CloseWB(8);

    log.clear();
    area->OnUserVNCState(1002, 0);  // the watched user stops: the tab goes, its viewer stopped
    // The order matters: the tab hears the stop first and is closed after it, so the fake has
    // already cleared its watched user when onItemClosed arrives.
    EXPECT_EQ(log, (std::vector<std::string>{"tab1 vnc 1002 0", "tab1 closed"}));
    EXPECT_TRUE(buttonIDs().empty());
    EXPECT_EQ(area->findFirstMeetingDataItem(1), nullptr);
    EXPECT_FALSE(bar().imgBtn_GoLeft->isCellEnabled());
    EXPECT_FALSE(bar().imgBtn_GoRight->isCellEnabled());
    // A later share makes a fresh tab with a fresh id.
    handedActive();
    area->OnUserVNCState(1003, 2);
    // IDs 1 to 3 are used up and are not given out again, so an old ID cannot come to mean a new
    // tab.
    EXPECT_EQ(buttonIDs(), (std::vector<int64_t>{4}));
    EXPECT_EQ(handedActive(), (std::vector<uint8_t>{2}));
}

TEST_F(DataArea, TheEndOfAMediaShareNobodyWatchesOpensNoTab) {
    // Both share values 0 mean the share has ended. The first real share below still gets ID 1, so
    // this event used up no ID.
    area->OnUserMediaShare(1002, 0, 0);
    EXPECT_TRUE(buttonIDs().empty());
    EXPECT_EQ(area->findFirstMeetingDataItem(2), nullptr);
    area->OnUserMediaShare(1002, 1, 0);
    EXPECT_EQ(buttonIDs(), (std::vector<int64_t>{1}));
    EXPECT_EQ(log, (std::vector<std::string>{"tab2 media 1002 1 0"}));
}

TEST_F(DataArea, ASecondShareGoesToTheOneSharingTab) {
    area->OnUserVNCState(1002, 2);
    area->OnUserVNCState(1003, 2);
    area->OnUserMediaShare(1002, 1, 0);
    area->OnUserMediaShare(1003, 0, 2);
    // Two users share in two ways, yet there is one tab for each kind. The later user's event goes
    // to the existing tab, which decides what to do with it.
    EXPECT_EQ(buttonIDs(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(log, (std::vector<std::string>{"tab1 vnc 1002 2", "tab1 vnc 1003 2", "tab2 media 1002 1 0",
                                             "tab2 media 1003 0 2"}));
}

TEST_F(DataArea, AnUnsupportedDocumentLeavesNoTab) {
    // The last argument is the document's type: 1 is a whiteboard, as elsewhere in these tests,
    // and 2 is not supported.
    EXPECT_FALSE(area->AddWB(7, "slides", 2));
    // The refusal is shown to the user as one sheet, besides the false result.
    EXPECT_EQ(world->host.sheets.size(), 1u);
    EXPECT_TRUE(area->dic_MeetingDataCtrls.empty());
    EXPECT_TRUE(buttonIDs().empty());
    EXPECT_EQ(area->GetWndHandle(7), nullptr);
    // Asked again, it still makes none.
    EXPECT_FALSE(area->AddWB(7, "slides", 2));
    EXPECT_TRUE(buttonIDs().empty());
    EXPECT_FALSE(area->AddWB(9, "", 1));  // no title: no tab
    EXPECT_TRUE(area->dic_MeetingDataCtrls.empty());
}

TEST_F(DataArea, AClosedBoardLeavesNoButtonWhateverTheDataState) {
    // CloseWB removes the tab with or without the main right, unlike the tab's own close button,
    // which needs state 2. The second pass also shows that a closed board's ID can be added again.
    for (uint8_t dataState : {uint8_t(0), uint8_t(2)}) {
        SCOPED_TRACE(int(dataState));
        setLocalDataState(dataState);
        ASSERT_TRUE(area->AddWB(7, "one", 1));
        // The handle comes from the tab's boardParent(), which in the fake is its whole view.
        ASSERT_NE(area->GetWndHandle(7), nullptr);
        area->CloseWB(7);
        EXPECT_TRUE(buttonIDs().empty());
        EXPECT_EQ(area->GetWndHandle(7), nullptr);
        area->CloseWB(7);  // unknown now: nothing
    }
}

TEST_F(DataArea, BoardCallbacksReachOnlyTheirTab) {
    ASSERT_TRUE(area->AddWB(7, "one", 1));
    ASSERT_TRUE(area->AddWB(8, "two", 1));
    area->SetCurPage(8, 3);
    // Board 99 has no tab, so its page is dropped; the single log entry below shows that.
    area->SetCurPage(99, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"tab0 page 3"}));
    // The area answers 0 to a message box request.
    EXPECT_EQ(area->MessageBox("hello", 0), 0u);
}

TEST_F(DataArea, TheMainRightReactivatesTheSelectedBoard) {
    ASSERT_TRUE(area->AddWB(7, "one", 1));
    world->host.state->bDataActive = 1;
    // The host already looks at whiteboards while nothing is selected, so gaining the right has to
    // make a selection first and take the board from it: tab 1, then board 7.
    setLocalDataState(2);  // selects the last tab, then activates its board
    EXPECT_EQ(bar().getSelectedItemID(), 1);
    EXPECT_EQ(area->int_LastSelectWBItemID, 7u);
    // The tab itself also hears the new state, as the last thing it is told.
    EXPECT_EQ(log.back(), "tab0 data 1001 2");
}

TEST_F(DataArea, FullScreenButtonsAskForTheStateOnce) {
    bar().onEnterFullScreen();
    ASSERT_EQ(world->host.chosenStates.size(), 1u);
    EXPECT_EQ(world->host.chosenStates[0]->bFull, 2);
    // The button changes at the request, before the host's own state does; the test sets that
    // state by hand on the next line.
    EXPECT_TRUE(bar().imgBtn_FullScreen->isHidden());
    world->host.state->bFull = 2;
    bar().onEnterFullScreen();  // already full: nothing
    EXPECT_EQ(world->host.chosenStates.size(), 1u);
    // Leaving is asked for because the host's state says full, and the request carries bFull 0.
    bar().onExitFullScreen();
    ASSERT_EQ(world->host.chosenStates.size(), 2u);
    EXPECT_EQ(world->host.chosenStates[1]->bFull, 0);
    EXPECT_TRUE(bar().imgBtn_ExitFullScreen->isHidden());
}

// The real whiteboard tab's menus, with the bridge faked.
TEST(WhiteBoardTab, MenusFollowTheBoardAndSendTheChoices) {
    uit::ensureApplication();
    // The tab keeps only a weak pointer, so this variable is what keeps the bridge alive through
    // the test.
    auto boards = std::make_shared<FakeBoards>();
    auto tab = QVViewWhiteBoardCtrl::create(nullptr, boards);
    // Stands for the board until InitView sets the same ID below; every call sent to the bridge
    // carries it.
    tab->int_UserData = 7;
    EXPECT_EQ(tab->popBtn_Scale->count(), 9);
    EXPECT_EQ(tab->popBtn_Scale->currentData().toInt(), 100);
    EXPECT_EQ(tab->popBtn_BackgroundColor->count(), 6);
    EXPECT_EQ(tab->popBtn_BackgroundColor->currentData().toInt(), 1);

    int w = 0, h = 0;
    // Page 0 is raised to 1, and colour 0 becomes tag 1.
    tab->InitView(7, 3, 0, 100, w, h, "", 0, 0);
    ASSERT_EQ(tab->popBtn_Page->count(), 3);
    EXPECT_EQ(tab->popBtn_Page->itemData(0).toInt(), 3);  // last page first
    EXPECT_EQ(tab->popBtn_Page->currentData().toInt(), 1);
    // Items run 3, 2, 1, so index 2 is page 1 and its text must contain that number.
    EXPECT_NE(tab->popBtn_Page->itemText(2).indexOf("1"), -1);
    tab->InitView(7, 3, 2, 100, w, h, "", 0, 5);  // same count: items kept, selection moves
    EXPECT_EQ(tab->popBtn_Page->currentData().toInt(), 2);
    // Colour 5 is the last of the six and shows as tag 6.
    EXPECT_EQ(tab->popBtn_BackgroundColor->currentData().toInt(), 6);
    // A negative colour means no change, so tag 6 stays.
    tab->OnUpdateViewBkColor(-1);
    EXPECT_EQ(tab->popBtn_BackgroundColor->currentData().toInt(), 6);
    // A board without pages empties the menu; page 1 then matches no item and nothing is selected.
    tab->InitView(7, 0, 1, 100, w, h, "", 0, 0);
    EXPECT_EQ(tab->popBtn_Page->count(), 0);

    // The handlers are called directly, because setting the index from code does not emit
    // activated.
    tab->whenScaleMenuChanged(tab->popBtn_Scale->findData(50));
    // Index 2 holds tag 3, which goes out as colour 2.
    tab->whenBackGroundColorMenuChanged(2);
    tab->InitView(7, 4, 1, 100, w, h, "", 0, 0);
    // With four pages the first item is page 4, so index 0 sends 4.
    tab->whenPageMenuChanged(0);
    tab->popBtn_Scale->setCurrentIndex(tab->popBtn_Scale->findData(400));
    tab->viewDidResize();  // a fixed zoom is not sent again
    tab->popBtn_Scale->setCurrentIndex(tab->popBtn_Scale->findData(-1));
    tab->viewDidResize();  // a fitted one is
    tab->onItemClosed();
    // The whole list is compared, so it also shows that the InitView calls, the colour update and
    // the selections set from code sent nothing to the bridge.
    EXPECT_EQ(boards->calls,
              (std::vector<std::string>{"zoom 7 50", "colour 7 2", "page 7 4", "zoom 7 -1", "close 7"}));
}

}  // namespace
}  // namespace mainframe
