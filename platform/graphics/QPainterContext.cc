/*
 * Draws through a QPainter while keeping the current path in device coordinates, so later
 * transform changes do not move points already added. To stroke or fill, the path is mapped back
 * through the inverse of the current transform, which lets pen widths follow that transform;
 * outlines reaching very far are instead cut and filled directly in device space. The painter
 * holds transform, clip and opacity, m_state holds colours and line attributes, and saveState and
 * restoreState move both together. Lines that go nowhere are noted beside the path, because Qt
 * would not draw their caps.
 */
#include "platform/graphics/QPainterContext.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "platform/graphics/ImageQt.h"

namespace platform::graphics {

namespace {

// Past this many device pixels from the origin the raster engine's
// fixed-point coordinates are no longer safe, so such outlines are cut to
// the device before they are filled.
constexpr double kSafeCoordinate = 1 << 22;
// Larger glyphs are not worth rasterising.
constexpr int kMaxFontPixels = 4096;

double clamp01(double v) {
    if (!(v >= 0)) return 0;  // NaN too
    return v > 1 ? 1 : v;
}

// Components are pinned to 0 to 1 first, so a red of 1.5 is drawn as 1.
QColor qColor(Color c) {
    return QColor::fromRgbF(static_cast<float>(clamp01(c.r)), static_cast<float>(clamp01(c.g)),
                            static_cast<float>(clamp01(c.b)), static_cast<float>(clamp01(c.a)));
}

// Negative sizes are turned round: x = 10 with width -4 becomes x = 6 with width 4.
QRectF qRect(Rect r) {
    return QRectF(r.x, r.y, r.width, r.height).normalized();
}

bool finite(double v) {
    return std::isfinite(v);
}

// Expects a box in device pixels. Callers pass the box of the control points, which encloses the
// curves as well.
bool reachesTooFar(QRectF const& box) {
    return box.left() < -kSafeCoordinate || box.top() < -kSafeCoordinate || box.right() > kSafeCoordinate ||
           box.bottom() > kSafeCoordinate;
}

// Cubic pieces of the arc around c from angle a0 sweeping `sweep` (|sweep| at
// most pi), appended to `path` in the same (user) space.
void appendArc(QPainterPath& path, QPointF c, double r, double a0, double sweep) {
    // One piece for each quarter turn or part of one. The small subtraction keeps a sweep of
    // exactly 90 degrees, a hair over through rounding, from being split in two.
    int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    double step = sweep / pieces;
    // The usual handle length for a cubic that imitates an arc, as a share of the radius: about
    // 0.552 for a quarter circle.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < pieces; ++i) {
        double a = a0 + step * i, b = a + step;
        QPointF p0(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        QPointF p3(c.x() + r * std::cos(b), c.y() + r * std::sin(b));
        QPointF c1 = p0 + QPointF(-std::sin(a), std::cos(a)) * (k * r);
        QPointF c2 = p3 - QPointF(-std::sin(b), std::cos(b)) * (k * r);
        path.cubicTo(c1, c2, p3);
    }
}

}  // namespace

// m_painter is initialised from m_owned, so the class must declare m_owned first.
QPainterContext::QPainterContext(QImage& target, Orientation orientation)
    : m_owned(std::make_unique<QPainter>(&target)), m_painter(m_owned.get()), m_orientation(orientation) {
    begin(target.height());
    m_device = QRectF(0, 0, target.width(), target.height());
}

// The painter is borrowed: it must be active and outlive this context. The height only places the
// origin of a BottomUp system, while the drawable area comes from the device when there is one.
QPainterContext::QPainterContext(QPainter& painter, int height, Orientation orientation)
    : m_painter(&painter), m_orientation(orientation) {
    begin(height);
    QPaintDevice* dev = painter.device();
    m_device = dev ? QRectF(0, 0, dev->width(), dev->height()) : QRectF(0, 0, 0, height);
}

void QPainterContext::begin(int height) {
    // Taken before the hints and the flip, so that the destructor can give a borrowed painter back
    // as it was.
    m_painter->save();
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    if (m_orientation == Orientation::BottomUp) {
        // With height 100, a user y of 10 becomes -10 by the scale and then 90 by the shift,
        // counted from the top.
        m_painter->translate(0, height);
        m_painter->scale(1, -1);
    }
    m_path.setFillRule(Qt::WindingFill);
}

QPainterContext::~QPainterContext() {
    // Unbalanced saves of the caller are undone with ours.
    for (size_t i = 0; i < m_saved.size(); ++i) m_painter->restore();
    // Pairs with the save in begin() and has to come after the caller's leftover saves are gone.
    m_painter->restore();
    if (m_owned) m_owned->end();
}

// The painter's stack and m_saved grow and shrink together; a save on one alone would make
// restoreState mix two states.
void QPainterContext::saveState() {
    m_painter->save();
    m_saved.push_back(m_state);
}

void QPainterContext::restoreState() {
    if (m_saved.empty()) return;  // never below the state we began with
    m_painter->restore();
    m_state = m_saved.back();
    m_saved.pop_back();
}

void QPainterContext::translate(double dx, double dy) {
    if (finite(dx) && finite(dy)) m_painter->translate(dx, dy);
}

void QPainterContext::rotate(double radians) {
    // QPainter counts in degrees.
    if (finite(radians)) m_painter->rotate(radians * 180.0 / M_PI);
}

void QPainterContext::scale(double sx, double sy) {
    if (finite(sx) && finite(sy)) m_painter->scale(sx, sy);
}

void QPainterContext::setStrokeColor(Color c) {
    m_state.stroke = qColor(c);
}

void QPainterContext::setFillColor(Color c) {
    m_state.fill = qColor(c);
}

void QPainterContext::setLineWidth(double width) {
    // An unusable width leaves the previous one in force. 0 is accepted and makes strokePath draw
    // nothing.
    if (finite(width) && width >= 0) m_state.lineWidth = width;
}

void QPainterContext::setLineCap(LineCap cap) {
    m_state.cap = cap == LineCap::Round ? Qt::RoundCap : cap == LineCap::Square ? Qt::SquareCap : Qt::FlatCap;
}

void QPainterContext::setLineJoin(LineJoin join) {
    m_state.join = join == LineJoin::Round   ? Qt::RoundJoin
                   : join == LineJoin::Bevel ? Qt::BevelJoin
                                             : Qt::MiterJoin;
}

void QPainterContext::setAlpha(double alpha) {
    // Replaces the opacity instead of multiplying it: setting 0.5 twice still gives 0.5.
    m_painter->setOpacity(clamp01(alpha));
}

// Has to run before anything starts a new subpath, while currentPosition() is still the end of the
// old one. moveTo(5, 5) followed by lineTo(5, 5) records a still point; a moveTo alone records
// nothing.
void QPainterContext::endSubpath() {
    if (m_subpathHasLine && !m_subpathMoved) m_stillPoints.push_back(m_path.currentPosition());
    m_subpathHasLine = false;
    m_subpathMoved = false;
}

void QPainterContext::strokeStillSubpaths(QTransform const& toUser) {
    // The last subpath has had no successor to end it, so it is settled here.
    endSubpath();
    // A flat cap adds nothing beyond the line's ends, so a line without length leaves no mark.
    if (m_state.cap == Qt::FlatCap || m_stillPoints.empty()) return;
    // Qt's stroker drops a line that does not move; a round or square cap of
    // one is a dot of the line's width.
    QPainterPath dots;
    // Half the width on each side: a width of 6 gives a dot 6 units across, in user space, so it
    // is stretched by the transform as the line's own caps are.
    double h = m_state.lineWidth / 2;
    for (QPointF const& d : m_stillPoints) {
        QPointF p = toUser.map(d);
        if (m_state.cap == Qt::RoundCap)
            dots.addEllipse(p, h, h);
        else
            dots.addRect(QRectF(p.x() - h, p.y() - h, 2 * h, 2 * h));
    }
    m_painter->fillPath(dots, QBrush(m_state.stroke));
}

void QPainterContext::beginPath() {
    m_stillPoints.clear();
    m_subpathHasLine = false;
    m_subpathMoved = false;
    m_path.clear();
    // Under the winding rule, overlapping shapes drawn in the same direction fill without a hole.
    m_path.setFillRule(Qt::WindingFill);
}

void QPainterContext::moveTo(double x, double y) {
    if (!finite(x) || !finite(y)) return;
    endSubpath();
    // Stored in device space: (3, 4) under a scale of 2 is kept as (6, 8), whatever the transform
    // becomes later.
    m_path.moveTo(m_painter->worldTransform().map(QPointF(x, y)));
}

void QPainterContext::lineTo(double x, double y) {
    if (!finite(x) || !finite(y)) return;
    QPointF p = m_painter->worldTransform().map(QPointF(x, y));
    if (m_path.elementCount() == 0) {
        m_path.moveTo(p);
        return;
    }
    // Compared before the line is added, since lineTo changes the current position. One line that
    // moves is enough to leave the caps to Qt.
    if (p != m_path.currentPosition()) m_subpathMoved = true;
    m_subpathHasLine = true;
    m_path.lineTo(p);
}

void QPainterContext::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (!finite(c1x) || !finite(c1y) || !finite(c2x) || !finite(c2y) || !finite(x) || !finite(y)) return;
    QTransform const& t = m_painter->worldTransform();
    // Without a current point the curve starts at its first control point.
    if (m_path.elementCount() == 0) m_path.moveTo(t.map(QPointF(c1x, c1y)));
    m_subpathMoved = true;
    m_path.cubicTo(t.map(QPointF(c1x, c1y)), t.map(QPointF(c2x, c2y)), t.map(QPointF(x, y)));
}

