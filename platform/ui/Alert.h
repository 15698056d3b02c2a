// Alerts: a message, an informative text and up to a few buttons, answered
// with 1000 for the first button added, 1001 for the second and so on. Run
// application-modal (runModal) or as a sheet on a window. An alert with no
// button added gets one "OK" button. Return presses the first button,
// Escape the cancel button if one is set; a held key answers once.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Modal.h"

class QDialog;
class QPushButton;
class QWidget;

namespace platform::ui {

class Alert {
public:
    enum class Style { Warning, Informational, Critical };

    Alert();
    ~Alert();
    Alert(const Alert&) = delete;
    Alert& operator=(const Alert&) = delete;

    void setMessageText(const std::string& text);
    void setInformativeText(const std::string& text);
    void setAlertStyle(Style style);
    // Buttons stand right to left in the order added (the first is the
    // default, on the right).
    QPushButton* addButtonWithTitle(const std::string& title);
    // The button Escape presses (one of the alert's); without one, Escape
    // does nothing.
    void setCancelButton(QPushButton* button);
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

    // Application-modal; the code of the button pressed.
    int runModal();
    // As a sheet of `window`; `done` gets the code. The alert must live until
    // then (owners keep it, or hand it over with std::shared_ptr).
    void beginSheetModalForWindow(QWidget* window, std::function<void(int code)> done,
                                  SheetPositioner positioner = {});

    // The dialog that shows the alert (tests grab it or press its buttons).
    QDialog* dialog() const;
    std::string messageText() const { return message_; }
    std::string informativeText() const { return informative_; }

private:
    void build();
    void finish(int code);

    struct View;
    std::unique_ptr<View> view_;
    std::string message_;
    std::string informative_;
    Style style_ = Style::Warning;
    std::vector<QPushButton*> buttons_;
    std::function<void(int)> sheetDone_;
    bool asSheet_ = false;
};

}  // namespace platform::ui
