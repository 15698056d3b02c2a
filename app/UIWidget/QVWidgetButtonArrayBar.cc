/*
 * Keeps a row of items, of which at most one is selected, and decides which are shown and where
 * each sits. Changes of selection, width, spacing or contents mostly end in reloadUI(), which
 * tries one hide or show step and then calls resetItemFrame(); that has resetItemVisiable() fit
 * neighbours around the selected item and then places the shown ones from left to right. Clicks
 * and close requests come in from the items, are put to the owner through a weak pointer, and are
 * reported back once done. The hidden flag on each item doubles as layout state: the width sums
 * and searches read it.
 */
#include "app/UIWidget/QVWidgetButtonArrayBar.h"

#include <QResizeEvent>
#include <algorithm>

#include "platform/ui/ViewGeometry.h"

namespace app::uiwidget {

using platform::ui::Rect;

QVWidgetButtonArrayBar::QVWidgetButtonArrayBar(QWidget* parent) : QWidget(parent) {
    initLayoutData();
    // setFrame() and resizeEvent() tell growing from shrinking by comparing with this value, so it
    // has to start at the real width.
    lastWidth_ = width();
}

void QVWidgetButtonArrayBar::initLayoutData() {
    selectItem_ = nullptr;
    int_ItemID_ = 0;
    L_ = T_ = R_ = B_ = S_ = 0;
    items_.clear();
}

std::int64_t QVWidgetButtonArrayBar::indexOf(const QVWidgetButtonArrayItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : std::int64_t(it - items_.begin());
}

// Refuses null and an item already in the bar. The new item goes after the last shown one, or at
// the left padding if none is shown; with padding 10, spacing 5 and one 80 wide item, the next
// starts at 95. Nothing is selected and the other items are not laid out again.
bool QVWidgetButtonArrayBar::addButtonItem(QVWidgetButtonArrayItem* item) {
    if (!item || indexOf(item) >= 0) return false;
    item->setParent(this);
    const QVWidgetButtonArrayItem* last = findLastNotHideItem();
    const std::int64_t x = last ? last->x() + w(last) + S_ : L_;
    item->setDelegate_Item(this);
    ++int_ItemID_;
    // The counter is raised first, so ids start at 1 and 0 stays free to mean "no previous item"
    // in onTabItemDidChanged().
    item->setItemID(std::int64_t(int_ItemID_));
    items_.push_back(item);
    platform::ui::setFrame(item, Rect{double(x), double(B_), double(w(item)), double(height() - B_ - T_)});
    // Qt hides a widget when its parent changes, so the flag must be set here for the item to
    // appear. The test is strict: an item ending exactly at the bar's right edge is hidden.
    setHiddenFlag(item, !(W() > x + w(item)));
    return true;
}

QVWidgetButtonArrayItem* QVWidgetButtonArrayBar::getLastItem() const {
    return items_.empty() ? nullptr : items_.back();
}

// Gives kNotFound, not -1, when nothing is selected. That value lies beyond any real index, so the
// range checks in isCanShowItemOnIndex() and isCanHiddenItemOnIndex() turn it away.
std::int64_t QVWidgetButtonArrayBar::selectIndex() const {
    const std::int64_t i = selectItem_ ? indexOf(selectItem_) : -1;
    return i < 0 ? kNotFound : i;
}

QVWidgetButtonArrayItem* QVWidgetButtonArrayBar::canChangeLeft() const {
    const std::int64_t i = selectItem_ ? indexOf(selectItem_) : -1;
    return i > 0 ? items_[std::size_t(i - 1)] : nullptr;
}

QVWidgetButtonArrayItem* QVWidgetButtonArrayBar::canChangeRight() const {
    const std::int64_t i = selectItem_ ? indexOf(selectItem_) : -1;
    return i >= 0 && std::size_t(i + 1) < items_.size() ? items_[std::size_t(i + 1)] : nullptr;
}

bool QVWidgetButtonArrayBar::changeLeftItem() {
    QVWidgetButtonArrayItem* t = canChangeLeft();
    return t && changeButtonItem(t);
}

bool QVWidgetButtonArrayBar::changeRightItem() {
    QVWidgetButtonArrayItem* t = canChangeRight();
    return t && changeButtonItem(t);
}

// Selects from code, without asking onTabItemWillChanged(). Choosing the item that is already
// selected skips the state hooks but still lays out and notifies, with the same id as new and
// previous.
bool QVWidgetButtonArrayBar::changeButtonItem(QVWidgetButtonArrayItem* t) {
    if (!t || indexOf(t) < 0) return false;
    const std::int64_t previous = selectItem_ ? selectItem_->itemID() : 0;
    if (t != selectItem_) {
        if (selectItem_) selectItem_->onNormalState();
        selectItem_ = t;
        t->onChangedState();
    }
    // resetItemVisiable() never unhides the selected item itself, only its neighbours, so a hidden
    // target has to be shown before the layout.
    if (hidden(t)) setHiddenFlag(t, false);
    reloadUI(2);
    if (auto d = delegate_.lock()) d->onTabItemDidChanged(t->itemID(), previous);
    return true;
}

bool QVWidgetButtonArrayBar::changeButtonItemByID(std::int64_t id) {
    for (QVWidgetButtonArrayItem* item : items_)
        if (item->itemID() == id) return changeButtonItem(item);
    return false;
}

// The first match in bar order wins if several items share the value. The signed user data is
// compared as unsigned, so an item holding -1 matches the largest 64-bit value.
bool QVWidgetButtonArrayBar::changeButtonItemByUserData(std::uint64_t userData) {
    for (QVWidgetButtonArrayItem* item : items_)
        if (std::uint64_t(item->userData()) == userData) return changeButtonItem(item);
    return false;
}

// A user's click, which the owner may refuse. False means only that the item was selected already;
// a refusal, or having no owner, changes nothing yet returns true. The owner is told last, when
// getSelectItem() already gives the new item. No layout is run here.
bool QVWidgetButtonArrayBar::onItemClicked(QVWidgetButtonArrayItem* t) {
    if (t == selectItem_) return false;
    auto d = delegate_.lock();
    if (!d || !d->onTabItemWillChanged(t)) return true;
    const std::int64_t previous = selectItem_ ? selectItem_->itemID() : 0;
    if (selectItem_) selectItem_->onNormalState();
    t->onChangedState();
    selectItem_ = t;
    d->onTabItemDidChanged(t->itemID(), previous);
    return true;
}

// Without an owner to agree, nothing closes. The id is read before the removal for the final
// report. If the closed item was selected and others remain, the owner gets onTabItemDidChanged()
// for the replacement before onTabItemDidClosed().
bool QVWidgetButtonArrayBar::onItemClosed(QVWidgetButtonArrayItem* t) {
    auto d = delegate_.lock();
    const bool yes = d && d->onTabItemWillClosed(t);
    if (yes) {
        const std::int64_t id = t->itemID();
        removeButtonItemByID(id);
        d->onTabItemDidClosed(id);
    }
    return yes;
}

// The index must be valid. The item is hidden and dropped from the list but not deleted, and it
// stays a child of the bar.
void QVWidgetButtonArrayBar::removeAt(std::int64_t index) {
    QVWidgetButtonArrayItem* item = items_[std::size_t(index)];
    // With nothing selected, a removal also goes on to select a neighbour.
    const bool wasSelected = !selectItem_ || selectItem_ == item;
    setHiddenFlag(item, true);
    items_.erase(items_.begin() + index);
    if (items_.empty()) {
        selectItem_ = nullptr;
        return;
    }
    if (!wasSelected) {
        reloadUI(1);
        return;
    }
    // Picks the left neighbour, or the new first item if the first was removed: removing index 2
    // selects index 1. selectItem_ still points at the removed item, which therefore gets
    // onNormalState() and is reported as the previous one.
    changeButtonItem(items_[std::size_t(index > 0 ? index - 1 : 0)]);
}

void QVWidgetButtonArrayBar::removeButtonItemByID(std::int64_t id) {
    // Returning at once matters, as removeAt() has changed the list being walked.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->itemID() == id) return removeAt(std::int64_t(i));
}

void QVWidgetButtonArrayBar::removeButtonItemByUserData(std::int64_t userData) {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->userData() == userData) return removeAt(std::int64_t(i));
}

