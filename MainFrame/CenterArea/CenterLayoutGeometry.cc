/*
 * Divides given widths and heights into rectangles with stateless functions. Sizes are mostly cut
 * to whole units first, and differences are held at zero so that a small window gives empty parts,
 * not negative ones.
 */
#include "MainFrame/CenterArea/CenterLayoutGeometry.h"

#include <algorithm>
#include <cmath>

#include "Adaptor/MeetingCoreAdaptor/QVStateValues.h"

namespace mainframe::centre {

namespace {
// Negative values are caught first, as converting them to an unsigned type is undefined.
std::uint64_t toCount(double v) {
    return v <= 0 ? 0 : static_cast<std::uint64_t>(v);
}
}  // namespace

LeftColumn splitLeftColumn(double width, double height) {
    const double H = std::max(0.0, std::trunc(height));
    // An odd unit goes to the lower part: height 101 gives 50 above and 51 below.
    const double upper = std::floor(H / 2);
    return {{0, H - upper, width, upper}, {0, 0, width, H - upper}};
}

TrainColumn trainColumn(double leftWidth, double containerHeight, std::int64_t stripHeight) {
    const double W = std::trunc(leftWidth);
    const double T = static_cast<double>(std::max<std::int64_t>(0, stripHeight));
    const double R = std::max(0.0, std::trunc(containerHeight - T));
    return {{0, R, W, T}, {0, 0, W, R}};
}

std::uint64_t videoColumnWidth(std::uint64_t height, std::uint64_t titleHeight) {
    // Lower than the title: no room for tiles, no column.
    if (height <= titleHeight) return 0;
    // Height 720 with title 20 leaves 700; a quarter is 175, and 175 * 1.3333 is cut to 233.
    const float quarter = std::floor(static_cast<float>(height - titleHeight) / 4.0f);
    return static_cast<std::uint64_t>(quarter * 1.3333f);
}

Columns standardColumns(const platform::ui::Rect& F, double leftBoundsWidth, std::uint64_t titleHeight) {
    const std::uint64_t Wi = toCount(F.width);
    const std::uint64_t Hi = toCount(F.height);
    const auto Lw = static_cast<double>(toCount(leftBoundsWidth));
    // Capped at the full width, so the right column never starts left of 0.
    const auto K = static_cast<double>(std::min<std::uint64_t>(videoColumnWidth(Hi, titleHeight), Wi));
    const auto H = static_cast<double>(Hi);
    return {
        {0, 0, Lw, H}, {Lw, 0, std::max(0.0, F.width - Lw - K), H}, {static_cast<double>(Wi) - K, 0, K, H}};
}

platform::ui::Rect standardCenter(std::int32_t full, double Wb, double Lb, double Rb, double Hf) {
    if (full == FullScreen::kPanelsAside) return {0, 0, std::max(0.0, Wb - Rb), Hf};
    return {Lb, 0, std::max(0.0, Wb - Lb - Rb), Hf};
}

}  // namespace mainframe::centre
