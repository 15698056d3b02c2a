/*
 * Checks which key presses reach a window's default and cancel buttons. The fixture builds a
 * window with several kinds of input widgets and registers both buttons; the tests send key events
 * straight to a widget and read the click counters. A key the widget doesn't use travels up to the
 * window, where it can press a button, so the cases differ mainly in who takes the key first and
 * in the state of the button.
 */
#include "platform/ui/KeyButtons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/ui/testing/UiTesting.h"

namespace platform::ui {
namespace {

// A window with a field, a multi-line text, a combo box with a history and
// two buttons that count their presses.
class KeyButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureApplication();
        auto* l = new QVBoxLayout(&window);
        field = new QLineEdit;
        text = new QTextEdit;
        combo = new QComboBox;
        // The edit text is cleared after the item is added, so that typing starts from an empty
        // line and the item serves as a completion.
        combo->setEditable(true);
        combo->addItem("Pat Newuser");
        combo->setEditText("");
        ok = new QPushButton("OK");
        cancel = new QPushButton("Cancel");
        // Adding a widget to the layout makes it a child of the window, which then deletes it; the
        // raw pointers below own nothing.
        for (QWidget* w : std::initializer_list<QWidget*>{field, text, combo, ok, cancel}) l->addWidget(w);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++oks; });
        QObject::connect(cancel, &QPushButton::clicked, [this] { ++cancels; });
        setDefaultButton(&window, ok);
        setCancelButton(&window, cancel);
        window.show();
        testing::processEvents();
    }
    // A key typed into the widget with the focus, as the window system
    // delivers it (unused keys go on to the window).
    void press(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false,
               const QString& txt = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, txt, repeat);
        // sendEvent() delivers before it returns, so a test can check the counters right after a
        // press.
        QApplication::sendEvent(to, &e);
    }
    QWidget window;
    QLineEdit* field;
    QTextEdit* text;
    QComboBox* combo;
    QPushButton* ok;
    QPushButton* cancel;
    int oks = 0, cancels = 0;
};

TEST_F(KeyButtonsTest, ReturnAndKeypadEnterInAFieldPressTheDefaultButton) {
    press(field, Qt::Key_Return);
    press(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(oks, 2);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(defaultButton(&window), ok);
}

TEST_F(KeyButtonsTest, EscapePressesTheCancelButton) {
    press(field, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(oks, 0);
}

TEST_F(KeyButtonsTest, AHeldKeyPressesOnce) {
    press(field, Qt::Key_Return);
    // The last argument marks the event as an auto-repeat, as a held key produces. Only the first,
    // real press may count.
    press(field, Qt::Key_Return, Qt::NoModifier, true);
    press(field, Qt::Key_Return, Qt::NoModifier, true);
    EXPECT_EQ(oks, 1);
}

TEST_F(KeyButtonsTest, AHiddenOrDisabledButtonIsNotPressed) {
    // The two states are tried one at a time: first disabled but visible, then enabled but hidden.
    ok->setEnabled(false);
    press(field, Qt::Key_Return);
    ok->setEnabled(true);
    ok->hide();
    press(field, Qt::Key_Return);
    EXPECT_EQ(oks, 0);
}

TEST_F(KeyButtonsTest, KeysTheFocusedControlUsesDoNotReachTheButtons) {
    // The multi-line text takes Return as a line break, so the event is used up before it gets to
    // the window.
    press(text, Qt::Key_Return);
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(text->toPlainText(), "\n");
    // Shift or Control with Return are not the default button's.
    press(field, Qt::Key_Return, Qt::ShiftModifier);
    press(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(oks, 0);
}

TEST_F(KeyButtonsTest, TheFirstReturnTakesAnOfferedCompletionTheSecondPresses) {
    combo->setFocus();
    testing::processEvents();
    // Key code 0 with a text stands for plain typing. After "Pat" the combo box fills in the rest
    // of the matching item, which the assertion below needs before Return means anything.
    for (QChar c : QString("Pat")) press(combo, 0, Qt::NoModifier, false, QString(c));
    ASSERT_EQ(combo->currentText(), "Pat Newuser");
    press(combo, Qt::Key_Return);
    EXPECT_EQ(oks, 0);
    press(combo, Qt::Key_Return);
    EXPECT_EQ(oks, 1);
}

TEST_F(KeyButtonsTest, ButtonsCanBeClearedAndGoWithTheirWindow) {
    // A null button takes the role away, and Escape then presses nothing.
    setCancelButton(&window, nullptr);
    press(field, Qt::Key_Escape);
    EXPECT_EQ(cancels, 0);
    // Deleted while still registered as the default button: the lookup must then answer null and
    // not a dangling pointer.
    delete ok;
    EXPECT_EQ(defaultButton(&window), nullptr);
    press(field, Qt::Key_Return);  // nothing left to press, nothing breaks
    auto* other = new QWidget;
    EXPECT_EQ(defaultButton(other), nullptr);
    delete other;
}

}  // namespace
}  // namespace platform::ui
