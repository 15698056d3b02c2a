/*
 * Owns the widgets of a window or view, loaded from an interface file or handed over, and routes
 * its named actions and close requests. Both kinds of controller put an empty widget in place of a
 * failed load, so the code after it has a root to work on. Actions bound at construction go
 * through dispatchAction() to the map filled by addAction(), or else to the virtual
 * handleAction(). For windows, adopt() also installs the event filter that leads a close request
 * to performClose().
 */
#include "app/UIWidget/QVWindowController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>

#include "app/UIWidget/WidgetKit.h"
#include "platform/runloop/MainThread.h"

namespace app::uiwidget {

namespace {

// Turns the window system's close requests into performClose().
class CloseFilter : public QObject {
public:
    explicit CloseFilter(QVWindowController* owner) : owner_(owner) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // A close event is swallowed whatever performClose() answers, so the window's own
        // closeEvent() does not run and a refused close leaves the window on screen.
        if (e->type() != QEvent::Close) return false;
        e->ignore();  // the window is hidden, never destroyed, by a close
        owner_->performClose();
        return true;
    }

private:
    QVWindowController* owner_;
};

QWidget* emptyWindow(const std::string& name) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromStdString(name));
    w->resize(400, 300);
    return w;
}

}  // namespace

QVWindowController::QVWindowController(const std::string& interfaceName) {
    QV_ASSERT_MAIN_THREAD();
    registerWidgetKit();
    std::string error;
    interface_ = platform::ui::loadInterface(interfaceName, nullptr, &error);
    if (!interface_.isLoaded()) {
        std::fprintf(stderr, "ui: %s\n", error.c_str());
        interface_ = platform::ui::Interface(emptyWindow(interfaceName), {});
    }
    adopt(interface_.root());
}

// The controller takes the window over and deletes it in its destructor. The pointer must not be
// null, since adopt() uses it at once.
QVWindowController::QVWindowController(QWidget* window) {
    QV_ASSERT_MAIN_THREAD();
    interface_ = platform::ui::Interface(window, {});
    adopt(window);
}

QVWindowController::~QVWindowController() {
    if (window_) {
        // The filter goes first, so that no event sent during the deletion can reach
        // performClose(), and through it the virtual hooks, of a controller being destroyed.
        window_->removeEventFilter(closeFilter_.get());
        delete window_.data();
    }
}

void QVWindowController::adopt(QWidget* window) {
    window_ = window;
    window_->setWindowFlag(Qt::Window, true);
    closeFilter_ = std::make_unique<CloseFilter>(this);
    window_->installEventFilter(closeFilter_.get());
    actionContext_ = std::make_unique<QObject>();
    interface_.bindActions(actionContext_.get(), [this](const std::string& name, QObject* sender) {
        dispatchAction(name, sender);
    });
}

void QVWindowController::showQVWindow() {
    QV_ASSERT_MAIN_THREAD();
    if (!window_) return;
    if (window_->isVisible()) {
        window_->raise();
        return;
    }
    onBeforShowWindow();
    languageChanged();
    // Runs after both hooks because it measures the window, so a size they change is taken into
    // account. It also runs each time the window comes up from hidden, which drops a position the
    // user had moved it to.
    center();
    window_->show();
    window_->raise();
    window_->activateWindow();
    onAfterShowWindow();
}

Rect QVWindowController::willPositionSheet(const Rect& proposed) const {
    Rect r = proposed;
    r.y = window_ ? window_->height() : 0;
    return r;
}

void QVWindowController::beginSheet(QWidget* sheet, std::function<void(int)> completion) {
    platform::ui::beginSheet(window_, sheet, std::move(completion),
                             [this](const Rect& proposed) { return willPositionSheet(proposed); });
}

void QVWindowController::close() {
    QV_ASSERT_MAIN_THREAD();
    if (window_) window_->hide();
}

bool QVWindowController::performClose() {
    QV_ASSERT_MAIN_THREAD();
    // A window already hidden answers false here, so a repeated request does not run the two hooks
    // again.
    if (!window_ || !window_->isVisible()) return false;
    if (!windowShouldClose()) return false;
    window_->hide();
    windowWillClose();
    return true;
}

// A second registration under the same name replaces the first.
void QVWindowController::addAction(const std::string& name, std::function<void(QObject*)> handler) {
    actions_[name] = std::move(handler);
}

void QVWindowController::handleAction(const std::string& name, QObject*) {
    std::fprintf(stderr, "ui: action \"%s\" has no handler\n", name.c_str());
}

void QVWindowController::dispatchAction(const std::string& name, QObject* sender) {
    auto it = actions_.find(name);
    if (it == actions_.end()) return handleAction(name, sender);
    // Works on a copy, so a handler may replace its own entry through addAction() without
    // destroying the function that is running.
    auto handler = it->second;
    handler(sender);
}

void QVWindowController::center() {
    if (!window_) return;
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize size = window_->frameGeometry().size();
    // A third of the free height goes above the window: 400 high on an area of 1000 leaves 200
    // above and 400 below. The area's origin is added because it need not be at 0, 0.
    window_->move(area.x() + (area.width() - size.width()) / 2,
                  area.y() + (area.height() - size.height()) / 3);
}

// --- view controllers ------------------------------------------------------

QVViewController::QVViewController(const std::string& interfaceName, QWidget* parent) {
    QV_ASSERT_MAIN_THREAD();
    registerWidgetKit();
    std::string error;
    interface_ = platform::ui::loadInterface(interfaceName, parent, &error);
    if (!interface_.isLoaded()) {
        std::fprintf(stderr, "ui: %s\n", error.c_str());
        auto* v = new QWidget(parent);
        v->setObjectName(QString::fromStdString(interfaceName));
        interface_ = platform::ui::Interface(v, {});
    }
    view_ = interface_.root();
    actionContext_ = std::make_unique<QObject>();
    interface_.bindActions(actionContext_.get(), [this](const std::string& name, QObject* sender) {
        dispatchAction(name, sender);
    });
}

QVViewController::QVViewController(QWidget* view) : interface_(view, {}), view_(view) {}

QVViewController::~QVViewController() {
    // A view without a parent is ours; one inside a window goes with it.
    if (view_ && !view_->parent()) delete view_.data();
}

void QVViewController::addAction(const std::string& name, std::function<void(QObject*)> handler) {
    actions_[name] = std::move(handler);
}

void QVViewController::handleAction(const std::string& name, QObject*) {
    std::fprintf(stderr, "ui: action \"%s\" has no handler\n", name.c_str());
}

void QVViewController::dispatchAction(const std::string& name, QObject* sender) {
    auto it = actions_.find(name);
    if (it == actions_.end()) return handleAction(name, sender);
    auto handler = it->second;
    handler(sender);
}

}  // namespace app::uiwidget
