/*
 * Keeps observers in a map ordered by token and calls those whose name matches a post. Tokens only
 * grow, so map order is registration order. ScopedObservation ties a registration to an object's
 * lifetime, and its center must outlive it.
 */
#include "platform/ui/NotificationCenter.h"

#include <vector>

#include "platform/runloop/MainThread.h"

namespace platform::ui {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so observations destroyed during static destruction still find it.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Observer observer) {
    QV_ASSERT_MAIN_THREAD();
    const Token t = next_++;
    entries_[t] = Entry{t, name, std::move(observer)};
    return t;
}

void NotificationCenter::removeObserver(Token token) {
    QV_ASSERT_MAIN_THREAD();
    entries_.erase(token);
}

void NotificationCenter::post(const std::string& name, const NotificationInfo& info) {
    QV_ASSERT_MAIN_THREAD();
    // Only tokens are collected, since observers may change the map while they run. An observer
    // added during the post waits for the next one.
    std::vector<Token> targets;
    for (const auto& [token, e] : entries_)
        if (e.name == name) targets.push_back(token);
    for (Token t : targets) {
        auto it = entries_.find(t);
        if (it == entries_.end()) continue;  // removed by an earlier observer
        // An observer that removes itself would otherwise destroy the function being executed.
        Observer copy = it->second.observer;
        copy(name, info);
    }
}

ScopedObservation::ScopedObservation(const std::string& name, NotificationCenter::Observer observer,
                                     NotificationCenter& center)
    : center_(&center), token_(center.addObserver(name, std::move(observer))) {}

ScopedObservation::~ScopedObservation() {
    if (center_ && token_) center_->removeObserver(token_);
}

ScopedObservation::ScopedObservation(ScopedObservation&& other) noexcept
    : center_(other.center_), token_(other.token_) {
    // The emptied source no longer owns the token, so its destructor removes nothing.
    other.center_ = nullptr;
    other.token_ = 0;
}

ScopedObservation& ScopedObservation::operator=(ScopedObservation&& other) noexcept {
    if (this != &other) {
        if (center_ && token_) center_->removeObserver(token_);
        center_ = other.center_;
        token_ = other.token_;
        other.center_ = nullptr;
        other.token_ = 0;
    }
    return *this;
}

}  // namespace platform::ui
