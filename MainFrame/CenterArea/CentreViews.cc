/*
 * Moves child views between containers and shows or hides them; QWidget::setParent() hides a
 * widget, so adopt() must call show() last.
 */
#include "MainFrame/CenterArea/CentreViews.h"

#include <QWidget>

#include "platform/ui/ViewGeometry.h"

namespace mainframe::centre {

void adopt(QWidget* view, QWidget* parent, const platform::ui::Rect& frame) {
    if (!view || !parent) return;
    if (view->parentWidget() != parent) view->setParent(parent);
    platform::ui::setFrame(view, frame);
    view->show();
}

void setShown(QWidget* view, bool shown) {
    if (view) view->setVisible(shown);
}

}  // namespace mainframe::centre
