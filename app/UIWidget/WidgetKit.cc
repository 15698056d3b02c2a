/*
 * Gives the interface loader one factory per class name, so that a name found in an interface file
 * yields the matching widget.
 */
#include "app/UIWidget/WidgetKit.h"

#include "app/UIWidget/QVImageButtons.h"
#include "app/UIWidget/QVLoading.h"
#include "app/UIWidget/QVSwitchCtrl.h"
#include "app/UIWidget/QVTextControls.h"
#include "app/UIWidget/QVTitlebars.h"
#include "app/UIWidget/QVWidgetButtonArrayBar.h"
#include "app/UIWidget/QVWidgetToolBar.h"
#include "platform/ui/UiLoader.h"

namespace app::uiwidget {

namespace {

// Needs a W that can be built from a parent alone. The name is a plain string which the compiler
// does not check against W, so a class that is renamed needs its string looked at too.
template <class W>
void add(const char* name) {
    platform::ui::UiLoader::registerWidgetClass(name,
                                                [](QWidget* parent) -> QWidget* { return new W(parent); });
}

}  // namespace

void registerWidgetKit() {
    static bool done = false;
    // A plain flag is enough because calls come from the main thread only.
    if (done) return;
    done = true;
    // Registered by hand because its constructor gets a second argument, Origin::InterfaceFile,
    // which add() does not pass.
    platform::ui::UiLoader::registerWidgetClass("QV4StateButton", [](QWidget* parent) -> QWidget* {
        return new QV4StateButton(parent, QV4StateButton::Origin::InterfaceFile);
    });
    add<QVImageStateButton>("QVImageStateButton");
    add<QVImageButton>("QVImageButton");
    add<QVTextButton>("QVTextButton");
    add<QVWindow>("QVWindow");
    add<QVWindowTitle>("QVWindowTitle");
    add<QVColorTitlebar>("QVColorTitlebar");
    add<QVImageTitlebar>("QVImageTitlebar");
    add<QVWndColorTitlebarBase>("QVWndColorTitlebarBase");
    add<QVWndImageTitlebarBase>("QVWndImageTitlebarBase");
    add<QVWndDefualWindow>("QVWndDefualWindow");
    add<QVWidgetToolBar>("QVWidgetToolBar");
    add<QVWidgetButtonArrayBar>("QVWidgetButtonArrayBar");
    add<QVWidgetButtonArrayItem>("QVWidgetButtonArrayItem");
    add<QVSwitchCtrl>("QVSwitchCtrl");
    add<QVTextEdit>("QVTextEdit");
    add<QVPsdTextEdit>("QVPsdTextEdit");
    add<QVComboBox>("QVComboBox");
    add<QVTextView>("QVTextView");
    add<QVTableView>("QVTableView");
    add<QVWidgetTextField>("QVWidgetTextField");
    add<QVLoading>("QVLoading");
    add<QVWidgetView>("QVWidgetView");
    add<QVSegmentedControl>("QVSegmentedControl");
}

}  // namespace app::uiwidget
