// The viewer window in a real widget (Qt offscreen): a desktop twice the
// view's size is shown at 50 %, one half its size at 200 %, centred, in its
// own colours; the grabs are kept as artefacts ("sharing-viewer-50",
// "sharing-viewer-200").
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include "appshare/WVncMP/viewwindow/ViewWindowMac.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/util.h"
#include "platform/ui/testing/UiTesting.h"
#include "platform/videoview/qt/WidgetSurface.h"

namespace {

namespace uitest = platform::ui::testing;

// A desktop of coloured 40-pixel squares with a white frame one pixel wide.
uint32_t DesktopPixel(int x, int y, int w, int h) {
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return 0xFFFFFF;
    static const uint32_t colours[] = {0xC81E1E, 0x1EA03C, 0x143CC8, 0xF0DC28, 0x8C28B4, 0x28C8D2};
    return colours[((x / 40) + (y / 40) * 2) % 6];
}

void Show(CViewWindowMac& window, int w, int h) {
    window.setSize(w, h);
    window.setPF(rfb::nativeRenderFormat());
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) row[x] = DesktopPixel(x, y, w, h);
        window.imageRect(rfb::Rect(0, y, w, y + 1), row.data());
    }
    window.onDraw();
}

QColor Colour(uint32_t v) {
    return QColor((v >> 16) & 255, (v >> 8) & 255, v & 255);
}

class ViewerWidget : public ::testing::Test {
protected:
    void SetUp() override {
        rfb::setStderrLines(false);
        uitest::ensureApplication();
        platform::videoview::InstallWidgetSurfaces();
    }
    void TearDown() override { rfb::setStderrLines(true); }
};

TEST_F(ViewerWidget, HalfAndDoubleZoomShowTheDesktopCentred) {
    struct Case {
        const char* artefact;
        int viewW, viewH, deskW, deskH;
        int left, top;  // where the image lands
        double scale;
    } cases[] = {
        {"sharing-viewer-50", 640, 480, 1280, 800, 0, 40, 0.5},
        {"sharing-viewer-200", 640, 480, 320, 240, 0, 0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.artefact);
        QWidget tab;
        tab.resize(c.viewW, c.viewH);
        tab.show();
        uitest::processEvents(20);
        CViewWindowMac window(nullptr, &tab);
        Show(window, c.deskW, c.deskH);
        uitest::processEvents(50);
        const QImage shot = uitest::render(&tab);
        // Inside the image: the desktop's colour at the matching place.
        for (auto [vx, vy] : {std::pair{100, 100}, {320, 240}, {500, 300}, {630, 200}}) {
            const int dx = static_cast<int>((vx - c.left) / c.scale),
                      dy = static_cast<int>((vy - c.top) / c.scale);
            EXPECT_EQ(QColor(shot.pixel(vx, vy)), Colour(DesktopPixel(dx, dy, c.deskW, c.deskH)))
                << "at " << vx << "," << vy;
        }
        if (c.top > 0) {
            EXPECT_EQ(QColor(shot.pixel(320, c.top / 2)), QColor(0, 0, 0)) << "black above the centred image";
            EXPECT_EQ(QColor(shot.pixel(320, c.top)), QColor(255, 255, 255)) << "the desktop's top edge";
        }
        EXPECT_FALSE(uitest::saveArtefact(&tab, c.artefact).empty());
    }
}

}  // namespace
