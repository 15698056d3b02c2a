// The whiteboard's shared helpers: rectangles, rotation, hit tests of
// lines, style maps, colour table, file types and object ids.
#include "MultiWhiteBoard/WBDef.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/tests/WBPrinters.h"

namespace {

// The halving comes first and is done in whole numbers, so the width grows by 2 * (dx / 2): the 10
// wide rectangle becomes 12 wide for dx = 3, from 9 to 21, and 8 wide for dx = -3. The two axes
// are independent, as {-4, 0} shows.
TEST(RectHelpersTest, InflateGrowsByHalfOfEachAmountOnEachSide) {
    struct Case {
        int dx, dy;
        tagRECT want;
    } cases[] = {
        {10, 10, {5, 15, 25, 35}},  // 5 on each side
        {3, 3, {9, 19, 21, 31}},    // 1: the half is truncated
        {-4, 0, {12, 20, 18, 30}},  // shrinking
        {-3, -3, {11, 21, 19, 29}},
    };
    for (auto const& c : cases) {
        // InflateRect changes its argument in place, so each case needs a fresh rectangle.
        tagRECT r{10, 20, 20, 30};
        EXPECT_TRUE(InflateRect(r, c.dx, c.dy));
        EXPECT_EQ(r, c.want) << c.dx << ", " << c.dy;
    }
}

TEST(RectHelpersTest, IntersectUnionPtInAndNormalize) {
    // The sevens are a marker: neither refused pair below could produce them as a result, so
    // finding them again proves that a refused call wrote nothing.
    tagRECT out{7, 7, 7, 7};
    // Sharing an edge is not an intersection, and leaves out untouched.
    EXPECT_FALSE(IntersectRect(out, {0, 0, 10, 10}, {10, 0, 20, 10}));
    EXPECT_FALSE(IntersectRect(out, {0, 0, 10, 10}, {0, 10, 10, 20}));
    EXPECT_EQ(out, (tagRECT{7, 7, 7, 7}));
    // The result takes the larger left and top and the smaller right and bottom: max(0, 5) = 5,
    // max(0, -5) = 0, min(10, 15) = 10, min(10, 5) = 5.
    EXPECT_TRUE(IntersectRect(out, {0, 0, 10, 10}, {5, -5, 15, 5}));
    EXPECT_EQ(out, (tagRECT{5, 0, 10, 5}));

    // No test for empty rectangles: an empty one still stretches the union.
    EXPECT_TRUE(UnionRect(out, {0, 0, 0, 0}, {5, 5, 10, 10}));
    EXPECT_EQ(out, (tagRECT{0, 0, 10, 10}));

    // Left and top edges belong to the rectangle, right and bottom edges do not, so of two
    // rectangles sharing an edge only one claims a point on it.
    EXPECT_TRUE(PtInRect({0, 0, 10, 10}, {0, 0}));
    EXPECT_FALSE(PtInRect({0, 0, 10, 10}, {10, 5}));
    EXPECT_FALSE(PtInRect({0, 0, 10, 10}, {5, 10}));

    // Both pairs are in the wrong order; each axis is swapped on its own, 10 with 0 in x and 20
    // with 5 in y.
    tagRECT r{10, 20, 0, 5};
    NormalizeRect(r);
    EXPECT_EQ(r, (tagRECT{0, 5, 10, 20}));

    OffsetRect(r, 3, -5);
    EXPECT_EQ(r, (tagRECT{3, 0, 13, 15}));
}

TEST(RectHelpersTest, ArithmeticSaturatesAtTheIntegerLimits) {
    // Growing by 5 from one unit inside the limits would overflow an int, which is undefined in
    // C++, so the edges have to be clamped instead.
    tagRECT r{INT_MIN + 1, INT_MIN + 1, INT_MAX - 1, INT_MAX - 1};
    InflateRect(r, 10, 10);
    EXPECT_EQ(r, (tagRECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}));
    // The right edge is already at INT_MAX and the top at INT_MIN, so these are the two edges that
    // the offset pushes further outward.
    OffsetRect(r, INT_MAX, INT_MIN);
    EXPECT_EQ(r.right, INT_MAX);
    EXPECT_EQ(r.top, INT_MIN);
    // The factor is 200, so the product lies far beyond an int; the result stops at the limit of
    // the same sign.
    EXPECT_EQ(ScaleCoord(INT_MAX, 20000, 100), INT_MAX);
    EXPECT_EQ(ScaleCoord(INT_MIN, 20000, 100), INT_MIN);
    EXPECT_EQ(ScaleCoord(-7, 1, 2), -3);  // truncates toward zero
    // A denominator of zero leaves the value as it is instead of dividing.
    EXPECT_EQ(ScaleCoord(5, 3, 0), 5);
    tagPOINT p{0, INT_MIN};
    // The mirrored y is height - y, here INT_MAX - INT_MIN, about twice what an int can hold.
    TurnPointOnPageSizeOnX({0, INT_MAX}, p);
    EXPECT_EQ(p.y, INT_MAX);
}

