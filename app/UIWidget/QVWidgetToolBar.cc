/*
 * Keeps an ordered list of item widgets, places them from left to right, and turns mouse events on
 * the button items into state changes, repaints and delegate calls. Adding or removing an item
 * leaves the others where they are until setFrame() or a resize event lays the bar out. That
 * layout takes two passes in a fixed order: resetFliexSize() stores the shared width in
 * int_FliexSize_, and setItemFrame() reads it. Item rectangles are held bottom-up and flipped only
 * when paintEvent() draws them.
 */
#include "app/UIWidget/QVWidgetToolBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/Bundle.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ViewGeometry.h"

namespace app::uiwidget {

using platform::ui::Rect;

void QVWidgetToolBarSpaceItem::setBFliex(bool flexible) {
    bFliex_ = flexible;
    if (flexible) platform::ui::setAutoresizingMask(this, platform::ui::kViewAllSizable);
}

// --- item ------------------------------------------------------------------------

QVWidgetToolBarItem::QVWidgetToolBarItem(QWidget* parent) : QVWidgetToolBarSpaceItem(parent) {
    setAttribute(Qt::WA_Hover);
    img_Notice_ = platform::ui::imageNamed("img-toolbaritem-notice");
}

// A null pixmap keeps the image already set, so one state's image can be replaced by passing null
// for the other three.
void QVWidgetToolBarItem::setItemImages(const QPixmap& normal, const QPixmap& hot, const QPixmap& press,
                                        const QPixmap& disable) {
    if (!normal.isNull()) img_Normal_ = normal;
    if (!hot.isNull()) img_Hot_ = hot;
    if (!press.isNull()) img_Press_ = press;
    if (!disable.isNull()) img_Disable_ = disable;
    update();
}

void QVWidgetToolBarItem::setText(const std::string& t) {
    str_Text_ = t;
    update();
}

// Keeps the base class flag and state_ in step, because the mouse handlers and stateImage() look
// at state_, not at enable(). Enabling also puts a Hot or Pressed item back to Normal.
void QVWidgetToolBarItem::setEnable(bool e) {
    QVWidgetToolBarSpaceItem::setEnable(e);
    setState(e ? Normal : Disabled);
}

std::int32_t QVWidgetToolBarItem::setState(std::int32_t s) {
    const std::int32_t previous = state_;
    state_ = s;
    update();
    return previous;
}

std::int32_t QVWidgetToolBarItem::resetState() {
    if (state_ == Normal) return Normal;
    return setState(Normal);
}

const QPixmap& QVWidgetToolBarItem::stateImage() const {
    switch (state_) {
        case Pressed:
            return img_Press_;
        case Hot:
            return img_Hot_;
        case Normal:
            return img_Normal_;
        default:
            return img_Disable_;
    }
}

// Zero and negative counts give the empty text, which paintEvent() takes as no badge. With a
// notice rectangle of {36, 26, 24, 24}, a count of 5 gives "5" at size 14 in {36, 33, 24, 16}; 42
// gives size 12 in {36, 32, 24, 14}, and 100 gives "99+" in that same smaller rectangle.
QVWidgetToolBarItem::Badge QVWidgetToolBarItem::badge() const {
    Badge b;
    if (int_Notice_ <= 0) return b;
    const Rect& r = rect_Notice_;
    if (int_Notice_ < 10) {
        b.text = std::to_string(int_Notice_);
        b.fontSize = 14;
        b.textRect = Rect{r.x, r.y + 7, r.width, r.height - 8};
    } else {
        b.text = int_Notice_ < 100 ? std::to_string(int_Notice_) : "99+";
        b.fontSize = 12;
        b.textRect = Rect{r.x, r.y + 6, r.width, r.height - 10};
    }
    return b;
}

Rect QVWidgetToolBarItem::captionRect() const {
    return Rect{0, double(int_TextMargin_), double(width()), double(int_TextHeight_)};
}

void QVWidgetToolBarItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QPixmap& img = stateImage();
    if (!img.isNull()) p.drawPixmap(rect(), img);
    // The flip needs the item's height: in an item 50 high, the default caption strip, 5 to 20
    // above the bottom, is drawn from y 30 to 45.
    const double h = height();
    auto topDown = [h](const Rect& r) {
        const Rect t = platform::ui::toTopDown(r, h);
        return QRectF(t.x, t.y, t.width, t.height);
    };
    if (!str_Text_.empty()) {
        p.setPen(Qt::white);
        p.setFont(platform::ui::systemFont(12));
        p.drawText(topDown(captionRect()), Qt::AlignHCenter | Qt::AlignVCenter,
                   QString::fromStdString(str_Text_));
    }
    const Badge b = badge();
    if (!b.text.empty()) {
        if (!img_Notice_.isNull()) p.drawPixmap(topDown(rect_Notice_).toRect(), img_Notice_);
        p.setPen(Qt::white);
        p.setFont(platform::ui::systemFont(b.fontSize));
        p.drawText(topDown(b.textRect), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(b.text));
    }
}

