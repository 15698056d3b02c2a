/*
 * Wraps the QApplication and drives the project's run loop from it. The constructor creates the Qt
 * object first, because the fonts and the run loop backend are installed on top of it, and the
 * destructor goes the other way. run() blocks in the run loop, and terminate() leaves its code in
 * a shared variable before stopping the loop, from where run() returns it.
 */
#include "platform/ui/Application.h"

#include <QApplication>
#include <QLocale>
#include <QStringList>

#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/QtRunLoopBackend.h"

namespace platform::ui {

namespace {

int& exitCode() {
    static int code = 0;
    return code;
}

// Allocated once and never freed, so it stays usable while other static objects are destroyed at
// exit.
std::vector<std::string>& languageOverride() {
    static auto* v = new std::vector<std::string>;
    return *v;
}

}  // namespace

Application::Application(int& argc, char** argv) {
    QV_ASSERT_MAIN_THREAD();
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installApplicationFonts();
    installQtRunLoopBackend();
}

Application::~Application() {
    uninstallQtRunLoopBackend();
    app_.reset();
}

int Application::run() {
    QV_ASSERT_MAIN_THREAD();
    // A second run() starts from 0 again; a code left by a terminate() made before run() is
    // dropped.
    exitCode() = 0;
    platform::runloop::run();
    return exitCode();
}

void Application::terminate(int code) {
    QV_ASSERT_MAIN_THREAD();
    exitCode() = code;
    platform::runloop::stop();
}

// Null while no QApplication exists.
QApplication* Application::qt() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

std::vector<std::string> preferredLanguages() {
    if (!languageOverride().empty()) return languageOverride();
    std::vector<std::string> out;
    for (const QString& tag : QLocale::system().uiLanguages()) {
        std::string t = tag.toStdString();
        // Turns a tag such as "de_DE" into "de-DE".
        for (char& c : t)
            if (c == '_') c = '-';
        out.push_back(t);
    }
    return out;
}

void setPreferredLanguages(std::vector<std::string> languages) {
    languageOverride() = std::move(languages);
}

}  // namespace platform::ui
