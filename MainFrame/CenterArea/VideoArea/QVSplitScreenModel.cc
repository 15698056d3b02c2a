/*
 * Holds the split layout in force and turns a tile's index into its rectangle. A layout string is
 * parsed into a virtual grid, and getVideoItemRect combines that grid with border and
 * splitScreenRect, which the owner must update before asking for rectangles.
 */
#include "MainFrame/CenterArea/VideoArea/QVSplitScreenModel.h"

#include <algorithm>

namespace mainframe {

const std::map<std::int32_t, std::string>& splitScreenLayoutTable() {
    static const std::map<std::int32_t, std::string> table = {
        {0, "4x1|1x1"},  {1, "1x1|1x1"},       {2, "1x2|1x1"},  {3, "3x3|1x1;0:3x3,8:1x1"},
        {4, "2x2|1x1"},  {6, "3x3|1x1;0:2x2"}, {9, "3x3|1x1"},  {12, "6x6|1x1;0:5x5"},
        {16, "4x4|1x1"}, {25, "5x5|1x1"},      {36, "6x6|1x1"}, {49, "7x7|1x1"},
        {64, "8x8|1x1"},
    };
    return table;
}

void QVSplitScreenModel::setSplitScreenData(std::int32_t type, const std::string& splitData) {
    auto model = std::make_shared<QVVirtualSplitScreenModel>();
    // The string is parsed into a new model first, so a failed parse leaves the old layout and
    // splitType in place, and callers can tell failure by the unchanged type.
    if (!model->buildVirtualSplitScreenModelByString(splitData)) return;
    virtualModel = std::move(model);
    splitType = type;
}

std::uint64_t QVSplitScreenModel::getSplitScreenCount() const {
    return virtualModel ? virtualModel->videoItemModels.size() : 0;
}

platform::ui::Rect QVSplitScreenModel::getVideoItemRect(std::int64_t index) const {
    if (!virtualModel || index < 0 || static_cast<std::uint64_t>(index) >= getSplitScreenCount()) return {};
    const auto& grid = virtualModel->virtualAreaModel;
    const auto& tile = virtualModel->videoItemModels[static_cast<std::size_t>(index)];
    const auto R = static_cast<std::int64_t>(grid.rowCount);
    const auto C = static_cast<std::int64_t>(grid.colmnCount);
    const auto b = static_cast<std::int64_t>(border);
    const auto r = static_cast<std::int64_t>(tile.rowCount);
    const auto c = static_cast<std::int64_t>(tile.colmnCount);
    const double Wf = splitScreenRect.width;
    const double Hf = splitScreenRect.height;

    // An area smaller than its gaps gets empty cells rather than negative ones.
    const std::int64_t W = std::max<std::int64_t>(0, static_cast<std::int64_t>(Wf) - (C + 1) * b);
    const std::int64_t H = std::max<std::int64_t>(0, static_cast<std::int64_t>(Hf) - (R + 1) * b);
    const std::int64_t cw = W / C;
    const std::int64_t ch = H / R;
    // originIndex counts grid cells row by row from the top left, so in a grid of 3 columns cell 5
    // is row 1, column 2.
    const std::int64_t row = tile.originIndex / C;
    const std::int64_t col = tile.originIndex % C;
    // Rows below the tile, needed because y runs upwards. In a 2x2 grid with border 1 and an area
    // 102 high, cells are (102 - 3) / 2 = 49 high; the top tile has one row below it and gets y =
    // 1 * 2 + 49 = 51.
    const std::int64_t below = R - row - r;

    platform::ui::Rect rect;
    rect.x = static_cast<double>(b * (col + 1) + cw * col);
    rect.y = static_cast<double>(b * (below + 1) + ch * below);
    rect.width = static_cast<double>(c * cw + (c - 1) * b);
    rect.height = static_cast<double>(r * ch + (r - 1) * b);
    // The top row takes the rest: in that example 102 - 51 - 1 = 50 instead of 49. This also
    // absorbs a fractional area size.
    if (row == 0) rect.height = Hf - rect.y - static_cast<double>(b);
    if (col + c == C) rect.width = Wf - rect.x - static_cast<double>(b);
    rect.width = std::max(0.0, rect.width);
    rect.height = std::max(0.0, rect.height);
    return rect;
}

}  // namespace mainframe
