// The Qt backend of platform/runloop: the main thread's queue and timers are
// drained inside Qt's event loop, so core posts also run while a modal dialog,
// a menu or a nested loop is open.
//
// A post wakes the backend, which posts one (coalesced) Qt event; its handler
// runs one pass of the run loop and arms a Qt timer for the next due time.
// RunLoop::run() under this backend runs a QEventLoop until stop(). Install
// on the main thread, after QApplication exists and while no run is in
// progress; uninstall (RunLoop::installBackend(nullptr)) before the
// QApplication goes.
#pragma once

#include <memory>

namespace platform::runloop {
class RunLoop;
}

namespace platform::ui {

// Installs the Qt backend on `loop` (by default the process-wide loop).
void installQtRunLoopBackend(platform::runloop::RunLoop* loop = nullptr);
// Puts the loop's default backend back.
void uninstallQtRunLoopBackend(platform::runloop::RunLoop* loop = nullptr);

}  // namespace platform::ui
