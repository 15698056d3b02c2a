// The drawing context that the whiteboard and the sharing view draw through:
// a current path, a graphics state with a save/restore stack (transform,
// clip, colours, line attributes, alpha), images and text. Back-ends:
// QPainterContext (pixels in a QImage or on a widget) and RecordingContext
// (every call logged, for tests). Callers never see Qt.
//
// Semantics that callers rely on:
// - Path points are taken through the transform in force when they are added;
//   strokePath() and fillPath() use the line attributes and colours in force
//   when they are called, and consume the path. The path is not part of the
//   saved state.
// - fillPath() uses the non-zero winding rule.
// - Orientation::BottomUp makes y grow upwards from the bottom edge of the
//   target, for models written for such a system. Images and text still come
//   out upright: the top row of an image, and the first line of a text, lie
//   at the rectangle's larger-y edge. Orientation::TopDown is the usual
//   screen system; images and text then start at the smaller-y edge.
//
// A context belongs to the thread that made it.
#pragma once

#include <string>
#include <string_view>

namespace platform::graphics {

class Image;

struct Color {
    double r = 0, g = 0, b = 0, a = 1;
};

struct Point {
    double x = 0, y = 0;
};

// x and y are the corner with the smaller coordinates.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class Orientation { TopDown, BottomUp };

struct Font {
    std::string family = "Arial";
    // In user-space units (a size of 24 is 24 units tall at scale 1).
    double size = 12;
};

class Context {
public:
    virtual ~Context() = default;

    virtual void saveState() = 0;
    virtual void restoreState() = 0;
    virtual void translate(double dx, double dy) = 0;
    // Counter-clockwise in a BottomUp context, clockwise in a TopDown one
    // (the same matrix either way).
    virtual void rotate(double radians) = 0;
    virtual void scale(double sx, double sy) = 0;

    virtual void setStrokeColor(Color c) = 0;
    virtual void setFillColor(Color c) = 0;
    virtual void setLineWidth(double width) = 0;
    virtual void setLineCap(LineCap cap) = 0;
    virtual void setLineJoin(LineJoin join) = 0;
    // Multiplies everything drawn afterwards (0 to 1).
    virtual void setAlpha(double alpha) = 0;

    virtual void beginPath() = 0;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    // A cubic Bézier curve from the current point.
    virtual void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;
    // A line from the current point toward (x1, y1) and an arc of `radius`
    // tangent to both (current, p1) and (p1, p2), ending on the second
    // tangent. Degenerate corners give a line to (x1, y1).
    virtual void addArcToPoint(double x1, double y1, double x2, double y2, double radius) = 0;
    virtual void closePath() = 0;
    virtual void addRect(Rect r) = 0;
    virtual void addEllipseInRect(Rect r) = 0;
    virtual void strokePath() = 0;
    virtual void fillPath() = 0;

    // Fills r with the fill colour (leaves the current path alone).
    virtual void fillRect(Rect r) = 0;
    // Intersects the clip with r.
    virtual void clipToRect(Rect r) = 0;
    // The area that drawing can still reach, in user space: the clip's box, or
    // the whole target when there is no clip.
    virtual Rect clipBoundingBox() const = 0;

    // Shades between the circle (c0, r0) in colour `from` and the circle
    // (c1, r1) in colour `to`, drawing nothing outside the circles (no
    // extension). The circles are expected to be nested.
    virtual void drawRadialGradient(Point c0, double r0, Point c1, double r1, Color from, Color to) = 0;

    // Scales the image into r, upright (see the orientation above). A null
    // image draws nothing.
    virtual void drawImage(Rect r, Image const& image) = 0;

    // Draws UTF-8 text inside r, starting at its top-left as the reader sees
    // it, breaking lines at word boundaries and clipping to r.
    virtual void drawText(Rect r, std::string_view utf8, Font const& font, Color c) = 0;
};

// The same state change for both back-ends: an RAII save/restore pair.
class StateSaver {
public:
    explicit StateSaver(Context& c) : m_c(c) { m_c.saveState(); }
    ~StateSaver() { m_c.restoreState(); }
    StateSaver(StateSaver const&) = delete;
    StateSaver& operator=(StateSaver const&) = delete;

private:
    Context& m_c;
};

}  // namespace platform::graphics