// The path holds device points, so the last one is taken back to user space. A transform that
// cannot be inverted gives (0, 0).
QPointF QPainterContext::currentUserPoint() const {
    bool invertible = false;
    QTransform inv = m_painter->worldTransform().inverted(&invertible);
    return invertible ? inv.map(m_path.currentPosition()) : QPointF();
}

void QPainterContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    if (!finite(x1) || !finite(y1) || !finite(x2) || !finite(y2) || !finite(radius)) return;
    if (m_path.elementCount() == 0) {
        moveTo(x1, y1);
        return;
    }
    // The arc is worked out in user space and taken to the device piece by
    // piece, so a scaled state gives elliptical corners.
    QPointF p0 = currentUserPoint(), p1(x1, y1), p2(x2, y2);
    QPointF v1 = p0 - p1, v2 = p2 - p1;
    double l1 = std::hypot(v1.x(), v1.y()), l2 = std::hypot(v2.x(), v2.y());
    double cross = v1.x() * v2.y() - v1.y() * v2.x();
    // The cross product is measured against both lengths, so the test depends on the angle and not
    // on the scale. Straight or folded corners and sides of length 0 must leave here, as the
    // divisions below would fail on them.
    if (radius <= 0 || l1 == 0 || l2 == 0 || std::fabs(cross) < 1e-12 * l1 * l2) {
        lineTo(x1, y1);
        return;
    }
    QPointF u1 = v1 / l1, u2 = v2 / l2;
    double cosTheta = std::clamp(u1.x() * u2.x() + u1.y() * u2.y(), -1.0, 1.0);
    double theta = std::acos(cosTheta);
    // Distance from the corner to each tangent point. From (0, 0) with corner (10, 0), next point
    // (10, 10) and radius 2, the angle is 90 degrees and t is 2, so the arc runs from (8, 0) to
    // (10, 2) around (8, 2).
    double t = radius / std::tan(theta / 2);
    QPointF t1 = p1 + u1 * t, t2 = p1 + u2 * t;
    QPointF bis = u1 + u2;
    double bl = std::hypot(bis.x(), bis.y());
    QPointF c = p1 + bis / bl * (radius / std::sin(theta / 2));
    double a0 = std::atan2(t1.y() - c.y(), t1.x() - c.x());
    double a1 = std::atan2(t2.y() - c.y(), t2.x() - c.x());
    // Brought to the short way round: from 170 to -170 degrees the difference is -340, which
    // becomes 20.
    double sweep = a1 - a0;
    while (sweep > M_PI) sweep -= 2 * M_PI;
    while (sweep < -M_PI) sweep += 2 * M_PI;

    QPainterPath user;
    user.moveTo(t1);
    appendArc(user, c, radius, a0, sweep);
    QTransform const& tr = m_painter->worldTransform();
    m_subpathMoved = true;
    m_path.lineTo(tr.map(t1));
    // Element 0 is the starting move; after it each cubic takes three elements, two control points
    // and an end.
    for (int i = 1; i + 2 < user.elementCount(); i += 3) {
        m_path.cubicTo(tr.map(QPointF(user.elementAt(i))), tr.map(QPointF(user.elementAt(i + 1))),
                       tr.map(QPointF(user.elementAt(i + 2))));
    }
}

