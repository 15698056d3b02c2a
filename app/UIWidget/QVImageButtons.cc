/*
 * Draws image and text buttons from pictures and colours their owners supply. The setters for
 * these store them and ask for a repaint, and the paint handlers show what the current state calls
 * for. The four-state button works out its look at each paint, while the numbered-state button and
 * the plain image button keep a copy of the chosen picture that is renewed when the state changes.
 * The plain image button sends its action itself on entering the pressed state; the others leave
 * clicking to Qt.
 */
#include "app/UIWidget/QVImageButtons.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "platform/ui/Fonts.h"

namespace app::uiwidget {

namespace {

// One measurer serves all buttons. It is created on first use and never deleted, so it outlasts
// static destruction; while it is empty, measure() uses the real font.
QV4StateButton::WidthMeasurer& measurer() {
    static auto* m = new QV4StateButton::WidthMeasurer;
    return *m;
}

// Number of bytes of the first `chars` UTF-8 characters of `s`.
std::size_t utf8Prefix(const std::string& s, std::size_t chars) {
    // Each round takes one lead byte and then its continuation bytes (10xxxxxx), so a cut never
    // splits a character: for "éa" (C3 A9 61) and one character the result is 2.
    std::size_t i = 0;
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --chars;
    }
    return i;
}

std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    // Counts the bytes that are not continuation bytes, so "éa" gives 2 although it has three
    // bytes.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

void drawStretched(QPainter& p, const QRect& r, const QPixmap& img) {
    if (img.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(r, img);
}

}  // namespace

// --- QV4StateButton ----------------------------------------------------------

QV4StateButton::QV4StateButton(QWidget* parent, Origin origin) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setFont(platform::ui::systemFont(origin == Origin::Code ? 14 : 12));
    setCursor(Qt::ArrowCursor);
}

void QV4StateButton::setImages(const QPixmap& normal, const QPixmap& hot, const QPixmap& press,
                               const QPixmap& disable) {
    img_Normal_ = normal;
    img_Hot_ = hot;
    img_Press_ = press;
    img_Disable_ = disable;
    update();
}

void QV4StateButton::setTitleColor(const QColor& normal, const QColor& press) {
    if (normal.isValid()) color_Normal_ = normal;
    if (press.isValid()) color_Press_ = press;
    update();
}

void QV4StateButton::setWidthMeasurer(WidthMeasurer m) {
    measurer() = std::move(m);
}

double QV4StateButton::measure(const std::string& text, double points) {
    if (measurer()) return measurer()(text, points);
    return QFontMetricsF(platform::ui::systemFont(points)).horizontalAdvance(QString::fromStdString(text));
}

std::string QV4StateButton::shortenedTitle(const std::string& title, double boundsWidth) {
    // Both sides are cut to whole points before comparing: at width 100.9 the limit is 70, and a
    // title measuring 70.8 still fits.
    const auto limit = std::int64_t(boundsWidth - 30);
    if (std::int64_t(measure(title, 12)) <= limit) return title;
    // The longest head that still fits with its "..." (the title never
    // overflows, and a new title always replaces the old one).
    std::string best = "...";
    const std::size_t n = utf8Length(title);
    // Stops before n because the whole title has already failed. The first candidate that is too
    // wide ends the search, which relies on longer heads not measuring less.
    for (std::size_t k = 1; k < n; ++k) {
        std::string candidate = title.substr(0, utf8Prefix(title, k)) + "...";
        if (std::int64_t(measure(candidate, 12)) > limit) break;
        best = std::move(candidate);
    }
    return best;
}

void QV4StateButton::setTitle(const std::string& title) {
    realTitle_ = title;
    setText(QString::fromStdString(shortenedTitle(title, width())));
    setToolTip(QString::fromStdString(title));
    update();
}

void QV4StateButton::resizeEvent(QResizeEvent* e) {
    QAbstractButton::resizeEvent(e);
    // Starts from the full title, not the shown text, so a shortened title grows back when the
    // button widens.
    if (!realTitle_.empty()) setText(QString::fromStdString(shortenedTitle(realTitle_, width())));
}