void QVWidgetButtonArrayBar::setEnable(bool e) {
    for (QVWidgetButtonArrayItem* item : items_) item->setEnable(e);
}

void QVWidgetButtonArrayBar::loopOperateItems(std::uint64_t code) {
    for (QVWidgetButtonArrayItem* item : items_) item->customOperate(code);
}

void QVWidgetButtonArrayBar::reloadLayout(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
                                          std::int64_t s) {
    auto same = [](std::int64_t given, std::int64_t current) { return given == -1 || given == current; };
    // Nothing is laid out again unless some given value really differs.
    if (same(l, L_) && same(t, T_) && same(r, R_) && same(b, B_) && same(s, S_)) return;
    const std::int64_t oldS = S_;
    if (l != -1) L_ = l;
    if (t != -1) T_ = t;
    if (r != -1) R_ = r;
    if (b != -1) B_ = b;
    if (s != -1 && s != oldS) {
        S_ = s;
        reloadUI(oldS > s ? 2 : 1);
    } else {
        reloadUI(0);
    }
}

void QVWidgetButtonArrayBar::setFrame(const Rect& r) {
    // Read before the frame changes, because that can run resizeEvent(), which overwrites
    // lastWidth_. Storing the new width afterwards makes a resize event that arrives later return
    // early.
    const std::int64_t oldWidth = lastWidth_;
    platform::ui::setFrame(this, r);
    const std::int64_t newWidth = std::int64_t(r.width);
    lastWidth_ = width();
    if (newWidth < oldWidth) reloadUI(2);
    if (newWidth > oldWidth) reloadUI(1);
}

void QVWidgetButtonArrayBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A resize through the parent (autoresizing) that setFrame() did not see.
    if (width() == lastWidth_) return;
    const bool narrower = width() < lastWidth_;
    lastWidth_ = width();
    reloadUI(narrower ? 2 : 1);
}

// Mode 1 is for gained room and tries to show an item, mode 2 is for lost room and tries to hide
// one, and 0 only lays out. If the selected item fits, resetItemVisiable() then sets its
// neighbours' flags afresh, whatever the single step did.
void QVWidgetButtonArrayBar::reloadUI(std::int32_t mode) {
    const std::int64_t p = selectIndex();
    if (mode == 1 && isCanShowItemOnIndex(p) == 2) showItemOnRight(selectItem_);
    if (mode == 2) {
        const std::int32_t side = isCanHiddenItemOnIndex(p);
        if (side == 1) hiddenItemOnLeft(selectItem_);
        if (side == 2) hiddenItemOnRight(selectItem_);
    }
    resetItemFrame(selectItem_);
}

// Adds up widths from the selected item outwards, right side first, then left. The first item that
// does not fit ends the run, and all later ones are hidden even if narrower. In a bar 300 wide
// with paddings 10, spacing 5 and four 80 wide items, selecting index 1 gives 100, then 185 and
// 270 for indexes 2 and 3; index 0 would need 355 and is hidden. Returns false, leaving the
// neighbours' flags alone, if there is no selected item or it does not fit by itself.
bool QVWidgetButtonArrayBar::resetItemVisiable(QVWidgetButtonArrayItem* s) {
    const std::int64_t idx = s ? indexOf(s) : -1;
    if (idx < 0) return false;
    std::int64_t used = L_ + w(s) + R_;
    if (used > W()) {
        setHiddenFlag(s, true);
        return false;
    }
    bool full = false;
    auto visit = [&](QVWidgetButtonArrayItem* item) {
        if (full) {
            setHiddenFlag(item, true);
            return;
        }
        used = used + w(item) + S_;
        if (used <= W()) {
            setHiddenFlag(item, false);
        } else {
            setHiddenFlag(item, true);
            full = true;
        }
    };
    for (std::size_t i = std::size_t(idx) + 1; i < items_.size(); ++i) visit(items_[i]);
    for (std::int64_t i = idx - 1; i >= 0; --i) visit(items_[std::size_t(i)]);
    return true;
}

