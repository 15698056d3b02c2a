// The split-screen layout model: a layout string ("3x3|1x1;0:2x2") turned
// into a grid of atoms and an ordered list of tiles on it.
//
// Grammar: grid "|" ordinary-tile-size [";" custom-tile {"," custom-tile}],
// where a size is rows "x" cols and a custom tile is atom ":" rows "x" cols.
// Atoms are numbered row by row from the top-left corner. Tiles come out
// sorted by their top-left atom; that order is the order in which the video
// area hands out videos, so a large tile at atom 0 gets the first video.
//
// Pure data, no views; main thread by convention but nothing here cares.
// A model is built from one string once: build a new model for a new layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mainframe {

// Grids larger than this per side are refused: the largest layout the
// product offers is 8x8, and a bound keeps a mistyped string from
// allocating millions of atoms.
inline constexpr std::uint64_t kMaxSplitGridSide = 64;

// One cell of the grid.
class QVVirtualAtomModel {
public:
    QVVirtualAtomModel() = default;
    explicit QVVirtualAtomModel(std::int64_t id) : atomID(id) {}

    std::int64_t atomID = -1;
    bool bUsed = false;
};

// The grid: rowCount x colmnCount atoms, atom i having atomID i.
class QVVirtualSplitScreenAreaModel {
public:
    std::uint64_t rowCount = 0;
    std::uint64_t colmnCount = 0;
    std::uint64_t atomCount = 0;
    std::vector<QVVirtualAtomModel> atoms;

    // atomCount = rows * cols; false (and no atoms) when that is 0.
    bool updateAtomCount();
    void buildAtomItems();
    // Marks the rows x colmn block whose top-left atom is `index`. Atoms that
    // would fall outside the grid are never touched.
    void setAtomUsedFromIndex(std::uint64_t index, std::uint64_t row, std::uint64_t colmn, bool used);
    // First atom from `index` on where a free row x colmn block fits inside
    // the grid; -1 when there is none.
    std::int64_t searchNotBeUsedAtomFromIndex(std::int64_t index, std::uint64_t row,
                                              std::uint64_t colmn) const;
};

// One tile: its place in the tile order, its top-left atom and its size.
class QVVirtualVideoItemModel {
public:
    QVVirtualVideoItemModel() = default;
    QVVirtualVideoItemModel(std::int64_t itemIndex, std::int64_t originIndex, std::uint64_t row,
                            std::uint64_t colmn) {
        setItemData(itemIndex, originIndex, row, colmn);
    }
    void setItemData(std::int64_t item, std::int64_t origin, std::uint64_t row, std::uint64_t colmn) {
        itemIndex = item;
        originIndex = origin;
        rowCount = row;
        colmnCount = colmn;
    }
    bool operator==(const QVVirtualVideoItemModel&) const = default;

    std::int64_t itemIndex = 0;
    std::int64_t originIndex = 0;
    std::uint64_t rowCount = 0;
    std::uint64_t colmnCount = 0;
};

// One parsed layout.
class QVVirtualSplitScreenModel {
public:
    // Parses `layout` and places its tiles; false when the string is not a
    // layout (the caller keeps its previous one).
    [[nodiscard]] bool buildVirtualSplitScreenModelByString(std::string_view layout);

    bool parseAreaModelByString(std::string_view text);
    bool parseMinItemModelByString(std::string_view text);
    bool parseCustomVideoByString(std::string_view text);
    bool parseCustomVideoItemByString(std::string_view text);
    void builItems();
    void setCustomVideoItems();
    void fillMinVideoItems();
    // Only "originIndex" is a sort key the layouts use; the sort is stable.
    void sortVideoItem(std::string_view key, bool isAsc);
    void updateVideoItemIndex();

    QVVirtualSplitScreenAreaModel virtualAreaModel;
    std::uint64_t minItemModelRow = 0;
    std::uint64_t minItemModelColmn = 0;
    std::vector<QVVirtualVideoItemModel> videoItemModels;
    std::vector<QVVirtualVideoItemModel> customVideoItemModel;
};

namespace splitscreen {
// Splits at every `sep`, keeping empty pieces: "a|" is {"a", ""}, "" is {""}.
std::vector<std::string_view> split(std::string_view text, char sep);
// A text's integer value: leading blanks skipped, an optional sign, digits up
// to the first other character; no digits read as 0; saturates at the range
// of a 32-bit integer.
std::int32_t intValue(std::string_view text);
}  // namespace splitscreen

}  // namespace mainframe
