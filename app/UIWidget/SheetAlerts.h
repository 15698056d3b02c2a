// The alerts of the windows: a warning begun as a sheet on the
// window concerned, one "Common_String_Ok" button, no message text and the
// given informative text; and the keeping of an alert until its sheet has
// ended. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Alert.h"
#include "platform/ui/Modal.h"

class QWidget;

namespace app::uiwidget {

// Begins `alert` as a sheet of `window`; the alert is kept until its end
// has run `done` (which may be empty).
void beginAlertSheet(const std::shared_ptr<platform::ui::Alert>& alert, QWidget* window,
                     std::function<void(int code)> done, platform::ui::SheetPositioner positioner = {});

// The one-button warning with `text`; `done` gets the button's code (1000).
std::shared_ptr<platform::ui::Alert> showMessageSheet(QWidget* window, const std::string& text,
                                                      std::function<void(int code)> done = {},
                                                      platform::ui::SheetPositioner positioner = {});

}  // namespace app::uiwidget
