// The layout-set window offscreen: which item a window state marks, the
// states a choice sends, and the items a product maximum leaves.
#include <gtest/gtest.h>

#include <QLabel>

#include "MainFrame/Host/tests/PanelTestWorld.h"
#include "MainFrame/LayoutSet/QVWndLayoutSetCtrl.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/QVImageButtons.h"
#include "platform/ui/testing/UiTesting.h"

namespace mainframe {
namespace {

namespace uit = platform::ui::testing;
using paneltest::PanelWorld;

// Each call builds a new object, so no case shares a state with another. State(3, 9, 2), for
// example, is mode 3 with a split of 9 and full-screen value 2; that value is 0 unless a test asks
// for another.
std::shared_ptr<RoomWndStateObj> State(uint8_t mode, uint8_t split, uint8_t full = 0) {
    auto s = std::make_shared<RoomWndStateObj>();
    s->bMode = mode;
    s->bVideoRelayID = split;
    s->bFull = full;
    return s;
}

class LayoutSet : public ::testing::Test {
protected:
    // The maximum goes into the world's configuration before the constructor runs, and it stays
    // there for windows the same test makes later.
    std::unique_ptr<QVWndLayoutSetCtrl> make(int maxSplit) {
        world.config.client.nMaxVideoSplitCount = maxSplit;
        auto w = std::make_unique<QVWndLayoutSetCtrl>();
        w->languageChanged();
        return w;
    }
    // Returns the items themselves, so a test can tell a missing mark from an old one left beside
    // the new.
    std::vector<QVViewLayoutItemArea*> marked(QVWndLayoutSetCtrl& w) {
        std::vector<QVViewLayoutItemArea*> out;
        for (auto* i : w.items())
            if (i->b_IsChanged) out.push_back(i);
        return out;
    }
    PanelWorld world;
};

TEST_F(LayoutSet, AWindowStateMarksItsItem) {
    auto w = make(64);
    struct Case {
        uint8_t mode, split;
        QVViewLayoutItemArea* QVWndLayoutSetCtrl::*item;  // nullptr: none marked
    };
    // All cases run on one window, so each state must also clear the mark before it: {3, 0}
    // follows {3, 64} and has to leave nothing marked. Mode 1 ignores the split, so {1, 9} marks
    // the standard item and not item_9. Mode 2 is the train layout only with split 3; with 4 it
    // marks item_4. No item stands for a split of 5.
    const Case cases[] = {
        {1, 0, &QVWndLayoutSetCtrl::item_Standard},
        {1, 9, &QVWndLayoutSetCtrl::item_Standard},
        {2, 3, &QVWndLayoutSetCtrl::item_Train},
        {2, 4, &QVWndLayoutSetCtrl::item_4},
        {6, 6, &QVWndLayoutSetCtrl::item_6},
        {3, 3, &QVWndLayoutSetCtrl::item_PInP},
        {3, 64, &QVWndLayoutSetCtrl::item_64},
        {3, 0, nullptr},
        {3, 5, nullptr},
    };
    for (const Case& c : cases) {
        w->setWndState(State(c.mode, c.split));
        if (c.item) {
            // An assertion that ends the test, because the next line reads element 0 and an empty
            // vector has none.
            ASSERT_EQ(marked(*w).size(), 1u) << int(c.mode) << "/" << int(c.split);
            EXPECT_EQ(marked(*w)[0], (*w).*(c.item)) << int(c.mode) << "/" << int(c.split);
            // isHidden() is asked because the window is not shown here: isVisible() would be false
            // for every child of it, marked or not.
            EXPECT_FALSE(((*w).*(c.item))->imgView->isHidden());
        } else {
            EXPECT_TRUE(marked(*w).empty()) << int(c.mode) << "/" << int(c.split);
        }
    }
    // Applying a state only marks an item. If it also sent one, the meeting window would get its
    // own state back as a new choice.
    EXPECT_TRUE(world.host.chosenStates.empty());
}

TEST_F(LayoutSet, AChoiceSendsANewStateAndTheCurrentItemSendsNothing) {
    auto w = make(64);
    world.host.state = State(1, 0, 1);  // standard, full screen
    w->setWndState(world.host.state);
    w->item_9->imgBtn->click();
    ASSERT_EQ(world.host.chosenStates.size(), 1u);
    auto s = world.host.chosenStates.back();
    EXPECT_EQ(int(s->bMode), 3);
    EXPECT_EQ(int(s->bVideoRelayID), 9);
    // The mode went from 1 to 3, so the full-screen value 1 of the old state is dropped.
    EXPECT_EQ(int(s->bFull), 0);
    EXPECT_TRUE(w->item_9->b_IsChanged);
    EXPECT_FALSE(w->item_Standard->b_IsChanged);
    // 16 while 9 is in force keeps the full-screen value: the mode stays.
    world.host.state = State(3, 9, 2);
    w->itemChange(w->item_16);
    ASSERT_EQ(world.host.chosenStates.size(), 2u);
    // The value 2 was set only in the host's state and never given to the window, so the new state
    // must have been built from the host's.
    EXPECT_EQ(int(world.host.chosenStates.back()->bFull), 2);
    EXPECT_EQ(int(world.host.chosenStates.back()->bVideoRelayID), 16);
    // The marked item, by click or from the menu, sends nothing.
    w->item_16->imgBtn->click();
    w->itemChange(w->item_16);
    EXPECT_EQ(world.host.chosenStates.size(), 2u);
    // Showing with nothing marked marks the state in force.
    auto fresh = make(64);
    world.host.state = State(2, 3);
    fresh->showQVWindow();
    EXPECT_TRUE(fresh->item_Train->b_IsChanged);
    uit::saveArtefact(fresh->window(), "layout-set-en");
    fresh->close();
}

TEST_F(LayoutSet, AProductMaximumLeavesOnlyTheSplitsItOffers) {
    auto w16 = make(16);
    for (auto* i : {w16->item_25, w16->item_36, w16->item_49, w16->item_64}) EXPECT_TRUE(i->isHidden());
    // Picture in picture moves up into the cell that item_25 leaves free.
    EXPECT_EQ(w16->item_PInP->geometry(), w16->item_25->geometry());
    EXPECT_EQ(w16->window()->height(), 432 - w16->item_1->height());
    w16->setWndState(State(3, 3));
    uit::saveArtefact(w16->window(), "layout-set-max16");

    auto w9 = make(9);
    EXPECT_FALSE(w9->item_25->isHidden());
    for (auto* i : {w9->item_12, w9->item_16, w9->item_25, w9->item_36, w9->item_49, w9->item_64})
        EXPECT_FALSE(i->imgBtn->isEnabled());
    for (auto* i : {w9->item_1, w9->item_9, w9->item_PInP, w9->item_Standard})
        EXPECT_TRUE(i->imgBtn->isEnabled());
    // A disabled button stops clicks only. The menu reaches itemChange() directly, so the method
    // itself has to refuse 12 at a maximum of 9, while 9, equal to the maximum, is still accepted.
    w9->itemChange(w9->item_12);
    EXPECT_TRUE(world.host.chosenStates.empty());
    w9->itemChange(w9->item_9);
    EXPECT_EQ(world.host.chosenStates.size(), 1u);
}

TEST_F(LayoutSet, TitlesFollowTheLanguage) {
    auto w = make(64);
    // The order matters: first the source of the language code, then the shared strings, then the
    // window that reads its texts from them.
    app::QVCommonString::setLanguageCodeSource([] { return std::string("de"); });
    app::QVCommonString::instance().languageChanged();
    w->languageChanged();
    EXPECT_EQ(w->window()->windowTitle().toStdString(),
              app::QVCommonString::getCommonStringByKey("systemLayoutSetWnd_Title"));
    EXPECT_EQ(w->item_4->label->text().toStdString(),
              app::QVCommonString::getCommonStringByKey("mainmenu_MenuItem_Layout_Split4"));
    w->setWndState(State(3, 4));
    uit::saveArtefact(w->window(), "layout-set-de");
    // The language source and the strings are shared by the whole process, so English is put back
    // for later tests. The checks above do not end the test when they fail, so these lines are
    // still reached.
    app::QVCommonString::setLanguageCodeSource([] { return std::string("en"); });
    app::QVCommonString::instance().languageChanged();
}

}  // namespace
}  // namespace mainframe
