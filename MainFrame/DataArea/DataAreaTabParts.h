// What the meeting data area's views share: a view made, named and loaded by
// one call; the frame of the tabs with pop-ups (a strip of pop-ups over the
// tab's own area); the zoom pop-up's items and their titles. Main thread
// only.
#pragma once

#include <QComboBox>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

class QHBoxLayout;

namespace mainframe {

// A new view named `name` under `parent`, its controller made on it (the
// view first, then `args`) and loaded.
template <class Ctrl, class... Args>
std::shared_ptr<Ctrl> makeLoadedView(QWidget* parent, const char* name, Args&&... args) {
    auto* view = new QWidget(parent);
    view->setObjectName(name);
    auto ctrl = std::make_shared<Ctrl>(view, std::forward<Args>(args)...);
    ctrl->viewDidLoad();
    return ctrl;
}

struct DataAreaTabFrame {
    QWidget* top = nullptr;        // "view_TopArea", 30 high: the pop-ups from the left
    QHBoxLayout* strip = nullptr;  // the top's layout
    QWidget* bottom = nullptr;     // "view_BottomArea": the rest
};
// Sizes `view` to 800 x 600 and lays it out as the strip over the area.
DataAreaTabFrame makeTabFrame(QWidget* view);
// A pop-up named `name` after the strip's others.
QComboBox* addStripPopUp(const DataAreaTabFrame& frame, const char* name);

// An item of a zoom pop-up: its tag (a percent, or a fitting mode) and the
// key of its title.
struct ZoomItem {
    int64_t tag;
    const char* key;
};

QString commonString(const char* key);

// The items of `menu`, each with its tag as a `Tag` for data.
template <class Tag>
void fillZoomMenu(QComboBox* menu, std::span<const ZoomItem> items) {
    for (const ZoomItem& z : items) menu->addItem(commonString(z.key), QVariant::fromValue<Tag>(Tag(z.tag)));
}
// Titles the items of `menu` again (the language changed).
template <class Tag>
void retitleZoomMenu(QComboBox* menu, std::span<const ZoomItem> items) {
    for (const ZoomItem& z : items) {
        const int i = menu->findData(QVariant::fromValue<Tag>(Tag(z.tag)));
        if (i >= 0) menu->setItemText(i, commonString(z.key));
    }
}

}  // namespace mainframe
