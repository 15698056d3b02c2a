// The bases of every window and view controller of the client.
//
// A controller is built from an interface file of its own name in the
// bundle's Resources ("QVWndLogin" -> QVWndLogin.ui) and keeps what it loaded:
// the window (or view), the extra windows of the file, its outlets by name.
// Actions named in the file ("onLogin:") reach the handler registered with
// addAction(), or handleAction().
//
// Showing: showQVWindow() runs onBeforShowWindow, languageChanged, centres,
// shows and runs onAfterShowWindow when the window comes up from hidden; a
// window already on screen is only raised.
//
// Closing: close() is the programmatic close: it hides the window and runs
// none of the user-close logic. A close the user asks for (the window
// manager's close button, the title bar's close button) asks
// windowShouldClose() first and then hides the window and calls
// windowWillClose(). Windows are never deleted by closing.
//
// Main thread only. Every subclass overrides the hooks below by these names,
// onBeforShowWindow's spelling included: rename none of them alone.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiLoader.h"

class QObject;

namespace app::uiwidget {

using platform::ui::Rect;

class QVWindowController {
public:
    // Loads Resources/<interfaceName>.ui; a missing file leaves a plain
    // empty window (and a log line) so that the program goes on.
    explicit QVWindowController(const std::string& interfaceName);
    // For a window built in code (tests, windows without a file).
    explicit QVWindowController(QWidget* window);
    virtual ~QVWindowController();
    QVWindowController(const QVWindowController&) = delete;
    QVWindowController& operator=(const QVWindowController&) = delete;

    QWidget* window() const { return window_; }
    const platform::ui::Interface& interface() const { return interface_; }
    template <class T>
    T* outlet(const char* name) const {
        return interface_.outlet<T>(name);
    }

    void showQVWindow();
    // Hooks of showQVWindow (names as the windows know them); empty here.
    virtual void onBeforShowWindow() {}
    virtual void onAfterShowWindow() {}
    // Re-reads every visible text from the string table; empty here.
    virtual void languageChanged() {}
    // After the interface file is loaded and the actions are bound.
    virtual void windowDidLoad() {}

    // Where a sheet on this window attaches: the proposed rectangle with its
    // y replaced by the height of the content (0 without a window).
    virtual Rect willPositionSheet(const Rect& proposed) const;
    // Begins `sheet` as a sheet of this window, placed by willPositionSheet.
    void beginSheet(QWidget* sheet, std::function<void(int code)> completion);

    // Programmatic close: hides, nothing else.
    void close();
    // User-initiated close: asks windowShouldClose(), then hides and calls
    // windowWillClose(). True when the window went.
    bool performClose();
    virtual bool windowShouldClose() { return true; }
    virtual void windowWillClose() {}

    // Registers the handler of an action named in the interface file.
    void addAction(const std::string& name, std::function<void(QObject* sender)> handler);
    // Called for actions without a registered handler; logs them here.
    virtual void handleAction(const std::string& name, QObject* sender);

    // Centres the window on its screen, a little above the middle.
    void center();

private:
    void adopt(QWidget* window);
    void dispatchAction(const std::string& name, QObject* sender);

    platform::ui::Interface interface_;
    QPointer<QWidget> window_;
    std::unique_ptr<QObject> closeFilter_;
    std::unique_ptr<QObject> actionContext_;
    std::map<std::string, std::function<void(QObject*)>> actions_;
};

class QVViewController {
public:
    // Loads Resources/<interfaceName>.ui as the view, under `parent`.
    explicit QVViewController(const std::string& interfaceName, QWidget* parent = nullptr);
    explicit QVViewController(QWidget* view);
    virtual ~QVViewController();
    QVViewController(const QVViewController&) = delete;
    QVViewController& operator=(const QVViewController&) = delete;

    QWidget* view() const { return view_; }
    const platform::ui::Interface& interface() const { return interface_; }
    template <class T>
    T* outlet(const char* name) const {
        return interface_.outlet<T>(name);
    }

    virtual void viewDidLoad() {}
    virtual void languageChanged() {}

    void addAction(const std::string& name, std::function<void(QObject* sender)> handler);
    virtual void handleAction(const std::string& name, QObject* sender);

private:
    void dispatchAction(const std::string& name, QObject* sender);

    platform::ui::Interface interface_;
    QPointer<QWidget> view_;
    std::unique_ptr<QObject> actionContext_;
    std::map<std::string, std::function<void(QObject*)>> actions_;
};

}  // namespace app::uiwidget
