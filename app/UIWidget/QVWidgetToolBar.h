// The tool bar of the meeting window: fixed items laid out from the left
// with a fixed spacing, flexible spaces sharing what the fixed items leave,
// each button item drawn from four state images with a caption and a notice
// badge. All geometry is bottom-up (platform/ui/Geometry.h). Main thread only.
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

class QVWidgetToolBarItem;

class QVWidgetToolBarItemDelegate {
public:
    virtual ~QVWidgetToolBarItemDelegate() = default;
    // The item was clicked; the answer is not used.
    virtual bool onToolBarItemChange(QVWidgetToolBarItem* item) = 0;
};

class QVWidgetToolBarItemBase : public QWidget {
public:
    explicit QVWidgetToolBarItemBase(QWidget* parent = nullptr) : QWidget(parent) {}
    bool enable() const { return enable_; }
    virtual void setEnable(bool e) { enable_ = e; }

private:
    bool enable_ = true;
};

class QVWidgetToolBarSpaceItem : public QVWidgetToolBarItemBase {
public:
    explicit QVWidgetToolBarSpaceItem(QWidget* parent = nullptr) : QVWidgetToolBarItemBase(parent) {}
    // A flexible space gets its width from the bar (and all six autoresizing
    // flags).
    void setBFliex(bool flexible);
    bool bFliex() const { return bFliex_; }
    void setRealSize(platform::ui::Size s) { realSize_ = s; }
    platform::ui::Size realSize() const { return realSize_; }

private:
    bool bFliex_ = false;
    platform::ui::Size realSize_;
};

class QVWidgetToolBarItem : public QVWidgetToolBarSpaceItem {
public:
    enum State : std::int32_t { Disabled = 0, Normal = 1, Hot = 2, Pressed = 3 };
    explicit QVWidgetToolBarItem(QWidget* parent = nullptr);

    void setItemImages(const QPixmap& normal, const QPixmap& hot, const QPixmap& press,
                       const QPixmap& disable);
    void setText(const std::string& text);
    const std::string& str_Text() const { return str_Text_; }
    void setEnable(bool e) override;
    // The previous state.
    std::int32_t setState(std::int32_t state);
    std::int32_t resetState();
    std::int32_t state() const { return state_; }

    void setInt_Notice(std::int64_t n) { int_Notice_ = n; }
    std::int64_t int_Notice() const { return int_Notice_; }
    void setImg_Notice(const QPixmap& img) { img_Notice_ = img; }
    void setRect_Notice(const platform::ui::Rect& r) { rect_Notice_ = r; }
    const platform::ui::Rect& rect_Notice() const { return rect_Notice_; }
    void setInt_TextMargin(std::int64_t m) { int_TextMargin_ = m; }
    void setInt_TextHeight(std::int64_t h) { int_TextHeight_ = h; }
    void setTextMarginType(std::int32_t t) { textMarginType_ = t; }
    std::int32_t textMarginType() const { return textMarginType_; }
    void setToolBarItemDelegate(std::weak_ptr<QVWidgetToolBarItemDelegate> d) { delegate_ = std::move(d); }

    // The image of the current state.
    const QPixmap& stateImage() const;
    // The badge for the current count: its text ("" for none), font size and
    // rectangle (bottom-up in the item).
    struct Badge {
        std::string text;
        double fontSize = 0;
        platform::ui::Rect textRect;
    };
    Badge badge() const;
    // The caption's strip (bottom-up).
    platform::ui::Rect captionRect() const;

    // What the mouse does (public so that owners with tracking of their own,
    // and tests, can drive it).
    void mouseDown();
    void mouseUp();
    void mouseEntered();
    void mouseExited();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    std::int32_t textMarginType_ = 3;
    std::int32_t state_ = Normal;
    QPixmap img_Notice_;
    QPixmap img_Disable_, img_Normal_, img_Hot_, img_Press_;
    std::int64_t int_TextMargin_ = 5;
    std::int64_t int_TextHeight_ = 15;
    std::string str_Text_;
    std::int64_t int_Notice_ = 0;
    std::weak_ptr<QVWidgetToolBarItemDelegate> delegate_;
    platform::ui::Rect rect_Notice_;
};

class QVWidgetToolBar : public QWidget {
public:
    explicit QVWidgetToolBar(QWidget* parent = nullptr);

    QVWidgetToolBarItem* addToolBarItem(std::int64_t width, std::int64_t height);
    QVWidgetToolBarSpaceItem* addToolBarItemOfSpace(std::int64_t width, std::int64_t height);
    QVWidgetToolBarSpaceItem* addToolBarItemOfFliexSpace(std::int64_t width, std::int64_t height);
    QVWidgetToolBarItemBase* addItem(QVWidgetToolBarItemBase* item, bool bSpace);
    platform::ui::Rect getNewItemRect(std::int64_t width, std::int64_t height) const;
    // Items left, or -1 when the item is not in the bar.
    std::int64_t removeToolBarItem(QVWidgetToolBarItemBase* item);
    void setPadding(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
    void setBackgroundColor(const QColor& c);
    const QColor& backgroundColor() const { return backgroundColor_; }
    const std::vector<QVWidgetToolBarItemBase*>& items() const { return items_; }
    std::int64_t int_FliexSize() const { return int_FliexSize_; }
    std::int64_t int_SpaceWidth() const { return int_SpaceWidth_; }

    // Sets the frame (bottom-up in the parent) and lays the items out for it.
    void setFrame(const platform::ui::Rect& r);
    void resetFliexSize(const platform::ui::Rect& r);
    void setItemFrame(const platform::ui::Rect& r);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::int64_t int_PaddingLeft_ = 4, int_PaddingTop_ = 0, int_PaddingRight_ = 4, int_PaddingBottom_ = 0;
    std::int64_t int_SpaceWidth_ = 5;
    QColor backgroundColor_;
    std::vector<QVWidgetToolBarItemBase*> items_;
    std::int64_t int_FliexSize_ = 0;
};

}  // namespace app::uiwidget
