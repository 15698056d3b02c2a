/*
 * Checks how the switch control places its items, moves the active state between them and tells
 * its delegate. The fixture gives the control three items and a listener that records each index
 * it is told. The tests then call setActive() or an item's pointer handlers directly and compare
 * states and recorded indices.
 */
#include "app/UIWidget/QVSwitchCtrl.h"

#include <gtest/gtest.h>

#include "platform/ui/ViewGeometry.h"
#include "platform/ui/testing/UiTesting.h"

namespace app::uiwidget {
namespace {

using platform::ui::Rect;

class Listener : public QVSwitchCtrlDelegate {
public:
    void onActive(std::int64_t index) override { activated.push_back(index); }
    std::vector<std::int64_t> activated;
};

class SwitchCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::testing::ensureApplication();
        ctrl.resize(250, 40);
        listener = std::make_shared<Listener>();
        ctrl.setCtrlDelegate(listener);
        // The widths add up to the control's 250 points.
        for (int w : {80, 80, 90}) ctrl.addItem(w);
    }
    QVSwitchCtrl ctrl;
    std::shared_ptr<Listener> listener;
};

TEST_F(SwitchCtrlTest, ItemsStandSideBySide) {
    std::vector<Rect> frames;
    for (auto* item : ctrl.items()) frames.push_back(platform::ui::frame(item));
    EXPECT_EQ(frames, (std::vector<Rect>{{0, 0, 80, 40}, {80, 0, 80, 40}, {160, 0, 90, 40}}));
    // A width of 0 is refused with null, and the list stays as it was.
    EXPECT_EQ(ctrl.addItem(0), nullptr);
    EXPECT_EQ(ctrl.items().size(), 3u);
}

TEST_F(SwitchCtrlTest, SetActiveResetsTheOthersAndNotifiesEachTime) {
    ctrl.setActive(1);
    ctrl.setActive(1);
    EXPECT_EQ(listener->activated, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(ctrl.ActiveIndex(), 1);
    EXPECT_EQ(ctrl.items()[0]->state(), QVSwitchButtonItem::Normal);
    EXPECT_EQ(ctrl.items()[1]->state(), QVSwitchButtonItem::Active);
    ctrl.setActive(3);  // out of range
    ctrl.setActive(-1);
    EXPECT_EQ(listener->activated.size(), 2u);
}

TEST_F(SwitchCtrlTest, PointerAndClicksOnTheActiveItemDoNothing) {
    ctrl.setActive(0);
    // Drops the entry made by setActive(0), so that an empty list proves the calls below notify
    // nobody.
    listener->activated.clear();
    QVSwitchButtonItem* active = ctrl.items()[0];
    active->mouseDown();
    active->mouseEntered();
    EXPECT_TRUE(listener->activated.empty());
    EXPECT_EQ(active->state(), QVSwitchButtonItem::Active);
    QVSwitchButtonItem* other = ctrl.items()[2];
    other->mouseEntered();
    EXPECT_EQ(other->state(), QVSwitchButtonItem::Hot);
    other->mouseDown();
    EXPECT_EQ(listener->activated, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(active->state(), QVSwitchButtonItem::Normal);
}

TEST_F(SwitchCtrlTest, TextStripIsCentredOrPlacedByMargins) {
    QVSwitchButtonItem item;
    item.resize(80, 30);
    // The strip is 15 high: (30 - 15) / 2 = 7.5, cut to 7.
    EXPECT_EQ(item.textRect(), (Rect{0, 7, 80, 15}));
    item.setBTextAbsolutePostion(true);
    item.setTextMarginLeftTop({4, 3});
    item.setTextMarginRightBottom({6, 2});
    // The margins come off both sides: 80 - 4 - 6 = 70 wide and 30 - 3 - 2 = 25 high.
    EXPECT_EQ(item.textRect(), (Rect{4, 3, 70, 25}));
}

TEST_F(SwitchCtrlTest, SeparatorsStandBeforeEveryItemButTheFirst) {
    QVSwitchCtrl spaced;
    spaced.resize(300, 30);
    spaced.spaceWidth = 2;
    for (int w : {80, 80}) spaced.addItem(w);
    // The separator starts at 80, where the first item ends, and has the control's full height.
    EXPECT_EQ(spaced.separatorRects(), (std::vector<Rect>{{80, 0, 2, 30}}));
    EXPECT_TRUE(ctrl.separatorRects().empty());  // spacing 0
}

}  // namespace
}  // namespace app::uiwidget
