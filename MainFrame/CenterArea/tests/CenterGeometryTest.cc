// Frames of the centre containers.
#include <gtest/gtest.h>

#include "MainFrame/CenterArea/CenterLayoutGeometry.h"

namespace mainframe::centre {
namespace {

using platform::ui::Rect;

// Both heights are whole numbers and an odd point goes to the chat: 601 gives 300 and 301, and
// 599.8 gives 299 and 300, dropping the fraction. The list's y equals the chat's height, so y
// grows upwards and the chat lies at the bottom.
TEST(CenterGeometry, LeftColumnSplitsListAboveChat) {
    struct Case {
        double h;
        double list, chat;
    };
    for (const Case c :
         {Case{600, 300, 300}, Case{601, 300, 301}, Case{0, 0, 0}, Case{1, 0, 1}, Case{599.8, 299, 300}}) {
        const auto col = splitLeftColumn(240, c.h);
        EXPECT_EQ(col.userList.height, c.list) << c.h;
        EXPECT_EQ(col.chat.height, c.chat) << c.h;
        EXPECT_EQ(col.chat.y, 0) << c.h;
        EXPECT_EQ(col.userList.y, c.chat) << c.h;
        EXPECT_EQ(col.userList.width, 240) << c.h;
    }
}

// The strip takes the top 180 of 700, so it starts at y = 520 and leaves 520 below it, which
// splits into 260 and 260.
TEST(CenterGeometry, TrainLayoutStripOverTheLeftColumn) {
    const auto t = trainColumn(240, 700, 180);
    EXPECT_EQ(t.videoStrip, (Rect{0, 520, 240, 180}));
    EXPECT_EQ(t.left, (Rect{0, 0, 240, 520}));
    const auto split = splitLeftColumn(t.left.width, t.left.height);
    EXPECT_EQ(split.userList.height, 260);
    EXPECT_EQ(split.chat.height, 260);
    // A container lower than the strip leaves an empty column, never a negative one.
    EXPECT_EQ(trainColumn(240, 100, 180).left.height, 0);
}

// For 1000 x 720 the video column is (720 - 24) / 4 = 174, times 1.3333 = 231.99, cut to 231; an
// exact 4/3 would give 232. The centre gets the rest: 1000 - 240 - 231 = 529.
TEST(CenterGeometry, StandardColumns) {
    struct Case {
        Rect root;
        double leftWidth;
        std::uint64_t title;
        Rect left, center, right;
    };
    const Case cases[] = {
        {{0, 0, 1000, 720}, 240, 24, {0, 0, 240, 720}, {240, 0, 529, 720}, {769, 0, 231, 720}},
        // 1.3333, not 4/3: 800 - 24 = 776, 194 * 1.3333 = 258.66
        {{0, 0, 1200, 800}, 240, 24, {0, 0, 240, 800}, {240, 0, 702, 800}, {942, 0, 258, 800}},
        // Lower than the title: no video column.
        {{0, 0, 1000, 20}, 240, 24, {0, 0, 240, 20}, {240, 0, 760, 20}, {1000, 0, 0, 20}},
    };
    for (const auto& c : cases) {
        const auto cols = standardColumns(c.root, c.leftWidth, c.title);
        EXPECT_EQ(cols.left, c.left) << c.root.width << "x" << c.root.height;
        EXPECT_EQ(cols.center, c.center) << c.root.width << "x" << c.root.height;
        EXPECT_EQ(cols.right, c.right) << c.root.width << "x" << c.root.height;
    }
    EXPECT_EQ(videoColumnWidth(720, 24), 231u);
}

// A flag of 1 lets the centre start at x = 0 and take 1000 - 231 = 769. The other values tried, a
// negative one among them, keep the left column: 769 - 240 = 529.
TEST(CenterGeometry, StandardCentreFollowsTheFullFlag) {
    EXPECT_EQ(standardCenter(1, 1000, 240, 231, 720), (Rect{0, 0, 769, 720}));
    for (std::int32_t full : {0, 4, -1})
        EXPECT_EQ(standardCenter(full, 1000, 240, 231, 720), (Rect{240, 0, 529, 720}));
}

}  // namespace
}  // namespace mainframe::centre
