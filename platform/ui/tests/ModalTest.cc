/*
 * Checks window-modal sheets, alerts and nested modal runs against real widgets. Sheets are
 * started with a completion that receives the end code; ending the attached one hides it, reports
 * its code and lets the next queued sheet in. Runs that block are ended from zero-delay timers
 * queued beforehand, because the test's own code doesn't continue until the run returns. The
 * fixture's window has a fixed starting size and place, from which the expected positions are
 * worked out.
 */
#include "platform/ui/Modal.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "platform/ui/Alert.h"
#include "platform/ui/testing/UiTesting.h"

namespace platform::ui {
namespace {

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureApplication();
        window.resize(500, 400);
        window.move(100, 100);
        window.show();
        testing::processEvents();
    }
    QWidget window;
};

TEST_F(ModalTest, ProposedSheetRectIsCentredAtTheTopOfTheContent) {
    QWidget sheet;
    sheet.resize(300, 120);
    // x is (500 - 300) / 2 = 100. y counts from the bottom, so 400 is the top edge of the content:
    // the line the sheet hangs from.
    EXPECT_EQ(proposedSheetRect(&window, &sheet), (Rect{100, 400, 300, 120}));
}

TEST_F(ModalTest, SheetHangsFromTheLineThePositionerGives) {
    QWidget* sheet = new QWidget;
    sheet->setFixedSize(300, 120);
    int code = 0;
    // A positioner dropping the sheet from 50 points below the top.
    beginSheet(
        &window, sheet, [&](int c) { code = c; },
        [](const Rect& r) {
            // Lowers the line from 400 to 350 in bottom-up terms, which is 400 - 350 = 50 below
            // the top of the window.
            return Rect{r.x, r.y - 50, r.width, r.height};
        });
    testing::processEvents();
    EXPECT_EQ(attachedSheet(&window), sheet);
    EXPECT_EQ(sheetParent(sheet), &window);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    const QPoint top = window.mapToGlobal(QPoint(100, 50));
    EXPECT_EQ(sheet->pos(), top);
    endSheet(sheet, 1001);
    // The completion has already run when endSheet() returns; no events need processing in
    // between.
    EXPECT_EQ(code, 1001);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(attachedSheet(&window), nullptr);
    // Ending a sheet hides it but doesn't delete it, so the caller still does.
    delete sheet;
}

// A sheet taller than the room below its line grows the window to hold it
// (it never hangs out below), and the window takes its size back after.
TEST_F(ModalTest, AWindowTooSmallForItsSheetGrowsWhileItIsShown) {
    QWidget* sheet = new QWidget;
    sheet->setFixedSize(380, 190);
    window.resize(420, 150);
    testing::processEvents();
    beginSheet(
        &window, sheet, [](int) {},
        [](const Rect& r) {
            return Rect{r.x, r.y - 22, r.width, r.height};
        });
    testing::processEvents();
    // The line lies 22 below the top and the sheet is 190 high, so 150 is too little and the
    // window grows to 212. The width of 420 already holds the sheet, which is centred at (420 -
    // 380) / 2 = 20.
    EXPECT_EQ(window.size(), QSize(420, 22 + 190));
    EXPECT_EQ(sheet->pos(), window.mapToGlobal(QPoint(20, 22)));
    endSheet(sheet, 1000);
    EXPECT_EQ(window.size(), QSize(420, 150));
    // One that fits leaves the window as it is.
    window.resize(500, 400);
    beginSheet(&window, sheet, [](int) {});
    EXPECT_EQ(window.size(), QSize(500, 400));
    endSheet(sheet, 1000);
    EXPECT_EQ(window.size(), QSize(500, 400));
    delete sheet;
}

