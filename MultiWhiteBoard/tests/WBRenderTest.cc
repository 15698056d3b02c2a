// Objects, pages and a whole board drawn through the QPainter back-end in
// the model's bottom-up system: expected pixels at chosen points, and a PNG
// of a board with one object of each kind kept as an artefact.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "MultiWhiteBoard/WBController.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/tests/WBMocks.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/testing/ImageTools.h"
#include "platform/graphics/testing/OffscreenGui.h"

namespace {

using platform::graphics::Orientation;
using platform::graphics::QPainterContext;
using platform::graphics::testing::convertTool;
using platform::graphics::testing::near;
using platform::graphics::testing::Rgb;
using platform::graphics::testing::run;
using platform::graphics::testing::ScratchFolder;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

// Expected pixels, red first. kBlue, kGreen and kRed have counterparts below with the bytes the
// other way round: kRefRed 0x000000FF has to come out as kRed {255, 0, 0}, so a swap of red and
// blue on the way to the image shows as a wrong colour.
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};

// Colours as the model keeps them: 0x00BBGGRR.
constexpr uint32_t kRefBlue = 0x00FF0000;
constexpr uint32_t kRefGreen = 0x0000FF00;
constexpr uint32_t kRefRed = 0x000000FF;
constexpr uint32_t kRefYellow = 0x0000FFFF;

// A white image read back in the model's coordinates. at() mirrors the row: on a canvas 80 high,
// model y 0 is image row 79 and model y 79 is row 0, the same system the bottom-up context draws
// in.
class Canvas {
public:
    // QImage leaves a new image's pixels uninitialised, so the fill is needed; it also makes
    // kWhite mean "nothing was drawn here" in the checks.
    Canvas(int w, int h) : image(w, h, QImage::Format_ARGB32_Premultiplied) { image.fill(Qt::white); }
    // The pixel holding the model point (x, y): y grows upwards.
    uint32_t at(int x, int y) const { return image.pixelColor(x, image.height() - 1 - y).rgba(); }
    // Used directly by tests that want image rows, counted from the top, instead of the mirrored
    // model y.
    QImage image;
};

// Runs fn with a bottom-up context on a fresh canvas and returns the canvas for pixel checks.
template <typename Fn>
Canvas draw(int w, int h, Fn&& fn) {
    Canvas c(w, h);
    {
        // The inner block ends the context's life before the canvas is returned, so painting is
        // over when the pixels are read or the image is moved.
        QPainterContext ctx(c.image, Orientation::BottomUp);
        fn(ctx);
    }
    return c;
}

// The common subject of the fill tests: a box from (20, 20) to (80, 60) with its centre at (50,
// 40), a blue outline 4 wide and a green fill. The outline straddles the edge, so on the left side
// it covers x 18 to 22. The caller owns the object.
std::unique_ptr<CWBObject> shape(uint32_t type, uint8_t fillMode) {
    std::unique_ptr<CWBObject> o(CreateWBObject(1, type));
    o->SetLineWidth(4);
    o->SetLineColor(kRefBlue);
    o->SetBrushColor(kRefGreen);
    o->SetFillMode(fillMode);
    o->SetRect({20, 20, 80, 60});
    return o;
}

class WBRenderTest : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite, and the two parameterised suites inherit it, so
    // ensureOffscreenGui has to bear being called again in the same process. Qt needs the GUI
    // application before it can handle fonts.
    static void SetUpTestSuite() { platform::graphics::testing::ensureOffscreenGui(); }
};

// One kind of shape with one fill mode. As the checks below have it, mode 0 is the outline alone,
// mode 1 outline and fill, mode 2 the fill alone.
struct FillCase {
    uint32_t type;
    uint8_t fillMode;
};

class ShapeFillTest : public WBRenderTest, public ::testing::WithParamInterface<FillCase> {};

