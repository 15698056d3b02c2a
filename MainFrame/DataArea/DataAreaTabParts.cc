/*
 * Builds the widgets shared by the tabs that have a strip of pop-ups: makeTabFrame lays out strip
 * and area, then addStripPopUp fills the strip, and commonString turns a text key into a title.
 */
#include "MainFrame/DataArea/DataAreaTabParts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/QVCommonString.h"

namespace mainframe {

DataAreaTabFrame makeTabFrame(QWidget* view) {
    DataAreaTabFrame f;
    view->resize(800, 600);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    f.top = new QWidget(view);
    f.top->setObjectName("view_TopArea");
    f.top->setFixedHeight(30);
    f.strip = new QHBoxLayout(f.top);
    f.strip->setContentsMargins(8, 3, 8, 3);
    // Must be in the strip before a pop-up is added: addStripPopUp inserts at count() - 1, so the
    // first lands at 0 and the second at 1.
    f.strip->addStretch(1);
    f.bottom = new QWidget(view);
    f.bottom->setObjectName("view_BottomArea");
    column->addWidget(f.top);
    column->addWidget(f.bottom, 1);
    return f;
}

QComboBox* addStripPopUp(const DataAreaTabFrame& frame, const char* name) {
    auto* popUp = new QComboBox(frame.top);
    popUp->setObjectName(name);
    // Before the stretch that keeps the pop-ups at the left.
    frame.strip->insertWidget(frame.strip->count() - 1, popUp);
    return popUp;
}

QString commonString(const char* key) {
    return QString::fromStdString(app::QVCommonString::getCommonStringByKey(key));
}

}  // namespace mainframe
