// Frames of the meeting window's centre containers, as pure functions of the
// sizes they are computed from (bottom-up rectangles, origin lower left).
// The containers (QVViewMeetingLayoutForLRCtrl, QVViewMeetingLayoutForLCRCtrl)
// apply them to their views.
#pragma once

#include <cstdint>

#include "platform/ui/Geometry.h"

namespace mainframe::centre {

// A left column of width W and height H: participant list above, chat below;
// with an odd height the chat is one point taller.
struct LeftColumn {
    platform::ui::Rect userList;
    platform::ui::Rect chat;
};
LeftColumn splitLeftColumn(double width, double height);

// The train layout with picture in picture in the left/right container: a
// video strip of `stripHeight` at the top of the left column and the rest of
// the column below it (never negative).
struct TrainColumn {
    platform::ui::Rect videoStrip;
    platform::ui::Rect left;
};
TrainColumn trainColumn(double leftWidth, double containerHeight, std::int64_t stripHeight);

// Width of the standard layout's video column: four 4:3 tiles stacked under
// the video area's title. The factor is the single-precision 1.3333 the
// layout has always used, so a free height of 696 gives 231, not 232.
std::uint64_t videoColumnWidth(std::uint64_t height, std::uint64_t titleHeight);

// The three columns of the left/centre/right container for its root frame.
struct Columns {
    platform::ui::Rect left;
    platform::ui::Rect center;
    platform::ui::Rect right;
};
Columns standardColumns(const platform::ui::Rect& rootFrame, double leftBoundsWidth,
                        std::uint64_t titleHeight);

// The centre column for a standard state's full flag: 1 takes the left
// column's room too; other flags keep it beside the left column.
platform::ui::Rect standardCenter(std::int32_t full, double rootBoundsWidth, double leftBoundsWidth,
                                  double rightBoundsWidth, double rootFrameHeight);

}  // namespace mainframe::centre
