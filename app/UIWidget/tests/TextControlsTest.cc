/*
 * Feeds synthetic key, mouse, context-menu and focus events to the text, table, combo box and
 * password controls and checks what they report, hold and lay out. sendEvent returns once the
 * widget has handled the event, so a result can be compared on the next line. Delegate subclasses
 * record what they hear, and comparing the whole record catches a doubled report as well as a
 * missing one. The table and completion fixtures show their widget and process pending events
 * first, so that layout and focus have settled.
 */
#include "app/UIWidget/QVTextControls.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>

#include "platform/ui/testing/UiTesting.h"

namespace app::uiwidget {
namespace {

class Keys : public QVTextViewDelegate {
public:
    void onEnterKeyPress() override { log += "E"; }
    void onShiftAndEnterKeyPress() override { log += "S"; }
    std::string log;
};

// The expected string is the whole log after one key press: "E" means a single Enter report and no
// other, "" means no report.
struct KeyCase {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* expected;
};

class ReturnHandling : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ReturnHandling, ReportsInsteadOfInserting) {
    platform::ui::testing::ensureApplication();
    QVTextView view;
    auto keys = std::make_shared<Keys>();
    view.setTextViewDelegate(keys);
    const KeyCase& c = GetParam();
    // Return and Enter carry "\r" as a real press does, so the empty-text check below shows that
    // nothing was inserted. Key_A must land in the view without a report.
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.key == Qt::Key_A ? "a" : "\r");
    QCoreApplication::sendEvent(&view, &press);
    EXPECT_EQ(keys->log, c.expected) << c.what;
    EXPECT_EQ(view.toPlainText().toStdString(), c.key == Qt::Key_A ? "a" : "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Keys, ReturnHandling,
                         ::testing::Values(KeyCase{"Return", Qt::Key_Return, Qt::NoModifier, "E"},
                                           KeyCase{"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, "S"},
                                           KeyCase{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "E"},
                                           KeyCase{"Shift+keypad Enter", Qt::Key_Enter,
                                                   Qt::ShiftModifier | Qt::KeypadModifier, "S"},
                                           KeyCase{"Alt+Return", Qt::Key_Return, Qt::AltModifier, "E"},
                                           KeyCase{"another key", Qt::Key_A, Qt::NoModifier, ""}));

class Rows : public QVTableViewDelegate {
public:
    void menuWhenRClickedInRow(QVTableView*, std::int64_t row) override { rows.push_back(row); }
    std::vector<std::int64_t> rows;
};

class TableClicks : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::testing::ensureApplication();
        model.setRowCount(3);
        model.setColumnCount(1);
        table.setModel(&model);
        table.resize(200, 300);
        table.verticalHeader()->setDefaultSectionSize(20);
        table.show();
        platform::ui::testing::processEvents();
        rows = std::make_shared<Rows>();
        table.setQvTableViewDelegate(rows);
    }
    // Rows are 20 high, so 10 below a row's top is its middle: row 2 starts at 40 and is hit at y
    // 50. The three rows end at 60, which makes y 250 empty space.
    QPointF rowCentre(int row) { return QPointF(50, table.rowViewportPosition(row) + 10); }
    void click(QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
        // The viewport receives the events because item views take mouse input there, in its
        // coordinates. The release below lists no button as held, since it is up by then.
        QMouseEvent press(QEvent::MouseButtonPress, at, table.viewport()->mapToGlobal(at), button, button,
                          mods);
        QCoreApplication::sendEvent(table.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, table.viewport()->mapToGlobal(at), button,
                            Qt::NoButton, mods);
        QCoreApplication::sendEvent(table.viewport(), &release);
    }
    // Sends the menu request without the mouse press that accompanies a real right click, so a
    // recorded row comes from this event alone.
    void contextClick(QPointF at) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, at.toPoint(),
                            table.viewport()->mapToGlobal(at.toPoint()));
        QCoreApplication::sendEvent(table.viewport(), &e);
    }
    // Members are destroyed in reverse order, so the table goes before the model it points to;
    // setModel takes no ownership.
    QStandardItemModel model;
    QVTableView table;
    std::shared_ptr<Rows> rows;
};