void QVWidgetToolBarItem::mouseDown() {
    if (state_ != Disabled) setState(Pressed);
}

// The delegate hears of the click before the state returns to Normal. lock() keeps it alive for
// the call, and if it is already gone the click only resets the state.
void QVWidgetToolBarItem::mouseUp() {
    if (state_ == Disabled) return;
    if (auto d = delegate_.lock()) d->onToolBarItemChange(this);
    setState(Normal);
}

// A disabled item does not light up under the pointer either: it would
// otherwise leave state 0 and take clicks.
void QVWidgetToolBarItem::mouseEntered() {
    if (state_ != Disabled) setState(Hot);
}

void QVWidgetToolBarItem::mouseExited() {
    if (state_ != Disabled) setState(Normal);
}

void QVWidgetToolBarItem::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) mouseDown();
    e->accept();
}

void QVWidgetToolBarItem::mouseReleaseEvent(QMouseEvent* e) {
    // Only a release that finds the item still Pressed is a click; if mouseExited() has set Normal
    // in between, nothing is reported.
    if (e->button() == Qt::LeftButton && state_ == Pressed) mouseUp();
    e->accept();
}

void QVWidgetToolBarItem::enterEvent(QEnterEvent*) {
    mouseEntered();
}
void QVWidgetToolBarItem::leaveEvent(QEvent*) {
    mouseExited();
}

// --- bar -------------------------------------------------------------------------

QVWidgetToolBar::QVWidgetToolBar(QWidget* parent) : QWidget(parent) {
    platform::ui::setAutoresizingMask(this, platform::ui::kViewAllSizable);
}

QVWidgetToolBarItem* QVWidgetToolBar::addToolBarItem(std::int64_t width, std::int64_t height) {
    auto* item = new QVWidgetToolBarItem(this);
    item->resize(int(width), int(height));
    // The badge sits in the top right corner, which is the high y end in bottom-up terms: an item
    // of 60 by 50 gets {36, 26, 24, 24}.
    item->setRect_Notice(Rect{double(width - 24), double(height - 24), 24, 24});
    platform::ui::setFrame(item, Rect{0, 0, double(width), double(height)});
    // Keeps its distance to the left and bottom of the bar.
    platform::ui::setAutoresizingMask(item, platform::ui::kViewMaxXMargin | platform::ui::kViewMaxYMargin);
    addItem(item, false);
    return item;
}

QVWidgetToolBarSpaceItem* QVWidgetToolBar::addToolBarItemOfSpace(std::int64_t width, std::int64_t height) {
    auto* item = new QVWidgetToolBarSpaceItem(this);
    platform::ui::setFrame(item, getNewItemRect(width, height));
    addItem(item, true);
    return item;
}

QVWidgetToolBarSpaceItem* QVWidgetToolBar::addToolBarItemOfFliexSpace(std::int64_t width,
                                                                      std::int64_t height) {
    QVWidgetToolBarSpaceItem* item = addToolBarItemOfSpace(width, height);
    item->setBFliex(true);
    return item;
}