// Hidden items take no space and keep their old position. Without a selected item the flags stay
// as they are and the shown items are still packed from the left.
void QVWidgetButtonArrayBar::resetItemFrame(QVWidgetButtonArrayItem* s) {
    resetItemVisiable(s);
    std::int64_t x = L_;
    for (QVWidgetButtonArrayItem* item : items_) {
        if (hidden(item)) continue;
        platform::ui::setFrameOrigin(item, platform::ui::Point{double(x), double(T_)});
        x = x + w(item) + S_;
    }
}

// Sums the items before index n whose hidden flag equals hide, each with one spacing, plus the
// left padding. For n = 0 it gives 0 without the padding.
std::int64_t QVWidgetButtonArrayBar::getAllLeftItemWidth(std::int64_t n, bool hide) const {
    if (n <= 0 || items_.empty()) return 0;
    std::int64_t sum = L_;
    const std::size_t end = std::min<std::size_t>(std::size_t(n), items_.size());
    for (std::size_t i = 0; i < end; ++i)
        if (hidden(items_[i]) == hide) sum += w(items_[i]) + S_;
    return sum;
}

std::int64_t QVWidgetButtonArrayBar::getAllRightItemWidth(std::int64_t n, bool hide) const {
    if (n < 0 || std::size_t(n) >= items_.size()) return 0;
    std::int64_t sum = R_;
    for (std::size_t i = std::size_t(n) + 1; i < items_.size(); ++i)
        if (hidden(items_[i]) == hide) sum += w(items_[i]) + S_;
    return sum;
}

// Returns 0 if the shown items fit or n is out of range, 1 to hide on the left, 2 to hide on the
// right; the left is preferred.
std::int32_t QVWidgetButtonArrayBar::isCanHiddenItemOnIndex(std::int64_t n) const {
    if (n < 0 || items_.empty() || std::size_t(n) >= items_.size()) return 0;
    const std::int64_t left = getAllLeftItemWidth(n, false), right = getAllRightItemWidth(n, false);
    if (left + right + w(items_[std::size_t(n)]) + S_ > W()) return left != 0 ? 1 : right != 0 ? 2 : 0;
    return 0;
}

// Returns 2 if there is room to spare and some item other than n is hidden, otherwise 0. An
// exactly full bar counts as having no room.
std::int32_t QVWidgetButtonArrayBar::isCanShowItemOnIndex(std::int64_t n) const {
    if (n < 0 || items_.empty() || std::size_t(n) >= items_.size()) return 0;
    const std::int64_t left = getAllLeftItemWidth(n, false), right = getAllRightItemWidth(n, false);
    if (left + right + w(items_[std::size_t(n)]) + S_ >= W()) return 0;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (i != std::size_t(n) && hidden(items_[i])) return 2;
    return 0;
}

// Searches from the bar's outer left edge towards s and passes over items marked isAllwaysShow().
// findLastItemOnIndexItemRigth() mirrors this from the right edge; the two searches that start
// next to s ignore the mark.
QVWidgetButtonArrayItem* QVWidgetButtonArrayBar::findFirstItemOnIndexItemLeft(QVWidgetButtonArrayItem* s,
                                                                              bool hide) const {
    const std::int64_t idx = s ? indexOf(s) : -1;
    for (std::int64_t i = 0; i < idx; ++i)
        if (hidden(items_[std::size_t(i)]) == hide && !items_[std::size_t(i)]->isAllwaysShow())
            return items_[std::size_t(i)];
    return nullptr;
}

