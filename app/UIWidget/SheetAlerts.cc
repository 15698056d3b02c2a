/*
 * Begins alerts as sheets and ties the life of each to the completion closure it passes on;
 * showMessageSheet() builds its alert and goes through beginAlertSheet() for this.
 */
#include "app/UIWidget/SheetAlerts.h"

#include "app/UIWidget/UIText.h"
#include "platform/runloop/RunLoop.h"

namespace app::uiwidget {

void beginAlertSheet(const std::shared_ptr<platform::ui::Alert>& alert, QWidget* window,
                     std::function<void(int)> done, platform::ui::SheetPositioner positioner) {
    alert->beginSheetModalForWindow(
        window,
        [alert, done = std::move(done)](int code) {
            if (done) done(code);
            // The alert's own button is still on the stack: let it go later.
            platform::runloop::post([alert] {});
        },
        std::move(positioner));
}

std::shared_ptr<platform::ui::Alert> showMessageSheet(QWidget* window, const std::string& text,
                                                      std::function<void(int)> done,
                                                      platform::ui::SheetPositioner positioner) {
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->addButtonWithTitle(localizedText("Common_String_Ok"));
    alert->setMessageText("");
    alert->setInformativeText(text);
    alert->setAlertStyle(platform::ui::Alert::Style::Warning);
    beginAlertSheet(alert, window, std::move(done), std::move(positioner));
    return alert;
}

}  // namespace app::uiwidget