// Tells the modes apart by a few points around shape()'s box. The left edge is at x 20 and the
// outline reaches out to x 18, so (18, 40) is blue when there is an outline and white in mode 2,
// where the fill stops at x 20.
TEST_P(ShapeFillTest, OutlineAndFillFollowTheFillMode) {
    auto o = shape(GetParam().type, GetParam().fillMode);
    Canvas c = draw(100, 80, [&](auto& ctx) { EXPECT_TRUE(o->Draw(&ctx)); });
    uint8_t fm = GetParam().fillMode;
    // The middle: filled in modes 1 and 2.
    EXPECT_TRUE(near(c.at(50, 40), fm == 0 ? kWhite : kGreen, 0));
    // The outer half of the outline (the fill covers the inner half).
    EXPECT_TRUE(near(c.at(18, 40), fm == 2 ? kWhite : kBlue, 40));
    // Well outside.
    EXPECT_TRUE(near(c.at(10, 40), kWhite, 0));
    // Ten above the top edge at y 60, well beyond the 2 that the outline adds. Together with (10,
    // 40) this checks both axes.
    EXPECT_TRUE(near(c.at(50, 70), kWhite, 0));
    if (GetParam().type != WBOBJ_RECT) {
        // The corner lies outside the rounded and the elliptic shapes.
        EXPECT_TRUE(near(c.at(18, 18), kWhite, 30));
    } else {
        // Inside the rectangle's corner, on the inner half of the outline: blue in mode 0, but
        // green in mode 1 because the fill is painted over the outline. Drawing the two in the
        // other order would turn this point blue.
        EXPECT_TRUE(near(c.at(21, 21), fm == 0 ? kBlue : kGreen, 40));
    }
}

INSTANTIATE_TEST_SUITE_P(KindsAndModes, ShapeFillTest,
                         ::testing::Values(FillCase{WBOBJ_RECT, 0}, FillCase{WBOBJ_RECT, 1},
                                           FillCase{WBOBJ_RECT, 2}, FillCase{WBOBJ_ROUNDRECT, 0},
                                           FillCase{WBOBJ_ROUNDRECT, 1}, FillCase{WBOBJ_ROUNDRECT, 2},
                                           FillCase{WBOBJ_ELLIPSE, 0}, FillCase{WBOBJ_ELLIPSE, 1},
                                           FillCase{WBOBJ_ELLIPSE, 2}),
                         [](auto const& info) {
                             // Test names have to be unique and made of letters, digits and
                             // underscores; the two numbers give that, with a name ending in
                             // "Mode0" for an outline alone.
                             return "Type" + std::to_string(info.param.type) + "Mode" +
                                    std::to_string(info.param.fillMode);
                         });

// Around the corner's centre (20, 10), the point (3, 2) is 17 and 8 away: (17/20)² + (8/10)² is
// about 1.36, above 1, so it lies outside the curve. (12, 6) is 8 and 4 away, which gives 0.32, so
// it is filled. (8, 50) and (100, 1) sit by the straight sides, where the fill reaches the edge.
TEST_F(WBRenderTest, RoundedCornersAreTenPercentOfTheSides) {
    auto o = shape(WBOBJ_ROUNDRECT, 2);
    o->SetRect({0, 0, 200, 100});  // radii 20 x 10
    Canvas c = draw(200, 100, [&](auto& ctx) { o->Draw(&ctx); });
    EXPECT_TRUE(near(c.at(3, 2), kWhite, 0));
    EXPECT_TRUE(near(c.at(8, 50), kGreen, 0));
    EXPECT_TRUE(near(c.at(100, 1), kGreen, 0));
    EXPECT_TRUE(near(c.at(12, 6), kGreen, 40));
}

// Builds a stroke the way the mouse does: the first point is the press, the last the release,
// those between are moves. Colour and width are set before the press. pts must not be empty, as
// front() and back() are taken from it.
std::unique_ptr<CWBObject> stroke(uint32_t type, uint32_t colour, uint8_t width,
                                  std::vector<tagPOINT> const& pts) {
    std::unique_ptr<CWBObject> o(CreateWBObject(1, type));
    o->SetLineColor(colour);
    o->SetLineWidth(width);
    o->LButtonDown(pts.front());
    // Written as i + 1 < size so that nothing is subtracted from an unsigned size. Two points give
    // no move at all; three give one.
    for (size_t i = 1; i + 1 < pts.size(); ++i) o->MouseMove(pts[i]);
    o->LButtonUp(pts.back());
    return o;
}

