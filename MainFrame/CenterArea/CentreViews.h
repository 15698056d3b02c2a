// Moving a child area's view into a container view (private to the centre).
#pragma once

#include "platform/ui/Geometry.h"

class QWidget;

namespace mainframe::centre {

// Makes `view` a child of `parent` (when it is not already) with `frame`,
// and shows it. Nothing for a missing view.
void adopt(QWidget* view, QWidget* parent, const platform::ui::Rect& frame);
void setShown(QWidget* view, bool shown);

}  // namespace mainframe::centre
