// Application-modal windows and sheets (window-modal panels attached under
// the top edge of a window), with the response codes the controllers use.
// Main thread only.
#pragma once

#include <functional>

#include "platform/ui/Geometry.h"

class QWidget;

namespace platform::ui {

// Codes of modal runs and sheets.
constexpr int kModalResponseStop = -1000;
constexpr int kModalResponseAbort = -1001;
constexpr int kModalResponseOK = 1;
constexpr int kModalResponseCancel = 0;
// Alerts answer 1000 for their first button, 1001 for the second, ...
constexpr int kAlertFirstButtonReturn = 1000;
constexpr int kAlertSecondButtonReturn = 1001;
constexpr int kAlertThirdButtonReturn = 1002;

// Shows `window` application-modal and runs a nested event loop (the run
// loop's posts keep being served) until stopModal()/stopModalWithCode()
// ends it; returns the code. Runs nest: a stop ends the innermost one.
int runModalForWindow(QWidget* window);
void stopModal();
void stopModalWithCode(int code);
// Whether a modal run is in progress, and the window of the innermost one.
bool isRunningModal();
QWidget* modalWindow();

// Where a sheet goes: given the rectangle proposed for it (bottom-up in the
// window's content), answers the rectangle whose top edge (its y) is the line
// the sheet drops from. Window controllers supply one.
using SheetPositioner = std::function<Rect(const Rect& proposed)>;

// Attaches `sheet` (a top-level widget) to `window`: window-modal, without
// decorations, centred across the window and hanging from the line the
// positioner gives (by default the top of the content). While a sheet is
// attached, further sheets for the same window wait their turn. `completion`
// runs with the code given to endSheet().
void beginSheet(QWidget* window, QWidget* sheet, std::function<void(int code)> completion,
                SheetPositioner positioner = {});
// Detaches the sheet, hides it, runs its completion; the next waiting sheet
// of the window comes up. Nothing happens for a sheet that is not attached.
void endSheet(QWidget* sheet, int code = kModalResponseStop);
// The sheet attached to `window`, nullptr when none.
QWidget* attachedSheet(QWidget* window);
// The window a sheet is attached to, nullptr when none.
QWidget* sheetParent(QWidget* sheet);
// Sheets waiting behind the attached one.
int queuedSheetCount(QWidget* window);

// The rectangle proposed for a sheet: centred across the window, its top at
// the top of the content: (x centred, content height, sheet width, sheet
// height), bottom-up.
Rect proposedSheetRect(const QWidget* window, const QWidget* sheet);

}  // namespace platform::ui
