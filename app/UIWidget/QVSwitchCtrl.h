// A row of mutually exclusive items drawn from images with a text on top;
// one at a time is active (the login window's two modes, the participant
// list's three tables). Geometry is bottom-up. Main thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace app::uiwidget {

class QVSwitchButtonItem;

class QVSwitchButtonItemDelegate {
public:
    virtual ~QVSwitchButtonItemDelegate() = default;
    virtual void onItemChange(QVSwitchButtonItem* item) = 0;
};

class QVSwitchCtrlDelegate {
public:
    virtual ~QVSwitchCtrlDelegate() = default;
    virtual void onActive(std::int64_t index) = 0;
};

class QVSwitchButtonItem : public QWidget {
public:
    enum State : std::int32_t { Normal = 0, Hot = 1, Active = 2 };
    explicit QVSwitchButtonItem(QWidget* parent = nullptr);

    void setText(const std::string& t);
    const std::string& text() const { return text_; }
    void setTextColor(const QColor& normal, const QColor& active);
    void setImage(const QPixmap& normal, const QPixmap& hot, const QPixmap& active);
    // Entering Active tells the owner.
    void setState(std::int32_t s);
    std::int32_t state() const { return state_; }
    void reset();
    void setTextSize(std::int64_t size) { textSize_ = size; }
    std::int64_t textSize() const { return textSize_; }
    void setBTextAbsolutePostion(bool v) { bTextAbsolutePostion_ = v; }
    void setTextMarginLeftTop(platform::ui::Point p) { textMarginLeftTop_ = p; }
    void setTextMarginRightBottom(platform::ui::Point p) { textMarginRightBottom_ = p; }
    void setItemDelegate(QVSwitchButtonItemDelegate* d) { itemDelegate_ = d; }

    // The image of the current state and where the text goes (bottom-up).
    const QPixmap& stateImage() const;
    platform::ui::Rect textRect() const;

    void mouseDown();
    void mouseEntered();
    void mouseExited();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    std::int32_t state_ = Normal;
    bool bTextAbsolutePostion_ = false;
    std::string text_;
    QColor textColor_{Qt::white};
    QColor textActiveColor_{128, 128, 128};
    std::int64_t textSize_ = 13;
    QPixmap img_normal_, img_hot_, img_active_;
    QVSwitchButtonItemDelegate* itemDelegate_ = nullptr;  // the control that owns the item
    platform::ui::Point textMarginLeftTop_, textMarginRightBottom_;
};

class QVSwitchCtrl : public QWidget, public QVSwitchButtonItemDelegate {
public:
    explicit QVSwitchCtrl(QWidget* parent = nullptr);

    // nullptr for width 0.
    QVSwitchButtonItem* addItem(std::int64_t width);
    void setTitle(std::int64_t index, const std::string& title);
    void setActive(std::int64_t index);
    std::int64_t ActiveIndex() const { return int_ActiveIndex_; }
    void setCtrlDelegate(std::weak_ptr<QVSwitchCtrlDelegate> d) { delegate_ = std::move(d); }
    void onItemChange(QVSwitchButtonItem* item) override;
    const std::vector<QVSwitchButtonItem*>& items() const { return items_; }

    void setSpaceColor(const QColor& c) {
        spaceColor_ = c;
        update();
    }
    void setBgColor(const QColor& c) {
        bgColor_ = c;
        update();
    }
    // The separators between items (bottom-up).
    std::vector<platform::ui::Rect> separatorRects() const;

    // Paddings and spacing (0 unless an owner sets them before adding items).
    std::int64_t padding_left = 0, padding_top = 0, padding_right = 0, padding_bottom = 0, spaceWidth = 0;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor spaceColor_{0, 0, 255};
    QColor bgColor_{Qt::white};
    std::vector<QVSwitchButtonItem*> items_;
    std::weak_ptr<QVSwitchCtrlDelegate> delegate_;
    std::int64_t int_ActiveIndex_ = 0;
};

}  // namespace app::uiwidget
