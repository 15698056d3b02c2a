// Pixels drawn by the QPainter back-end: orientation, transforms, strokes,
// alpha, arcs, clipping, gradients, images and text.
#include "platform/graphics/QPainterContext.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

#include "platform/graphics/Image.h"
#include "platform/graphics/ImageQt.h"
#include "platform/graphics/testing/ImageTools.h"
#include "platform/graphics/testing/OffscreenGui.h"

namespace platform::graphics {
namespace {

using testing::near;
using testing::Rgb;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

QImage whiteImage(int w, int h) {
    // A new QImage has undefined contents, so it is filled before use. The background is opaque,
    // which lets the tests compare colours without looking at alpha.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

uint32_t px(QImage const& img, int x, int y) {
    // pixelColor() undoes the premultiplication, and rgba() packs the result as 0xAARRGGBB, the
    // layout near() takes apart.
    return img.pixelColor(x, y).rgba();
}

// Dark pixels in rows [y0, y1) of the image.
int inkInRows(QImage const& img, int y0, int y1) {
    // The threshold of 128 counts solid ink and leaves out the pale pixels that antialiasing puts
    // around glyph edges.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
}

class QPainterContextTest : public ::testing::Test {
protected:
    // Runs once before the first test of a suite. ImageOrientationTest inherits it and calls it
    // again, which is harmless because ensureOffscreenGui() returns at once when an application
    // exists.
    static void SetUpTestSuite() { testing::ensureOffscreenGui(); }
};

TEST_F(QPainterContextTest, BottomUpPutsTheOriginAtTheBottomLeft) {
    QImage img = whiteImage(100, 80);
    {
        // The inner block destroys the context before any pixel is read, because it goes on
        // painting on the image until then. The tests below keep to the same pattern.
        QPainterContext ctx(img, Orientation::BottomUp);
        ctx.setFillColor({1, 0, 0, 1});
        ctx.fillRect({10, 10, 20, 20});
    }
    // y-up 10..30 is rows 50..70 of the image.
    EXPECT_TRUE(near(px(img, 20, 60), kRed, 0));
    EXPECT_TRUE(near(px(img, 20, 20), kWhite, 0));
}

TEST_F(QPainterContextTest, TopDownKeepsTheScreenSystem) {
    QImage img = whiteImage(100, 80);
    {
        QPainterContext ctx(img, Orientation::TopDown);
        ctx.setFillColor({1, 0, 0, 1});
        // The same rectangle as in the BottomUp test, here at rows 10..30, so the two tests expect
        // red and white at swapped places.
        ctx.fillRect({10, 10, 20, 20});
    }
    EXPECT_TRUE(near(px(img, 20, 20), kRed, 0));
    EXPECT_TRUE(near(px(img, 20, 60), kWhite, 0));
}

TEST_F(QPainterContextTest, RotationTurnsCounterClockwiseInBottomUp) {
    QImage img = whiteImage(100, 100);
    {
        QPainterContext ctx(img, Orientation::BottomUp);
        ctx.rotate(M_PI / 2);
        ctx.setFillColor({0, 0, 1, 1});
        // A quarter turn takes (x, y) to (-y, x): this lands on x, y in 10..30.
        ctx.fillRect({10, -30, 20, 20});
    }
    // Row 80 is y-up 19..20, inside the square. A turn the other way would take (x, y) to (y, -x)
    // and put the square at x -30..-10, off the image.
    EXPECT_TRUE(near(px(img, 20, 80), kBlue, 0));
}

TEST_F(QPainterContextTest, PathsKeepTheTransformOfWhenTheyWereAdded) {
    QImage img = whiteImage(100, 100);
    {
        QPainterContext ctx(img, Orientation::TopDown);
        ctx.saveState();
        ctx.translate(50, 50);
        ctx.addRect({0, 0, 10, 10});
        // The translation is gone before the fill, yet the square must stay at 50..60.
        // Transforming at fill time would put it at 0..10, which the second check rules out. The
        // path itself also has to survive the restore.
        ctx.restoreState();
        ctx.setFillColor({1, 0, 0, 1});
        ctx.fillPath();
    }
    EXPECT_TRUE(near(px(img, 55, 55), kRed, 0));
    EXPECT_TRUE(near(px(img, 5, 5), kWhite, 0));
}

TEST_F(QPainterContextTest, RestoreBringsBackColoursAndWidth) {
    QImage img = whiteImage(100, 40);
    {
        QPainterContext ctx(img, Orientation::TopDown);
        ctx.setStrokeColor({1, 0, 0, 1});
        ctx.setLineWidth(10);
        ctx.saveState();
        ctx.setStrokeColor({0, 0, 1, 1});
        ctx.setLineWidth(1);
        ctx.restoreState();
        ctx.moveTo(10, 20);
        ctx.lineTo(90, 20);
        ctx.strokePath();
    }
    // A width of 10 around y = 20 covers rows 15..25, so row 16 is red; with the width of 1 set
    // inside the saved state it would stay white.
    EXPECT_TRUE(near(px(img, 50, 16), kRed, 0));
}

TEST_F(QPainterContextTest, ZeroLengthSegmentWithRoundCapsDrawsADot) {
    QImage img = whiteImage(40, 40);
    {
        QPainterContext ctx(img, Orientation::TopDown);
        ctx.setStrokeColor({0, 0, 1, 1});
        ctx.setLineWidth(10);
        ctx.setLineCap(LineCap::Round);
        ctx.moveTo(20, 20);
        // The line has no length, so only the round caps can leave ink: a dot of diameter 10
        // reaching from 15 to 25 both ways, with row 35 well outside it.
        ctx.lineTo(20, 20);
        ctx.strokePath();
    }
    EXPECT_TRUE(near(px(img, 20, 20), kBlue, 10));
    EXPECT_TRUE(near(px(img, 20, 35), kWhite, 0));
}

TEST_F(QPainterContextTest, StrokeAlphaAndContextAlphaMultiply) {
    QImage img = whiteImage(60, 40);
    {
        QPainterContext ctx(img, Orientation::TopDown);
        // The two alphas combine as 0.8·0.5 = 0.4, whichever is set first.
        ctx.setAlpha(0.8);
        ctx.setStrokeColor({0, 0, 1, 0.5});
        ctx.setLineWidth(10);
        ctx.setLineJoin(LineJoin::Round);
        // The path crosses itself: one stroke paints each pixel once.
        ctx.moveTo(5, 20);
        ctx.lineTo(55, 20);
        ctx.lineTo(30, 5);
        ctx.lineTo(30, 35);
        ctx.strokePath();
    }
    // Blue at 0.4 over white: 255·0.6 = 153 for red and green.
    EXPECT_TRUE(near(px(img, 30, 20), Rgb{153, 153, 255}, 2));
    // The first sample is where the horizontal and vertical lines cross, this one lies on a single
    // line, and both must match. Painting the crossing twice would leave 255·0.6·0.6, about 92, in
    // red and green.
    EXPECT_TRUE(near(px(img, 15, 20), Rgb{153, 153, 255}, 2));
}

TEST_F(QPainterContextTest, ArcsToPointUnderAScaleMakeEllipticalCorners) {
    QImage img = whiteImage(200, 100);
    {
        // A rounded rectangle 0..200 x 0..100 with corner radii 50 x 25,
        // built in a state scaled by the radii.
        QPainterContext ctx(img, Orientation::TopDown);
        ctx.saveState();
        ctx.scale(50, 25);
        // The size in scaled units: 200/50 = 4 and 100/25 = 4. A radius of 1 then becomes 50
        // across and 25 down in the image.
        double fw = 4, fh = 4;
        // Starts in the middle of the right side, (200, 50) in the image, so that each arc has a
        // straight piece before its corner and closePath() ends on a straight edge.
        ctx.moveTo(fw, fh / 2);
        ctx.addArcToPoint(fw, fh, fw / 2, fh, 1);
        ctx.addArcToPoint(0, fh, 0, fh / 2, 1);
        ctx.addArcToPoint(0, 0, fw / 2, 0, 1);
        ctx.addArcToPoint(fw, 0, fw, fh / 2, 1);
        ctx.closePath();
        // The points already carry the scale, so the restore doesn't move them.
        ctx.restoreState();
        ctx.setFillColor({1, 0, 0, 1});
        ctx.fillPath();
    }
    EXPECT_TRUE(near(px(img, 100, 50), kRed, 0));
    EXPECT_TRUE(near(px(img, 100, 2), kRed, 0));  // straight edge reaches the side
    // The corner ellipse has its centre at (50, 25). For (3, 3) the sum (47/50)² + (22/25)² is
    // about 1.66, more than 1 and so outside; for the last sample, (17, 9), it is about 0.85 and
    // inside.
    EXPECT_TRUE(near(px(img, 3, 3), kWhite, 0));  // the corner is cut off
    EXPECT_TRUE(near(px(img, 196, 96), kWhite, 0));
    // On the ellipse's diagonal, just inside (cos 45° of the radii from the centre).
    EXPECT_TRUE(near(px(img, 50 - 33, 25 - 16), kRed, 0));
}

TEST_F(QPainterContextTest, ClipLimitsDrawingAndItsBoxIsInUserSpace) {
    QImage img = whiteImage(100, 100);
    {
        QPainterContext ctx(img, Orientation::BottomUp);
        Rect whole = ctx.clipBoundingBox();
        EXPECT_DOUBLE_EQ(whole.width, 100);
        EXPECT_DOUBLE_EQ(whole.height, 100);
        ctx.translate(10, 10);
        Rect moved = ctx.clipBoundingBox();
        // The clip hasn't moved on the device, but the user origin has, so the left and bottom
        // edges now read as -10.
        EXPECT_DOUBLE_EQ(moved.x, -10);
        EXPECT_DOUBLE_EQ(moved.y, -10);
        // In the image this is x 10..30 and y-up 10..30, that is rows 70..90.
        ctx.clipToRect({0, 0, 20, 20});
        Rect clipped = ctx.clipBoundingBox();
        EXPECT_NEAR(clipped.x, 0, 1e-9);
        EXPECT_NEAR(clipped.width, 20, 1e-9);
        ctx.setFillColor({1, 0, 0, 1});
        // Filling the reported box has to paint the clip, which ties the query to what is really
        // drawn. The larger fill after it would reach (50, 50) if the clip didn't hold.
        ctx.fillRect(ctx.clipBoundingBox());
        ctx.fillRect({0, 0, 90, 90});
    }
    EXPECT_TRUE(near(px(img, 20, 80), kRed, 0));    // y-up 20 is row 80
    EXPECT_TRUE(near(px(img, 50, 50), kWhite, 0));  // outside the clip
}

TEST_F(QPainterContextTest, RadialGradientPaintsOnlyInsideItsCircle) {
    QImage img = whiteImage(100, 100);
    {
        QPainterContext ctx(img, Orientation::TopDown);
        ctx.drawRadialGradient({50, 50}, 0, {50, 50}, 40, {1, 0, 0, 1}, {1, 233.0 / 255, 233.0 / 255, 1});
    }
    EXPECT_TRUE(near(px(img, 50, 50), kRed, 6));
    // The pixel's centre is about 38.5 from the middle, so green and blue are near 233·38.5/40 =
    // 224, within the tolerance of 8 around 228.
    EXPECT_TRUE(near(px(img, 50, 88), Rgb{255, 228, 228}, 8));
    EXPECT_TRUE(near(px(img, 5, 5), kWhite, 0));
    // 45 from the middle and so past the radius of 40: the end colour must not extend outwards.
    EXPECT_TRUE(near(px(img, 50, 95), kWhite, 0));
}

TEST_F(QPainterContextTest, StrokesFarBeyondTheTargetStillDrawTheirVisiblePart) {
    QImage img = whiteImage(100, 100);
    {
        QPainterContext ctx(img, Orientation::TopDown);
        ctx.setStrokeColor({0, 0, 1, 1});
        ctx.setLineWidth(6);
        // Coordinates this large don't fit a rasteriser's fixed-point range, so the line must be
        // cut to the image before it is filled. What remains is a band over rows 47..53.
        ctx.moveTo(-2e9, 50);
        ctx.lineTo(2e9, 50);
        ctx.strokePath();
        ctx.setFillColor({1, 0, 0, 1});
        // The far edges are at -2e9 + 2e9 + 20 = 20, exact in a double, so only the 20 x 20 corner
        // turns red and the blue sample at x = 60 is left alone.
        ctx.fillRect({-2e9, -2e9, 2e9 + 20, 2e9 + 20});
    }
    EXPECT_TRUE(near(px(img, 60, 50), kBlue, 0));
    EXPECT_TRUE(near(px(img, 10, 10), kRed, 0));
    EXPECT_TRUE(near(px(img, 60, 10), kWhite, 0));
}

TEST_F(QPainterContextTest, NonFiniteValuesDrawNothing) {
    QImage img = whiteImage(20, 20);
    {
        QPainterContext ctx(img, Orientation::TopDown);
        // The NaN enters the transform and so reaches the finite coordinates added later too.
        // Without it, the endless rectangle below would cover the sample at (5, 5).
        ctx.translate(NAN, 0);
        ctx.setFillColor({1, 0, 0, 1});
        ctx.addRect({0, 0, INFINITY, 10});
        ctx.fillPath();
        ctx.moveTo(NAN, 1);
        ctx.lineTo(5, NAN);
        ctx.strokePath();
    }
    EXPECT_TRUE(near(px(img, 5, 5), kWhite, 0));
}

// A picture red in its top half and blue in its bottom half, made by
// ImageMagick, must show red on top in either orientation.
class ImageOrientationTest : public QPainterContextTest, public ::testing::WithParamInterface<Orientation> {};

TEST_P(ImageOrientationTest, ImagesComeOutUpright) {
    testing::ScratchFolder dir;
    std::string file = dir.file("halves.png");
    // -append stacks the halves, unlike +append, giving a 40 x 40 picture that is drawn at its own
    // size.
    ASSERT_TRUE(
        testing::run(testing::convertTool() + " -size 40x20 xc:red -size 40x20 xc:blue -append " + file));
    Image pic = Image::fromFile(file);
    ASSERT_FALSE(pic.isNull());
    QImage img = whiteImage(100, 100);
    {
        QPainterContext ctx(img, GetParam());
        ctx.drawImage({20, 20, 40, 40}, pic);
    }
    // The rectangle covers rows 20..60 in both systems here (100 - 60 = 40..80
    // for BottomUp), so test at its own quarters.
    int top = GetParam() == Orientation::BottomUp ? 40 : 20;
    // Each half is 20 rows high, so top + 5 lies in the upper one and top + 35 in the lower. A
    // picture drawn upside down would swap the colours.
    EXPECT_TRUE(near(px(img, 40, top + 5), kRed, 0));
    EXPECT_TRUE(near(px(img, 40, top + 35), kBlue, 0));
}

TEST_P(ImageOrientationTest, TextComesOutUprightAtTheTopOfItsBox) {
    QImage img = whiteImage(120, 120);
    {
        QPainterContext ctx(img, GetParam());
        ctx.drawText({10, 10, 100, 100}, "T", Font{"Arial", 60}, {0, 0, 0, 1});
    }
    // The box is rows 10..110 in both systems. The bar of a T is its widest
    // row and lies at the top of the glyph; the glyph starts near the box top.
    int first = -1, last = -1, widest = -1, widestInk = 0;
    // Finds the first and last rows with ink and the one with the most. The strict comparison
    // keeps the topmost row among equals, so a bar several rows thick counts by its upper edge.
    for (int y = 0; y < img.height(); ++y) {
        int ink = inkInRows(img, y, y + 1);
        if (ink == 0) continue;
        if (first < 0) first = y;
        last = y;
        if (ink > widestInk) widestInk = ink, widest = y;
    }
    // Also fails when nothing was drawn, since `first` is then still -1.
    ASSERT_GE(first, 10);
    EXPECT_LT(first, 10 + 30);
    EXPECT_LT(last, 110);
    // The bar must lie in the top quarter of the glyph; in an upside-down T the widest row would
    // be near `last`.
    EXPECT_LT(widest, first + (last - first) / 4);
}

// Runs both the image test and the text test once for each orientation.
INSTANTIATE_TEST_SUITE_P(BothSystems, ImageOrientationTest,
                         ::testing::Values(Orientation::TopDown, Orientation::BottomUp));

TEST_F(QPainterContextTest, TextIsClippedToItsBox) {
    QImage img = whiteImage(200, 60);
    {
        QPainterContext ctx(img, Orientation::TopDown);
        ctx.drawText({0, 0, 200, 20}, "WWWW WWWW WWWW WWWW WWWW WWWW", Font{"Arial", 18}, {0, 0, 0, 1});
    }
    // Without this check a blank image would pass the next one.
    EXPECT_GT(inkInRows(img, 0, 20), 0);
    EXPECT_EQ(inkInRows(img, 20, 60), 0);
}

TEST_F(QPainterContextTest, NonAsciiTextDraws) {
    QImage img = whiteImage(200, 60);
    {
        QPainterContext ctx(img, Orientation::TopDown);
        // In UTF-8 ü and ß take two bytes each and € takes three, so the text has more bytes than
        // characters. The count below shows that ink appeared, not which glyphs were drawn.
        ctx.drawText({0, 0, 200, 60}, "Grüße €", Font{"Arial", 30}, {0, 0, 0, 1});
    }
    EXPECT_GT(inkInRows(img, 0, 60), 50);
}

}  // namespace
}  // namespace platform::graphics
