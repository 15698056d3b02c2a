// The viewer window: the fit-and-centre zoom, what reaches the native view
// (a picture of its own, the frame scaled into the image rectangle), the
// size report and the window's small rules.
#include <gtest/gtest.h>

#include <cstring>

#include "appshare/WVncMP/viewwindow/ImageVncView.h"
#include "appshare/WVncMP/viewwindow/ViewRenderMac.h"
#include "appshare/WVncMP/viewwindow/ViewWindowMac.h"
#include "appshare/rfb/util.h"
#include "platform/runloop/RunLoop.h"
#include "platform/videoview/RecordingView.h"

namespace {

using platform::videoview::RecordingView;

std::string rectText(const tagRECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

tagBITMAPINFOHEADER format(int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biBitCount = 32;
    f.biPlanes = 1;
    f.biSizeImage = static_cast<uint32_t>(w * h * 4);
    return f;
}

TEST(ViewerZoom, FitAndCentreCases) {
    struct Case {
        int viewW, viewH, imageW, imageH;
        bool setDst;
        tagRECT dst;
        const char* image;    // the zoomed image rectangle
        const char* visible;  // clipped to the view
        const char* source;   // in image pixels
    } cases[] = {
        {800, 600, 1280, 1024, false, {}, "25,0,775,600", "25,0,775,600", "0,0,1280,1024"},
        {800, 600, 640, 480, false, {}, "0,0,800,600", "0,0,800,600", "0,0,640,480"},
        {1000, 800, 1920, 1080, false, {}, "0,119,1000,681", "0,119,1000,681", "0,0,1920,1080"},
        {800,
         600,
         1280,
         1024,
         true,
         {100, 100, 300, 250},
         "-175,-125,575,475",
         "0,0,575,475",
         "298,213,1280,1024"},
        {800, 600, 1280, 1024, true, {900, 0, 1000, 600}, "25,0,775,600", "25,0,775,600", "0,0,1280,1024"},
        {640, 480, 320, 240, false, {}, "0,0,640,480", "0,0,640,480", "0,0,320,240"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.imageW) + "x" + std::to_string(c.imageH) + " in " +
                     std::to_string(c.viewW) + "x" + std::to_string(c.viewH));
        RecordingView view(c.viewW, c.viewH);
        CViewRenderMac render;
        ASSERT_TRUE(render.Init(view.Handle()));
        ASSERT_TRUE(render.SetVideoFormat(format(c.imageW, c.imageH)));
        if (c.setDst) {
            tagRECT d = c.dst;
            render.SetDstRect(&d);
        }
        tagRECT r;
        render.GetDstRect(&r);
        EXPECT_EQ(rectText(r), c.image);
        render.GetVisibleRect(&r);
        EXPECT_EQ(rectText(r), c.visible);
        render.GetSrcRect(&r);
        EXPECT_EQ(rectText(r), c.source);
    }
}

TEST(ViewerZoom, ViewWithoutWidthCannotZoom) {
    RecordingView view(0, 600);
    CViewRenderMac render;
    ASSERT_TRUE(render.Init(view.Handle()));
    render.SetVideoFormat(format(640, 480));
    EXPECT_FALSE(render.AdjustZoom());
    EXPECT_FALSE(render.SetVideoFormat(format(0, 480))) << "a zero video size is refused";
}

class ViewerWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rfb::setStderrLines(false); }
    static void TearDownTestSuite() { rfb::setStderrLines(true); }
};

