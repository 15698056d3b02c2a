// The video area's current split layout and the rectangle of each tile.
//
// Rectangles are bottom-up (origin at the lower left, y upwards) and relative
// to the area. Between and around the tiles runs a gap of `border` points;
// what integer cell sizes leave over goes to the top row and the right
// column. Pure data; main thread by convention.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "MainFrame/CenterArea/VideoArea/QVVirtualSplitScreenModel.h"
#include "platform/ui/Geometry.h"

namespace mainframe {

// The thirteen split-screen layouts by split type (the value the window state
// carries and the menus tag their items with). Types without an entry have
// no layout and are never applied.
const std::map<std::int32_t, std::string>& splitScreenLayoutTable();
// The largest split the product shows (the last entry of the table).
inline constexpr std::int32_t kMaxSplitType = 64;

class QVSplitScreenModel {
public:
    // Replaces the layout when `splitData` parses; otherwise keeps the old
    // one and its type.
    void setSplitScreenData(std::int32_t type, const std::string& splitData);
    // Tile count of the layout in force, 0 without one.
    std::uint64_t getSplitScreenCount() const;
    // Rectangle of tile `index` (below getSplitScreenCount()); an index out
    // of range, or no layout, gives an empty rectangle. Sizes never go below
    // 0, however small the area.
    platform::ui::Rect getVideoItemRect(std::int64_t index) const;

    std::int32_t splitType = -1;
    std::uint64_t border = 1;
    std::shared_ptr<const QVVirtualSplitScreenModel> virtualModel;
    platform::ui::Rect splitScreenRect;
};

}  // namespace mainframe
