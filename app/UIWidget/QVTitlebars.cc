/*
 * Paints the branded strips at the top of the client's windows and builds the windows that hold
 * them. A strip paints itself from the colour or image its setters stored, and those setters
 * schedule a repaint. Frames here are bottom-up, so a bar at the top has y = height - 22 and its
 * place depends on the window's height. QVWindow builds its title in the constructor and leaves
 * the content view to a later call, while the QVTitlebarWindowBase family receives a finished bar
 * and puts it back in place on each resize.
 */
#include "app/UIWidget/QVTitlebars.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "app/UIWidget/QVImageButtons.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ViewGeometry.h"

namespace app::uiwidget {

using platform::ui::Rect;

namespace {

// Square bottom corners, the two top ones rounded with radius 4.
QPainterPath topRoundedPath(const QRectF& r) {
    constexpr double radius = 4;
    QPainterPath path;
    // Runs clockwise from the bottom left. For a 100 x 22 rectangle at 0,0 the line climbs to (0,
    // 4), the arc in the 8 x 8 box turns to (4, 0), and the right side mirrors it. A start angle
    // of 180 is the box's left edge, and the sweep of -90 is clockwise.
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

struct TitleButtonImages {
    // Index 0 to 3 follows the states array below: normal, hot, press, disable. The buttons are
    // given the pixmaps by these indices, so the two orders must stay the same.
    QPixmap close[4], min[4], full[4];
};

// Loaded once for every title view.
const TitleButtonImages& titleButtonImages() {
    // Built on the first call rather than at program start, because a QPixmap needs the
    // application object to exist.
    static const TitleButtonImages images = [] {
        TitleButtonImages t;
        const char* states[] = {"normal", "hot", "press", "disable"};
        for (int i = 0; i < 4; ++i) {
            t.close[i] = platform::ui::imageNamed(std::string("img-titlebar-close-") + states[i]);
            t.min[i] = platform::ui::imageNamed(std::string("img-titlebar-min-") + states[i]);
            t.full[i] = platform::ui::imageNamed(std::string("img-fullscreen-close-") + states[i]);
        }
        return t;
    }();
    return images;
}

}  // namespace

void drawTitleText(QPainter& p, const QString& text, const QRectF& rect) {
    if (text.isEmpty()) return;
    const QFont font = platform::ui::helveticaFont(12);
    p.setFont(font);
    p.setPen(Qt::white);
    // Measured with the same font that draws, otherwise the cut would not match the width. The
    // painter keeps this font and the white pen afterwards, so a caller drawing more must set its
    // own.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, Qt::AlignCenter, shown);
}

// --- QVWindowTitle ----------------------------------------------------------

QVWindowTitle::QVWindowTitle(QWidget* parent) : QWidget(parent) {
    const TitleButtonImages& img = titleButtonImages();
    // Each button is a child of the strip, which therefore deletes it.
    auto make = [this](const QPixmap* set) {
        auto* b = new QV4StateButton(this);
        b->resize(12, 12);
        b->setImages(set[0], set[1], set[2], set[3]);
        return b;
    };
    btn_Closed_ = make(img.close);
    btn_Min_ = make(img.min);
    btn_FullScreen_ = make(img.full);
    btn_Closed_->setObjectName("btn_Closed");
    btn_Min_->setObjectName("btn_Min");
    btn_FullScreen_->setObjectName("btn_FullScreen");
    // The buttons act on the window they stand in; a close here is the
    // user's, so the controller's close rules apply.
    connect(btn_Closed_, &QAbstractButton::clicked, this, [this] { window()->close(); });
    connect(btn_Min_, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(btn_FullScreen_, &QAbstractButton::clicked, this,
            [this] { window()->isFullScreen() ? window()->showNormal() : window()->showFullScreen(); });
    // The colour lies under the image: it shows where the image is transparent, or over the whole
    // strip when the image is null.
    color_Background_ = QColor(0, 0, 255);
    img_Background_ = platform::ui::imageNamed("img-login-titlebar");
    // Needs the three buttons created above. Later calls come from resizeEvent.
    layoutButtons();
}

void QVWindowTitle::layoutButtons() {
    const double h = height();
    // The top margin is taken from the height because y counts from the bottom: in a strip 22
    // high, y = 22 - 5 - 12 = 5. Each step to the right is 12 + 8 = 20.
    const double y = h - double(int_MarginTop_) - size_BtnSize_.height;
    double x = double(int_MarginLeft_);
    for (QV4StateButton* b : {btn_Closed_, btn_Min_, btn_FullScreen_}) {
        platform::ui::setFrame(b, Rect{x, y, size_BtnSize_.width, size_BtnSize_.height});
        x += size_BtnSize_.width + double(int_BtnSpace_);
    }
}

void QVWindowTitle::setImg_Background(const QPixmap& img) {
    // A null pixmap switches the image layer off in paintEvent; an invalid colour does the same
    // for the colour layer.
    img_Background_ = img;
    update();
}

void QVWindowTitle::setColor_Background(const QColor& c) {
    color_Background_ = c;
    update();
}

void QVWindowTitle::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The bottom-up y depends on the height, so the buttons must be placed again or they would
    // leave the top margin.
    layoutButtons();
}

void QVWindowTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Colour, image and text are painted in this order, each over the one before.
    if (color_Background_.isValid()) p.fillPath(topRoundedPath(rect()), color_Background_);
    if (!img_Background_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), img_Background_);
    }
    // The title is read from the window at paint time; the strip holds no copy.
    drawTitleText(p, window()->windowTitle(), rect());
}

// --- QVWindow ------------------------------------------------------------------

QVWindow::QVWindow(QWidget* parent) : QWidget(parent) {
    buildCustomTitleBar();
}

