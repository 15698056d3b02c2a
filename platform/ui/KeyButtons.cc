/*
 * Presses a window's default or cancel button from the keyboard through an event filter on the
 * window. The filter object is created the first time a button is set and holds both buttons; the
 * setters and getters find it again among the window's children.
 */
#include "platform/ui/KeyButtons.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "platform/runloop/MainThread.h"

namespace platform::ui {

namespace {

// Lives as the window's child, so it goes with the window.
class KeyButtons : public QObject {
public:
    explicit KeyButtons(QWidget* window) : QObject(window) {
        setObjectName("qvKeyButtons");
        window->installEventFilter(this);
    }
    // Both pointers clear themselves when their button is deleted, and the key then goes on as if
    // none were set.
    QPointer<QAbstractButton> defaultButton;
    QPointer<QAbstractButton> cancelButton;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Qt offers a key to the focused control first and passes it up to the window only if it
        // was ignored, so watching the window alone leaves the controls their own keys.
        if (watched != parent() || e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // Keypad Enter arrives with the keypad modifier, which would otherwise fail the test for
        // no modifiers; Shift+Return still does.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        QAbstractButton* target = nullptr;
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier)
            target = defaultButton;
        else if (k->key() == Qt::Key_Escape && mods == Qt::NoModifier)
            target = cancelButton;
        if (!target) return false;
        // A held key repeats; only its first press counts.
        if (k->isAutoRepeat()) return true;
        // Returning false hands the key on to the window's own handling.
        if (!target->isVisible() || !target->isEnabled()) return false;
        target->click();
        return true;
    }
};

KeyButtons* keyButtons(const QWidget* window, bool create) {
    if (!window) return nullptr;
    // The class declares no meta-object of its own, so the object name is what identifies it.
    // Searching direct children only keeps a nested window's filter from being found.
    auto* kb = window->findChild<KeyButtons*>("qvKeyButtons", Qt::FindDirectChildrenOnly);
    if (!kb && create) kb = new KeyButtons(const_cast<QWidget*>(window));
    return kb;
}

}  // namespace

void setDefaultButton(QWidget* window, QAbstractButton* button) {
    QV_ASSERT_MAIN_THREAD();
    // Clearing a button passes false for `create`, so a window that never had key buttons gets no
    // filter.
    if (auto* kb = keyButtons(window, button != nullptr)) kb->defaultButton = button;
}

void setCancelButton(QWidget* window, QAbstractButton* button) {
    QV_ASSERT_MAIN_THREAD();
    if (auto* kb = keyButtons(window, button != nullptr)) kb->cancelButton = button;
}

QAbstractButton* defaultButton(const QWidget* window) {
    auto* kb = keyButtons(window, false);
    return kb ? kb->defaultButton.data() : nullptr;
}

QAbstractButton* cancelButton(const QWidget* window) {
    auto* kb = keyButtons(window, false);
    return kb ? kb->cancelButton.data() : nullptr;
}

}  // namespace platform::ui
