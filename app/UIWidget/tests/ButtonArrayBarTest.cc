/*
 * Checks which items the button array bar shows, which one it selects and what it tells its
 * delegate. The fixture puts a 300 wide bar into a window and add() fills it with items 100 wide,
 * so three fit at a time. Ids count from 1 in the order of adding, while the items vector counts
 * from 0: items[4] has id 5. Owner answers the bar's questions from two flags and records its
 * reports.
 */
#include "app/UIWidget/QVWidgetButtonArrayBar.h"

#include <gtest/gtest.h>

#include "platform/ui/ViewGeometry.h"
#include "platform/ui/testing/UiTesting.h"

namespace app::uiwidget {
namespace {

using platform::ui::Rect;

// Each entry in changes is the new id followed by the previous one. Both answers start as yes, so
// a test that wants a refusal clears the flag first.
class Owner : public QVWidghtButtonArrayBarDelegate {
public:
    bool onTabItemWillChanged(QVWidgetButtonArrayItem*) override { return allowChange; }
    void onTabItemDidChanged(std::int64_t id, std::int64_t previous) override {
        changes.emplace_back(id, previous);
    }
    bool onTabItemWillClosed(QVWidgetButtonArrayItem*) override { return allowClose; }
    void onTabItemDidClosed(std::int64_t id) override { closed.push_back(id); }
    bool allowChange = true, allowClose = true;
    std::vector<std::pair<std::int64_t, std::int64_t>> changes;
    std::vector<std::int64_t> closed;
};

class ButtonArrayBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::testing::ensureApplication();
        window.resize(800, 100);
        bar = new QVWidgetButtonArrayBar(&window);
        bar->setFrame(Rect{0, 0, 300, 30});
        owner = std::make_shared<Owner>();
        bar->setDelegate_TabBar(owner);
    }
    std::vector<QVWidgetButtonArrayItem*> add(int n) {
        std::vector<QVWidgetButtonArrayItem*> out;
        for (int i = 0; i < n; ++i) {
            auto* item = new QVWidgetButtonArrayItem;
            item->resize(100, 30);
            EXPECT_TRUE(bar->addButtonItem(item));
            out.push_back(item);
        }
        return out;
    }
    // The ids of the visible items with their x.
    std::vector<std::pair<std::int64_t, double>> shown() const {
        std::vector<std::pair<std::int64_t, double>> out;
        // Asks isHidden() and not isVisible(): the window is not shown in these tests, so
        // isVisible() would be false for every item.
        for (auto* item : bar->array_Items())
            if (!item->isHidden()) out.emplace_back(item->itemID(), platform::ui::frame(item).x);
        return out;
    }
    QWidget window;
    QVWidgetButtonArrayBar* bar;
    std::shared_ptr<Owner> owner;
};

using Shown = std::vector<std::pair<std::int64_t, double>>;

// The third item would fit exactly, 3 x 100 in 300, yet adding leaves it hidden until a selection
// recomputes the visible run. Adding an item already in the bar is refused.
TEST_F(ButtonArrayBarTest, AThirdItemIsAddedHiddenAndSelectingItShowsAll) {
    auto items = add(3);
    EXPECT_EQ(shown(), (Shown{{1, 0}, {2, 100}}));
    EXPECT_FALSE(bar->addButtonItem(items[0]));
    EXPECT_TRUE(bar->changeButtonItem(items[2]));
    EXPECT_EQ(shown(), (Shown{{1, 0}, {2, 100}, {3, 200}}));
}

// The run moves just far enough to take in the selection: from 3, 4, 5, selecting id 2 gives 2, 3,
// 4 and not 1, 2, 3. The positions start at 0 again each time.
TEST_F(ButtonArrayBarTest, TheVisibleRunFollowsTheSelection) {
    auto items = add(5);
    bar->changeButtonItem(items[4]);
    EXPECT_EQ(shown(), (Shown{{3, 0}, {4, 100}, {5, 200}}));
    bar->changeButtonItem(items[1]);
    EXPECT_EQ(shown(), (Shown{{2, 0}, {3, 100}, {4, 200}}));
    EXPECT_EQ(owner->changes.back(), std::make_pair(std::int64_t(2), std::int64_t(5)));
}

TEST_F(ButtonArrayBarTest, NoNeighbourBeyondTheEnds) {
    EXPECT_FALSE(bar->changeLeftItem());
    EXPECT_FALSE(bar->changeRightItem());
    auto items = add(3);
    bar->changeButtonItem(items[2]);
    EXPECT_FALSE(bar->changeRightItem());
    bar->changeButtonItem(items[0]);
    EXPECT_FALSE(bar->changeLeftItem());
    EXPECT_TRUE(bar->changeRightItem());
    EXPECT_EQ(bar->getSelectItem(), items[1]);
}

TEST_F(ButtonArrayBarTest, WideningShowsEveryItemInListOrder) {
    auto items = add(5);
    bar->changeButtonItem(items[1]);
    bar->setFrame(Rect{0, 0, 500, 30});
    EXPECT_EQ(shown(), (Shown{{1, 0}, {2, 100}, {3, 200}, {4, 300}, {5, 400}}));
}