// An alpha of 0.4 leaves 0.6 of white's blue, 255 x 0.6 = 153, while red and green stay at 255.
// The line is drawn second in the same context on purpose: if the highlighter left its alpha set,
// the red would come out pale.
TEST_F(WBRenderTest, HighlighterIsTranslucentAndLeavesTheAlphaBehind) {
    auto mark = stroke(WBOBJ_MASKPENCIL, kRefYellow, 10, {{10, 40}, {60, 40}, {110, 40}});
    auto line = stroke(WBOBJ_LINE, kRefRed, 6, {{10, 10}, {110, 10}});
    Canvas c = draw(120, 60, [&](auto& ctx) {
        mark->Draw(&ctx);
        line->Draw(&ctx);
    });
    // Yellow at 0.5 x 0.8 over white.
    EXPECT_TRUE(near(c.at(60, 40), Rgb{255, 255, 153}, 2));
    // Lies inside the first segment, while (60, 40) is the joint of the two. Segments painted one
    // by one would lay the alpha on the joint twice and bring its blue down to about 92, so equal
    // colours show that the stroke is painted as one.
    EXPECT_TRUE(near(c.at(30, 40), Rgb{255, 255, 153}, 2));
    // What follows is opaque again.
    EXPECT_TRUE(near(c.at(60, 10), kRed, 0));
}

// The stroke climbs to (50, 50) and comes down again. The points checked are just below the peak,
// halfway up the first leg, and between the legs, where a path that was filled instead of stroked
// would show blue.
TEST_F(WBRenderTest, PencilsAreOpaqueRoundedStrokes) {
    auto pen = stroke(WBOBJ_PENCIL, kRefBlue, 6, {{10, 10}, {50, 50}, {90, 10}});
    Canvas c = draw(100, 60, [&](auto& ctx) { pen->Draw(&ctx); });
    EXPECT_TRUE(near(c.at(50, 49), kBlue, 0));
    EXPECT_TRUE(near(c.at(30, 30), kBlue, 0));
    EXPECT_TRUE(near(c.at(50, 20), kWhite, 0));
}

// One direction of arrow: its end points, a point that the head covers but the shaft does not, and
// a point just past the head.
struct ArrowCase {
    char const* what;
    tagPOINT from, to;
    tagPOINT inHead, outside;
};

class ArrowHeadTest : public WBRenderTest, public ::testing::WithParamInterface<ArrowCase> {};

// Rightwards, the head runs from x 110 to the tip at 140. At x 115 it is still about 5 wide on
// either side of the line, while the shaft reaches 1.5. So y 54, which is 4 off the line, is red
// because of the head, and y 58, 8 off, stays white. A head at the wrong end or pointing backwards
// fails the first check.
TEST_P(ArrowHeadTest, HeadSitsAtTheEndPoint) {
    ArrowCase const& a = GetParam();
    auto arrow = stroke(WBOBJ_ARROW, kRefRed, 3, {a.from, a.to});
    Canvas c = draw(160, 120, [&](auto& ctx) { EXPECT_TRUE(arrow->Draw(&ctx)); });
    EXPECT_TRUE(near(c.at(a.inHead.x, a.inHead.y), kRed, 30)) << a.what;
    EXPECT_TRUE(near(c.at(a.outside.x, a.outside.y), kWhite, 0)) << a.what;
}