// The frame reaches the view scaled (2 x here), as a picture of the view's
// size, painted on the main thread.
TEST_F(ViewerWindow, DrawShowsTheFrameScaledIntoTheView) {
    RecordingView view(8, 6);
    CViewWindowMac window(nullptr, view.Handle());
    window.setSize(4, 3);
    window.setPF(rfb::nativeRenderFormat());
    const uint32_t red = 0x00FF0000, blue = 0x000000FF;
    window.fillRect(rfb::Rect(0, 0, 4, 3), blue);
    window.fillRect(rfb::Rect(1, 1, 2, 2), red);
    window.onDraw();
    platform::runloop::runUntilIdle();
    auto picture = view.LastPicture();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 8);
    ASSERT_EQ(picture->height, 6);
    auto at = [&](int x, int y) {
        uint32_t v;
        memcpy(&v, picture->pixels.data() + (y * 8 + x) * 4, 4);
        return v & 0xFFFFFF;
    };
    EXPECT_EQ(at(0, 0), blue);
    EXPECT_EQ(at(2, 2), red);
    EXPECT_EQ(at(3, 3), red);
    EXPECT_EQ(at(4, 2), blue);
    // The picture is the view's own: drawing again later does not change it.
    window.fillRect(rfb::Rect(0, 0, 4, 3), red);
    EXPECT_EQ(at(0, 0), blue);
}

TEST_F(ViewerWindow, SizeIsReportedOnceRenderingStartsAndAfterAMove) {
    RecordingView view(800, 600);
    CViewWindowMac window(nullptr, view.Handle());
    uint64_t wParam = 0;
    int64_t lParam = 0;
    EXPECT_FALSE(window.checkViewSize(wParam, lParam)) << "nothing before rendering";
    window.setSize(1280, 1024);
    window.setPF(rfb::nativeRenderFormat());
    window.fillRect(rfb::Rect(0, 0, 1, 1), 0);
    ASSERT_TRUE(window.checkViewSize(wParam, lParam));
    EXPECT_EQ(wParam, (800u << 16) | 600u);
    EXPECT_EQ(lParam, (1280 << 16) | 1024);
    EXPECT_FALSE(window.checkViewSize(wParam, lParam)) << "no change";
    window.setSize(1920, 1080);
    ASSERT_TRUE(window.checkViewSize(wParam, lParam));
    EXPECT_EQ(lParam, (1920 << 16) | 1080);
}

TEST_F(ViewerWindow, FirstDrawingBeforeAnySizeDrawsNothingUntilTheSizeComes) {
    RecordingView view(8, 6);
    CViewWindowMac window(nullptr, view.Handle());
    window.setPF(rfb::nativeRenderFormat());
    window.fillRect(rfb::Rect(0, 0, 1, 1), 0);  // refused: outside a 0 x 0 frame
    window.onDraw();
    platform::runloop::runUntilIdle();
    EXPECT_FALSE(view.LastPicture());
    window.setSize(4, 3);
    window.fillRect(rfb::Rect(0, 0, 4, 3), 0x00112233);
    window.onDraw();
    platform::runloop::runUntilIdle();
    ASSERT_TRUE(view.LastPicture());
}

TEST_F(ViewerWindow, CursorPaletteAndFormatRules) {
    CViewWindowMac window(nullptr, nullptr);
    const rfb::PixelFormat native = rfb::nativeRenderFormat();
    window.setPF(native);
    uint32_t pixels[4] = {1, 2, 3, 4};
    uint8_t mask[2] = {0xC0, 0xC0};
    window.setCursor(2, 2, rfb::Point(0, 0), pixels, mask);
    EXPECT_EQ(window.cursor().width(), 2);
    window.setPF(native);
    EXPECT_EQ(window.cursor().width(), 2) << "an equal format keeps the cursor";
    window.setPF(rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0));
    EXPECT_EQ(window.cursor().width(), 0) << "another format empties it";
    int r, g, b;
    window.frameBuffer().lookup(44, &r, &g, &b);
    window.setColour(300, 1, 2, 3);
    window.setColour(-1, 1, 2, 3);
    int r2, g2, b2;
    window.frameBuffer().lookup(44, &r2, &g2, &b2);
    EXPECT_EQ(r, r2);
    tagSIZE size{1, 1};
    window.getWindowSize(size);
    EXPECT_EQ(size.cx, 0) << "no size before rendering";
    EXPECT_EQ(window.getHandle(), nullptr);
    EXPECT_EQ(window.getImage(), nullptr);
}

}  // namespace
