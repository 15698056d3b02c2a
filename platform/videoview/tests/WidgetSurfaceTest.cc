/*
 * Shows that a Surface built on a QWidget puts a VideoWidget into it that draws the presented
 * Picture, keeps to the tile's size and goes when the Surface does. SetUp makes the application
 * and installs the widget surfaces before a test builds its Surface. After a change the tests run
 * the event loop for a moment and then look at the pixels or the child widgets.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <thread>

#include "platform/ui/testing/UiTesting.h"
#include "platform/videoview/RecordingView.h"
#include "platform/videoview/VideoView.h"
#include "platform/videoview/qt/WidgetSurface.h"

namespace platform::videoview {
namespace {

namespace uitest = platform::ui::testing;

// 4 x 2 pixels: the top row blue, the bottom row pure red.
std::shared_ptr<Picture> BlueOverRed() {
    auto p = std::make_shared<Picture>();
    p->width = 4;
    p->height = 2;
    p->pixels.resize(4 * 2 * 4);
    for (int i = 0; i < 8; ++i) {
        // Four bytes a pixel, blue first and alpha last: pixel 5 starts at byte 20 and, being in
        // the second row, becomes 0, 0, 255, 255.
        uint8_t* px = &p->pixels[size_t(i) * 4];
        const bool top = i < 4;
        px[0] = top ? 255 : 0;  // blue
        px[1] = 0;
        px[2] = top ? 0 : 255;  // red
        px[3] = 255;
    }
    return p;
}

class WidgetSurfaceTest : public testing::Test {
protected:
    void SetUp() override {
        uitest::ensureApplication();
        InstallWidgetSurfaces();
    }
};

TEST_F(WidgetSurfaceTest, PaintsThePictureStretchedTopRowFirstInItsColours) {
    QWidget tile;
    tile.resize(200, 100);
    tile.show();
    Surface surface(&tile);
    EXPECT_EQ(surface.Bounds().right, 200);
    EXPECT_EQ(surface.Bounds().bottom, 100);
    // The join comes before the event loop runs, so Present has to return without waiting for this
    // thread to handle events.
    std::thread worker([&] { surface.Present(BlueOverRed()); });
    worker.join();
    uitest::processEvents(50);
    const QImage shot = uitest::render(&tile);
    // Stretched over the whole tile, the first row on top.
    EXPECT_EQ(QColor(shot.pixel(100, 10)), QColor(0, 0, 255));
    // Two rows over a height of 100 put y 90 well inside the lower one; x 5 and x 195 check it
    // near both edges.
    EXPECT_EQ(QColor(shot.pixel(5, 90)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(195, 90)), QColor(255, 0, 0));
    EXPECT_FALSE(uitest::saveArtefact(&tile, "videoview-blue-over-red").empty());

    // The drawing follows the tile's size.
    tile.resize(320, 180);
    uitest::processEvents(20);
    EXPECT_EQ(surface.Bounds().right, 320);
    EXPECT_EQ(surface.Bounds().bottom, 180);
    auto* drawing = tile.findChild<VideoWidget*>();
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->geometry(), tile.rect());
}

TEST_F(WidgetSurfaceTest, TheDrawingLeavesItsTileWithTheSurface) {
    QWidget tile;
    tile.resize(64, 48);
    {
        Surface surface(&tile);
        EXPECT_NE(tile.findChild<VideoWidget*>(), nullptr);
    }
    // A child that is removed through a posted event needs this turn of the loop to go.
    uitest::processEvents(10);
    EXPECT_EQ(tile.findChild<VideoWidget*>(), nullptr);
}

TEST_F(WidgetSurfaceTest, ARecordingViewStillWinsForItsOwnHandle) {
    RecordingView view(10, 10);
    Surface surface(view.Handle());
    EXPECT_EQ(view.DrawingCount(), 1);
}

}  // namespace
}  // namespace platform::videoview