// Width 3 gives a head 30 long whose back corners lie about 6 off the line.
INSTANTIATE_TEST_SUITE_P(
    Directions, ArrowHeadTest,
    ::testing::Values(ArrowCase{"rightwards", {20, 50}, {140, 50}, {115, 54}, {115, 58}},
                      ArrowCase{"leftwards", {140, 50}, {20, 50}, {45, 54}, {45, 58}},
                      ArrowCase{"vertical, toward smaller y", {80, 100}, {80, 20}, {83, 42}, {87, 42}},
                      ArrowCase{"vertical, toward larger y", {80, 20}, {80, 100}, {83, 74}, {87, 74}},
                      ArrowCase{"diagonal", {20, 20}, {120, 100}, {104, 83}, {90, 100}}),
    [](auto const& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so other characters
        // are replaced one for one: "vertical, toward smaller y" becomes
        // "vertical__toward_smaller_y". The cast matters because isalnum is undefined for negative
        // char values.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// An arrow without length has no direction, and dividing by its length would put NaN into the
// coordinates. The recorded calls are text, so a NaN shows up as "nan"; the missing "fill" call
// shows that no head was attempted. The canvas then checks that the stroke itself still leaves a
// dot about 4 in radius.
TEST_F(WBRenderTest, ZeroLengthArrowIsADotWithoutAHead) {
    auto arrow = stroke(WBOBJ_ARROW, kRefRed, 8, {{50, 50}, {50, 50}});
    platform::graphics::RecordingContext rec(100, 100);
    EXPECT_TRUE(arrow->Draw(&rec));
    for (std::string const& call : rec.calls()) EXPECT_EQ(call.find("nan"), std::string::npos) << call;
    EXPECT_EQ(std::count(rec.calls().begin(), rec.calls().end(), "fill"), 0) << "no head";
    Canvas c = draw(100, 100, [&](auto& ctx) { arrow->Draw(&ctx); });
    EXPECT_TRUE(near(c.at(50, 50), kRed, 20));
    EXPECT_TRUE(near(c.at(50, 60), kWhite, 0));
}

// Style 4 is accepted and 5 refused, which pins the upper end of the range. The last two arguments
// of Draw are the numerator and denominator of the scale.
TEST_F(WBRenderTest, LinesOfAnInvalidStyleAndScalesBelowOneDrawNothing) {
    auto line = stroke(WBOBJ_LINE, kRefRed, 6, {{10, 10}, {90, 10}});
    platform::graphics::RecordingContext rec(100, 100);
    line->SetLineStyle(5);
    EXPECT_FALSE(line->Draw(&rec));
    line->SetLineStyle(4);
    // The style is valid again here, so the refusal comes from the zero denominator alone, which
    // must be caught before the division.
    EXPECT_FALSE(line->Draw(&rec, 1, 0));
    // Checked before the successful draw below adds calls: a refused draw must leave the context
    // untouched, not half drawn.
    EXPECT_TRUE(rec.calls().empty());
    // At 1/2 the start (10, 10) becomes (5, 5) and the width 6 becomes 3, so the width is scaled
    // along with the points.
    EXPECT_TRUE(line->Draw(&rec, 1, 2));
    EXPECT_THAT(rec.calls(), ::testing::Contains("moveTo 5 5"));
    EXPECT_THAT(rec.calls(), ::testing::Contains("lineWidth 3"));
}

// The line is 2^32 - 1 long and the rectangle wider than 2^31, so a width or height computed in
// 32-bit integers would overflow. The parts that fall on the canvas must still be painted where
// they belong.
TEST_F(WBRenderTest, CoordinatesAtTheIntegerLimitsDrawWithoutOverflow) {
    auto line = stroke(WBOBJ_LINE, kRefBlue, 6, {{INT32_MIN, 40}, {INT32_MAX, 40}});
    auto rect = shape(WBOBJ_RECT, 2);
    rect->SetRect({INT32_MIN, INT32_MIN, 20, 20});
    Canvas c = draw(100, 80, [&](auto& ctx) {
        EXPECT_TRUE(line->Draw(&ctx));
        EXPECT_TRUE(rect->Draw(&ctx));
    });
    // Scaled up, the coordinates saturate instead of wrapping.
    platform::graphics::RecordingContext rec(100, 80);
    // 20000/100 is a factor of 200: y 40 becomes 8000, and the x values stop at the 32-bit limits,
    // which the recorder prints with six significant digits. Wrapped to 32 bits, they would have
    // become 0 and -200.
    EXPECT_TRUE(line->Draw(&rec, 20000, 100));
    EXPECT_THAT(rec.calls(), ::testing::Contains("moveTo -2.14748e+09 8000"));
    EXPECT_THAT(rec.calls(), ::testing::Contains("lineTo 2.14748e+09 8000"));
    EXPECT_TRUE(near(c.at(50, 40), kBlue, 0));
    EXPECT_TRUE(near(c.at(5, 5), kGreen, 0));
    EXPECT_TRUE(near(c.at(50, 70), kWhite, 0));
}

// Rows of dark ink in an image column range.
std::vector<int> inkPerRow(QImage const& img, int x0, int x1) {
    // Starts at zero for each row, counted from the top of the image. The range leaves out x1, and
    // pixels of grey 128 or lighter do not count, which drops the faint edges of smoothed glyphs.
    std::vector<int> rows(static_cast<size_t>(img.height()));
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(img.pixel(x, y)) < 128) ++rows[static_cast<size_t>(y)];
    return rows;
}

// The bottom-up system would turn glyphs upside down if the text were drawn like the shapes. A "T"
// shows which way up it is, since its widest row is the bar.
TEST_F(WBRenderTest, TextIsUprightAtTheTopOfItsBox) {
    CTextObject text;
    tagLOGFONTA f{};
    // By the LOGFONT convention a negative height gives the character height rather than the cell
    // height.
    f.lfHeight = -40;
    text.SetFont(f);
    text.SetText("T");
    text.SetRect({20, 20, 200, 60});
    Canvas c = draw(220, 100, [&](auto& ctx) { EXPECT_TRUE(text.Draw(&ctx)); });
    // The box is y 20 to 67 (the object plus 7): rows 33 to 80 of the image,
    // and the text starts at its top as the reader sees it.
    std::vector<int> rows = inkPerRow(c.image, 20, 200);
    int first = -1, last = -1, widest = -1, widestInk = 0;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        if (!rows[static_cast<size_t>(y)]) continue;
        if (first < 0) first = y;
        last = y;
        // The strict comparison keeps the uppermost of equally wide rows, so a bar several rows
        // thick is placed by its first row.
        if (rows[static_cast<size_t>(y)] > widestInk) widestInk = rows[static_cast<size_t>(y)], widest = y;
    }
    // first is still -1 when no ink was found, so this also stops the test if nothing was drawn.
    ASSERT_GE(first, 33);
    EXPECT_LT(first, 33 + 20);
    EXPECT_LE(last, 80);
    // The widest row has to lie in the top quarter of the inked rows. With the letter mirrored,
    // the bar would be near last instead.
    EXPECT_LT(widest, first + (last - first) / 4) << "the bar of the T is on top";
}

