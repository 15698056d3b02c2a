/*
 * Turns each drawing or state call into one line of text appended to m_calls; clipBoundingBox() is
 * a query and leaves no line. Only the transform and the device-space clip are followed as
 * numbers, in m_state, while colours, line settings and path points go into the log and nowhere
 * else. Transform calls change m_state.ctm, clipToRect() narrows m_state.clip through it, and
 * clipBoundingBox() maps that clip back through the inverse. saveState() and restoreState() push
 * and pop both together, so the order of calls decides later answers.
 */
#include "platform/graphics/RecordingContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/graphics/Image.h"

namespace platform::graphics {

namespace {

// Six significant digits with trailing zeros dropped: 10.0 logs as "10" and 1234567 as
// "1.23457e+06". Values that differ only beyond the sixth digit give identical lines. The longest
// results, such as "-1.23457e-308", fit easily in the buffer.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Puts a space before each value, the first included, so callers append the result straight to a
// word: "moveTo" + nums({10, 20}) gives "moveTo 10 20".
std::string nums(std::initializer_list<double> values) {
    std::string s;
    for (double v : values) {
        s += ' ';
        s += num(v);
    }
    return s;
}

std::string rect(Rect r) {
    return nums({r.x, r.y, r.width, r.height});
}

std::string color(Color c) {
    return nums({c.r, c.g, c.b, c.a});
}

}  // namespace

RecordingContext::RecordingContext(double width, double height) : m_width(width), m_height(height) {
    // The transform starts as the identity, so until something changes it clipBoundingBox()
    // returns this same rectangle.
    m_state.clip = Rect{0, 0, width, height};
}

void RecordingContext::log(std::string line) {
    m_calls.push_back(std::move(line));
}

RecordingContext::Affine RecordingContext::multiply(Affine const& first, Affine const& then) {
    // Apply `first`, then `then`.
    Affine r;
    r.a = first.a * then.a + first.b * then.c;
    r.b = first.a * then.b + first.b * then.d;
    r.c = first.c * then.a + first.d * then.c;
    r.d = first.c * then.b + first.d * then.d;
    // The offset of `first` goes through the linear part of `then` before the offset of `then` is
    // added.
    r.tx = first.tx * then.a + first.ty * then.c + then.tx;
    r.ty = first.tx * then.b + first.ty * then.d + then.ty;
    return r;
}

void RecordingContext::saveState() {
    m_saved.push_back(m_state);
    log("save");
}

void RecordingContext::restoreState() {
    log("restore");
    // An unmatched restore is still logged but leaves the transform and clip alone; back() on an
    // empty vector would be undefined.
    if (m_saved.empty()) return;
    m_state = m_saved.back();
    m_saved.pop_back();
}

void RecordingContext::translate(double dx, double dy) {
    log("translate" + nums({dx, dy}));
    // The new step comes first and the present ctm second, so it acts in current user space: after
    // scale(2, 2), translate(10, 0) gives tx = 10·2 = 20. With the arguments swapped the origin
    // would move by only 10.
    m_state.ctm = multiply(Affine{1, 0, 0, 1, dx, dy}, m_state.ctm);
}

void RecordingContext::rotate(double radians) {
    log("rotate" + nums({radians}));
    double c = std::cos(radians), s = std::sin(radians);
    // A quarter turn gives a = 0, b = 1, c = -1, d = 0 (nearly), which takes (1, 0) to (0, 1):
    // positive angles turn from +x towards +y.
    m_state.ctm = multiply(Affine{c, s, -s, c, 0, 0}, m_state.ctm);
}

void RecordingContext::scale(double sx, double sy) {
    log("scale" + nums({sx, sy}));
    m_state.ctm = multiply(Affine{sx, 0, 0, sy, 0, 0}, m_state.ctm);
}

void RecordingContext::setStrokeColor(Color c) {
    log("strokeColor" + color(c));
}

void RecordingContext::setFillColor(Color c) {
    log("fillColor" + color(c));
}

void RecordingContext::setLineWidth(double width) {
    log("lineWidth" + nums({width}));
}

void RecordingContext::setLineCap(LineCap cap) {
    log(std::string("lineCap ") + (cap == LineCap::Round    ? "round"
                                   : cap == LineCap::Square ? "square"
                                                            : "butt"));
}

void RecordingContext::setLineJoin(LineJoin join) {
    log(std::string("lineJoin ") + (join == LineJoin::Round   ? "round"
                                    : join == LineJoin::Bevel ? "bevel"
                                                              : "miter"));
}

void RecordingContext::setAlpha(double alpha) {
    log("alpha" + nums({alpha}));
}

void RecordingContext::beginPath() {
    log("beginPath");
}

void RecordingContext::moveTo(double x, double y) {
    log("moveTo" + nums({x, y}));
}

void RecordingContext::lineTo(double x, double y) {
    log("lineTo" + nums({x, y}));
}

void RecordingContext::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    log("curveTo" + nums({c1x, c1y, c2x, c2y, x, y}));
}

void RecordingContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    log("arcToPoint" + nums({x1, y1, x2, y2, radius}));
}

void RecordingContext::closePath() {
    log("closePath");
}

void RecordingContext::addRect(Rect r) {
    log("rect" + rect(r));
}

void RecordingContext::addEllipseInRect(Rect r) {
    log("ellipse" + rect(r));
}

void RecordingContext::strokePath() {
    log("stroke");
}

void RecordingContext::fillPath() {
    log("fill");
}

void RecordingContext::fillRect(Rect r) {
    log("fillRect" + rect(r));
}

void RecordingContext::clipToRect(Rect r) {
    log("clip" + rect(r));
    // The device box of the rectangle's corners.
    Affine const& m = m_state.ctm;
    double xs[4], ys[4];
    double px[4] = {r.x, r.x + r.width, r.x, r.x + r.width};
    double py[4] = {r.y, r.y, r.y + r.height, r.y + r.height};
    for (int i = 0; i < 4; ++i) {
        // All four corners are mapped because under a rotation any of them can be the extreme one.
        xs[i] = m.a * px[i] + m.c * py[i] + m.tx;
        ys[i] = m.b * px[i] + m.d * py[i] + m.ty;
    }
    // Intersects with the old clip, so a clip can only shrink until a restore. On a 100 x 100
    // target with no transform, clipping to {80, 80, 40, 40} gives l = 80 and rr = min(120, 100) =
    // 100, a width of 20.
    double l = std::max(*std::min_element(xs, xs + 4), m_state.clip.x);
    double t = std::max(*std::min_element(ys, ys + 4), m_state.clip.y);
    double rr = std::min(*std::max_element(xs, xs + 4), m_state.clip.x + m_state.clip.width);
    double b = std::min(*std::max_element(ys, ys + 4), m_state.clip.y + m_state.clip.height);
    // Rectangles that don't meet give rr < l; the width then becomes 0 instead of negative.
    m_state.clip = Rect{l, t, std::max(0.0, rr - l), std::max(0.0, b - t)};
}

Rect RecordingContext::clipBoundingBox() const {
    Affine const& m = m_state.ctm;
    double det = m.a * m.d - m.b * m.c;
    // A transform such as scale(0, 1) flattens the plane and has no inverse; returning here also
    // avoids dividing by zero below.
    if (det == 0) return Rect{};
    // The inverse transform applied to the device clip's corners.
    Rect const& c = m_state.clip;
    double px[4] = {c.x, c.x + c.width, c.x, c.x + c.width};
    double py[4] = {c.y, c.y, c.y + c.height, c.y + c.height};
    double xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        double dx = px[i] - m.tx, dy = py[i] - m.ty;
        // After translate(10, 10) on a 100 x 100 target the corner (0, 0) becomes (-10, -10), and
        // the box is {-10, -10, 100, 100}. Under a rotation the box encloses the turned clip and
        // so covers more than the clip itself.
        xs[i] = (m.d * dx - m.c * dy) / det;
        ys[i] = (-m.b * dx + m.a * dy) / det;
    }
    double l = *std::min_element(xs, xs + 4), t = *std::min_element(ys, ys + 4);
    return Rect{l, t, *std::max_element(xs, xs + 4) - l, *std::max_element(ys, ys + 4) - t};
}

void RecordingContext::drawRadialGradient(Point c0, double r0, Point c1, double r1, Color from, Color to) {
    log("radialGradient" + nums({c0.x, c0.y, r0, c1.x, c1.y, r1}) + color(from) + color(to));
}

void RecordingContext::drawImage(Rect r, Image const& image) {
    // Only the pixel size identifies the image, so two pictures of equal size log alike.
    log("image " + std::to_string(image.width()) + "x" + std::to_string(image.height()) + " in" + rect(r));
}

void RecordingContext::drawText(Rect r, std::string_view utf8, Font const& font, Color c) {
    log("text \"" + std::string(utf8) + "\" in" + rect(r) + " font " + font.family + nums({font.size}) +
        color(c));
}

}  // namespace platform::graphics