// At 400 the selected item is wider than the whole bar, so it is hidden itself, while the first
// item stays shown at its place.
TEST_F(ButtonArrayBarTest, ASelectedItemTooWideIsHiddenAndOthersKeepTheirFlags) {
    auto items = add(2);
    bar->changeButtonItem(items[1]);
    items[1]->resize(400, 30);
    bar->resetItemFrame(items[1]);
    EXPECT_TRUE(items[1]->isHidden());
    EXPECT_EQ(shown(), (Shown{{1, 0}}));
}

// selected is an index from 0 and expectedSelectedId an id from 1, so {3, 3} removes id 4 and
// expects its left neighbour, id 3.
struct RemoveCase {
    int selected;
    std::int64_t expectedSelectedId;
};

class RemovingTheSelected : public ButtonArrayBarTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemovingTheSelected, SelectsTheNeighbourOnItsLeft) {
    auto items = add(5);
    bar->changeButtonItem(items[GetParam().selected]);
    const std::int64_t removed = items[GetParam().selected]->itemID();
    bar->removeButtonItemByID(removed);
    ASSERT_TRUE(bar->getSelectItem());
    EXPECT_EQ(bar->getSelectItem()->itemID(), GetParam().expectedSelectedId);
    EXPECT_EQ(owner->changes.back(), std::make_pair(GetParam().expectedSelectedId, removed));
    EXPECT_EQ(bar->array_Items().size(), 4u);
    // Reads the removed item, so the bar must hide it and not delete it within the call.
    EXPECT_TRUE(items[GetParam().selected]->isHidden());
}

// The first case has no left neighbour: removing id 1 selects id 2 on its right instead.
INSTANTIATE_TEST_SUITE_P(Cases, RemovingTheSelected,
                         ::testing::Values(RemoveCase{0, 2}, RemoveCase{3, 3}, RemoveCase{4, 4}));

TEST_F(ButtonArrayBarTest, RemovingTheOnlyItemLeavesNothingSelectedAndTellsNobody) {
    auto items = add(1);
    bar->changeButtonItem(items[0]);
    // Selecting the item was itself reported; clearing that leaves only what the removal would
    // add.
    owner->changes.clear();
    bar->removeButtonItemByID(items[0]->itemID());
    EXPECT_EQ(bar->getSelectItem(), nullptr);
    EXPECT_TRUE(owner->changes.empty());
    EXPECT_EQ(bar->canChangeLeft(), nullptr);
    EXPECT_EQ(bar->canChangeRight(), nullptr);
    EXPECT_EQ(bar->selectIndex(), QVWidgetButtonArrayBar::kNotFound);
}

TEST_F(ButtonArrayBarTest, ClicksAskTheOwnerAndReselectionStillReports) {
    auto items = add(3);
    bar->changeButtonItem(items[0]);
    EXPECT_FALSE(bar->onItemClicked(items[0]));  // the selected one: nothing
    owner->allowChange = false;
    // The click returns true although the owner refuses and the selection stays, so the result
    // does not tell whether the selection changed.
    EXPECT_TRUE(bar->onItemClicked(items[1]));
    EXPECT_EQ(bar->getSelectItem(), items[0]);
    owner->allowChange = true;
    EXPECT_TRUE(bar->onItemClicked(items[1]));
    EXPECT_EQ(bar->getSelectItem(), items[1]);
    owner->changes.clear();
    // Unlike a click on the selected item, a direct change to it is reported, with the same id as
    // new and previous.
    bar->changeButtonItem(items[1]);
    EXPECT_EQ(owner->changes, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 2}}));
}

TEST_F(ButtonArrayBarTest, CloseRequestsAskTheOwner) {
    auto items = add(3);
    bar->changeButtonItem(items[0]);
    owner->allowClose = false;
    EXPECT_FALSE(bar->onItemClosed(items[2]));
    EXPECT_EQ(bar->array_Items().size(), 3u);
    owner->allowClose = true;
    EXPECT_TRUE(bar->onItemClosed(items[2]));
    EXPECT_EQ(owner->closed, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(bar->array_Items().size(), 2u);
}

TEST_F(ButtonArrayBarTest, ReloadLayoutWithNothingNewDoesNothing) {
    auto items = add(5);
    bar->changeButtonItem(items[4]);
    const Shown before = shown();
    // Neither -1 nor 0 throughout moves anything in this bar, whose run starts at 0. A first
    // argument of 10 then shifts that start to 10.
    bar->reloadLayout(-1, -1, -1, -1, -1);
    bar->reloadLayout(0, 0, 0, 0, 0);
    EXPECT_EQ(shown(), before);
    bar->reloadLayout(10, -1, -1, -1, -1);
    EXPECT_EQ(shown().front().second, 10);
}

// Removing id 2, the highest given out, must not free it: the next item gets 3, and a later lookup
// of 2 finds nothing.
TEST_F(ButtonArrayBarTest, IdsAreNeverReused) {
    auto items = add(2);
    bar->removeButtonItemByID(2);
    auto more = add(1);
    EXPECT_EQ(more[0]->itemID(), 3);
    EXPECT_TRUE(bar->changeButtonItemByID(3));
    EXPECT_FALSE(bar->changeButtonItemByID(2));
}

}  // namespace
}  // namespace app::uiwidget
