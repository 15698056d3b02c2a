/*
 * Builds and queries Qt menus, keeping each item's tag as a dynamic property on its QAction, so no
 * table outside the menu has to be kept in step. The functions that add items return the QAction,
 * which the state, visibility and tag functions then take.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <cmath>

#include "platform/runloop/MainThread.h"

namespace platform::ui {

namespace {
constexpr const char* kTagProperty = "qvTag";
}

QAction* addMenuItem(QMenu* menu, const std::string& title, long tag, std::function<void()> action) {
    QV_ASSERT_MAIN_THREAD();
    QAction* item = menu->addAction(QString::fromStdString(title));
    setItemTag(item, tag);
    // Invoking an empty std::function throws, so an item without an action gets no connection.
    if (action) QObject::connect(item, &QAction::triggered, item, [action] { action(); });
    return item;
}

void addSeparatorItem(QMenu* menu) {
    menu->addSeparator();
}

QAction* addSubmenu(QMenu* menu, const std::string& title, QMenu* submenu, long tag) {
    submenu->setTitle(QString::fromStdString(title));
    // Passing the flags keeps the submenu a popup window; setParent() with the parent alone would
    // turn it into an embedded child widget.
    submenu->setParent(menu, submenu->windowFlags());
    QAction* item = menu->addMenu(submenu);
    setItemTag(item, tag);
    return item;
}

long itemTag(const QAction* item) {
    // An untagged item reads as 0, so looking up tag 0 can find it.
    return item ? item->property(kTagProperty).toLongLong() : 0;
}

void setItemTag(QAction* item, long tag) {
    item->setProperty(kTagProperty, qlonglong(tag));
}

QAction* itemWithTag(const QMenu* menu, long tag) {
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && itemTag(a) == tag) return a;
    return nullptr;
}

void setItemState(QAction* item, bool on) {
    item->setCheckable(true);
    item->setChecked(on);
}

bool itemState(const QAction* item) {
    return item->isCheckable() && item->isChecked();
}

void setItemHidden(QAction* item, bool hidden) {
    item->setVisible(!hidden);
}

bool isItemHidden(const QAction* item) {
    return !item->isVisible();
}

void popUpContextMenu(QMenu* menu, QWidget* view, Point where) {
    QV_ASSERT_MAIN_THREAD();
    // Qt counts y downwards: in a view 200 high, y = 30 becomes 170.
    const QPoint local(int(std::lround(where.x)), int(std::lround(view->height() - where.y)));
    menu->popup(view->mapToGlobal(local));
}

void cancelTracking(QMenu* menu) {
    menu->close();
}

}  // namespace platform::ui