void QV4StateButton::setMouseEnter(bool inside) {
    bMouseEnter_ = inside;
    update();
}

QV4StateButton::Look QV4StateButton::currentLook() const {
    // The order of the tests is the priority: a disabled button under the pointer shows its
    // disabled image, not the hot one.
    if (!isEnabled()) return Look::Disable;
    if (isDown()) return Look::Press;
    if (bMouseEnter_) return Look::Hot;
    return Look::Normal;
}

const QPixmap& QV4StateButton::imageFor(Look look) const {
    switch (look) {
        case Look::Disable:
            return img_Disable_;
        case Look::Press:
            return img_Press_;
        case Look::Hot:
            return img_Hot_;
        case Look::Normal:
            break;
    }
    return img_Normal_;
}

void QV4StateButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawStretched(p, rect(), imageFor(currentLook()));
    if (text().isEmpty()) return;
    p.setFont(font());
    // The title has only two colours, so the hot and disabled looks use the normal one.
    p.setPen(isDown() ? color_Press_ : color_Normal_);
    p.drawText(rect(), Qt::AlignCenter, text());
}

void QV4StateButton::enterEvent(QEnterEvent* e) {
    setMouseEnter(true);
    QAbstractButton::enterEvent(e);
}

void QV4StateButton::leaveEvent(QEvent* e) {
    setMouseEnter(false);
    QAbstractButton::leaveEvent(e);
}

// --- QVImageStateButton ------------------------------------------------------

QVImageStateButton::QVImageStateButton(QWidget* parent) : QAbstractButton(parent) {}

std::int64_t QVImageStateButton::addStateImage(const QPixmap& image) {
    if (image.isNull()) return -1;
    // The first image ends up in the list twice: setDisableImage() fills index 0 and the push
    // below adds index 1, the image of state 1. The first call therefore returns 2, and the next
    // image lands at index 2.
    if (imgs_.empty()) setDisableImage(image);
    imgs_.push_back(image);
    // Filled only while no image is chosen, so later additions leave the shown picture alone.
    if (img_.isNull() && imgs_.size() > 1) img_ = imgs_[1];
    update();
    return std::int64_t(imgs_.size());
}

std::int64_t QVImageStateButton::setDisableImage(const QPixmap& image) {
    if (image.isNull()) return -1;
    // Index 0 is reserved for the disabled image and is created here if the list is still empty;
    // img_Disable_ is kept equal to it.
    if (imgs_.empty())
        imgs_.push_back(image);
    else
        imgs_[0] = image;
    img_Disable_ = image;
    update();
    return 0;
}

std::int64_t QVImageStateButton::setStateImage(std::int64_t n, const QPixmap& image) {
    // With 3 images, n from 0 to 2 replaces and 3 appends. A negative or larger n, or an empty
    // list, goes to addStateImage(), whose result is a count and not n.
    if (!imgs_.empty() && n >= 0 && std::uint64_t(n) <= imgs_.size()) {
        if (image.isNull()) return -1;
        if (std::uint64_t(n) == imgs_.size())
            imgs_.push_back(image);
        else
            imgs_[std::size_t(n)] = image;
        // The copies used for drawing must follow the list, or the old picture would stay on
        // screen until the next change of state.
        if (n == 0) img_Disable_ = image;
        if (n == int_State_) img_ = image;
        update();
        return n;
    }
    return addStateImage(image);
}

std::int64_t QVImageStateButton::setButtonState(std::int64_t n) {
    if (imgs_.empty()) return -1;
    // A state past the highest one wraps to 1: with a type of 2, asking for 3 gives 1. Anything
    // below 1 is stored as 0, the disabled state.
    const std::int64_t next = n <= stateButtonType_ ? n : 1;
    // Returns the number asked for, not the stored state: with type 1 in state 1, asking for 5
    // returns 5.
    if (next == int_State_) return n;
    const std::int64_t previous = int_State_;
    int_State_ = next < 1 ? 0 : next;
    cellEnabled_ = int_State_ >= 1;
    // Named with its class because this class's own setEnabled() calls back into setButtonState().
    QAbstractButton::setEnabled(cellEnabled_);
    // A state without an image of its own keeps the image it had.
    if (std::uint64_t(int_State_) < imgs_.size()) img_ = imgs_[std::size_t(int_State_)];
    update();
    return previous;
}

