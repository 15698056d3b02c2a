// For tests that draw text: a QGuiApplication on the offscreen platform (no
// display needed), made once on the calling (main) thread and kept for the
// rest of the process. A platform chosen in QT_QPA_PLATFORM is respected.
#pragma once

#include <QGuiApplication>

#include <cstdlib>

namespace platform::graphics::testing {

inline void ensureOffscreenGui() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "qv-tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

}  // namespace platform::graphics::testing
