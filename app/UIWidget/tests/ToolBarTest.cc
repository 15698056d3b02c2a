/*
 * Checks how the tool bar places its items, what badge an item shows for a count, and when a click
 * reaches the item's delegate. Layout tests add items, then call setFrame and read the resulting
 * frames back. Badge and click tests call the item's methods directly, so they need neither a
 * visible window nor Qt events.
 */
#include "app/UIWidget/QVWidgetToolBar.h"

#include <gtest/gtest.h>

#include "platform/ui/ViewGeometry.h"
#include "platform/ui/testing/UiTesting.h"

namespace app::uiwidget {
namespace {

using platform::ui::Rect;

class ToolBarTest : public ::testing::Test {
protected:
    // Runs before the test body, because Qt needs its application object before the first widget
    // is made.
    void SetUp() override { platform::ui::testing::ensureApplication(); }
    std::vector<double> xs(const QVWidgetToolBar& bar) {
        std::vector<double> out;
        for (auto* item : bar.items()) out.push_back(platform::ui::frame(item).x);
        return out;
    }
};

TEST_F(ToolBarTest, FlexibleSpacesShareWhatTheFixedItemsLeave) {
    QWidget window;
    window.resize(600, 100);
    // Declared after the window, so it is destroyed before the window it was given.
    QVWidgetToolBar bar(&window);
    bar.addToolBarItem(70, 58);
    auto* flex1 = bar.addToolBarItemOfFliexSpace(110, 58);
    bar.addToolBarItem(70, 58);
    auto* flex2 = bar.addToolBarItemOfFliexSpace(110, 58);
    bar.addToolBarItem(70, 58);
    bar.setFrame(Rect{0, 0, 500, 58});
    EXPECT_EQ(bar.int_FliexSize(), 128);  // (500 - 5*5 - 3*70 - 8) / 2
    // Each item starts 5 after the end of the one before: 4+70+5=79, 79+128+5=212, 212+70+5=287,
    // 287+128+5=420. The share is 257/2 with the half dropped, and it replaces the 110 the spaces
    // were added with.
    EXPECT_EQ(xs(bar), (std::vector<double>{4, 79, 212, 287, 420}));
    EXPECT_EQ(platform::ui::frame(flex1).width, 128);
    EXPECT_EQ(platform::ui::frame(flex2).width, 128);
}

TEST_F(ToolBarTest, WithoutFlexibleSpacesItemsKeepTheirWidths) {
    QWidget window;
    window.resize(600, 100);
    QVWidgetToolBar bar(&window);
    bar.addToolBarItem(70, 58);
    bar.addToolBarItem(70, 58);
    bar.setFrame(Rect{0, 0, 300, 58});
    EXPECT_EQ(bar.int_FliexSize(), 0);
    bar.setFrame(Rect{0, 0, 900, 58});
    EXPECT_EQ(xs(bar), (std::vector<double>{4, 79}));
    EXPECT_EQ(platform::ui::frame(bar.items()[1]).width, 70);
}

TEST_F(ToolBarTest, OverfullBarStillPlacesItemsOneAfterAnother) {
    QWidget window;
    window.resize(600, 100);
    QVWidgetToolBar bar(&window);
    bar.addToolBarItem(70, 58);
    bar.addToolBarItemOfFliexSpace(110, 58);
    bar.addToolBarItem(70, 58);
    bar.setFrame(Rect{0, 0, 100, 58});
    // The same sum gives 100 - 3*5 - 2*70 - 8 = -63, so nothing is left to share. The test accepts
    // any value up to 0 and asks just that the third item stays right of the first.
    EXPECT_LE(bar.int_FliexSize(), 0);
    const auto x = xs(bar);
    EXPECT_EQ(x[0], 4);
    EXPECT_GT(x[2], x[0]);
}

struct BadgeCase {
    std::int64_t count;
    const char* text;
    double fontSize;
    Rect rect;
};

// Takes the parameter through WithParamInterface because ToolBarTest already derives from Test;
// TestWithParam would bring in a second Test base.
class ToolBarBadge : public ToolBarTest, public ::testing::WithParamInterface<BadgeCase> {};

TEST_P(ToolBarBadge, TextFontAndRectFollowTheCount) {
    QVWidgetToolBar bar;
    QVWidgetToolBarItem* item = bar.addToolBarItem(70, 58);
    EXPECT_EQ(item->rect_Notice(), (Rect{46, 34, 24, 24}));
    item->setInt_Notice(GetParam().count);
    const auto badge = item->badge();
    EXPECT_EQ(badge.text, GetParam().text);
    // Without a text there is nothing to draw, so the font size and rect of the 0 and -3 cases are
    // placeholders and are not compared.
    if (!badge.text.empty()) {
        EXPECT_EQ(badge.fontSize, GetParam().fontSize);
        EXPECT_EQ(badge.textRect, GetParam().rect);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolBarBadge,
                         ::testing::Values(BadgeCase{7, "7", 14, {46, 41, 24, 16}},
                                           BadgeCase{42, "42", 12, {46, 40, 24, 14}},
                                           BadgeCase{100, "99+", 12, {46, 40, 24, 14}},
                                           BadgeCase{250, "99+", 12, {46, 40, 24, 14}},
                                           BadgeCase{0, "", 0, {}}, BadgeCase{-3, "", 0, {}}));

class Recorder : public QVWidgetToolBarItemDelegate {
public:
    bool onToolBarItemChange(QVWidgetToolBarItem* item) override {
        clicked.push_back(item);
        // Answering false lets the test show that the item returns to Normal even so.
        return false;
    }
    std::vector<QVWidgetToolBarItem*> clicked;
};

TEST_F(ToolBarTest, ItemsTellTheirDelegateOnMouseUpUnlessDisabled) {
    QVWidgetToolBar bar;
    QVWidgetToolBarItem* item = bar.addToolBarItem(70, 58);
    auto rec = std::make_shared<Recorder>();
    item->setToolBarItemDelegate(rec);
    item->mouseDown();
    EXPECT_EQ(item->state(), QVWidgetToolBarItem::Pressed);
    item->mouseUp();
    EXPECT_EQ(item->state(), QVWidgetToolBarItem::Normal);  // whatever the delegate answered
    EXPECT_EQ(rec->clicked.size(), 1u);

    // A disabled item must ignore the whole enter, press and release sequence: its state stays
    // Disabled and the count stays at 1.
    item->setEnable(false);
    item->mouseEntered();
    item->mouseDown();
    item->mouseUp();
    EXPECT_EQ(item->state(), QVWidgetToolBarItem::Disabled);
    EXPECT_EQ(rec->clicked.size(), 1u);
    item->setEnable(true);
    EXPECT_EQ(item->resetState(), QVWidgetToolBarItem::Normal);
}

TEST_F(ToolBarTest, RemovingAForeignItemAnswersMinusOne) {
    QVWidgetToolBar bar, other;
    auto* mine = bar.addToolBarItem(70, 58);
    auto* theirs = other.addToolBarItem(70, 58);
    bar.addToolBarItemOfSpace(10, 58);
    EXPECT_EQ(bar.removeToolBarItem(theirs), -1);
    // The refused removal must leave the bar's own list alone: the item and the space still make
    // 2.
    EXPECT_EQ(bar.items().size(), 2u);
    EXPECT_EQ(bar.removeToolBarItem(mine), 1);
}

}  // namespace
}  // namespace app::uiwidget
