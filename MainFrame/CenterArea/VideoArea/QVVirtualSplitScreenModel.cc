/*
 * Turns a layout string into an ordered list of tiles on a grid of atoms. The grid is read first,
 * because the ordinary tile size and the custom tiles are checked against it. Custom tiles then
 * mark their atoms as used, ordinary tiles fill the blocks still free, and the result is sorted by
 * top-left atom and renumbered. The bUsed flags of the atoms are the state that placing and
 * searching share. As an example, "3x3|1x1;0:2x2" gives six tiles, at atoms 0, 2, 5, 6, 7 and 8.
 */
#include "MainFrame/CenterArea/VideoArea/QVVirtualSplitScreenModel.h"

#include <algorithm>
#include <climits>

namespace mainframe {

namespace splitscreen {

// The pieces are views into `text`, so the caller's characters must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::int32_t intValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps the 64-bit value from overflowing however long the number
        // is. The cap is one above INT_MAX so that "-2147483648" still reaches INT_MIN; a positive
        // value at the cap is clamped to INT_MAX at the end.
        if (value > static_cast<std::int64_t>(INT_MAX) + 1) value = static_cast<std::int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

namespace {
// "rows x cols" into two counts read the way the layout strings are read
// (a negative number becomes a huge count, refused by the callers' bounds).
bool parseSize(std::string_view text, std::uint64_t& rows, std::uint64_t& cols) {
    const auto parts = split(text, 'x');
    // Both "3" and "3x3x3" fail here, but "x" passes as 0 by 0, so callers must also refuse zero
    // sizes.
    if (parts.size() != 2) return false;
    rows = static_cast<std::uint64_t>(static_cast<std::int64_t>(intValue(parts[0])));
    cols = static_cast<std::uint64_t>(static_cast<std::int64_t>(intValue(parts[1])));
    return true;
}
}  // namespace

}  // namespace splitscreen

bool QVVirtualSplitScreenAreaModel::updateAtomCount() {
    // The product cannot overflow for a parsed layout, since parseAreaModelByString bounds both
    // sides first: at most 64 * 64 = 4096 atoms.
    atomCount = rowCount * colmnCount;
    if (atomCount == 0) {
        atoms.clear();
        return false;
    }
    buildAtomItems();
    return true;
}

void QVVirtualSplitScreenAreaModel::buildAtomItems() {
    // Rebuilding drops the used marks along with the old atoms, so it has to come before any tile
    // is placed.
    atoms.clear();
    atoms.reserve(atomCount);
    for (std::uint64_t i = 0; i < atomCount; ++i) atoms.emplace_back(static_cast<std::int64_t>(i));
}

void QVVirtualSplitScreenAreaModel::setAtomUsedFromIndex(std::uint64_t index, std::uint64_t row,
                                                         std::uint64_t colmn, bool used) {
    if (colmnCount == 0) return;
    const std::uint64_t originRow = index / colmnCount;
    const std::uint64_t originCol = index % colmnCount;
    for (std::uint64_t r = 0; r < row; ++r) {
        // The two breaks clip the block at the bottom and right edges, so a block never wraps into
        // the next row. In a 3x3 grid, a 2x2 block at atom 0 marks atoms 0, 1, 3 and 4; at atom 8
        // it marks only atom 8.
        if (originRow + r >= rowCount) break;
        for (std::uint64_t c = 0; c < colmn; ++c) {
            if (originCol + c >= colmnCount) break;
            atoms[index + c + colmnCount * r].bUsed = used;
        }
    }
}

std::int64_t QVVirtualSplitScreenAreaModel::searchNotBeUsedAtomFromIndex(std::int64_t index,
                                                                         std::uint64_t row,
                                                                         std::uint64_t colmn) const {
    // A block larger than the grid can never fit. An empty grid has no atoms and returns just
    // below, before anything is divided by colmnCount.
    if (rowCount < row || colmnCount < colmn) return -1;
    const std::uint64_t start = index < 0 ? 0 : static_cast<std::uint64_t>(index);
    if (start >= atoms.size()) return -1;
    for (std::uint64_t i = start; i < atoms.size(); ++i) {
        if (atoms[i].bUsed) continue;
        // Besides refusing blocks that cross an edge, this keeps the index in the loop below
        // inside `atoms`. With 3 columns, a block 2 wide at atom 2 gives 2 + 2 > 3 and is skipped.
        if (i / colmnCount + row > rowCount || i % colmnCount + colmn > colmnCount) continue;
        bool free = true;
        for (std::uint64_t r = 0; r < row && free; ++r)
            for (std::uint64_t c = 0; c < colmn && free; ++c) free = !atoms[i + c + colmnCount * r].bUsed;
        if (free) return static_cast<std::int64_t>(i);
    }
    return -1;
}

// A bad grid or ordinary tile size fails the whole layout, while a bad custom tile is just left
// out, since the result of parseCustomVideoByString is ignored. On false the model may already
// hold part of the new layout, such as its grid, so it should not be used.
bool QVVirtualSplitScreenModel::buildVirtualSplitScreenModelByString(std::string_view layout) {
    const auto halves = splitscreen::split(layout, '|');
    if (halves.size() != 2) return false;
    if (!parseAreaModelByString(halves[0])) return false;
    const auto tail = splitscreen::split(halves[1], ';');
    if (tail.size() >= 3) return false;
    if (!parseMinItemModelByString(tail[0])) return false;
    if (tail.size() == 2) parseCustomVideoByString(tail[1]);
    builItems();
    return true;
}

bool QVVirtualSplitScreenModel::parseAreaModelByString(std::string_view text) {
    std::uint64_t rows = 0, cols = 0;
    if (!splitscreen::parseSize(text, rows, cols)) return false;
    // Negative sides arrive as huge unsigned counts and are refused by the upper bound.
    if (rows == 0 || cols == 0 || rows > kMaxSplitGridSide || cols > kMaxSplitGridSide) return false;
    virtualAreaModel.rowCount = rows;
    virtualAreaModel.colmnCount = cols;
    return virtualAreaModel.updateAtomCount();
}

bool QVVirtualSplitScreenModel::parseMinItemModelByString(std::string_view text) {
    std::uint64_t rows = 0, cols = 0;
    if (!splitscreen::parseSize(text, rows, cols)) return false;
    minItemModelRow = rows;
    minItemModelColmn = cols;
    // The fields are set before this check, so they hold the refused size when it returns false.
    return rows != 0 && cols != 0 && cols <= virtualAreaModel.colmnCount && rows <= virtualAreaModel.rowCount;
}

bool QVVirtualSplitScreenModel::parseCustomVideoByString(std::string_view text) {
    for (const auto piece : splitscreen::split(text, ',')) parseCustomVideoItemByString(piece);
    return true;
}

bool QVVirtualSplitScreenModel::parseCustomVideoItemByString(std::string_view text) {
    const auto parts = splitscreen::split(text, ':');
    if (parts.size() != 2) return false;
    const auto origin =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(splitscreen::intValue(parts[0])));
    // A negative atom number has become a huge unsigned one and is refused here too.
    if (origin >= virtualAreaModel.atomCount) return false;
    std::uint64_t rows = 0, cols = 0;
    if (!splitscreen::parseSize(parts[1], rows, cols)) return false;
    // A tile must cover at least one atom and stay inside the grid.
    const std::uint64_t C = virtualAreaModel.colmnCount;
    // The sizes are bounded before the sums on the next line, which could otherwise wrap for a
    // huge count and appear to fit.
    if (rows == 0 || cols == 0 || rows > virtualAreaModel.rowCount || cols > C) return false;
    if (origin / C + rows > virtualAreaModel.rowCount || origin % C + cols > C) return false;
    // The item index 0 is provisional; updateVideoItemIndex sets the final one after sorting.
    customVideoItemModel.emplace_back(0, static_cast<std::int64_t>(origin), rows, cols);
    return true;
}

