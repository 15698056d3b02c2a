// The busy indicator, the plain coloured view and the segmented control.
//
// QVLoading turns one image a further 15 degrees every 0.1 s while it runs
// (clockwise: the angle falls 345, 330, ... 15, 360). Its steps are timers
// from platform/ui/Timers.h, so tests step it by hand. Main thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QTabBar>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace platform::ui {
class Timer;
}

namespace app::uiwidget {

class QVLoading : public QWidget {
public:
    explicit QVLoading(QWidget* parent = nullptr);
    ~QVLoading() override;

    void startLoading();
    void stopLoading();
    // One step (the indicator schedules it itself).
    void changeAngle();
    void setLoadingImage(const QPixmap& img);
    // The image turned by the current angle; null without an image.
    QPixmap rotateImage() const;

    bool bAnimating() const { return bAnimating_; }
    std::int64_t angle() const { return angle_; }
    void setAngle(std::int64_t a) { angle_ = a; }
    std::int64_t subNumber() const { return subNumber_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void schedule();

    QPixmap img_;
    bool bAnimating_ = false;
    std::int64_t angle_ = 360;
    std::int64_t subNumber_ = 15;
    std::unique_ptr<platform::ui::Timer> timer_;
};

// A view filled with a colour; a click on it never drags its window.
class QVWidgetView : public QWidget {
public:
    explicit QVWidgetView(QWidget* parent = nullptr);
    void setBackgroundColor(const QColor& c);
    const QColor& backgroundColor() const { return backgroundColor_; }
    static bool mouseDownCanMoveWindow() { return false; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QColor backgroundColor_;
};

// A segmented control drawn as the platform draws one.
class QVSegmentedControl : public QTabBar {
public:
    explicit QVSegmentedControl(QWidget* parent = nullptr);
};

}  // namespace app::uiwidget
