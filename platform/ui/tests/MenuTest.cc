/*
 * Checks the menu helpers on a real QMenu: finding items by tag, check marks, hiding and the
 * handler run when an item is chosen. One menu is filled once and then used by the later steps,
 * with a submenu that repeats a tag of the outer menu to show how far the lookup goes.
 */
#include "platform/ui/Menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "platform/ui/testing/UiTesting.h"

namespace platform::ui {
namespace {

TEST(Menu, ItemsCarryTagsChecksAndHiddenFlags) {
    testing::ensureApplication();
    QMenu menu;
    int chosen = 0;
    for (int split : {1, 2, 4, 6, 9})
        addMenuItem(&menu, "Split " + std::to_string(split), split, [&chosen, split] { chosen = split; });
    addSeparatorItem(&menu);
    auto* sub = new QMenu;
    QAction* subItem = addSubmenu(&menu, "More", sub, 99);
    addMenuItem(sub, "Inner", 4);

    EXPECT_EQ(itemWithTag(&menu, 6)->text(), "Split 6");
    EXPECT_EQ(itemWithTag(&menu, 99), subItem);
    EXPECT_EQ(itemWithTag(&menu, 7), nullptr);
    EXPECT_EQ(itemTag(itemWithTag(&menu, 4)), 4);
    EXPECT_EQ(itemWithTag(&menu, 4)->text(), "Split 4");  // direct items only, first match

    QAction* four = itemWithTag(&menu, 4);
    EXPECT_FALSE(itemState(four));
    setItemState(four, true);
    EXPECT_TRUE(itemState(four));
    setItemState(four, false);
    EXPECT_FALSE(itemState(four));

    setItemHidden(itemWithTag(&menu, 9), true);
    EXPECT_TRUE(isItemHidden(itemWithTag(&menu, 9)));

    // trigger() runs the handler at once. Each handler holds its own copy of split, so this one
    // stores 2.
    itemWithTag(&menu, 2)->trigger();
    EXPECT_EQ(chosen, 2);
}

}  // namespace
}  // namespace platform::ui