// The order matters: custom tiles must claim their atoms before the filling searches for free
// ones, and indexes can only be given once the tiles are sorted.
void QVVirtualSplitScreenModel::builItems() {
    setCustomVideoItems();
    fillMinVideoItems();
    sortVideoItem("originIndex", true);
    updateVideoItemIndex();
}

void QVVirtualSplitScreenModel::setCustomVideoItems() {
    for (const auto& item : customVideoItemModel) {
        videoItemModels.push_back(item);
        virtualAreaModel.setAtomUsedFromIndex(static_cast<std::uint64_t>(item.originIndex), item.rowCount,
                                              item.colmnCount, true);
    }
}

// Atoms where no ordinary tile fits stay uncovered. In a 3x3 grid with 1x2 tiles, the tiles land
// at atoms 0, 3 and 6, and the last column stays empty.
void QVVirtualSplitScreenModel::fillMinVideoItems() {
    std::int64_t start = 0;
    for (;;) {
        const std::int64_t found =
            virtualAreaModel.searchNotBeUsedAtomFromIndex(start, minItemModelRow, minItemModelColmn);
        if (found < 0) return;
        videoItemModels.emplace_back(static_cast<std::int64_t>(videoItemModels.size()), found,
                                     minItemModelRow, minItemModelColmn);
        virtualAreaModel.setAtomUsedFromIndex(static_cast<std::uint64_t>(found), minItemModelRow,
                                              minItemModelColmn, true);
        // Going on after the last hit misses nothing: earlier atoms were already rejected, and
        // marking more atoms cannot make a block fit there. It also guarantees that the loop ends.
        start = found + 1;
    }
}

void QVVirtualSplitScreenModel::sortVideoItem(std::string_view key, bool isAsc) {
    std::vector<QVVirtualVideoItemModel> sorted = videoItemModels;
    auto keyOf = [key](const QVVirtualVideoItemModel& m) -> std::int64_t {
        if (key == "itemIndex") return m.itemIndex;
        if (key == "rowCount") return static_cast<std::int64_t>(m.rowCount);
        if (key == "colmnCount") return static_cast<std::int64_t>(m.colmnCount);
        // An unknown key falls back to the top-left atom.
        return m.originIndex;
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
        // Descending order swaps the operands rather than negating the result, so equal keys still
        // compare as false both ways, as stable_sort requires.
        return isAsc ? keyOf(a) < keyOf(b) : keyOf(b) < keyOf(a);
    });
    videoItemModels = std::move(sorted);
}

// Afterwards each tile's itemIndex equals its position in videoItemModels; another sort would call
// for another renumbering.
void QVVirtualSplitScreenModel::updateVideoItemIndex() {
    for (std::size_t i = 0; i < videoItemModels.size(); ++i)
        videoItemModels[i].itemIndex = static_cast<std::int64_t>(i);
}

}  // namespace mainframe