QVWidgetToolBarItemBase* QVWidgetToolBar::addItem(QVWidgetToolBarItemBase* item, bool) {
    if (!item) return nullptr;
    // Qt hides a widget that changes its parent, and a child added to a visible parent starts
    // hidden, hence the show() below.
    item->setParent(this);
    items_.push_back(item);
    item->show();
    return item;
}

Rect QVWidgetToolBar::getNewItemRect(std::int64_t width, std::int64_t height) const {
    double x = double(int_PaddingLeft_);
    if (!items_.empty()) {
        const Rect last = platform::ui::frame(items_.back());
        x = last.x + last.width + double(int_SpaceWidth_);
    }
    return Rect{x, double(int_PaddingBottom_), double(width), double(height)};
}

// Only the list entry goes; the widget stays a child of the bar. The list holds plain pointers, so
// an item must be taken out here before it is deleted, or the next layout would read a dead one.
std::int64_t QVWidgetToolBar::removeToolBarItem(QVWidgetToolBarItemBase* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return -1;
    items_.erase(it);
    return std::int64_t(items_.size());
}

void QVWidgetToolBar::setPadding(std::int64_t left, std::int64_t top, std::int64_t right,
                                 std::int64_t bottom) {
    int_PaddingLeft_ = left;
    int_PaddingTop_ = top;
    int_PaddingRight_ = right;
    int_PaddingBottom_ = bottom;
}

void QVWidgetToolBar::setBackgroundColor(const QColor& c) {
    backgroundColor_ = c;
    update();
}

void QVWidgetToolBar::setFrame(const Rect& r) {
    platform::ui::setFrame(this, r);
    // The resize event may have done this layout already, but a frame that only moves sends none
    // and a hidden bar gets its event later, so it is done here in any case.
    resetFliexSize(r);
    setItemFrame(r);
}

// Takes the spacing for each item, the widths of the fixed ones and the side padding off the bar's
// width, then divides the rest among the flexible spaces. With the default padding and spacing, a
// 400 wide bar holding two 60 wide buttons and one flexible space leaves 400 - 15 - 120 - 8 = 257.
// The result turns negative when the fixed items need more than there is; setItemFrame() treats
// that as 0.
void QVWidgetToolBar::resetFliexSize(const Rect& r) {
    std::int64_t remaining = std::int64_t(r.width);
    std::int64_t flexible = 0;
    for (QVWidgetToolBarItemBase* item : items_) {
        remaining -= int_SpaceWidth_;
        // A button item is a space item too and carries the flag, so the second cast below keeps
        // it at its own width. An item of neither type counts as fixed.
        auto* space = dynamic_cast<QVWidgetToolBarSpaceItem*>(item);
        if (space && space->bFliex() && !dynamic_cast<QVWidgetToolBarItem*>(item))
            ++flexible;
        else
            remaining = std::int64_t(double(remaining) - platform::ui::frame(item).width);
    }
    int_FliexSize_ = flexible == 0 ? 0 : (remaining - int_PaddingLeft_ - int_PaddingRight_) / flexible;
}

void QVWidgetToolBar::setItemFrame(const Rect&) {
    double x = double(int_PaddingLeft_);
    for (QVWidgetToolBarItemBase* item : items_) {
        Rect f = platform::ui::frame(item);
        auto* space = dynamic_cast<QVWidgetToolBarSpaceItem*>(item);
        if (space && space->bFliex() && !dynamic_cast<QVWidgetToolBarItem*>(item))
            f.width = double(std::max<std::int64_t>(0, int_FliexSize_));
        f.x = x;
        f.y = double(int_PaddingTop_);
        platform::ui::setFrame(item, f);
        x = double(std::int64_t(x + f.width) + int_SpaceWidth_);
    }
}

void QVWidgetToolBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A resize through the parent's autoresizing is a new frame too.
    const Rect r = platform::ui::bounds(this);
    resetFliexSize(r);
    setItemFrame(r);
}

void QVWidgetToolBar::paintEvent(QPaintEvent* e) {
    if (!backgroundColor_.isValid()) return;
    QPainter p(this);
    p.fillRect(e->rect(), backgroundColor_);
}

}  // namespace app::uiwidget