void QPainterContext::closePath() {
    m_path.closeSubpath();
}

void QPainterContext::addRect(Rect r) {
    if (!finite(r.x) || !finite(r.y) || !finite(r.width) || !finite(r.height)) return;
    QPainterPath p;
    p.addRect(qRect(r));
    endSubpath();
    // The shape is built in user space and then mapped, so a rotated context gets a rotated
    // rectangle, not an upright box around it.
    m_path.addPath(m_painter->worldTransform().map(p));
}

void QPainterContext::addEllipseInRect(Rect r) {
    if (!finite(r.x) || !finite(r.y) || !finite(r.width) || !finite(r.height)) return;
    QPainterPath p;
    p.addEllipse(qRect(r));
    endSubpath();
    m_path.addPath(m_painter->worldTransform().map(p));
}

void QPainterContext::fillDeviceOutline(QPainterPath const& devicePath, QBrush const& brush) {
    QPainterPath cut = devicePath;
    if (reachesTooFar(devicePath.controlPointRect())) {
        QPainterPath box;
        // Two pixels wider than the device on each side, which keeps the edges made by the cut out
        // of sight.
        box.addRect(m_device.adjusted(-2, -2, 2, 2));
        cut = devicePath.intersected(box);
    }
    // Solid brushes only: the outline is already in device space.
    m_painter->save();
    // The outline is in device pixels already; with the transform still set it would be mapped
    // twice.
    m_painter->resetTransform();
    m_painter->fillPath(cut, brush);
    m_painter->restore();
}

