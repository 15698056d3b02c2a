/*
 * Flips rectangles between bottom-up and top-down coordinates and recomputes a frame when its
 * superview changes size. Resizing treats the horizontal and vertical axes separately with the
 * same arithmetic.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>

namespace platform::ui {

// In a parent 100 high, y 10 with height 20 becomes 100 - 10 - 20 = 70.
Rect toTopDown(const Rect& r, double parentHeight) {
    return {r.x, parentHeight - r.y - r.height, r.width, r.height};
}

Rect fromTopDown(const Rect& r, double parentHeight) {
    // The same reflection: it is its own inverse.
    return {r.x, parentHeight - r.y - r.height, r.width, r.height};
}

namespace {

// One axis: low margin, extent, high margin; which of them may change.
void resizeAxis(double& origin, double& extent, double oldParent, double newParent, bool lowFlex,
                bool extentFlex, bool highFlex) {
    const double delta = newParent - oldParent;
    if (delta == 0) return;
    const double low = origin;
    const double high = oldParent - origin - extent;
    // A part that overhangs the parent has a negative size and counts as 0, so it takes no share
    // of the change.
    double weights[3] = {lowFlex ? std::max(low, 0.0) : 0.0, extentFlex ? std::max(extent, 0.0) : 0.0,
                         highFlex ? std::max(high, 0.0) : 0.0};
    const int flexible = int(lowFlex) + int(extentFlex) + int(highFlex);
    if (flexible == 0) return;
    double total = weights[0] + weights[1] + weights[2];
    // The flexible parts have no size to weigh by, so each gets an equal share; this also avoids
    // dividing by 0.
    if (total <= 0) {
        weights[0] = lowFlex ? 1 : 0;
        weights[1] = extentFlex ? 1 : 0;
        weights[2] = highFlex ? 1 : 0;
        total = flexible;
    }
    // With margins of 20 around an extent of 60, both margins flexible and the parent growing from
    // 100 to 140, each margin takes 40 * 20 / 40 = 20: the origin moves to 40 and the extent stays
    // 60. The high margin is not stored, as it follows from the other two.
    double newLow = low + delta * weights[0] / total;
    double newExtent = extent + delta * weights[1] / total;
    if (newExtent < 0) newExtent = 0;
    origin = newLow;
    extent = newExtent;
}

}  // namespace

Rect resizeWithOldSuperviewSize(const Rect& frame, std::uint32_t mask, Size oldSize, Size newSize) {
    Rect r = frame;
    resizeAxis(r.x, r.width, oldSize.width, newSize.width, mask & kViewMinXMargin, mask & kViewWidthSizable,
               mask & kViewMaxXMargin);
    resizeAxis(r.y, r.height, oldSize.height, newSize.height, mask & kViewMinYMargin,
               mask & kViewHeightSizable, mask & kViewMaxYMargin);
    return r;
}

}  // namespace platform::ui
