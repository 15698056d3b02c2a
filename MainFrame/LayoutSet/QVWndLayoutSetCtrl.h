// The layout-set window: a grid of picture buttons for the layouts of the
// meeting window's centre area (standard, train, a split of 1 to 64 videos,
// picture in picture). Choosing one makes a new window state from the one
// in force and hands it to the meeting window; every state the meeting
// window applies marks its item here. Splits above the product's maximum
// are not offered: at a maximum of 16 their items go and the window gets
// shorter by a row; at another maximum they are disabled. Main thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"
#include "app/UIWidget/QVWindowController.h"

class QLabel;

namespace app::uiwidget {
class QVImageStateButton;
}

namespace mainframe {

class QVViewLayoutItemArea;

class QVViewLayoutItemDelegate {
public:
    virtual ~QVViewLayoutItemDelegate() = default;
    virtual void itemChange(QVViewLayoutItemArea* item) = 0;
};

class QVViewLayoutItemArea : public QWidget {
public:
    explicit QVViewLayoutItemArea(QWidget* parent = nullptr);

    void bandLayout(uint64_t mode, uint64_t split);
    void setIsChanged(bool changed);
    void btnAction();

    QLabel* imgView = nullptr;
    app::uiwidget::QVImageStateButton* imgBtn = nullptr;
    QLabel* label = nullptr;
    QVViewLayoutItemDelegate* itemChangeDelegate = nullptr;
    uint64_t mode = 0;
    uint64_t split = 0;
    bool b_IsChanged = false;

protected:
    void resizeEvent(QResizeEvent*) override;
};

class QVWndLayoutSetCtrl : public app::uiwidget::QVWindowController, public QVViewLayoutItemDelegate {
public:
    QVWndLayoutSetCtrl();

    void languageChanged() override;
    void onBeforShowWindow() override;
    void onAfterShowWindow() override;
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state);
    void itemChange(QVViewLayoutItemArea* item) override;

    QVViewLayoutItemArea *item_Standard = nullptr, *item_Train = nullptr, *item_1 = nullptr,
                         *item_2 = nullptr, *item_4 = nullptr, *item_6 = nullptr, *item_9 = nullptr,
                         *item_12 = nullptr, *item_16 = nullptr, *item_25 = nullptr, *item_36 = nullptr,
                         *item_49 = nullptr, *item_64 = nullptr, *item_PInP = nullptr;
    std::map<int64_t, QVViewLayoutItemArea*> dic_Items;
    int64_t int_maxSplitNumber = 0;
    QVViewLayoutItemArea* item_Changed = nullptr;

    // The fourteen items in the table's order.
    std::vector<QVViewLayoutItemArea*> items() const;

private:
    void windowDidLoad() override;
    void initItems();
    void initItemAction();
    void rebuildUI();
    void updateItemChangeArea(QVViewLayoutItemArea* item);
    bool rebuilt_ = false;
};

}  // namespace mainframe
