// Runs a function whenever a widget changes size (the tabs' parts follow
// their container). The filter lives as long as the widget.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

namespace mainframe {

inline void onResize(QWidget* widget, std::function<void()> f) {
    struct Filter : QObject {
        Filter(QObject* parent, std::function<void()> g) : QObject(parent), f(std::move(g)) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize) f();
            return false;
        }
        std::function<void()> f;
    };
    widget->installEventFilter(new Filter(widget, std::move(f)));
}

}  // namespace mainframe
