/*
 * Gives widget tests one process-wide QApplication and turns widgets into images. A static
 * initialiser at the end registers a gtest environment whose set-up creates the application before
 * the first test runs; a test that asks for it again finds the instance and gets an immediate
 * return. Saving a picture renders the widget first, which shows it, lets the event loop run and
 * grabs the result.
 */
#include "platform/ui/testing/UiTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

#include "platform/paths/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/QtRunLoopBackend.h"

namespace platform::ui::testing {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    setenv("QV_BUNDLE_RESOURCES", QV_TEST_BUNDLE_RESOURCES, 0);
    // Has to be set before the QApplication constructor, which is where Qt picks its platform
    // plug-in.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv, so both need static storage.
    static int argc = 1;
    static char name[] = "qv-ui-tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: widgets of static fixtures may outlive
    // any one test.
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installApplicationFonts();
    installQtRunLoopBackend();
}

void processEvents(int ms) {
    QElapsedTimer t;
    t.start();
    // Runs at least one pass, even for 0 ms.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (t.elapsed() < ms);
}

std::string artefactFolder() {
    const char* env = std::getenv("QV_ARTIFACT_DIR");
    // An empty variable counts as unset.
    std::string dir = env && *env ? env : QV_TEST_ARTIFACT_DIR;
    platform::paths::makeFolders(dir);
    return dir;
}

QImage render(QWidget* widget) {
    widget->ensurePolished();
    if (!widget->isVisible()) widget->show();
    processEvents();
    return widget->grab().toImage();
}

std::string saveArtefact(QWidget* widget, const std::string& name) {
    const QImage image = render(widget);
    const std::string path = platform::paths::join(artefactFolder(), name + ".png");
    return image.save(QString::fromStdString(path), "PNG") ? path : "";
}

}  // namespace platform::ui::testing

namespace {

// Makes the application before any fixture is constructed, so that fixtures
// may hold widgets as members.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { platform::ui::testing::ensureApplication(); }
};

// The pointer is there so that the call runs during static initialisation; gtest owns and deletes
// the environment.
const auto* const kApplicationEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
