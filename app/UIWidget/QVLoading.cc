/*
 * Draws a picture and turns it step by step while the indicator runs. startLoading() schedules one
 * timer step; each step runs changeAngle(), which moves the angle, schedules the next step and
 * repaints, so the chain lasts until stopLoading() clears the running flag. Painting asks
 * rotateImage() for a turned copy and stretches it over the widget.
 */
#include "app/UIWidget/QVLoading.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <chrono>

#include "platform/ui/Bundle.h"
#include "platform/ui/Timers.h"

namespace app::uiwidget {

QVLoading::QVLoading(QWidget* parent) : QWidget(parent), img_(platform::ui::imageNamed("img-loading")) {
    setAttribute(Qt::WA_TranslucentBackground);
}

// Defined here because the header only declares Timer, and the unique_ptr needs the complete type
// to delete it.
QVLoading::~QVLoading() = default;

void QVLoading::schedule() {
    if (!timer_) timer_ = platform::ui::timerFactory().createTimer();
    timer_->start(std::chrono::milliseconds(100), false, [this] { changeAngle(); });
}

void QVLoading::startLoading() {
    if (bAnimating_) return;
    bAnimating_ = true;
    schedule();
}

void QVLoading::stopLoading() {
    if (!bAnimating_) return;
    // Cleared before the timer is stopped, so a step that still arrives returns at once in
    // changeAngle() and schedules nothing.
    bAnimating_ = false;
    if (timer_) timer_->stop();
}

void QVLoading::changeAngle() {
    if (!bAnimating_) return;
    if (timer_) timer_->stop();
    // At 15 the comparison fails and the angle goes back to 360, so stepping never yields 0. A
    // zero or negative value from setAngle() also becomes 360 on the next step.
    angle_ = angle_ > subNumber_ ? angle_ - subNumber_ : 360;
    schedule();
    repaint();
}

void QVLoading::setLoadingImage(const QPixmap& img) {
    img_ = img;
}

QPixmap QVLoading::rotateImage() const {
    if (img_.isNull() || img_.width() == 0 || img_.height() == 0) return QPixmap();
    // Turned in the image's own size; a sharp image (twice its size) stays so.
    const QSizeF size = img_.deviceIndependentSize();
    const double w = size.width(), h = size.height();
    // 360 becomes 0 here, the upright image.
    const float d = float(angle_ % 360);
    QPixmap out(img_.size());
    out.setDevicePixelRatio(img_.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(w / 2, h / 2);
    // The angle is counter-clockwise in bottom-up drawing; top-down that is
    // a turn by -d.
    p.rotate(-double(d));
    p.translate(-w / 2, -h / 2);
    // The target is in device-independent units, the source in real pixels, so a double-density
    // image is read whole.
    p.drawPixmap(QRectF((w - h) / 2, (h - w) / 2, h, w), img_, QRectF(0, 0, img_.width(), img_.height()));
    p.end();
    return out;
}

void QVLoading::paintEvent(QPaintEvent*) {
    const QPixmap turned = rotateImage();
    if (turned.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), turned);
}

QVWidgetView::QVWidgetView(QWidget* parent) : QWidget(parent) {}

void QVWidgetView::setBackgroundColor(const QColor& c) {
    backgroundColor_ = c;
    update();
}

void QVWidgetView::paintEvent(QPaintEvent* e) {
    if (!backgroundColor_.isValid()) return;
    QPainter p(this);
    p.fillRect(e->rect(), backgroundColor_);
}

void QVWidgetView::mousePressEvent(QMouseEvent* e) {
    // Taken here, so that a window that moves by its background does not.
    e->accept();
}

QVSegmentedControl::QVSegmentedControl(QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    setExpanding(false);
}

}  // namespace app::uiwidget
