// Menus built in code: items with tags (the value an item stands for), check
// marks, hidden items, submenus, lookup by tag, and context menus popped up at
// a point of a view. Over QMenu and QAction; never auto-enabled. Main thread
// only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Geometry.h"

class QAction;
class QMenu;
class QWidget;

namespace platform::ui {

// Appends an item; `action` runs when it is chosen.
QAction* addMenuItem(QMenu* menu, const std::string& title, long tag, std::function<void()> action = {});
// Appends a separator.
void addSeparatorItem(QMenu* menu);
// Appends an item that opens `submenu` (the menu takes ownership).
QAction* addSubmenu(QMenu* menu, const std::string& title, QMenu* submenu, long tag = 0);

long itemTag(const QAction* item);
void setItemTag(QAction* item, long tag);
// The first direct item of `menu` with that tag, nullptr when none.
QAction* itemWithTag(const QMenu* menu, long tag);

// A check mark beside the item (on/off).
void setItemState(QAction* item, bool on);
bool itemState(const QAction* item);
void setItemHidden(QAction* item, bool hidden);
bool isItemHidden(const QAction* item);

// Opens `menu` at `where` (bottom-up in `view`) without waiting.
void popUpContextMenu(QMenu* menu, QWidget* view, Point where);
// Closes a menu that is open (cancels its tracking).
void cancelTracking(QMenu* menu);

}  // namespace platform::ui
