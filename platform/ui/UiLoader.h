// Interface files: Qt Designer ".ui" files in the bundle's Resources, loaded
// at run time.
//
// The loader knows the project's own widget classes (the "QV" controls,
// registered with registerWidgetClass(), usually by a static registrar beside
// each class), so a .ui file names them as custom widgets and gets the real
// class. Conventions of the files:
// - outlets are found by object name (Interface::outlet<T>("btn_Login"));
// - a widget, menu action or combo box with the dynamic property "action"
//   (a text such as "onLogin:") sends that action to the owner's handler when
//   clicked, triggered, activated, Return is pressed in it or (QV controls,
//   ActionSource.h) when it sends its action;
// - a label with the dynamic property "image" (a bundle image name such as
//   "img-statusbar-hotline") shows that image;
// - a file holds one root (the window or view of the controller) and may
//   hold further windows: direct children of the root with the dynamic
//   property "qvWindow" set to true are taken out of the root at load time
//   and become hidden dialogs of their own (found by object name too).
// Main thread only.
#pragma once

#include <QString>
#include <QUiLoader>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;
class QObject;

namespace platform::ui {

class UiLoader : public QUiLoader {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    explicit UiLoader(QObject* parent = nullptr);

    // Makes `className` known to every loader from now on.
    static void registerWidgetClass(const QString& className, Factory factory);
    static bool isRegistered(const QString& className);
    static std::vector<QString> registeredClasses();

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;
};

// A loaded interface file: its root and the extra windows it held.
class Interface {
public:
    Interface() = default;
    // Takes ownership of nothing: the root and windows are Qt widgets owned by
    // whoever keeps them (controllers do).
    Interface(QWidget* root, std::vector<QWidget*> windows) : root_(root), windows_(std::move(windows)) {}

    QWidget* root() const { return root_; }
    const std::vector<QWidget*>& windows() const { return windows_; }
    bool isLoaded() const { return root_ != nullptr; }

    // The object of that name in the root or one of the windows; nullptr when
    // there is none or it is not a T.
    template <class T>
    T* outlet(const char* name) const {
        return dynamic_cast<T*>(findObject(name));
    }
    QObject* findObject(const char* name) const;

    // Connects every widget and action of the file that carries an "action"
    // property to `handler`, which receives the action name and the sender.
    // Returns the names connected, in the file's order.
    using ActionHandler = std::function<void(const std::string& action, QObject* sender)>;
    std::vector<std::string> bindActions(QObject* context, ActionHandler handler) const;

private:
    QWidget* root_ = nullptr;
    std::vector<QWidget*> windows_;
};

// Loads Resources/<name>.ui under `parent`. A missing or broken file gives an
// Interface that is not loaded, and the reason in *error.
Interface loadInterface(const std::string& name, QWidget* parent = nullptr, std::string* error = nullptr);
// The same from a file path (tests).
Interface loadInterfaceFile(const std::string& path, QWidget* parent = nullptr, std::string* error = nullptr);

// Registers a class with the loader at static-initialisation time:
//   static platform::ui::WidgetRegistrar<QVLoading> reg("QVLoading");
template <class W>
struct WidgetRegistrar {
    explicit WidgetRegistrar(const char* className) {
        UiLoader::registerWidgetClass(QString::fromLatin1(className),
                                      [](QWidget* parent) -> QWidget* { return new W(parent); });
    }
};

}  // namespace platform::ui