TEST_F(TableClicks, ControlClickOnARowReportsItBeforeSelecting) {
    click(rowCentre(2), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(rows->rows, (std::vector<std::int64_t>{2}));
}

TEST_F(TableClicks, ControlClickBelowTheRowsReportsNothing) {
    click(QPointF(50, 250), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(rows->rows.empty());
}

TEST_F(TableClicks, RightClickReportsOnceOnRowsOnly) {
    contextClick(rowCentre(1));
    contextClick(QPointF(50, 250));
    EXPECT_EQ(rows->rows, (std::vector<std::int64_t>{1}));
}

TEST_F(TableClicks, PlainClickReportsNothing) {
    click(rowCentre(0), Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(rows->rows.empty());
    EXPECT_EQ(table.currentIndex().row(), 0);
}

TEST(ComboBox, ButtonShowsThePressedImageWhileTheListIsOpen) {
    platform::ui::testing::ensureApplication();
    QVComboBox combo;
    combo.resize(200, 30);
    combo.addItem("alice");
    combo.addItem("bob");
    combo.show();
    EXPECT_FALSE(combo.b_IsPopup());
    combo.showPopup();
    EXPECT_TRUE(combo.b_IsPopup());
    combo.hidePopup();
    EXPECT_FALSE(combo.b_IsPopup());
    // The button covers x 179 to 198 of the 200 wide box. Text and editor both start at 5 and are
    // 173 wide, so they end at 178, one pixel short of the button.
    EXPECT_EQ(combo.buttonRect(), QRect(179, 0, 20, 30));
    EXPECT_EQ(combo.textRect(), QRect(5, 3, 173, 24));
    EXPECT_EQ(combo.editorRect(), QRect(5, 1, 173, 27));
}

// A combo box over the history "Pat Newuser" with "Pat" typed into it: the
// completion is offered, its tail selected.
class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::testing::ensureApplication();
        combo.resize(200, 30);
        combo.addItem("Pat Newuser");
        // The first item added to an empty combo box becomes current and fills the field, so it is
        // cleared before typing.
        combo.setEditText("");
        combo.show();
        combo.activateWindow();
        combo.setFocus();
        platform::ui::testing::processEvents();
        for (QChar c : QString("Pat")) key(0, QString(c));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // offer being there.
        ASSERT_EQ(combo.currentText(), "Pat Newuser");
        ASSERT_TRUE(combo.hasOfferedCompletion());
    }
    void key(int k, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&combo, &e);
        platform::ui::testing::processEvents();
    }
    QVComboBox combo;
};

TEST_F(Completion, AClickElsewhereLeavesWhatWasTyped) {
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&combo, &out);
    EXPECT_EQ(combo.currentText(), "Pat");
    EXPECT_FALSE(combo.hasOfferedCompletion());
}

TEST_F(Completion, ReadingTheFieldDropsAnOfferNotTaken) {
    combo.dropOfferedCompletion();
    EXPECT_EQ(combo.currentText(), "Pat");
}

TEST_F(Completion, ReturnTabAndEndTakeTheOffer) {
    for (int k : {int(Qt::Key_Return), int(Qt::Key_End), int(Qt::Key_Right)}) {
        SCOPED_TRACE(k);
        combo.setEditText("");
        for (QChar c : QString("Pat")) key(0, QString(c));
        ASSERT_TRUE(combo.hasOfferedCompletion());
        key(k);
        EXPECT_FALSE(combo.hasOfferedCompletion());
        // Dropping after the key must change nothing: a tail that was still merely offered would
        // be cut back to "Pat" here.
        combo.dropOfferedCompletion();
        EXPECT_EQ(combo.currentText(), "Pat Newuser");
    }
    combo.setEditText("");
    for (QChar c : QString("Pat")) key(0, QString(c));
    // Tab is played as the focus loss it causes. The reason decides: the same event with
    // MouseFocusReason leaves "Pat".
    QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&combo, &tab);
    combo.dropOfferedCompletion();
    EXPECT_EQ(combo.currentText(), "Pat Newuser");
}

// By default Qt's editable combo box may add text entered with Return to its list. The first
// Return takes the offer, the second meets the finished text, and neither may add an item.
TEST_F(Completion, ReturnAddsNothingToTheList) {
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_EQ(combo.count(), 1);
}

TEST(PasswordField, HoldsWhatIsTypedAndHidesIt) {
    platform::ui::testing::ensureApplication();
    QVPsdTextEdit field;
    field.resize(200, 32);
    field.setStringValue("s3cret");
    EXPECT_EQ(field.stringValue(), "s3cret");
    EXPECT_EQ(field.psdEdit()->echoMode(), QLineEdit::Password);
    field.setStringValue("");
    EXPECT_EQ(field.stringValue(), "");
}

}  // namespace
}  // namespace app::uiwidget