void QPainterContext::strokePath() {
    // A path of lines that go nowhere counts as empty to Qt but has caps.
    if (m_path.isEmpty() && m_stillPoints.empty() && !m_subpathHasLine) return;
    bool invertible = false;
    QTransform const& t = m_painter->worldTransform();
    QTransform inv = t.inverted(&invertible);
    // Qt draws a pen of width 0 as a one-pixel hairline, so that width is excluded here.
    if (invertible && m_state.lineWidth > 0) {
        // The painter maps this back to the same device points, while the pen is applied in user
        // space: under scale(2, 1) a width of 4 covers 8 pixels across and 4 down.
        QPainterPath user = inv.map(m_path);
        QPen pen(QBrush(m_state.stroke), m_state.lineWidth, Qt::SolidLine, m_state.cap, m_state.join);
        if (reachesTooFar(m_path.controlPointRect())) {
            // The pen's outline is worked out in user space and mapped afterwards, so it keeps the
            // shape of a normal stroke and can then be cut to the device.
            QPainterPathStroker stroker(pen);
            QPainterPath outline = t.map(stroker.createStroke(user));
            outline.setFillRule(Qt::WindingFill);
            fillDeviceOutline(outline, QBrush(m_state.stroke));
        } else {
            m_painter->strokePath(user, pen);
            strokeStillSubpaths(inv);
        }
    }
    // Reached even when the width is 0 or the transform cannot be inverted: the path is consumed
    // all the same.
    beginPath();
}

void QPainterContext::fillPath() {
    if (m_path.isEmpty()) return;
    if (reachesTooFar(m_path.controlPointRect())) {
        // The stored path is already in device space and needs no mapping here.
        fillDeviceOutline(m_path, QBrush(m_state.fill));
    } else {
        bool invertible = false;
        QTransform inv = m_painter->worldTransform().inverted(&invertible);
        if (invertible) m_painter->fillPath(inv.map(m_path), QBrush(m_state.fill));
    }
    beginPath();
}

void QPainterContext::fillRect(Rect r) {
    QPainterPath saved = m_path;
    beginPath();
    // Going through addRect and fillPath means a huge rectangle is cut to the device like other
    // fills.
    addRect(r);
    fillPath();
    m_path = saved;
}

