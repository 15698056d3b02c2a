/*
 * Checks the conversion between frames measured from the parent's bottom edge and Qt geometry
 * measured from its top, and how children follow a resized parent. Tests set a frame, some add an
 * autoresizing mask, then they resize the parent and compare geometry. Where a window is shown,
 * events are processed before the result is read.
 */
#include "platform/ui/ViewGeometry.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/ui/testing/UiTesting.h"

namespace platform::ui {
namespace {

class ViewGeometryTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first QWidget is constructed, so it is made here
    // and not in the test bodies.
    void SetUp() override { testing::ensureApplication(); }
};

TEST_F(ViewGeometryTest, SetFrameConvertsBottomUpToQtGeometry) {
    QWidget parent;
    parent.resize(200, 100);
    QWidget child(&parent);
    setFrame(&child, Rect{10, 20, 50, 30});
    // Top edge in Qt terms: parent height 100 - y 20 - height 30 = 50.
    EXPECT_EQ(child.geometry(), QRect(10, 50, 50, 30));
    EXPECT_EQ(frame(&child), (Rect{10, 20, 50, 30}));
}

TEST_F(ViewGeometryTest, FrameFollowsGeometryChangedBehindItsBack) {
    QWidget parent;
    parent.resize(200, 100);
    QWidget child(&parent);
    setFrame(&child, Rect{10, 20, 50, 30});
    child.setGeometry(0, 0, 40, 10);
    // The stored frame is not trusted once Qt's geometry differs: y is worked out anew as 100 - 0
    // - 10 = 90.
    EXPECT_EQ(frame(&child), (Rect{0, 90, 40, 10}));
}

TEST_F(ViewGeometryTest, TitleBarKeepsTheWindowWidthOnResize) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    QWidget bar(&window);
    setFrame(&bar, Rect{0, 400 - 22, 600, 22});
    setAutoresizingMask(&bar, kViewWidthSizable | kViewMinYMargin);
    window.resize(800, 300);
    testing::processEvents();
    EXPECT_EQ(bar.geometry(), QRect(0, 0, 800, 22));
}

TEST_F(ViewGeometryTest, ResizesWhileHiddenAreAppliedOnShow) {
    QWidget window;
    window.resize(300, 200);
    QWidget child(&window);
    setFrame(&child, Rect{0, 0, 300, 200});
    setAutoresizingMask(&child, kViewAllSizable);
    window.resize(500, 300);
    window.resize(400, 250);
    window.show();
    testing::processEvents();
    EXPECT_EQ(child.geometry(), QRect(0, 0, 400, 250));
}

TEST_F(ViewGeometryTest, RepeatedResizesDoNotAddUpRounding) {
    QWidget window;
    window.resize(301, 203);
    window.show();
    QWidget child(&window);
    setFrame(&child, Rect{33.3, 17.7, 101.1, 55.5});
    setAutoresizingMask(&child, 0x2D);
    const QRect start = child.geometry();
    for (int i = 0; i < 20; ++i) {
        // Widths grow by 0 to 28 and heights by 0 to 18, in cycles of different length, so
        // rounding errors would have many chances to pile up.
        window.resize(301 + 7 * (i % 5), 203 + 3 * (i % 7));
        testing::processEvents();
    }
    window.resize(301, 203);
    testing::processEvents();
    EXPECT_EQ(child.geometry(), start);
    // The fraction survives although QRect holds whole numbers, so the frame cannot have been read
    // back from the rounded geometry.
    EXPECT_NEAR(frame(&child).x, 33.3, 1e-6);
}

TEST_F(ViewGeometryTest, ChildrenWithoutMaskStayPut) {
    QWidget window;
    window.resize(200, 100);
    window.show();
    QWidget child(&window);
    setFrame(&child, Rect{10, 10, 20, 20});
    window.resize(400, 400);
    testing::processEvents();
    // Top edge 100 - 10 - 20 = 70. Keeping the distance from the bottom instead would have moved
    // it to 400 - 10 - 20 = 370.
    EXPECT_EQ(child.geometry(), QRect(10, 70, 20, 20));  // kept where Qt had it
}

}  // namespace
}  // namespace platform::ui
