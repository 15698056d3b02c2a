// The split-screen engine: layout strings into tiles, tiles into rectangles.
#include <gtest/gtest.h>

#include <vector>

#include "MainFrame/CenterArea/VideoArea/QVSplitScreenModel.h"
#include "MainFrame/CenterArea/VideoArea/QVVirtualSplitScreenModel.h"

namespace mainframe {
namespace {

// Runs layout strings through the virtual split-screen model and compares the tiles it builds with
// Tile lists written by hand, then checks the rectangles QVSplitScreenModel derives from such
// tiles. A Tile names the atom at its top-left corner and its span in atoms; atoms are numbered
// row by row from 0, so atom 5 ends the middle row of a 3x3 grid. Rectangles count y upwards from
// the bottom edge, so tile 0 of a 2x2 layout has the larger y.
struct Tile {
    std::int64_t origin;
    std::uint64_t rows, cols;
};

std::vector<Tile> ones(std::vector<std::int64_t> origins) {
    std::vector<Tile> t;
    for (auto o : origins) t.push_back({o, 1, 1});
    return t;
}
std::vector<Tile> range(std::int64_t n) {
    std::vector<std::int64_t> o;
    for (std::int64_t i = 0; i < n; ++i) o.push_back(i);
    return ones(o);
}

// The size check returns from this helper on a mismatch, so the loop cannot index past the shorter
// list; the calling test goes on. Order counts too, as itemIndex has to equal the position in the
// list.
void expectTiles(const QVVirtualSplitScreenModel& m, const std::vector<Tile>& want, const std::string& what) {
    ASSERT_EQ(m.videoItemModels.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& got = m.videoItemModels[i];
        EXPECT_EQ(got.itemIndex, static_cast<std::int64_t>(i)) << what << " tile " << i;
        EXPECT_EQ(got.originIndex, want[i].origin) << what << " tile " << i;
        EXPECT_EQ(got.rowCount, want[i].rows) << what << " tile " << i;
        EXPECT_EQ(got.colmnCount, want[i].cols) << what << " tile " << i;
    }
}

TEST(SplitScreenLayouts, EveryTableLayoutBuildsItsGridAndTilesInOrder) {
    struct Case {
        std::int32_t type;
        std::uint64_t rows, cols;
        std::vector<Tile> tiles;
    };
    std::vector<Tile> six = {{0, 2, 2}, {2, 1, 1}, {5, 1, 1}, {6, 1, 1}, {7, 1, 1}, {8, 1, 1}};
    // The 5x5 tile in a 6x6 grid leaves the right column (5, 11, 17, 23, 29) and the bottom row
    // (30 to 35): 11 single tiles and the large one make 12.
    std::vector<Tile> twelve = {{0, 5, 5}};
    for (auto o : {5, 11, 17, 23, 29, 30, 31, 32, 33, 34, 35}) twelve.push_back({o, 1, 1});
    // Type 0 is one column of four. Type 3 lays a single tile at atom 8 over a tile that already
    // fills the 3x3 grid, so custom tiles may overlap.
    const std::vector<Case> cases = {
        {0, 4, 1, range(4)},   {1, 1, 1, range(1)},
        {2, 1, 2, range(2)},   {3, 3, 3, {{0, 3, 3}, {8, 1, 1}}},
        {4, 2, 2, range(4)},   {6, 3, 3, six},
        {9, 3, 3, range(9)},   {12, 6, 6, twelve},
        {16, 4, 4, range(16)}, {25, 5, 5, range(25)},
        {36, 6, 6, range(36)}, {49, 7, 7, range(49)},
        {64, 8, 8, range(64)},
    };
    const auto& table = splitScreenLayoutTable();
    // Equal sizes here and a hit for each type below together prove that the table holds exactly
    // these types.
    ASSERT_EQ(table.size(), cases.size());
    for (const auto& c : cases) {
        ASSERT_TRUE(table.count(c.type)) << c.type;
        QVVirtualSplitScreenModel m;
        ASSERT_TRUE(m.buildVirtualSplitScreenModelByString(table.at(c.type))) << c.type;
        EXPECT_EQ(m.virtualAreaModel.rowCount, c.rows) << c.type;
        EXPECT_EQ(m.virtualAreaModel.colmnCount, c.cols) << c.type;
        EXPECT_EQ(m.virtualAreaModel.atomCount, c.rows * c.cols) << c.type;
        expectTiles(m, c.tiles, table.at(c.type));
    }
    for (std::int32_t missing : {-1, 5, 7, 8, 10, 65}) EXPECT_FALSE(table.count(missing)) << missing;
}

TEST(SplitScreenLayouts, StringsOutsideTheTable) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<Tile> tiles;
    };
    std::vector<Tile> firstCustom = range(9);
    // A fault in the grid size, the ordinary tile size or the number of sections fails the whole
    // build, while a bad custom piece is skipped and the grid is filled without it. In 1x3|1x2 the
    // first tile takes atoms 0 and 1, and atom 2 stays without a tile because another 1x2 does not
    // fit.
    const std::vector<Case> cases = {
        {"2x2|1x1;", true, range(4)},          // empty custom list
        {"3x3|1x1;9:1x1", true, range(9)},     // origin not below the atom count: piece skipped
        {"3x3|1x1;-1:1x1", true, range(9)},    // negative origin compares as huge
        {"3x3|1x1;a:1x1", true, firstCustom},  // "a" reads as 0
        {"3x3|1x1;0:2x2,bad,4:1", true, {{0, 2, 2}, {2, 1, 1}, {5, 1, 1}, {6, 1, 1}, {7, 1, 1}, {8, 1, 1}}},
        {"3x3|1x1;2:2x2", true, range(9)},  // would leave the grid on the right: refused
        {"3x3|1x1;6:2x1", true, range(9)},  // would leave the grid at the bottom: refused
        {"3x3|1x1;0:0x1", true, range(9)},  // a tile of no atoms: refused
        {" 2x 2|1x1", true, range(4)},      // leading blanks are skipped
        {"1x3|1x2", true, {{0, 1, 2}}},     // ordinary tiles larger than one atom
        {"64x64|1x1", true, range(64 * 64)},
        {"3x3|1x1;0:2x2;1", false, {}},
        {"3x3", false, {}},
        {"3x3|1x1|1x1", false, {}},
        {"0x3|1x1", false, {}},
        {"3x0|1x1", false, {}},
        {"3x3|4x1", false, {}},
        {"3x3|1x4", false, {}},
        {"3x3|0x1", false, {}},
        {"3x3x3|1x1", false, {}},
        {"3|1x1", false, {}},
        {"-3x3|1x1", false, {}},  // a negative count is a huge one
        {"65x1|1x1", false, {}},  // above the bound per side
        {"1x99999999999|1x1", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        QVVirtualSplitScreenModel m;
        EXPECT_EQ(m.buildVirtualSplitScreenModelByString(c.text), c.ok) << c.text;
        if (c.ok) expectTiles(m, c.tiles, c.text);
    }
}

TEST(SplitScreenLayouts, FreeBlockSearch) {
    QVVirtualSplitScreenAreaModel grid;
    grid.rowCount = 3;
    grid.colmnCount = 3;
    ASSERT_TRUE(grid.updateAtomCount());
    // Arguments are start atom, rows and columns. A block at atom 2 would need columns 2 and 3 of
    // a three-column grid; atom 3 starts the next row and fits.
    EXPECT_EQ(grid.searchNotBeUsedAtomFromIndex(2, 2, 2), 3);  // atom 2 fails the column test
    EXPECT_EQ(grid.searchNotBeUsedAtomFromIndex(-5, 2, 2), 0);
    EXPECT_EQ(grid.searchNotBeUsedAtomFromIndex(9, 1, 1), -1);
    for (std::int64_t start : {0, 4, 8}) EXPECT_EQ(grid.searchNotBeUsedAtomFromIndex(start, 4, 1), -1);
    grid.setAtomUsedFromIndex(0, 2, 2, true);
    EXPECT_EQ(grid.searchNotBeUsedAtomFromIndex(0, 1, 1), 2);
    // Each 2x2 block in a 3x3 grid covers the centre, atom 4, which is now used.
    EXPECT_EQ(grid.searchNotBeUsedAtomFromIndex(0, 2, 2), -1);
    // Marking past the grid's edge touches nothing outside the block's grid part.
    grid.setAtomUsedFromIndex(8, 3, 3, true);
    EXPECT_TRUE(grid.atoms[8].bUsed);
    EXPECT_FALSE(grid.atoms[6].bUsed);
    QVVirtualSplitScreenAreaModel empty;
    EXPECT_FALSE(empty.updateAtomCount());
}

using platform::ui::Rect;

QVSplitScreenModel modelOf(std::int32_t type, double w, double h) {
    QVSplitScreenModel m;
    m.setSplitScreenData(type, splitScreenLayoutTable().at(type));
    m.splitScreenRect = {0, 0, w, h};
    return m;
}

TEST(SplitScreenGeometry, TileRectanglesOfTheWorkedExamples) {
    struct Case {
        std::int32_t type;
        double w, h;
        std::vector<Rect> rects;
    };
    // With a border of 1, type 4 in 801x601 gives tiles of (801 - 3) / 2 = 399 by (601 - 3) / 2 =
    // 299. A tile spanning several atoms takes in the gaps between them: 212 + 1 + 212 = 425 wide
    // in type 6. The atom height there is 476 / 3 = 158 with 2 left over, so the top row gets 160.
    const std::vector<Case> cases = {
        {4, 801, 601, {{1, 301, 399, 299}, {401, 301, 399, 299}, {1, 1, 399, 299}, {401, 1, 399, 299}}},
        {3, 640, 480, {{1, 1, 638, 478}, {427, 1, 212, 158}}},
        {6,
         640,
         480,
         {{1, 160, 425, 319},
          {427, 319, 212, 160},
          {427, 160, 212, 158},
          {1, 1, 212, 158},
          {214, 1, 212, 158},
          {427, 1, 212, 158}}},
        {0, 200, 600, {{1, 448, 198, 151}, {1, 299, 198, 148}, {1, 150, 198, 148}, {1, 1, 198, 148}}},
        {1, 320.5, 240, {{1, 1, 318.5, 238}}},
    };
    for (const auto& c : cases) {
        const auto m = modelOf(c.type, c.w, c.h);
        ASSERT_EQ(m.getSplitScreenCount(), c.rects.size()) << c.type;
        for (std::size_t i = 0; i < c.rects.size(); ++i)
            EXPECT_EQ(m.getVideoItemRect(static_cast<std::int64_t>(i)), c.rects[i])
                << "type " << c.type << " tile " << i;
    }
}

TEST(SplitScreenGeometry, LeftoverGoesToTheTopRowAndRightColumn) {
    auto m = modelOf(4, 801, 601);
    for (std::int64_t i : {0, 1}) EXPECT_EQ(m.getVideoItemRect(i).maxY(), 600);
    for (std::int64_t i : {1, 3}) EXPECT_EQ(m.getVideoItemRect(i).maxX(), 800);
    m = modelOf(9, 100, 100);
    EXPECT_EQ(m.getVideoItemRect(4), (Rect{34, 34, 32, 32}));
    EXPECT_EQ(m.getVideoItemRect(2), (Rect{67, 67, 32, 32}));
    // The atom size is rounded down, 96.7 / 3 to 32, so the middle tile keeps its size and the
    // fraction 0.7 goes to the top-right tile.
    m.splitScreenRect = {0, 0, 100.7, 100.7};
    EXPECT_EQ(m.getVideoItemRect(4), (Rect{34, 34, 32, 32}));
    const Rect r = m.getVideoItemRect(2);
    EXPECT_EQ(r.x, 67);
    EXPECT_EQ(r.y, 67);
    EXPECT_NEAR(r.width, 32.7, 1e-9);
    EXPECT_NEAR(r.height, 32.7, 1e-9);
}

TEST(SplitScreenGeometry, ModelStateAndDegenerateAreas) {
    QVSplitScreenModel fresh;
    EXPECT_EQ(fresh.splitType, -1);
    EXPECT_EQ(fresh.border, 1u);
    EXPECT_EQ(fresh.splitScreenRect, Rect{});
    EXPECT_EQ(fresh.getSplitScreenCount(), 0u);
    EXPECT_EQ(fresh.getVideoItemRect(0), Rect{});

    auto m = modelOf(9, 300, 300);
    // The string asks for tiles of four rows in a three-row grid; a refused string leaves the
    // former type and tiles in place.
    m.setSplitScreenData(5, "3x3|4x1");
    EXPECT_EQ(m.splitType, 9);
    EXPECT_EQ(m.getSplitScreenCount(), 9u);
    EXPECT_EQ(m.getVideoItemRect(9), Rect{});
    EXPECT_EQ(m.getVideoItemRect(-1), Rect{});

    // Smaller than its gaps: nothing negative.
    for (double side : {0.0, 3.0, 7.5}) {
        // An 8x8 layout needs nine gaps of 1 in each direction, so at 7.5 the space left for tiles
        // would be -1.5 without a lower bound.
        m = modelOf(64, side, side);
        for (std::int64_t i = 0; i < 64; ++i) {
            const Rect r = m.getVideoItemRect(i);
            EXPECT_GE(r.width, 0) << side << " " << i;
            EXPECT_GE(r.height, 0) << side << " " << i;
        }
    }
}

}  // namespace
}  // namespace mainframe