TEST_F(ModalTest, LaterSheetsWaitForTheAttachedOne) {
    QWidget a, b;
    a.resize(100, 50);
    b.resize(100, 50);
    std::string log;
    beginSheet(&window, &a, [&](int) { log += "a"; });
    // The window takes one sheet at a time, so this one is queued and stays hidden until the first
    // has ended.
    beginSheet(&window, &b, [&](int) { log += "b"; });
    EXPECT_EQ(attachedSheet(&window), &a);
    EXPECT_EQ(queuedSheetCount(&window), 1);
    EXPECT_FALSE(b.isVisible());
    endSheet(&b);  // not attached yet: nothing
    EXPECT_EQ(log, "");
    endSheet(&a);
    EXPECT_EQ(attachedSheet(&window), &b);
    EXPECT_TRUE(b.isVisible());
    endSheet(&b);
    EXPECT_EQ(log, "ab");
    a.setParent(nullptr);
    b.setParent(nullptr);
}

struct AlertCase {
    int buttons;
    int pressed;  // index of the button pressed
    int expected;
};

// WithParamInterface adds the parameter without a second Test base class, which ModalTest already
// brings in.
class AlertCodes : public ModalTest, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(AlertCodes, AnswerWithTheButtonsCode) {
    const AlertCase& c = GetParam();
    Alert alert;
    alert.setMessageText("");
    alert.setInformativeText("The room was closed.");
    for (int i = 0; i < c.buttons; ++i) alert.addButtonWithTitle("Button " + std::to_string(i));
    // Queued before runModal(), which blocks, and fired by the loop inside it. The buttons are
    // looked up when the timer fires, not now: in the case without buttons there is nothing to
    // index yet.
    QTimer::singleShot(0, [&] { alert.buttons()[c.pressed]->click(); });
    EXPECT_EQ(alert.runModal(), c.expected);
    // An alert given no buttons ends up with one, which answers 1000. Otherwise the code is 1000
    // plus the button's index in the order added, so the third answers 1002.
    EXPECT_EQ(alert.buttons().size(), size_t(std::max(c.buttons, 1)));
}

INSTANTIATE_TEST_SUITE_P(Cases, AlertCodes,
                         ::testing::Values(AlertCase{0, 0, 1000}, AlertCase{1, 0, 1000},
                                           AlertCase{2, 1, 1001}, AlertCase{3, 2, 1002},
                                           AlertCase{3, 0, 1000}));

TEST_F(ModalTest, AlertAsSheetReportsThroughItsCompletion) {
    Alert alert;
    alert.setInformativeText("Please enter the room number.");
    alert.addButtonWithTitle("OK");
    int code = 0;
    alert.beginSheetModalForWindow(&window, [&](int c) { code = c; });
    testing::processEvents();
    EXPECT_EQ(attachedSheet(&window), alert.dialog());
    auto* info = alert.dialog()->findChild<QLabel*>("alertInformative");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text(), "Please enter the room number.");
    EXPECT_EQ(info->textFormat(), Qt::PlainText);  // remote text never renders as markup
    // click() is synchronous: the completion has run and the sheet is detached by the next line.
    alert.buttons()[0]->click();
    EXPECT_EQ(code, 1000);
    EXPECT_EQ(attachedSheet(&window), nullptr);
}

TEST_F(ModalTest, ModalRunsNestAndStopTheInnermost) {
    QWidget inner;
    inner.resize(100, 100);
    std::vector<int> codes;
    QTimer::singleShot(0, [&] {
        // Has to be queued before the inner run starts, since the line after it blocks. It fires
        // in the inner loop and ends that run with 2.
        QTimer::singleShot(0, [&] { stopModalWithCode(2); });
        codes.push_back(runModalForWindow(&inner));
        // With the inner run over, the outer window is the current modal one again, and the next
        // stop ends the outer run with 1. The inner code is therefore stored first.
        EXPECT_EQ(modalWindow(), &window);
        stopModalWithCode(1);
    });
    codes.push_back(runModalForWindow(&window));
    EXPECT_EQ(codes, (std::vector<int>{2, 1}));
    EXPECT_FALSE(isRunningModal());
}

}  // namespace
}  // namespace platform::ui