TEST(RotationTest, PointsTurnBetweenPageAndView) {
    // With a width unlike the height, a formula that takes the wrong one gives a wrong number. At
    // 180 degrees (x, y) becomes (width - x, height - y); at 270 it becomes (y, width - x), so
    // {10, 20} gives {20, 800 - 10}.
    tagSIZE const page{800, 1024};
    struct Case {
        int angle;
        tagPOINT in, z2a;
    } cases[] = {
        {90, {0, 0}, {1024, 0}},       {-270, {0, 0}, {1024, 0}},  {180, {10, 20}, {790, 1004}},
        {-180, {10, 20}, {790, 1004}}, {270, {10, 20}, {20, 790}}, {-90, {10, 20}, {20, 790}},
        {0, {10, 20}, {10, 20}},       {45, {10, 20}, {10, 20}},   {360, {10, 20}, {10, 20}},
    };
    for (auto const& c : cases) {
        tagPOINT p = c.in;
        RotatePointZ2A(c.angle, page, p);
        EXPECT_EQ(p, c.z2a) << c.angle;
        // p still holds the turned point, so this call has to undo the one above exactly. For 45
        // neither direction moves the point, just as for 0 and 360.
        RotatePointA2Z(c.angle, page, p);
        EXPECT_EQ(p, c.in) << "back from " << c.angle;
    }
    tagPOINT p{1024, 0};
    RotatePointA2Z(90, page, p);
    EXPECT_EQ(p, (tagPOINT{0, 0}));
}

TEST(RotationTest, RectanglesTurnBothCornersAndNormalise) {
    tagRECT r{0, 0, 100, 50};
    // At 90 degrees (x, y) goes to (1024 - y, x): the corner (0, 0) lands on (1024, 0) and (100,
    // 50) on (974, 100). Left is then greater than right, so the corners must be put in order
    // afterwards.
    RotateRangleZ2A(90, {800, 1024}, r);
    EXPECT_EQ(r, (tagRECT{974, 0, 1024, 100}));
    RotateRangleA2Z(90, {800, 1024}, r);
    EXPECT_EQ(r, (tagRECT{0, 0, 100, 50}));
}

TEST(RotationTest, OriginOffsetsOfARotatedView) {
    struct Case {
        int angle;
        tagPOINT want;
    } cases[] = {{0, {0, 0}},         {90, {1024, 0}}, {-270, {1024, 0}}, {180, {1024, 800}},
                 {-180, {1024, 800}}, {270, {0, 800}}, {-90, {0, 800}},   {30, {3, 4}}};
    for (auto const& c : cases) {
        // Starting from {3, 4} tells the two quiet cases apart: angle 0 writes {0, 0}, while 30
        // leaves the point as it came.
        tagPOINT p{3, 4};
        OffsetSrcPoint(p, c.angle, {1024, 800});
        EXPECT_EQ(p, c.want) << c.angle;
    }
    tagPOINT m{10, 20};
    // The first call mirrors y, 1024 - 20 = 1004, and the second mirrors x, 800 - 10 = 790,
    // working on what the first left in m.
    TurnPointOnPageSizeOnX({800, 1024}, m);
    EXPECT_EQ(m, (tagPOINT{10, 1004}));
    TurnPointOnPageSizeOnY({800, 1024}, m);
    EXPECT_EQ(m, (tagPOINT{790, 1004}));
}

// The box around the segment does not settle the answer: {80, 10, 84, 14} lies inside the
// diagonal's box but far from the line. Width counts too: the line at x = 8 reaches a rectangle
// starting at 9 only when widened, and the diagonal passes the corner (52, 48) at about 2.8 units,
// within half of the width 12.
TEST(RectInLineTest, HitsNearTheSegmentAndMissesAwayFromIt) {
    struct Case {
        char const* what;
        tagRECT r;
        tagPOINT a, b;
        int width;
        bool hit;
    } cases[] = {
        {"a point segment inside", {0, 0, 10, 10}, {5, 5}, {5, 5}, 1, true},
        {"vertical, widened box touches", {9, 0, 20, 100}, {8, 0}, {8, 100}, 7, true},
        {"vertical, far", {30, 0, 40, 100}, {8, 0}, {8, 100}, 3, false},
        {"flat line through", {48, 48, 52, 52}, {0, 0}, {100, 100}, 1, true},
        {"beside a diagonal", {80, 10, 84, 14}, {0, 0}, {100, 100}, 1, false},
        {"steep line through", {9, 48, 13, 52}, {0, 0}, {20, 100}, 1, true},
        {"steep line beside", {30, 48, 34, 52}, {0, 0}, {20, 100}, 1, false},
        {"wide line near", {52, 44, 56, 48}, {0, 0}, {100, 100}, 12, true},
        {"outside the segment's box", {200, 200, 204, 204}, {0, 0}, {100, 100}, 1, false},
    };
    for (auto const& c : cases) EXPECT_EQ(RectInLine(c.r, c.a, c.b, c.width), c.hit) << c.what;
}