void QPainterContext::clipToRect(Rect r) {
    if (!finite(r.x) || !finite(r.y) || !finite(r.width) || !finite(r.height)) return;
    // The clip can only shrink here; restoreState brings a wider one back.
    m_painter->setClipRect(qRect(r), Qt::IntersectClip);
}

Rect QPainterContext::clipBoundingBox() const {
    QRectF box;
    if (m_painter->hasClipping()) {
        box = m_painter->clipBoundingRect();
    } else {
        bool invertible = false;
        QTransform inv = m_painter->worldTransform().inverted(&invertible);
        // A target of 200 x 100 under a scale of 2 gives 100 x 50. Under a rotation this is the
        // box around the turned target, so it can be larger than the visible area.
        if (invertible) box = inv.mapRect(m_device);
    }
    return Rect{box.x(), box.y(), box.width(), box.height()};
}

void QPainterContext::drawRadialGradient(Point c0, double r0, Point c1, double r1, Color from, Color to) {
    if (!finite(c0.x) || !finite(c0.y) || !finite(c1.x) || !finite(c1.y) || !finite(r0) || !finite(r1) ||
        r0 < 0 || r1 <= 0)
        return;
    // Qt takes the end circle first and the starting circle as the focus, so stop 0 lies at c0 and
    // stop 1 at the edge of c1.
    QRadialGradient g(QPointF(c1.x, c1.y), r1, QPointF(c0.x, c0.y), r0);
    g.setColorAt(0, qColor(from));
    g.setColorAt(1, qColor(to));
    // Qt pads beyond the end circle; only the circles' area is painted.
    QPainterPath disc;
    disc.addEllipse(QPointF(c1.x, c1.y), r1, r1);
    // With a common centre, r0 = 10 and r1 = 30 paint only the ring between them; otherwise the
    // padding would fill the middle with `from`.
    if (r0 > 0 && c0.x == c1.x && c0.y == c1.y) {
        QPainterPath hole;
        hole.addEllipse(QPointF(c0.x, c0.y), r0, r0);
        disc = disc.subtracted(hole);
    }
    m_painter->fillPath(disc, QBrush(g));
}

void QPainterContext::drawImage(Rect r, Image const& image) {
    QImage const& img = toQImage(image);
    if (img.isNull() || !finite(r.x) || !finite(r.y) || !finite(r.width) || !finite(r.height)) return;
    QRectF target = qRect(r);
    m_painter->save();
    if (m_orientation == Orientation::BottomUp) {
        // Undoes the flip within the rectangle. For (10, 20, 30, 40) the origin moves to (10, 60)
        // and y runs down again, so the image's top row lies at y = 60 and its last at y = 20.
        m_painter->translate(target.x(), target.y() + target.height());
        m_painter->scale(1, -1);
        m_painter->drawImage(QRectF(0, 0, target.width(), target.height()), img);
    } else {
        m_painter->drawImage(target, img);
    }
    m_painter->restore();
}

void QPainterContext::drawText(Rect r, std::string_view utf8, Font const& font, Color c) {
    // Qt's fonts need a QGuiApplication, so without one no text is drawn.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (utf8.empty() || !finite(r.x) || !finite(r.y) || !finite(r.width) || !finite(r.height) ||
        !finite(font.size))
        return;
    QRectF target = qRect(r);
    QFont f(QString::fromUtf8(font.family.data(), static_cast<qsizetype>(font.family.size())));
    // The size is capped before rounding so that it fits an int. 12.6 becomes 13, and 0.2 rounds
    // to 0 and is raised to 1, since Qt wants a pixel size above 0.
    f.setPixelSize(std::clamp(static_cast<int>(std::lround(std::min(font.size, 1e6))), 1, kMaxFontPixels));
    m_painter->save();
    m_painter->setFont(f);
    m_painter->setPen(qColor(c));
    QRectF box = target;
    if (m_orientation == Orientation::BottomUp) {
        m_painter->translate(target.x(), target.y() + target.height());
        m_painter->scale(1, -1);
        box = QRectF(0, 0, target.width(), target.height());
    }
    // Set inside the save and restore pair, so clipping to the text box ends with this call.
    m_painter->setClipRect(box, Qt::IntersectClip);
    m_painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    m_painter->restore();
}

}  // namespace platform::graphics
