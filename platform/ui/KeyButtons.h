// A window's key buttons, as a dialog has them: Return and keypad Enter
// press its default button, Escape its cancel button. Only keys that the
// control with the focus leaves unused reach them (a combo box's completion
// takes the first Return, a multi-line text its own), a button that is
// hidden or disabled is not pressed, and a key held down presses nothing
// more than its first press did. The window is a top-level widget or a
// sheet; the buttons may be changed or cleared (nullptr) at any time.
// Main thread only.
#pragma once

class QAbstractButton;
class QWidget;

namespace platform::ui {

void setDefaultButton(QWidget* window, QAbstractButton* button);
void setCancelButton(QWidget* window, QAbstractButton* button);
// The buttons set, nullptr when none.
QAbstractButton* defaultButton(const QWidget* window);
QAbstractButton* cancelButton(const QWidget* window);

}  // namespace platform::ui