QVWidgetButtonArrayItem* QVWidgetButtonArrayBar::findFirstItemOnIndexItemRigth(QVWidgetButtonArrayItem* s,
                                                                               bool hide) const {
    const std::int64_t idx = s ? indexOf(s) : -1;
    if (idx < 0) return nullptr;
    for (std::size_t i = std::size_t(idx) + 1; i < items_.size(); ++i)
        if (hidden(items_[i]) == hide) return items_[i];
    return nullptr;
}

QVWidgetButtonArrayItem* QVWidgetButtonArrayBar::findLastItemOnIndexItemLeft(QVWidgetButtonArrayItem* s,
                                                                             bool hide) const {
    const std::int64_t idx = s ? indexOf(s) : -1;
    for (std::int64_t i = idx - 1; i >= 0; --i)
        if (hidden(items_[std::size_t(i)]) == hide) return items_[std::size_t(i)];
    return nullptr;
}

QVWidgetButtonArrayItem* QVWidgetButtonArrayBar::findLastItemOnIndexItemRigth(QVWidgetButtonArrayItem* s,
                                                                              bool hide) const {
    const std::int64_t idx = s ? indexOf(s) : -1;
    if (idx < 0) return nullptr;
    for (std::int64_t i = std::int64_t(items_.size()) - 1; i > idx; --i)
        if (hidden(items_[std::size_t(i)]) == hide && !items_[std::size_t(i)]->isAllwaysShow())
            return items_[std::size_t(i)];
    return nullptr;
}

QVWidgetButtonArrayItem* QVWidgetButtonArrayBar::findLastNotHideItem() const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (!hidden(*it)) return *it;
    return nullptr;
}

void QVWidgetButtonArrayBar::hiddenItemOnLeft(QVWidgetButtonArrayItem* s) {
    if (QVWidgetButtonArrayItem* t = findFirstItemOnIndexItemLeft(s, false)) setHiddenFlag(t, true);
    resetItemFrame(s);
}

void QVWidgetButtonArrayBar::hiddenItemOnRight(QVWidgetButtonArrayItem* s) {
    if (QVWidgetButtonArrayItem* t = findLastItemOnIndexItemRigth(s, false)) setHiddenFlag(t, true);
    resetItemFrame(s);
}

void QVWidgetButtonArrayBar::showItemOnLeft(QVWidgetButtonArrayItem* s) {
    if (QVWidgetButtonArrayItem* t = findFirstItemOnIndexItemLeft(s, true)) setHiddenFlag(t, false);
    resetItemFrame(s);
}

void QVWidgetButtonArrayBar::showItemOnRight(QVWidgetButtonArrayItem* s) {
    if (QVWidgetButtonArrayItem* t = findLastItemOnIndexItemRigth(s, true)) setHiddenFlag(t, false);
    resetItemFrame(s);
}

// Counts hidden items too, and one spacing after each item including the last: three 80 wide items
// with paddings 10 and spacing 5 give 275.
std::uint64_t QVWidgetButtonArrayBar::getAllItemWidht() const {
    std::int64_t sum = L_;
    for (const QVWidgetButtonArrayItem* item : items_) sum += w(item) + S_;
    return std::uint64_t(sum + R_);
}

// The selected item is counted even while it is hidden.
std::int64_t QVWidgetButtonArrayBar::getAllShowingItemWidth() const {
    std::int64_t sum = L_;
    for (const QVWidgetButtonArrayItem* item : items_)
        if (!hidden(item) || item == selectItem_) sum += w(item) + S_;
    return sum + R_;
}

}  // namespace app::uiwidget