void QVWindow::buildCustomTitleBar() {
    // A second call would make the window grow by another 22.
    if (view_Title_) return;
    int_Titlebar_Height_ = 22;
    // Grows first, so that the frame below is computed from the new height: a window 300 high
    // becomes 322 and the title takes y 300 to 322, leaving the old area free under it.
    resize(width(), height() + int(int_Titlebar_Height_));
    view_Title_ = new QVWindowTitle(this);
    view_Title_->setObjectName("view_Title");
    platform::ui::setFrame(view_Title_, Rect{0, double(height() - int_Titlebar_Height_), double(width()),
                                             double(int_Titlebar_Height_)});
    // The width follows the window and the space below the strip takes up height changes, which
    // keeps the strip at the top.
    platform::ui::setAutoresizingMask(view_Title_,
                                      platform::ui::kViewWidthSizable | platform::ui::kViewMinYMargin);
    view_Title_->update();
}

void QVWindow::buildCustomContenView() {
    // There is one content view; a repeated call gathers no children added since the first.
    if (view_Content_) return;
    view_Content_ = new QWidget(this);
    view_Content_->setObjectName("view_Content");
    platform::ui::setFrame(view_Content_,
                           Rect{0, 0, double(width()), double(height() - int_Titlebar_Height_)});
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // The content view cannot become its own child, the title stays above it, and dialogs and
        // other top-level children stay with the window.
        if (!w || w == view_Content_ || w == view_Title_ || w->isWindow()) continue;
        // setParent hides a widget, hence the show that follows.
        w->setParent(view_Content_);
        w->show();
    }
    platform::ui::setAutoresizingMask(view_Content_, platform::ui::kViewAllSizable);
    // A child created after its parent is visible stays hidden until it is shown.
    view_Content_->show();
}

// --- bars ------------------------------------------------------------------------

QVColorTitlebar::QVColorTitlebar(QWidget* parent) : QWidget(parent) {}

void QVColorTitlebar::setBackgroundColor(const QColor& c) {
    backgroundColor_ = c;
    update();
}

void QVColorTitlebar::paintEvent(QPaintEvent*) {
    // Without a valid colour nothing is painted and the window behind shows through.
    if (!backgroundColor_.isValid()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(topRoundedPath(rect()), backgroundColor_);
}

QVImageTitlebar::QVImageTitlebar(QWidget* parent) : QWidget(parent) {}

void QVImageTitlebar::setBackgroundImag(const QPixmap& img) {
    backgroundImg_ = img;
    update();
}

void QVImageTitlebar::drawString(QPainter& p, const std::string& text, const Rect& r) {
    // In bottom-up coordinates y - 4 moves the text down. In a bar 22 high, {0, 0, 100, 22}
    // becomes {20, -4, 100, 22}, which is y = 4 once turned top-down. The bar's height is used for
    // the turn, so the painter must work in the bar's coordinates.
    const Rect moved{r.x + 20, r.y - 4, r.width, r.height};
    const Rect td = platform::ui::toTopDown(moved, height());
    drawTitleText(p, QString::fromStdString(text), QRectF(td.x, td.y, td.width, td.height));
}

void QVImageTitlebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!backgroundImg_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), backgroundImg_);
    }
}

// --- title-bar windows -------------------------------------------------------

QVTitlebarWindowBase::QVTitlebarWindowBase(QWidget* parent, QWidget* bar) : QWidget(parent), titlebar_(bar) {
    // The subclasses create the bar without a parent; from here the window owns it.
    bar->setParent(this);
    bar->setObjectName("titlebarView");
    // The palette's Window colour is painted only with auto fill on, so both settings are needed
    // for the white background.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    placeBar();
    platform::ui::setAutoresizingMask(bar, platform::ui::kViewWidthSizable | platform::ui::kViewMinYMargin);
}

void QVTitlebarWindowBase::placeBar() {
    // In a window 300 high the bar gets y = 278, its upper edge at the window's top.
    platform::ui::setFrame(
        titlebar_, Rect{0, double(height() - kTitlebarHeight), double(width()), double(kTitlebarHeight)});
}

void QVTitlebarWindowBase::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The bar hangs from the top edge whatever the autoresizing did with it.
    placeBar();
    // Children added after the bar would otherwise cover it.
    titlebar_->raise();
}

void QVTitlebarWindowBase::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
}

// The bars do not handle presses, so a press on them arrives here too. windowHandle() is null
// while the widget has no native window of its own, for instance when embedded as a plain child,
// and then no move starts.
void QVTitlebarWindowBase::mousePressEvent(QMouseEvent* e) {
    // Movable by its background: a press that no child took starts a move.
    if (e->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QWidget::mousePressEvent(e);
}

// Passing a QVColorTitlebar here is what makes the static_cast in titlebarView() valid; the image
// variant below relies on the same pairing.
QVWndColorTitlebarBase::QVWndColorTitlebarBase(QWidget* parent)
    : QVTitlebarWindowBase(parent, new QVColorTitlebar) {
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void QVWndColorTitlebarBase::setTitlebarColor(const QColor& c) {
    titlebarView()->setBackgroundColor(c);
}

QVWndImageTitlebarBase::QVWndImageTitlebarBase(QWidget* parent)
    : QVTitlebarWindowBase(parent, new QVImageTitlebar) {}

void QVWndImageTitlebarBase::setTitlebarImage(const QPixmap& img) {
    titlebarView()->setBackgroundImag(img);
}

QVWndDefualWindow::QVWndDefualWindow(QWidget* parent) : QVWndColorTitlebarBase(parent) {
    // In 8-bit channels this is 16, 126, 211, opaque.
    setTitlebarColor(QColor::fromRgbF(0.06274509803921569, 0.49411764705882355, 0.8274509803921568, 1.0));
}

}  // namespace app::uiwidget
