/*
 * Runs a row of buttons of which one is active, and paints the background and separators behind
 * them. A press makes an item Active through setState(), which calls the control's onItemChange();
 * that resets the other items, stores the index and then tells the control's delegate. setActive()
 * enters the same path from code. Layout is computed bottom-up and flipped only for painting.
 */
#include "app/UIWidget/QVSwitchCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/Fonts.h"
#include "platform/ui/ViewGeometry.h"

namespace app::uiwidget {

using platform::ui::Rect;

QVSwitchButtonItem::QVSwitchButtonItem(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
}

void QVSwitchButtonItem::setText(const std::string& t) {
    text_ = t;
    update();
}

void QVSwitchButtonItem::setTextColor(const QColor& normal, const QColor& active) {
    textColor_ = normal;
    textActiveColor_ = active;
    update();
}

void QVSwitchButtonItem::setImage(const QPixmap& normal, const QPixmap& hot, const QPixmap& active) {
    img_normal_ = normal;
    img_hot_ = hot;
    img_active_ = active;
}

// Reports on each call with Active, even if the item already was active, so setActive() on the
// current index notifies the delegate again. Mouse presses avoid that through the check in
// mouseDown().
void QVSwitchButtonItem::setState(std::int32_t s) {
    state_ = s;
    update();
    if (s == Active && itemDelegate_) itemDelegate_->onItemChange(this);
}

// Goes to Normal, which setState() does not report, so the control can reset items from inside
// onItemChange() without recursion.
void QVSwitchButtonItem::reset() {
    if (state_ != Normal) setState(Normal);
}

// A state other than Active or Hot gets the normal image.
const QPixmap& QVSwitchButtonItem::stateImage() const {
    return state_ == Active ? img_active_ : state_ == Hot ? img_hot_ : img_normal_;
}

Rect QVSwitchButtonItem::textRect() const {
    const double w = width(), h = height();
    if (!bTextAbsolutePostion_) {
        // The cast comes before the division, so the halving drops the remainder: height 32 with
        // text size 13 leaves 17, giving a strip that starts 8 above the bottom and is 15 high.
        const auto strip = std::int64_t(h - double(textSize_) - 2) / 2;
        return Rect{0, double(strip), w, double(textSize_ + 2)};
    }
    // The first point is the rectangle's bottom-up origin; both points together are taken off the
    // size.
    return Rect{textMarginLeftTop_.x, textMarginLeftTop_.y,
                w - textMarginLeftTop_.x - textMarginRightBottom_.x,
                h - textMarginLeftTop_.y - textMarginRightBottom_.y};
}

void QVSwitchButtonItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!stateImage().isNull()) p.drawPixmap(rect(), stateImage());
    if (text_.empty()) return;
    const QColor c = state_ == Active ? textActiveColor_ : textColor_;
    // An invalid colour falls back to white.
    p.setPen(c.isValid() ? c : QColor(Qt::white));
    p.setFont(platform::ui::systemFont(double(textSize_)));
    const Rect t = platform::ui::toTopDown(textRect(), height());
    p.drawText(QRectF(t.x, t.y, t.width, t.height), Qt::AlignHCenter | Qt::AlignVCenter,
               QString::fromStdString(text_));
}

void QVSwitchButtonItem::mouseDown() {
    if (state_ != Active) setState(Active);
}
void QVSwitchButtonItem::mouseEntered() {
    // Hovering must not disturb the active item, which leaves that state only through reset() or
    // an explicit setState().
    if (state_ != Active) setState(Hot);
}
void QVSwitchButtonItem::mouseExited() {
    if (state_ != Active) setState(Normal);
}

void QVSwitchButtonItem::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) mouseDown();
    // Other buttons are accepted too, so the press does not travel on to the parent widget.
    e->accept();
}
void QVSwitchButtonItem::enterEvent(QEnterEvent*) {
    mouseEntered();
}
void QVSwitchButtonItem::leaveEvent(QEvent*) {
    mouseExited();
}

// --- control ---------------------------------------------------------------------

QVSwitchCtrl::QVSwitchCtrl(QWidget* parent) : QWidget(parent) {}

// Places the item after the last one's frame: with padding_left 10, spaceWidth 2 and a first width
// of 100, the second starts at 10 + 100 + 2 = 112. The item's height comes from the control's
// height at this moment, so size the control first. The control is the item's Qt parent and
// deletes it.
QVSwitchButtonItem* QVSwitchCtrl::addItem(std::int64_t width) {
    if (width == 0) return nullptr;
    double x = double(padding_left);
    if (!items_.empty()) {
        const Rect last = platform::ui::frame(items_.back());
        x = last.x + last.width + double(spaceWidth);
    }
    auto* item = new QVSwitchButtonItem(this);
    platform::ui::setFrame(
        item, Rect{x, double(padding_top), double(width), double(height() - padding_top - padding_bottom)});
    item->setItemDelegate(this);
    // A child added to a parent that is already visible stays hidden until shown.
    item->show();
    items_.push_back(item);
    update();
    return item;
}

void QVSwitchCtrl::setTitle(std::int64_t index, const std::string& title) {
    if (index < 0 || std::size_t(index) >= items_.size()) return;
    items_[std::size_t(index)]->setText(title);
}

void QVSwitchCtrl::setActive(std::int64_t index) {
    if (index < 0 || std::size_t(index) >= items_.size()) return;
    items_[std::size_t(index)]->setState(QVSwitchButtonItem::Active);
}

// The others are reset and the index stored before the delegate hears of it, so onActive() finds
// the row already consistent. An item not in the row is ignored.
void QVSwitchCtrl::onItemChange(QVSwitchButtonItem* t) {
    if (items_.empty()) return;
    auto it = std::find(items_.begin(), items_.end(), t);
    if (it == items_.end()) return;
    for (QVSwitchButtonItem* item : items_)
        if (item != t) item->reset();
    int_ActiveIndex_ = std::int64_t(it - items_.begin());
    if (auto d = delegate_.lock()) d->onActive(int_ActiveIndex_);
}

// Each separator fills the gap just left of an item, the first item excepted: an item at 112 with
// spaceWidth 2 gives one at 110. Fewer than two items or no spacing gives none.
std::vector<Rect> QVSwitchCtrl::separatorRects() const {
    std::vector<Rect> out;
    if (items_.size() < 2 || spaceWidth <= 0) return out;
    for (std::size_t i = 1; i < items_.size(); ++i)
        out.push_back(Rect{platform::ui::frame(items_[i]).x - double(spaceWidth), double(padding_top),
                           double(spaceWidth), double(height() - padding_top - padding_bottom)});
    return out;
}

void QVSwitchCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), bgColor_);
    for (const Rect& r : separatorRects()) {
        const Rect t = platform::ui::toTopDown(r, height());
        p.fillRect(QRectF(t.x, t.y, t.width, t.height), spaceColor_);
    }
}

}  // namespace app::uiwidget