TEST(RectInLineTest, LargeRectanglesAndExtremeCoordinatesAnswerQuickly) {
    // A band across the whole coordinate range: the walk must not visit
    // every unit of it.
    tagRECT huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    // The segment spans 2^32 - 1 units in x and 2^32 - 4 in y, and neither difference fits a
    // 32-bit int.
    EXPECT_TRUE(RectInLine(huge, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX - 3}, 3));
    tagRECT strip{INT_MIN, 0, INT_MAX, 2};
    // The x ranges coincide, but the segment begins at y = 1000 and rises from there, while the
    // strip ends at 2.
    EXPECT_FALSE(RectInLine(strip, {INT_MIN, 1000}, {INT_MAX, 1000000}, 1));
    // Here y climbs from -1000 to 1000 and passes through 0 to 2 near the middle of the x range,
    // on a stretch of about 4.3 million units.
    EXPECT_TRUE(RectInLine(strip, {INT_MIN, -1000}, {INT_MAX, 1000}, 1));
}

TEST(StyleMapTest, MapsAndOutOfRangeValues) {
    for (uint32_t s = 0; s <= 4; ++s) {
        EXPECT_EQ(WBLineStyleToSysLineStyle(s), s);
        EXPECT_EQ(WBLineStyleToGdiPlusLineStyle(s), s);
    }
    // Past the last style the two maps part: one answers 0xFFFFFFFF, which is no style, the other
    // falls back to 0, which is also the result for style 0.
    EXPECT_EQ(WBLineStyleToSysLineStyle(5), 0xFFFFFFFFu);
    EXPECT_EQ(WBLineStyleToGdiPlusLineStyle(5), 0u);
    // The two tables differ only in their first entry, 0 against 4. Neither can be inverted:
    // styles 0 and 5 share a value in the first, styles 0 and 2 in the second.
    uint32_t const sys[] = {0, 3, 4, 5, 2, 0, 1};
    uint32_t const gdi[] = {4, 3, 4, 5, 2, 0, 1};
    for (uint32_t s = 0; s <= 6; ++s) {
        EXPECT_EQ(WBBrushStyleToSysBrushStyle(s), sys[s]) << s;
        EXPECT_EQ(WBBrushStyleToGdiBrushStyle(s), gdi[s]) << s;
    }
    EXPECT_EQ(WBBrushStyleToSysBrushStyle(7), 0xFFFFFFFFu);
    EXPECT_EQ(WBBrushStyleToGdiBrushStyle(7), 4u);
}

