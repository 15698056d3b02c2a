// The widget kit as a whole: makes every class of the kit known to the
// interface loader, so that interface files can name them. QVWindowController
// calls it before loading; call it before loading an interface file by other
// means. Main thread only; idempotent.
#pragma once

namespace app::uiwidget {

void registerWidgetKit();

}  // namespace app::uiwidget