void QVImageStateButton::setEnabled(bool enabled) {
    setButtonState(enabled ? 1 : -1);
    // Without images setButtonState() returns before touching the state, so state 1 is set here by
    // hand.
    if (enabled && imgs_.empty()) int_State_ = 1;
    QAbstractButton::setEnabled(enabled);
}

const QPixmap& QVImageStateButton::shownImage() const {
    return cellEnabled_ ? img_ : img_Disable_;
}

void QVImageStateButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawStretched(p, rect(), shownImage());
}

// --- QVImageButton -----------------------------------------------------------

QVImageButton::QVImageButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
}

void QVImageButton::setImage(const QPixmap& normal, const QPixmap& hot, const QPixmap& press,
                             const QPixmap& disable) {
    if (!normal.isNull()) img_Normal_ = normal;
    if (!hot.isNull()) img_Hot_ = hot;
    if (!press.isNull()) img_Press_ = press;
    if (!disable.isNull()) img_Disable_ = disable;
    shown_ = img_Normal_;
    update();
}

void QVImageButton::setState(std::int32_t s) {
    // Setting the same state again does nothing, so one press sends one action; another needs a
    // different state in between.
    if (s == state_) return;
    state_ = s;
    // A value outside the four states shows the normal image.
    shown_ = s == Press ? img_Press_ : s == Hot ? img_Hot_ : s == Disable ? img_Disable_ : img_Normal_;
    if (s == Press) sendClickedAction();
    update();
}

void QVImageButton::setBEnable(bool enable) {
    setState(enable ? Normal : Disable);
}

void QVImageButton::setText(const std::string& t) {
    text_ = t;
    update();
}

QColor QVImageButton::setTextColor(const QColor& c) {
    QColor previous = textColor_;
    textColor_ = c;
    update();
    return previous;
}

void QVImageButton::setTextSize(std::int64_t size) {
    textSize_ = size;
    update();
}

void QVImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawStretched(p, rect(), shown_);
}

// A disabled button stays disabled under the pointer and ignores presses.
void QVImageButton::enterEvent(QEnterEvent* e) {
    if (state_ != Disable) setState(Hot);
    QWidget::enterEvent(e);
}

void QVImageButton::leaveEvent(QEvent* e) {
    if (state_ != Disable) setState(Normal);
    QWidget::leaveEvent(e);
}

void QVImageButton::mousePressEvent(QMouseEvent* e) {
    // The action goes out from setState() here, on the press itself, so moving off the button
    // before release does not cancel it.
    if (state_ != Disable && e->button() == Qt::LeftButton) setState(Press);
    e->accept();
}

void QVImageButton::mouseReleaseEvent(QMouseEvent* e) {
    // Goes back to normal even with the pointer still over the button; the hot image returns with
    // the next enter event. The test keeps a button disabled during the press from being enabled
    // by the release.
    if (state_ == Press) setState(Normal);
    e->accept();
}

// --- QVTextButton --------------------------------------------------------------

QVTextButton::QVTextButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(platform::ui::systemFont(13));
    setCursor(Qt::PointingHandCursor);
}

void QVTextButton::setTitleColor(const QColor& normal, const QColor& press) {
    if (normal.isValid()) color_Normal_ = normal;
    if (press.isValid()) color_Press_ = press;
    update();
}

QColor QVTextButton::currentTitleColor() const {
    // Read at each paint, so the colour follows the pressed state without a stored copy.
    return isDown() ? color_Press_ : color_Normal_;
}

void QVTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(currentTitleColor());
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace app::uiwidget