TEST(ColourTableTest, IndexesAndColours) {
    // Index 5 holds the colour 0, so c starts at another value to show that the call really writes
    // it.
    uint32_t c = 42;
    EXPECT_TRUE(GetBkColorByIndex(5, c));
    EXPECT_EQ(c, 0u);
    EXPECT_TRUE(GetBkColorByIndex(1, c));
    EXPECT_EQ(c, 0x00EBFAE6u);
    // Indexes on either side of 0 to 5 are refused and leave c with the colour of the last
    // successful call.
    EXPECT_FALSE(GetBkColorByIndex(6, c));
    EXPECT_FALSE(GetBkColorByIndex(-1, c));
    EXPECT_EQ(c, 0x00EBFAE6u);
    int i = -1;
    EXPECT_TRUE(GetIndexByBkColor(0x00FFFFFF, i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(GetIndexByBkColor(0x00FAEBFA, i));
    EXPECT_EQ(i, 4);
    EXPECT_FALSE(GetIndexByBkColor(0x00123456, i));
    // A colour reference keeps red in its lowest byte and blue in the third, so 0xFF is full red;
    // the components are scaled to the range 0 to 1.
    platform::graphics::Color red = ColorFromRef(0x000000FF);
    EXPECT_DOUBLE_EQ(red.r, 1);
    EXPECT_DOUBLE_EQ(red.b, 0);
}

TEST(FileTypeTest, SupportedExtensionsAndDocumentTypes) {
    for (char const* e : {"bmp", "jpg", "jpeg", "ico", "emf", "cur", "wmf", "wwb", "gif"})
        EXPECT_TRUE(WBSupportedFile(e)) << e;
    // The comparison is case sensitive, so "JPG" is refused although "jpg" is accepted.
    for (char const* e : {"JPG", "", "png", "docx"}) EXPECT_FALSE(WBSupportedFile(e)) << e;
    EXPECT_FALSE(WBSupportedFile(nullptr));
    // The extension may come with or without its dot; other names, and a null pointer, give type
    // 1.
    for (char const* e : {"mht", "htm", "html", ".mht", ".htm", ".html"})
        EXPECT_EQ(GetDocTypeByExName(e), 2) << e;
    EXPECT_EQ(GetDocTypeByExName("pdf"), 1);
    EXPECT_EQ(GetDocTypeByExName(nullptr), 1);
}

TEST(DefaultSettingTest, InitialValues) {
    WBSETTING s = DefaultWBSetting();
    EXPECT_EQ(s.dwLineWidth, 3u);
    // A negative height in a LOGFONT asks for a character height rather than a cell height, and
    // 400 is the normal weight.
    EXPECT_EQ(s.logFont.lfHeight, -24);
    EXPECT_EQ(s.logFont.lfWeight, 400);
    EXPECT_EQ(s.logFont.lfPitchAndFamily, 0x30);
    EXPECT_STREQ(s.logFont.lfFaceName, "\xE5\xAE\x8B\xE4\xBD\x93");
    EXPECT_EQ(s.dwBrushColor, 0x0000FF00u);
    EXPECT_EQ(s.nCurPage, -1);
    EXPECT_EQ(s.nCurZoom, 100);
    EXPECT_EQ(s.nScaleNum, 100);
    EXPECT_EQ(s.nScaleDen, 100);
}

TEST(ObjectIdTest, IdsOfOneMillisecondDifferAndSeedsSeparateClients) {
    std::set<uint32_t> ids;
    for (int i = 0; i < 1000; ++i) {
        // The loop draws many ids within one clock tick, so the time alone cannot keep them apart.
        uint32_t id = NewWBObjectID();
        EXPECT_NE(id, 0u);
        ids.insert(id);
    }
    // A set drops duplicates, so 1000 entries mean that no id was drawn twice.
    EXPECT_EQ(ids.size(), 1000u);

    // Two clients whose ticks and counters agree differ by their seeds, and
    // one seed keeps every (tick, counter) apart.
    std::set<uint32_t> bySeed, byCounter;
    for (uint32_t i = 0; i < 1000; ++i) {
        bySeed.insert(WBObjectIDFor(1234, 1, i));
        byCounter.insert(WBObjectIDFor(1234, i, 77));
    }
    EXPECT_EQ(bySeed.size(), 1000u);
    EXPECT_EQ(byCounter.size(), 1000u);
    // Exclusive or cancels what tick and counter contribute, so both sides are equal only if the
    // seed enters an id by exclusive or, independently of the other two. Two seeds then differ by
    // the same bits at either tick and counter.
    EXPECT_EQ(WBObjectIDFor(1, 2, 0) ^ WBObjectIDFor(1, 2, 5),
              WBObjectIDFor(9, 9, 0) ^ WBObjectIDFor(9, 9, 5));
}

TEST(FactoryTest, MakesTheClassOfEachTypeAndNothingElse) {
    for (uint32_t t = 1; t <= 10; ++t) {
        // The factory hands over ownership as a bare pointer, so the result goes straight into a
        // unique_ptr.
        std::unique_ptr<CWBObject> o(CreateWBObject(100 + t, t));
        ASSERT_TRUE(o) << t;
        EXPECT_EQ(o->GetObjType(), t);
        EXPECT_EQ(o->GetObjectID(), 100 + t);
    }
    // The temporary unique_ptr lives until the end of the full expression, so the pointer being
    // cast is still valid when it is tested.
    EXPECT_TRUE(dynamic_cast<CArrowObject*>(std::unique_ptr<CWBObject>(CreateWBObject(1, 2)).get()));
    EXPECT_TRUE(dynamic_cast<CPicObject*>(std::unique_ptr<CWBObject>(CreateWBObject(1, 10)).get()));
    // Types next to either end of 1 to 10 give a null pointer, which callers have to check before
    // use.
    EXPECT_EQ(CreateWBObject(1, 0), nullptr);
    EXPECT_EQ(CreateWBObject(1, 11), nullptr);
}

}  // namespace
