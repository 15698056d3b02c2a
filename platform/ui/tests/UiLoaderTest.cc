/*
 * Loads a sample interface file and checks that its widgets, actions and extra windows can be
 * reached by name. A registrar at namespace scope makes the test's own widget class known before
 * the tests run. Tests that load the file put the root in a unique_ptr at once, so its widget tree
 * goes when the test ends. One more test asks for an interface with no file and reads the error
 * text.
 */
#include "platform/ui/UiLoader.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "platform/ui/ActionSource.h"
#include "platform/ui/testing/UiTesting.h"

namespace platform::ui {
namespace {

class SampleControl : public QWidget, public ActionSource {
public:
    using QWidget::QWidget;
};

WidgetRegistrar<SampleControl> registrar("SampleControl");

std::string sample() {
    return std::string(std::getenv("QV_SOURCE_DIR")) + "/platform/ui/tests/data/Sample.ui";
}

TEST(UiLoader, BuildsRegisteredClassesAndFindsOutletsByName) {
    testing::ensureApplication();
    std::string error;
    Interface ui = loadInterfaceFile(sample(), nullptr, &error);
    ASSERT_TRUE(ui.isLoaded()) << error;
    std::unique_ptr<QWidget> root(ui.root());
    EXPECT_NE(ui.outlet<SampleControl>("ctrl_Custom"), nullptr);
    EXPECT_NE(ui.outlet<QPushButton>("btn_Login"), nullptr);
    EXPECT_EQ(ui.outlet<QPushButton>("lab_Plain"), nullptr);  // wrong class
    EXPECT_EQ(ui.outlet<QLabel>("lab_Missing"), nullptr);
    EXPECT_EQ(ui.outlet<QPushButton>("btn_Login")->text(), "Log in");
}

TEST(UiLoader, WiresActionsByName) {
    testing::ensureApplication();
    Interface ui = loadInterfaceFile(sample());
    ASSERT_TRUE(ui.isLoaded());
    std::unique_ptr<QWidget> root(ui.root());
    std::vector<std::string> received;
    QObject context;
    // The handler keeps a reference to `received`, which is declared before `context` and so
    // outlives it. The returned names are compared in order as well as by content.
    const auto bound = ui.bindActions(&context, [&](const std::string& action, QObject* sender) {
        received.push_back(action + "@" + sender->objectName().toStdString());
    });
    EXPECT_EQ(bound, (std::vector<std::string>{"onLogin:", "onCustom:", "onExtraOk:"}));
    ui.outlet<QPushButton>("btn_Login")->click();
    ui.outlet<SampleControl>("ctrl_Custom")->sendAction();
    ui.outlet<QPushButton>("btn_ExtraOk")->click();
    // Each entry joins the action and the sender's object name, so a click on btn_Login gives
    // "onLogin:@btn_Login"; the colon belongs to the action name.
    EXPECT_EQ(received, (std::vector<std::string>{"onLogin:@btn_Login", "onCustom:@ctrl_Custom",
                                                  "onExtraOk:@btn_ExtraOk"}));
}

TEST(UiLoader, TakesExtraWindowsOutOfTheRoot) {
    testing::ensureApplication();
    Interface ui = loadInterfaceFile(sample());
    ASSERT_TRUE(ui.isLoaded());
    std::unique_ptr<QWidget> root(ui.root());
    ASSERT_EQ(ui.windows().size(), 1u);
    QWidget* extra = ui.windows()[0];
    EXPECT_EQ(extra->objectName(), "wnd_Extra");
    EXPECT_TRUE(extra->isWindow());
    // Qt shows ordinary children together with their parent, so an extra window still nested in
    // the root would appear here.
    root->show();
    testing::processEvents();
    EXPECT_FALSE(extra->isVisible());
    EXPECT_EQ(ui.outlet<QWidget>("wnd_Extra"), extra);
}

TEST(UiLoader, AMissingFileSaysSo) {
    testing::ensureApplication();
    std::string error;
    EXPECT_FALSE(loadInterface("NoSuchInterface", nullptr, &error).isLoaded());
    // The error has to name the file looked for: the interface name with ".ui" added.
    EXPECT_NE(error.find("NoSuchInterface.ui"), std::string::npos);
}

}  // namespace
}  // namespace platform::ui