// A picture made by ImageMagick: red upper half, blue lower half.
std::string halvesJpeg(ScratchFolder const& dir, int w, int h) {
    // -append stacks the two halves from top to bottom, so red is the upper one. h should be even:
    // it is halved as an integer, and 121 would give a picture 120 high.
    std::string file = dir.file("bg.jpg");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(run(convertTool() + " -size " + std::to_string(w) + "x" + std::to_string(h / 2) +
                    " xc:red -size " + std::to_string(w) + "x" + std::to_string(h / 2) +
                    " xc:blue -append -quality 95 " + file));
    return file;
}

TEST_F(WBRenderTest, JpegBackgroundIsUprightAndPlacedOnThePage) {
    // Declared first and so destroyed last: the picture's folder outlives the page that reads from
    // it.
    ScratchFolder dir;
    std::string jpg = halvesJpeg(dir, 160, 120);
    NiceMock<MockFileManager> files;
    EXPECT_CALL(files, LoadStream(_, ::testing::StrEq("bg.jpg"), 0u, 0u)).WillRepeatedly(Return(jpg));
    CWBPage page(&files);
    page.SetPageSize({160, 120});
    page.SetBgStream(GUID{1, 2, 3, {4}}, "bg.jpg", 0, 0, 0);

    // Drawn at 1/1 and read by image rows: red near the top and blue near the bottom means that
    // the page's upward y has not flipped the picture. The tolerance of 20 leaves room for JPEG's
    // losses.
    Canvas full = draw(160, 120, [&](auto& ctx) { page.Draw(&ctx, 1, 1, nullptr); });
    EXPECT_TRUE(near(full.image.pixelColor(80, 10).rgba(), kRed, 20));
    EXPECT_TRUE(near(full.image.pixelColor(80, 110).rgba(), kBlue, 20));

    // At half scale the page sits at the origin, the bottom-left corner.
    Canvas half = draw(160, 120, [&](auto& ctx) { page.Draw(&ctx, 1, 2, nullptr); });
    // The page now measures 80 x 60 and takes image rows 60 to 119. Row 70 is in its upper half
    // and row 110 in its lower half, while (120, 30) is off the page and keeps the canvas's white.
    EXPECT_TRUE(near(half.image.pixelColor(40, 70).rgba(), kRed, 20));
    EXPECT_TRUE(near(half.image.pixelColor(40, 110).rgba(), kBlue, 20));
    EXPECT_TRUE(near(half.image.pixelColor(120, 30).rgba(), kWhite, 0));
}

