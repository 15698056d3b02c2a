// The application object of the client and the launcher: Qt's QApplication
// with the project's fonts and the run loop drained inside Qt's loop.
//
// Construct one on the main thread in main(), after the command-line
// switches are read and before any window; run() serves events until
// terminate(). Closing the last window does not end the application: the
// application decides when to end.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace platform::ui {

class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Main thread. Serves Qt's events and the run loop until terminate();
    // returns the exit code given there.
    int run();
    // Main thread. Ends run() once the current event is handled.
    static void terminate(int exitCode = 0);

    static QApplication* qt();

private:
    std::unique_ptr<QApplication> app_;
};

// The user's preferred interface languages, most wanted first, as language
// tags ("de-DE", "en"); tests replace them.
std::vector<std::string> preferredLanguages();
// Empty puts the system's back.
void setPreferredLanguages(std::vector<std::string> languages);

}  // namespace platform::ui
