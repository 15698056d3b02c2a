/*
 * Keeps for each placed widget an exact bottom-up frame and the parent size it was measured in,
 * both as dynamic properties, and hands Qt the rounded top-down rectangle. For child widgets,
 * frame() and layoutAutoresizingChildren() use the stored frame only while rounding it again still
 * gives the current geometry, and otherwise start from that geometry. setAutoresizingMask()
 * records the reference size and puts one AutoresizeFilter on the parent, whose resize and show
 * events then run the layout.
 */
#include "platform/ui/ViewGeometry.h"

#include <QEvent>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace platform::ui {

namespace {

constexpr const char* kFrameProperty = "qvFrame";            // QRectF, bottom-up
constexpr const char* kMaskProperty = "qvAutoresizingMask";  // uint
constexpr const char* kParentSizeProperty = "qvParentSize";  // QSizeF at last layout

QRect roundedTopDown(const Rect& bottomUp, double parentHeight) {
    const Rect r = toTopDown(bottomUp, parentHeight);
    // Round the edges, not the size, so that neighbours stay flush.
    const int left = int(std::lround(r.x));
    // Two neighbours 10.5 wide from position 0 share the edge 10.5, which rounds to 11 for both:
    // the first covers 0 to 11, the second 11 to 21. Rounding each width to 11 would end the
    // second at 22.
    const int top = int(std::lround(r.y));
    const int right = int(std::lround(r.x + r.width));
    const int bottom = int(std::lround(r.y + r.height));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

double parentHeight(const QWidget* w) {
    return w->parentWidget() ? w->parentWidget()->height() : 0;
}

// Watches one parent's resizes for its masked children.
class AutoresizeFilter : public QObject {
public:
    // As a child of the watched widget the filter is deleted with it, and ensureOn() can find it
    // among the children.
    explicit AutoresizeFilter(QWidget* parent) : QObject(parent) { parent->installEventFilter(this); }

    static void ensureOn(QWidget* parent) {
        for (QObject* child : parent->children())
            if (dynamic_cast<AutoresizeFilter*>(child)) return;
        new AutoresizeFilter(parent);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == parent())
            layoutAutoresizingChildren(static_cast<QWidget*>(watched));
        return false;
    }
};

void storeFrame(QWidget* widget, const Rect& f) {
    widget->setProperty(kFrameProperty, QRectF(f.x, f.y, f.width, f.height));
    if (QWidget* p = widget->parentWidget())
        widget->setProperty(kParentSizeProperty, QSizeF(p->width(), p->height()));
}

}  // namespace

void setFrame(QWidget* widget, const Rect& f) {
    if (!widget->parentWidget() || widget->isWindow()) {
        widget->resize(int(std::lround(std::max(0.0, f.width))), int(std::lround(std::max(0.0, f.height))));
        // The origin is only remembered, so that frame() can give it back; the window is not
        // moved.
        widget->setProperty(kFrameProperty, QRectF(f.x, f.y, f.width, f.height));
        return;
    }
    // Stored before setGeometry(), whose resize event can run handlers at once: they then read the
    // new exact frame.
    storeFrame(widget, f);
    widget->setGeometry(roundedTopDown(f, parentHeight(widget)));
}

Rect frame(const QWidget* widget) {
    const QVariant stored = widget->property(kFrameProperty);
    if (!widget->parentWidget() || widget->isWindow()) {
        Rect r{0, 0, double(widget->width()), double(widget->height())};
        if (stored.isValid()) {
            const QRectF s = stored.toRectF();
            r.x = s.x();
            r.y = s.y();
        }
        return r;
    }
    if (stored.isValid()) {
        const QRectF s = stored.toRectF();
        const Rect r{s.x(), s.y(), s.width(), s.height()};
        // Without a stored parent size this is QSizeF's default, with height -1, which matches no
        // parent. Only the height is compared because only it enters the conversion between
        // bottom-up and top-down.
        const QSizeF at = widget->property(kParentSizeProperty).toSizeF();
        // Still what Qt shows for the parent's size it was placed in?
        if (at.height() == parentHeight(widget) && roundedTopDown(r, at.height()) == widget->geometry())
            return r;
    }
    const QRect g = widget->geometry();
    return fromTopDown(Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())},
                       parentHeight(widget));
}

Rect bounds(const QWidget* widget) {
    return {0, 0, double(widget->width()), double(widget->height())};
}

void setFrameOrigin(QWidget* widget, Point origin) {
    Rect f = frame(widget);
    f.x = origin.x;
    f.y = origin.y;
    setFrame(widget, f);
}

void setFrameSize(QWidget* widget, Size size) {
    Rect f = frame(widget);
    f.width = size.width;
    f.height = size.height;
    setFrame(widget, f);
}

// A child whose mask was off has missed its parent's resizes; without pinning anew, the first
// layout would apply them all at once.
void setAutoresizingMask(QWidget* widget, std::uint32_t mask) {
    // Pin the current frame to the parent's current size as the reference.
    if (widget->parentWidget()) storeFrame(widget, frame(widget));
    widget->setProperty(kMaskProperty, QVariant::fromValue<uint>(mask));
    // kViewNotSizable leaves an existing filter in place, as siblings may need it; the layout
    // passes over this child.
    if (mask != kViewNotSizable && widget->parentWidget()) AutoresizeFilter::ensureOn(widget->parentWidget());
}

std::uint32_t autoresizingMask(const QWidget* widget) {
    const QVariant v = widget->property(kMaskProperty);
    return v.isValid() ? v.toUInt() : kViewNotSizable;
}

void layoutAutoresizingChildren(QWidget* parent) {
    const QSizeF now(parent->width(), parent->height());
    for (QObject* o : parent->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow()) continue;
        const std::uint32_t mask = autoresizingMask(child);
        if (mask == kViewNotSizable) continue;
        const QSizeF then = child->property(kParentSizeProperty).toSizeF();
        // Without a reference size there is nothing to scale from, and an equal one means the work
        // is done, so a Show after a Resize changes nothing.
        if (!then.isValid() || then == now) continue;
        // The child's frame as it stood in the parent's old size.
        Rect old;
        const QVariant stored = child->property(kFrameProperty);
        const QRectF s = stored.toRectF();
        old = Rect{s.x(), s.y(), s.width(), s.height()};
        // When something else has moved the child since, its present geometry counts, converted
        // with the old parent height because it was placed under that.
        if (!stored.isValid() || roundedTopDown(old, then.height()) != child->geometry()) {
            const QRect g = child->geometry();
            old = fromTopDown(Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())},
                              then.height());
        }
        const Rect next = resizeWithOldSuperviewSize(old, mask, Size{then.width(), then.height()},
                                                     Size{now.width(), now.height()});
        // The exact result is stored, not the rounded one, so a width of 10.5 shown as 11 enters
        // the next resize as 10.5.
        child->setProperty(kFrameProperty, QRectF(next.x, next.y, next.width, next.height));
        child->setProperty(kParentSizeProperty, now);
        child->setGeometry(roundedTopDown(next, now.height()));
    }
}

}  // namespace platform::ui
