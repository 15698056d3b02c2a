// Points and rectangles of the RFB messages, decoders, pixel buffers and the
// viewer window. The bottom-right corner is exclusive.
#pragma once

#include <algorithm>

namespace rfb {

// Plain integer geometry, held by value: a point serves both as a position and as an offset, and a
// rectangle is built from two points. The operations return new values, except setXYWH and clear,
// which change the rectangle in place. Sums and products are plain int arithmetic without range
// checks, so callers keep coordinates small enough.
struct Point {
    Point() = default;
    Point(int x_, int y_) : x(x_), y(y_) {}
    Point negate() const { return Point(-x, -y); }
    bool equals(const Point& p) const { return x == p.x && y == p.y; }
    Point translate(const Point& p) const { return Point(x + p.x, y + p.y); }
    Point subtract(const Point& p) const { return Point(x - p.x, y - p.y); }
    int x = 0, y = 0;
};

struct Rect {
    Rect() = default;
    Rect(Point tl_, Point br_) : tl(tl_), br(br_) {}
    Rect(int x1, int y1, int x2, int y2) : tl(x1, y1), br(x2, y2) {}
    void setXYWH(int x, int y, int w, int h) {
        tl = Point(x, y);
        br = Point(x + w, y + h);
    }
    // Disjoint or merely touching rectangles give the all-zero rectangle, not an inverted one, so
    // empty results compare equal.
    Rect intersect(const Rect& r) const {
        Rect result(std::max(tl.x, r.tl.x), std::max(tl.y, r.tl.y), std::min(br.x, r.br.x),
                    std::min(br.y, r.br.y));
        if (result.is_empty()) return Rect();
        return result;
    }
    // An empty operand is ignored; otherwise its corners, such as 0,0, would stretch the result.
    Rect union_boundary(const Rect& r) const {
        if (r.is_empty()) return *this;
        if (is_empty()) return r;
        return Rect(std::min(tl.x, r.tl.x), std::min(tl.y, r.tl.y), std::max(br.x, r.br.x),
                    std::max(br.y, r.br.y));
    }
    Rect translate(const Point& p) const { return Rect(tl.translate(p), br.translate(p)); }
    bool equals(const Rect& r) const { return tl.equals(r.tl) && br.equals(r.br); }
    // Inverted corners count as empty too, so width and height may be negative here; area answers
    // 0 for them.
    bool is_empty() const { return tl.x >= br.x || tl.y >= br.y; }
    void clear() { tl = br = Point(); }
    bool enclosed_by(const Rect& r) const {
        return tl.x >= r.tl.x && tl.y >= r.tl.y && br.x <= r.br.x && br.y <= r.br.y;
    }
    bool overlaps(const Rect& r) const {
        return tl.x < r.br.x && tl.y < r.br.y && br.x > r.tl.x && br.y > r.tl.y;
    }
    int area() const { return is_empty() ? 0 : width() * height(); }
    Point dimensions() const { return Point(width(), height()); }
    int width() const { return br.x - tl.x; }
    int height() const { return br.y - tl.y; }
    // With corners 0,0 and 10,10 the point 9,9 is inside and 10,10 is not.
    bool contains(const Point& p) const { return tl.x <= p.x && tl.y <= p.y && br.x > p.x && br.y > p.y; }
    Point tl, br;
};

}  // namespace rfb
