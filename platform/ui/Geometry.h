// Bottom-up geometry of the window system the controls were designed in, and
// the one place where it turns into Qt's top-down widget coordinates.
//
// Layout code computes frames as (x, y, width, height) with the origin at the
// lower left of the superview and y growing upwards, and states how a view
// follows its superview's resizes with an autoresizing mask. Only
// setFrame()/frame() of ViewGeometry.h (and toTopDown()/fromTopDown() here)
// convert, so the layout arithmetic stays as written. Pure functions: any
// thread.
#pragma once

#include <cstdint>

namespace platform::ui {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    Size size() const { return {width, height}; }
    Point origin() const { return {x, y}; }
    bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

// Autoresizing flags, bit for bit as the layout code states them.
enum AutoresizingMask : std::uint32_t {
    kViewNotSizable = 0,
    kViewMinXMargin = 1,  // left margin flexible
    kViewWidthSizable = 2,
    kViewMaxXMargin = 4,  // right margin flexible
    kViewMinYMargin = 8,  // bottom margin flexible
    kViewHeightSizable = 16,
    kViewMaxYMargin = 32,  // top margin flexible
    kViewAllSizable = 63,
};

// A rectangle of a superview `parentHeight` high, turned between bottom-up and
// top-down: the same area, the y measured from the other edge.
Rect toTopDown(const Rect& bottomUp, double parentHeight);
Rect fromTopDown(const Rect& topDown, double parentHeight);

// The frame a view of `frame` (bottom-up, in its superview) gets when the
// superview changes from `oldSize` to `newSize` under `mask`. Along each axis
// the change is shared by the flexible parts (left margin, width, right
// margin; bottom margin, height, top margin) in proportion to their sizes
// before the change, or evenly when those sizes are all 0. With no flexible
// part on an axis the view keeps its distance to the low edge (left, bottom).
// A width or height never goes below 0.
Rect resizeWithOldSuperviewSize(const Rect& frame, std::uint32_t mask, Size oldSize, Size newSize);

}  // namespace platform::ui
