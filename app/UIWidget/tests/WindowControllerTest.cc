/*
 * Checks when a window controller calls its hooks around showing and closing, and how the title
 * bars are laid out and painted. The probe controller appends a word to one log from each hook it
 * overrides, so a single string comparison covers both order and number of calls. Tests clear that
 * log after the first showing to see just the step that follows.
 */
#include "app/UIWidget/QVWindowController.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include "app/UIWidget/QVImageButtons.h"
#include "app/UIWidget/QVTitlebars.h"
#include "platform/ui/testing/UiTesting.h"

namespace app::uiwidget {
namespace {

class Probe : public QVWindowController {
public:
    explicit Probe(QWidget* w) : QVWindowController(w) {}
    void onBeforShowWindow() override { log += "before "; }
    void languageChanged() override { log += "texts "; }
    void onAfterShowWindow() override { log += "after "; }
    bool windowShouldClose() override {
        log += "should ";
        return allowClose;
    }
    void windowWillClose() override { log += "will "; }
    std::string log;
    // The answer windowShouldClose gives; a test sets it to false to refuse a close.
    bool allowClose = true;
};

class WindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ui::testing::ensureApplication(); }
};

TEST_F(WindowControllerTest, HooksRunOnlyWhenTheWindowComesUpFromHidden) {
    auto* w = new QWidget;
    w->resize(300, 200);
    Probe c(w);
    c.showQVWindow();
    EXPECT_EQ(c.log, "before texts after ");
    // Moves the window away from where the first showing left it, so that a second placement would
    // be noticed.
    w->move(10, 10);
    c.log.clear();
    c.showQVWindow();
    EXPECT_EQ(c.log, "");
    EXPECT_EQ(w->pos(), QPoint(10, 10));  // not moved again
    c.close();
    c.showQVWindow();
    EXPECT_EQ(c.log, "before texts after ");
}

TEST_F(WindowControllerTest, SheetsAttachAtTheTopOfTheContent) {
    auto* w = new QWidget;
    w->resize(500, 400);
    Probe c(w);
    const platform::ui::Rect r = c.willPositionSheet({12, 34, 300, 100});
    // Just y changes: 34 becomes 400, the window's height, which is the top edge when y counts
    // upward. Position across and size pass through.
    EXPECT_EQ(r, (platform::ui::Rect{12, 400, 300, 100}));
}

TEST_F(WindowControllerTest, ProgrammaticCloseSkipsTheUserCloseLogic) {
    auto* w = new QWidget;
    Probe c(w);
    c.showQVWindow();
    c.log.clear();
    // The controller's own close hides the window without asking windowShouldClose or announcing
    // windowWillClose, so code that must run on this path cannot rely on those hooks.
    c.close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(c.log, "");
}

TEST_F(WindowControllerTest, UserCloseAsksAndMayBeRefused) {
    // A plain QWidget knows nothing of the controller, so the controller itself has to catch the
    // close events sent to it.
    auto* w = new QWidget;
    Probe c(w);
    c.showQVWindow();
    c.log.clear();
    c.allowClose = false;
    QCloseEvent refused;
    QCoreApplication::sendEvent(w, &refused);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(c.log, "should ");
    c.allowClose = true;
    c.log.clear();
    w->close();  // what the window manager's button does
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(c.log, "should will ");
    // The window is kept for the next showing.
    c.showQVWindow();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WindowControllerTest, TitleBarIs22HighAndFollowsTheWindowWidth) {
    QVWndDefualWindow window;
    window.resize(600, 300);
    window.show();
    platform::ui::testing::processEvents();
    EXPECT_EQ(window.titlebar()->geometry(), QRect(0, 0, 600, 22));
    window.resize(750, 320);
    platform::ui::testing::processEvents();
    EXPECT_EQ(window.titlebar()->geometry(), QRect(0, 0, 750, 22));
    window.setTitlebarColor(Qt::red);
    // The second colour must replace the first and leave the strip's geometry as it was.
    window.setTitlebarColor(Qt::green);
    EXPECT_EQ(window.titlebarView()->backgroundColor(), QColor(Qt::green));
    EXPECT_EQ(window.titlebar()->geometry(), QRect(0, 0, 750, 22));
}

// The window manager's bar carries the title: the window's own strip shows
// only its picture or colour, never the title a second time.
TEST_F(WindowControllerTest, TitleBarsDrawNoTitle) {
    QPixmap black(40, 22);
    black.fill(Qt::black);
    QVWndImageTitlebarBase window;
    window.setTitlebarImage(black);
    window.setWindowTitle("A title that must not show");
    window.resize(400, 100);
    // Crops the title strip, 400 by 22. The picture is just 40 wide, so the check also demands
    // that it covers the full width. ASSERT stops at the first wrong pixel instead of reporting up
    // to 8800.
    const QImage bar = platform::ui::testing::render(&window).copy(0, 0, 400, 22);
    // A title would be drawn white over the black picture.
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x) ASSERT_EQ(bar.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
}

TEST_F(WindowControllerTest, TitleViewButtonsStandAtTheirMargins) {
    QVWindowTitle title;
    title.resize(400, 22);
    // The buttons are 12 square and start 20 apart, which leaves gaps of 8. In a bar 22 high, y 5
    // centres them: (22-12)/2.
    EXPECT_EQ(title.btn_Closed()->geometry(), QRect(10, 5, 12, 12));
    EXPECT_EQ(title.btn_Min()->geometry(), QRect(30, 5, 12, 12));
    EXPECT_EQ(title.btn_FullScreen()->geometry(), QRect(50, 5, 12, 12));
}

}  // namespace
}  // namespace app::uiwidget
