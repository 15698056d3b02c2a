// A horizontal strip of tab-like items of their own widths, one selected.
// When they do not all fit, the selected item and as many neighbours as fit
// are shown (those to its right first) and the rest are hidden; moving the
// selection left or right moves the visible run with it. Items are
// QVWidgetButtonArrayItem subclasses that draw themselves; the bar gives
// them ids 1, 2, 3, ... (never reused). Geometry is bottom-up. Main thread
// only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace app::uiwidget {

class QVWidgetButtonArrayItem;

// What items tell their bar.
class QVWidghtButtonArrayItemDelegate {
public:
    virtual ~QVWidghtButtonArrayItemDelegate() = default;
    virtual bool onItemClicked(QVWidgetButtonArrayItem* item) = 0;
    virtual bool onItemClosed(QVWidgetButtonArrayItem* item) = 0;
};

// What the bar tells its owner.
class QVWidghtButtonArrayBarDelegate {
public:
    virtual ~QVWidghtButtonArrayBarDelegate() = default;
    virtual bool onTabItemWillChanged(QVWidgetButtonArrayItem* item) = 0;
    virtual void onTabItemDidChanged(std::int64_t newID, std::int64_t previousID) = 0;
    virtual bool onTabItemWillClosed(QVWidgetButtonArrayItem* item) = 0;
    virtual void onTabItemDidClosed(std::int64_t itemID) = 0;
};

class QVWidgetButtonArrayItem : public QWidget {
public:
    explicit QVWidgetButtonArrayItem(QWidget* parent = nullptr) : QWidget(parent) {}

    // Hooks: stops / becomes the selected item; an owner's operation code.
    virtual void onNormalState() {}
    virtual void onChangedState() {}
    virtual void customOperate(std::uint64_t) {}
    virtual void setEnable(bool e) { enable_ = e; }
    bool enable() const { return enable_; }

    bool isAllwaysShow() const { return isAllwaysShow_; }
    void setIsAllwaysShow(bool v) { isAllwaysShow_ = v; }
    std::int64_t itemID() const { return itemID_; }
    void setItemID(std::int64_t id) { itemID_ = id; }
    std::int64_t userData() const { return userData_; }
    void setUserData(std::int64_t v) { userData_ = v; }
    QVWidghtButtonArrayItemDelegate* delegate_Item() const { return delegate_Item_; }
    void setDelegate_Item(QVWidghtButtonArrayItemDelegate* d) { delegate_Item_ = d; }

private:
    bool isAllwaysShow_ = false;
    bool enable_ = true;
    std::int64_t itemID_ = 0;
    std::int64_t userData_ = 0;
    QVWidghtButtonArrayItemDelegate* delegate_Item_ = nullptr;  // the bar, which owns the item
};

class QVWidgetButtonArrayBar : public QWidget, public QVWidghtButtonArrayItemDelegate {
public:
    static constexpr std::int64_t kNotFound = std::numeric_limits<std::int64_t>::max();

    explicit QVWidgetButtonArrayBar(QWidget* parent = nullptr);
    void initLayoutData();

    bool addButtonItem(QVWidgetButtonArrayItem* item);
    void removeButtonItemByID(std::int64_t id);
    void removeButtonItemByUserData(std::int64_t userData);
    bool changeButtonItem(QVWidgetButtonArrayItem* item);
    bool changeButtonItemByID(std::int64_t id);
    bool changeButtonItemByUserData(std::uint64_t userData);
    QVWidgetButtonArrayItem* getSelectItem() const { return selectItem_; }
    QVWidgetButtonArrayItem* getLastItem() const;
    std::int64_t selectIndex() const;
    QVWidgetButtonArrayItem* canChangeLeft() const;
    QVWidgetButtonArrayItem* canChangeRight() const;
    bool changeLeftItem();
    bool changeRightItem();

    bool onItemClicked(QVWidgetButtonArrayItem* item) override;
    bool onItemClosed(QVWidgetButtonArrayItem* item) override;

    void setEnable(bool e);
    void loopOperateItems(std::uint64_t code);
    // -1 keeps a value.
    void reloadLayout(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, std::int64_t s);

    // Sets the frame (bottom-up) and re-lays the items for a new width.
    void setFrame(const platform::ui::Rect& r);
    void reloadUI(std::int32_t mode);
    bool resetItemVisiable(QVWidgetButtonArrayItem* selected);
    void resetItemFrame(QVWidgetButtonArrayItem* selected);

    std::int64_t getAllLeftItemWidth(std::int64_t n, bool hidden) const;
    std::int64_t getAllRightItemWidth(std::int64_t n, bool hidden) const;
    std::int32_t isCanHiddenItemOnIndex(std::int64_t n) const;
    std::int32_t isCanShowItemOnIndex(std::int64_t n) const;
    QVWidgetButtonArrayItem* findFirstItemOnIndexItemLeft(QVWidgetButtonArrayItem* s, bool findHide) const;
    QVWidgetButtonArrayItem* findFirstItemOnIndexItemRigth(QVWidgetButtonArrayItem* s, bool findHide) const;
    QVWidgetButtonArrayItem* findLastItemOnIndexItemLeft(QVWidgetButtonArrayItem* s, bool findHide) const;
    QVWidgetButtonArrayItem* findLastItemOnIndexItemRigth(QVWidgetButtonArrayItem* s, bool findHide) const;
    QVWidgetButtonArrayItem* findLastNotHideItem() const;
    void hiddenItemOnLeft(QVWidgetButtonArrayItem* s);
    void hiddenItemOnRight(QVWidgetButtonArrayItem* s);
    void showItemOnLeft(QVWidgetButtonArrayItem* s);
    void showItemOnRight(QVWidgetButtonArrayItem* s);
    std::uint64_t getAllItemWidht() const;
    std::int64_t getAllShowingItemWidth() const;

    void setDelegate_TabBar(std::weak_ptr<QVWidghtButtonArrayBarDelegate> d) { delegate_ = std::move(d); }
    const std::vector<QVWidgetButtonArrayItem*>& array_Items() const { return items_; }
    std::int64_t int_PaddingLeft() const { return L_; }
    std::int64_t int_SpaceWidth() const { return S_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::int64_t indexOf(const QVWidgetButtonArrayItem* item) const;
    std::int64_t w(const QVWidgetButtonArrayItem* item) const { return item->width(); }
    bool hidden(const QVWidgetButtonArrayItem* item) const { return item->isHidden(); }
    void setHiddenFlag(QVWidgetButtonArrayItem* item, bool hide) { item->setHidden(hide); }
    std::int64_t W() const { return width(); }
    void removeAt(std::int64_t index);

    std::weak_ptr<QVWidghtButtonArrayBarDelegate> delegate_;
    std::int64_t L_ = 0, T_ = 0, R_ = 0, B_ = 0, S_ = 0;
    std::uint64_t int_ItemID_ = 0;
    std::vector<QVWidgetButtonArrayItem*> items_;
    QVWidgetButtonArrayItem* selectItem_ = nullptr;
    std::int64_t lastWidth_ = 0;  // the width the items were last laid out for
};

}  // namespace app::uiwidget
