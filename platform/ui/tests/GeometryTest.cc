/*
 * Checks the conversion between bottom-up and top-down rectangles and the way a child view's frame
 * follows a change of its parent's size. The resize cases form a table: each row gives a mask, the
 * old frame, the two parent sizes and the frame expected after. One parameterised test runs the
 * rows and compares the results within a small tolerance, as shares of a change can be fractions.
 */
#include "platform/ui/Geometry.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(Geometry, FlipsBetweenBottomUpAndTopDown) {
    const Rect bottomUp{10, 20, 50, 30};
    // The new y is the parent height less the old top edge: 100 - (20 + 30) = 50.
    EXPECT_EQ(toTopDown(bottomUp, 100), (Rect{10, 50, 50, 30}));
    EXPECT_EQ(fromTopDown(toTopDown(bottomUp, 100), 100), bottomUp);
    // A view flush with the top of its parent starts at y 0 top-down.
    EXPECT_EQ(toTopDown(Rect{0, 78, 200, 22}, 100).y, 0);
}

struct MaskCase {
    const char* what;
    std::uint32_t mask;
    Rect frame;
    Size from, to;
    Rect expected;
};

class AutoresizingMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(AutoresizingMaskTest, SharesTheChangeAmongFlexibleParts) {
    const MaskCase& c = GetParam();
    const Rect r = resizeWithOldSuperviewSize(c.frame, c.mask, c.from, c.to);
    EXPECT_NEAR(r.x, c.expected.x, 1e-9) << c.what;
    EXPECT_NEAR(r.y, c.expected.y, 1e-9) << c.what;
    EXPECT_NEAR(r.width, c.expected.width, 1e-9) << c.what;
    EXPECT_NEAR(r.height, c.expected.height, 1e-9) << c.what;
}

// Inside kSmall this leaves margins of 10 on the left, 140 on the right, 20 below and 50 above.
// Going to kLarge adds 100 in width and 50 in height.
const Rect kChild{10, 20, 50, 30};
const Size kSmall{200, 100}, kLarge{300, 150};

// Flexible parts share the change in proportion to their old sizes. With 0x2D the margins are
// flexible, so the left one grows by 100 * 10 / 150 and the bottom one by 50 * 20 / 70. With 63
// the width takes part too: 50 + 100 * 50 / 200 = 75. Where the flexible margins are all 0 there
// is no proportion to use, so they split evenly and x becomes 50. Shrinking the parent from 200 to
// 20 would make the width 50 - 180, which is held at 0.
INSTANTIATE_TEST_SUITE_P(
    Masks, AutoresizingMaskTest,
    ::testing::Values(
        MaskCase{"0 keeps the distance to the left and bottom", 0, kChild, kSmall, kLarge, kChild},
        MaskCase{"63 scales everything", 63, kChild, kSmall, kLarge, {15, 30, 75, 45}},
        MaskCase{"0x2D keeps the size and the relative place",
                 0x2D,
                 kChild,
                 kSmall,
                 kLarge,
                 {10 + 100.0 * 10 / 150, 20 + 50.0 * 20 / 70, 50, 30}},
        MaskCase{
            "0x2D keeps a centred view centred", 0x2D, {75, 35, 50, 30}, kSmall, kLarge, {125, 60, 50, 30}},
        MaskCase{"0x0C sticks to the left and top", 0x0C, kChild, kSmall, kLarge, {10, 70, 50, 30}},
        MaskCase{
            "0x27 follows in width, stays at the bottom", 0x27, kChild, kSmall, kLarge, {15, 20, 75, 30}},
        MaskCase{"width and flexible bottom: a title bar along the top",
                 kViewWidthSizable | kViewMinYMargin,
                 {0, 78, 200, 22},
                 kSmall,
                 kLarge,
                 {0, 128, 300, 22}},
        MaskCase{"flexible right and top margins: a tool-bar item", kViewMaxXMargin | kViewMaxYMargin, kChild,
                 kSmall, kLarge, kChild},
        MaskCase{"width and height only: the margins stay",
                 kViewWidthSizable | kViewHeightSizable,
                 kChild,
                 kSmall,
                 kLarge,
                 {10, 20, 150, 80}},
        MaskCase{"a width never goes below 0", kViewWidthSizable, kChild, kSmall, {20, 100}, {10, 20, 0, 30}},
        MaskCase{"zero margins share evenly",
                 kViewMinXMargin | kViewMaxXMargin,
                 {0, 0, 200, 100},
                 kSmall,
                 kLarge,
                 {50, 0, 200, 100}},
        MaskCase{"no change, no move", 63, kChild, kSmall, kSmall, kChild}));

}  // namespace
}  // namespace platform::ui