TEST_F(WBRenderTest, UnreadablePicturesDrawNothingAndAreTriedAgain) {
    NiceMock<MockFileManager> files;
    // The exact count is what this test is about: each of the two draws must ask for the file
    // again, so a picture that failed once can still appear when its file arrives later.
    EXPECT_CALL(files, LoadStream(_, _, _, _))
        .Times(2)
        .WillRepeatedly(Return(std::string("/nonexistent/x.jpg")));
    CPicObject pic(&files);
    pic.Create(GUID{}, "x.jpg", 0, 10);
    pic.SetRect({0, 0, 50, 50});
    platform::graphics::RecordingContext rec(100, 100);
    EXPECT_FALSE(pic.Draw(&rec));
    EXPECT_FALSE(pic.Draw(&rec));
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(WBRenderTest, PageWithoutBackgroundFillsWithItsColour) {
    // No file manager is needed as long as the page has no background picture to load.
    CWBPage page(nullptr);
    page.SetPageSize({50, 50});
    // Stored as 0x00BBGGRR, so the low byte E1 is the red and FA the blue. The three bytes differ,
    // which makes a swapped order visible.
    page.SetViewBkColor(0x00FAF3E1);
    Canvas c = draw(50, 50, [&](auto& ctx) { page.Draw(&ctx, 1, 1, nullptr); });
    EXPECT_TRUE(near(c.at(10, 10), Rgb{0xE1, 0xF3, 0xFA}, 0));
}

// QV_ARTEFACT_DIR, or "artefacts" beside the test program (in the build
// tree, wherever the test is started from).
std::string artefactDir() {
    char const* d = std::getenv("QV_ARTEFACT_DIR");
    std::string dir;
    // A variable that is set but empty counts as not set; otherwise the path would start at the
    // root folder.
    if (d && *d) {
        dir = d;
    } else {
        char self[4096];
        // readlink does not end the text with a zero and returns -1 on failure, so the string is
        // built from the returned length. On failure "./x" stands in, which gives "./artefacts"
        // below.
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
        dir = exe.substr(0, exe.rfind('/')) + "/artefacts";
    }
    // -p makes missing parent folders and accepts one that is already there. A failure is not
    // reported here; it shows when the caller saves its picture.
    run("mkdir -p '" + dir + "'");
    return dir;
}

// Puts the kinds of object on one page, draws the board once through its own OnDraw, keeps the
// result as a PNG and checks points whose colour can be worked out from the positions given here.
TEST_F(WBRenderTest, BoardWithOneObjectOfEachKind) {
    ScratchFolder dir;
    std::string picture = dir.file("picture.png");
    ASSERT_TRUE(run(convertTool() +
                    " -size 120x90 gradient:orange-purple -fill white -draw 'circle 60,45 60,20' " +
                    picture));
    NiceMock<MockView> view;
    view.Configure({800, 1024});
    NiceMock<MockFileManager> files;
    // Whatever name is asked for, the answer is the local picture, so the picture object below
    // finds its file without a transfer.
    ON_CALL(files, LoadStream(_, _, _, _)).WillByDefault(Return(picture));
    NiceMock<MockParser> parser;

    CWBController board;
    ASSERT_TRUE(board.Init(1, nullptr, &view, &parser, &files, nullptr, CWBController::kNetworkBoard));
    ASSERT_TRUE(board.Open(L"board", nullptr, 0));
    ASSERT_EQ(board.GetCurZoom(), -1);
    CWBPage* page = board.GetDoc().GetPage(1);
    ASSERT_TRUE(page);

    // The model's y grows upwards: y 1000 is near the top of the page.
    auto add = [&](CWBObject* o) { page->AddObject(o); };
    add(stroke(WBOBJ_LINE, kRefBlue, 4, {{40, 980}, {360, 900}}).release());
    add(stroke(WBOBJ_ARROW, kRefRed, 3, {{420, 900}, {760, 980}}).release());
    add(stroke(WBOBJ_PENCIL, 0x00008000, 5,
               {{40, 760}, {100, 840}, {160, 770}, {220, 850}, {280, 780}, {340, 840}})
            .release());
    add(stroke(WBOBJ_MASKPENCIL, kRefYellow, 20, {{420, 800}, {760, 800}}).release());
    // Three boxes 200 wide and 60 apart, so that they can be told apart in the PNG and their
    // centres are easy to find: 140, 400 and 660.
    for (auto [type, x] : {std::pair{WBOBJ_RECT, 40}, {WBOBJ_ROUNDRECT, 300}, {WBOBJ_ELLIPSE, 560}}) {
        std::unique_ptr<CWBObject> o(CreateWBObject(2, type));
        o->SetLineWidth(4);
        o->SetLineColor(kRefBlue);
        // Red FF, green C0, blue 80, which is the {0xFF, 0xC0, 0x80} looked for in the image and
        // the srgb(255,192,128) that ImageMagick reports.
        o->SetBrushColor(0x0080C0FF);
        o->SetFillMode(1);
        o->SetRect({x, 520, x + 200, 680});
        add(o.release());
    }
    auto* text = new CTextObject;
    tagLOGFONTA f{};
    f.lfHeight = -32;
    text->SetFont(f);
    text->SetTextColor(0x00000000);
    text->SetText("Whiteboard Grüße — every kind");
    text->SetRect({40, 400, 760, 440});
    add(text);
    auto* hand = CreateWBObject(3, WBOBJ_HAND);
    hand->LButtonDown({700, 300});
    add(hand);
    auto* pic = new CPicObject(&files);
    pic->SetObjType(WBOBJ_PIC);
    pic->Create(GUID{9, 9, 9, {9}}, "picture.png", 0, 1024);
    // 360 x 270, three times the picture's 120 x 90. The disc's centre (60, 45) therefore lands on
    // (40 + 180, 60 + 135) = (220, 195), the point checked below.
    pic->SetRect({40, 60, 400, 330});
    add(pic);
    board.SetAccessMode(0);                  // shows the remote pointer
    board.OnNetSetIndicator(1, {600, 224});  // top-down, as the shared document has it

    QImage img(800, 1024, QImage::Format_ARGB32_Premultiplied);
    // Grey, not white, so that a white pixel at (10, 10) proves that the page painted its
    // background.
    img.fill(Qt::gray);
    {
        // As in draw(), the context must be gone before the image is saved and read.
        QPainterContext ctx(img, Orientation::BottomUp);
        board.OnDraw(&ctx, nullptr);
    }
    std::string out = artefactDir() + "/whiteboard-every-kind.png";
    // RGB32 has no alpha channel. With one, ImageMagick would report the pixel as srgba and the
    // comparison at the end would fail.
    ASSERT_TRUE(img.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(out)));

    // Same mirroring as Canvas::at, for an image 1024 high. The strokes, the rounded rectangle,
    // the text and the hand are not checked by pixel here; they can be judged in the PNG.
    auto at = [&](int x, int y) { return img.pixelColor(x, 1023 - y).rgba(); };
    EXPECT_TRUE(near(at(10, 10), kWhite, 0)) << "page background";
    EXPECT_TRUE(near(at(140, 600), Rgb{0xFF, 0xC0, 0x80}, 0)) << "rectangle fill";
    EXPECT_TRUE(near(at(660, 600), Rgb{0xFF, 0xC0, 0x80}, 0)) << "ellipse fill";
    // Two in from the corner of the ellipse's box at (560, 520), where a plain rectangle would
    // have painted.
    EXPECT_TRUE(near(at(562, 522), kWhite, 0)) << "outside the ellipse's corner";
    EXPECT_TRUE(near(at(600, 800), kRed, 10)) << "the remote pointer's centre, y mirrored from 224";
    EXPECT_TRUE(near(at(220, 195), kWhite, 5)) << "the picture's white disc";
    EXPECT_TRUE(near(at(42, 62), Rgb{0x80, 0x00, 0x80}, 40)) << "the picture's bottom is purple";
    EXPECT_TRUE(near(at(42, 328), Rgb{0xFF, 0xA5, 0x00}, 40)) << "the picture's top is orange";

    // ImageMagick reads the artefact back with the same pixels.
    std::string answer = dir.file("px.txt");
    // Image row 423 is model y 600 (1023 - 600), the point inside the rectangle's fill checked
    // above. The quotes keep the shell from interpreting the braces and parentheses.
    ASSERT_TRUE(run(convertTool() + " " + out + " -format '%[pixel:p{140,423}]' info: > " + answer));
    std::ifstream in(answer);
    std::string px((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(px, "srgb(255,192,128)");
}

}  // namespace
