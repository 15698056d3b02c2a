// The client's own title bars and the window classes that carry them.
//
// - QVWindowTitle: a drawn 22-point strip with close, minimise and full-screen
//   buttons (QV4StateButton) and the window's title, white, centred.
// - QVWindow: a window that puts a QVWindowTitle across its top.
// - QVColorTitlebar / QVImageTitlebar: a 22-point bar filled with a colour
//   (top corners rounded) or an image.
// - QVWndColorTitlebarBase / QVWndImageTitlebarBase: windows with such a bar
//   across the top that follows the window's width, and that move when
//   dragged by their background.
// - QVWndDefualWindow: the colour bar in the product's blue.
//
// The window manager keeps its own decorations, which carry the window's
// title; these bars are the branded strip inside the window and carry only
// their colour or image, so that no window shows its title twice. Main
// thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/ui/Geometry.h"

namespace app::uiwidget {

class QV4StateButton;

// Draws `text` centred, white, Helvetica 12, cut with an ellipsis at its end
// when it does not fit `rect` (top-down widget coordinates).
void drawTitleText(QPainter& painter, const QString& text, const QRectF& rect);

class QVWindowTitle : public QWidget {
public:
    explicit QVWindowTitle(QWidget* parent = nullptr);

    QV4StateButton* btn_Closed() const { return btn_Closed_; }
    QV4StateButton* btn_Min() const { return btn_Min_; }
    QV4StateButton* btn_FullScreen() const { return btn_FullScreen_; }

    void setImg_Background(const QPixmap& img);
    const QPixmap& img_Background() const { return img_Background_; }
    void setColor_Background(const QColor& c);
    const QColor& color_Background() const { return color_Background_; }
    // Stored only: the title is always drawn white.
    void setColor_Title(const QColor& c) { color_Title_ = c; }
    std::int64_t int_MarginLeft() const { return int_MarginLeft_; }
    std::int64_t int_MarginTop() const { return int_MarginTop_; }
    std::int64_t int_BtnSpace() const { return int_BtnSpace_; }
    platform::ui::Size size_BtnSize() const { return size_BtnSize_; }

    // Places the three buttons for the current size: y = h - 5 - 12, x = 10,
    // 30 and 50 (bottom-up).
    void layoutButtons();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QV4StateButton* btn_Closed_;
    QV4StateButton* btn_Min_;
    QV4StateButton* btn_FullScreen_;
    QPixmap img_Background_;
    QColor color_Background_;
    QColor color_Title_;
    std::int64_t int_MarginLeft_ = 10;
    std::int64_t int_MarginTop_ = 5;
    std::int64_t int_BtnSpace_ = 8;
    platform::ui::Size size_BtnSize_{12, 12};
};

class QVWindow : public QWidget {
public:
    explicit QVWindow(QWidget* parent = nullptr);

    // Adds the title view across the top (the window grows by its height).
    void buildCustomTitleBar();
    // Moves every child into one content view under the title.
    void buildCustomContenView();
    // Does nothing (kept for callers).
    void setWindowTitleHeight(long) {}

    QVWindowTitle* view_Title() const { return view_Title_; }
    QWidget* view_Content() const { return view_Content_; }
    std::int64_t int_Titlebar_Height() const { return int_Titlebar_Height_; }

private:
    QVWindowTitle* view_Title_ = nullptr;
    QWidget* view_Content_ = nullptr;
    std::int64_t int_Titlebar_Height_ = 0;
};

class QVColorTitlebar : public QWidget {
public:
    explicit QVColorTitlebar(QWidget* parent = nullptr);
    void setBackgroundColor(const QColor& c);
    const QColor& backgroundColor() const { return backgroundColor_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor backgroundColor_;
};

class QVImageTitlebar : public QWidget {
public:
    explicit QVImageTitlebar(QWidget* parent = nullptr);
    void setBackgroundImag(const QPixmap& img);
    const QPixmap& backgroundImg() const { return backgroundImg_; }
    // Draws `text` with the title look into `rect` (bottom-up in the bar),
    // its origin moved to (x + 20, y - 4).
    void drawString(QPainter& painter, const std::string& text, const platform::ui::Rect& rect);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap backgroundImg_;
};

// What the two title-bar windows share: the bar, its 22 points, dragging by
// the background.
class QVTitlebarWindowBase : public QWidget {
public:
    static constexpr int kTitlebarHeight = 22;
    QWidget* titlebar() const { return titlebar_; }

protected:
    QVTitlebarWindowBase(QWidget* parent, QWidget* bar);
    void mousePressEvent(QMouseEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeBar();
    QWidget* titlebar_;
};

class QVWndColorTitlebarBase : public QVTitlebarWindowBase {
public:
    explicit QVWndColorTitlebarBase(QWidget* parent = nullptr);
    void setTitlebarColor(const QColor& c);
    QVColorTitlebar* titlebarView() const { return static_cast<QVColorTitlebar*>(titlebar()); }
};

class QVWndImageTitlebarBase : public QVTitlebarWindowBase {
public:
    explicit QVWndImageTitlebarBase(QWidget* parent = nullptr);
    void setTitlebarImage(const QPixmap& img);
    QVImageTitlebar* titlebarView() const { return static_cast<QVImageTitlebar*>(titlebar()); }
};

class QVWndDefualWindow : public QVWndColorTitlebarBase {
public:
    explicit QVWndDefualWindow(QWidget* parent = nullptr);
};

}  // namespace app::uiwidget
