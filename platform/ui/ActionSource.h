// Target and action of the project's own controls: a control that is no Qt
// button (an image view that acts as a button, a tool-bar item) inherits
// ActionSource and calls sendAction() when it fires; the interface loader
// connects an "action" property to it, code connects with setAction().
// Main thread only.
#pragma once

#include <functional>

namespace platform::ui {

class ActionSource {
public:
    using Action = std::function<void()>;
    virtual ~ActionSource() = default;

    // Replaces the action (nullptr removes it).
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return static_cast<bool>(action_); }
    // Runs the action, if any; a copy runs, so the action may replace itself.
    void sendAction() const {
        if (action_) {
            Action copy = action_;
            copy();
        }
    }

private:
    Action action_;
};

}  // namespace platform::ui
