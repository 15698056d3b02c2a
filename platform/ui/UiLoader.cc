/*
 * Turns a .ui file into live widgets and connects their actions to one handler.
 * loadInterfaceFile() lets UiLoader build the tree, asking the class registry before Qt's own
 * classes, then sets label pictures and turns marked children into hidden windows. The resulting
 * Interface only points at these widgets, so it must not be used after they are deleted.
 * bindActions() walks them and joins each sender to the handler through an ActionRelay. Widget
 * classes must be registered before a file that names them is loaded.
 */
#include "platform/ui/UiLoader.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "platform/runloop/MainThread.h"
#include "platform/ui/ActionSource.h"
#include "platform/ui/Bundle.h"

namespace platform::ui {

namespace {

// Created on first use, so registrars that run during static initialisation find it whatever the
// order of the source files.
std::map<QString, UiLoader::Factory>& registry() {
    static auto* r = new std::map<QString, UiLoader::Factory>;
    return *r;
}

// Turns one sender's signal into a call of the handler with its action name.
class ActionRelay : public QObject {
public:
    // The context becomes the Qt parent, so deleting it deletes the relay and ends the signal
    // connections to it.
    ActionRelay(QObject* sender, std::string action, Interface::ActionHandler handler, QObject* context)
        : QObject(context), sender_(sender), action_(std::move(action)), handler_(std::move(handler)) {}
    void fire() { handler_(action_, sender_); }

private:
    QObject* sender_;
    std::string action_;
    Interface::ActionHandler handler_;
};

// The first matching type decides which signal counts; false tells the caller that nothing was
// connected and the relay is still its to delete.
bool connectRelay(QObject* o, ActionRelay* relay) {
    if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        QObject::connect(b, &QAbstractButton::clicked, relay, &ActionRelay::fire);
        return true;
    }
    if (auto* a = qobject_cast<QAction*>(o)) {
        QObject::connect(a, &QAction::triggered, relay, &ActionRelay::fire);
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(o)) {
        QObject::connect(c, &QComboBox::activated, relay, &ActionRelay::fire);
        return true;
    }
    if (auto* e = qobject_cast<QLineEdit*>(o)) {
        QObject::connect(e, &QLineEdit::returnPressed, relay, &ActionRelay::fire);
        return true;
    }
    if (auto* source = dynamic_cast<ActionSource*>(o)) {
        // The callable below is no Qt connection, so nothing disconnects it when the relay dies
        // with its context; the QPointer turns null then and the call does nothing.
        QPointer<ActionRelay> guard(relay);
        source->setAction([guard] {
            if (guard) guard->fire();
        });
        return true;
    }
    return false;
}

// Whether `o` is `top` or below it in the QObject tree (Qt's widget variant
// stops at windows, and the extra windows of a file are windows).
bool isInside(const QObject* o, const QObject* top) {
    for (; o; o = o->parent())
        if (o == top) return true;
    return false;
}

}  // namespace

UiLoader::UiLoader(QObject* parent) : QUiLoader(parent) {}

void UiLoader::registerWidgetClass(const QString& className, Factory factory) {
    // A second registration under the same name replaces the first.
    registry()[className] = std::move(factory);
}

bool UiLoader::isRegistered(const QString& className) {
    return registry().count(className) != 0;
}

std::vector<QString> UiLoader::registeredClasses() {
    std::vector<QString> out;
    for (const auto& [name, f] : registry()) out.push_back(name);
    return out;
}

QWidget* UiLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    auto it = registry().find(className);
    if (it == registry().end()) return QUiLoader::createWidget(className, parent, name);
    QWidget* w = it->second(parent);
    // The factory is given only the parent, so the name is set here; without it findObject() would
    // miss the widget.
    w->setObjectName(name);
    return w;
}

QObject* Interface::findObject(const char* name) const {
    if (!root_) return nullptr;
    const QString n = QString::fromUtf8(name);
    if (root_->objectName() == n) return root_;
    if (QObject* o = root_->findChild<QObject*>(n)) return o;
    // Windows made by loadInterfaceFile() are still children of the root and were searched above;
    // this loop serves windows that are not below it.
    for (QWidget* w : windows_) {
        if (w->objectName() == n) return w;
        if (QObject* o = w->findChild<QObject*>(n)) return o;
    }
    return nullptr;
}

std::vector<std::string> Interface::bindActions(QObject* context, ActionHandler handler) const {
    std::vector<std::string> bound;
    auto visit = [&](QObject* top) {
        QList<QObject*> all = top->findChildren<QObject*>();
        // findChildren() leaves out the object it is called on.
        all.prepend(top);
        for (QObject* o : all) {
            const QVariant v = o->property("action");
            if (!v.isValid() || v.toString().isEmpty()) continue;
            const std::string action = v.toString().toStdString();
            // Each call of bindActions() adds new relays, so binding the same handler twice makes
            // one click reach it twice.
            auto* relay = new ActionRelay(o, action, handler, context);
            if (connectRelay(o, relay))
                bound.push_back(action);
            else
                delete relay;
        }
    };
    if (root_) visit(root_);
    // Windows that stay under the root were covered by its visit; another one would connect them
    // again and send each action twice.
    for (QWidget* w : windows_)
        if (!isInside(w, root_)) visit(w);
    return bound;
}

Interface loadInterfaceFile(const std::string& path, QWidget* parent, std::string* error) {
    QV_ASSERT_MAIN_THREAD();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = "cannot read " + path;
        return {};
    }
    UiLoader loader;
    QWidget* root = loader.load(&file, parent);
    if (!root) {
        if (error) *error = loader.errorString().toStdString();
        return {};
    }
    // A label names its picture by the image's bundle name.
    QList<QLabel*> labels = root->findChildren<QLabel*>();
    if (auto* l = qobject_cast<QLabel*>(root)) labels.prepend(l);
    for (QLabel* l : labels) {
        const QVariant image = l->property("image");
        if (image.isValid() && !image.toString().isEmpty())
            l->setPixmap(imageNamed(image.toString().toStdString()));
    }
    std::vector<QWidget*> windows;
    // Only direct children are considered; a marked widget deeper down stays where it is. The
    // windows are collected first, so that setParent() is not called while this list is being
    // walked.
    for (QObject* o : root->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->property("qvWindow").toBool()) continue;
        windows.push_back(w);
    }
    for (QWidget* w : windows) {
        w->hide();
        // Stays a Qt child of the root for its lifetime, shown as a window.
        w->setParent(root, Qt::Dialog);
        w->hide();
    }
    return Interface(root, std::move(windows));
}

Interface loadInterface(const std::string& name, QWidget* parent, std::string* error) {
    const std::string path = pathForResource(name, "ui");
    if (path.empty()) {
        if (error) *error = "no interface file \"" + name + ".ui\" in the bundle";
        return {};
    }
    return loadInterfaceFile(path, parent, error);
}

}  // namespace platform::ui
