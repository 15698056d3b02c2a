// The application's notification centre: named notifications delivered
// synchronously, in the order of registration, to every observer of the name
// ("AppLanguageChanged" and the like). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace platform::ui {

// What travels with a notification (the user-info dictionary).
using NotificationInfo = std::map<std::string, std::string>;

class NotificationCenter {
public:
    using Observer = std::function<void(const std::string& name, const NotificationInfo& info)>;
    // 0 is never a token.
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    Token addObserver(const std::string& name, Observer observer);
    // Safe from inside an observer, also for other observers of the same post
    // (they are then not called).
    void removeObserver(Token token);
    void post(const std::string& name, const NotificationInfo& info = {});

private:
    struct Entry {
        Token token;
        std::string name;
        Observer observer;
    };
    std::map<Token, Entry> entries_;
    Token next_ = 1;
};

// Removes its observer when it goes: hold one per observation in the object
// that observes.
class ScopedObservation {
public:
    ScopedObservation() = default;
    ScopedObservation(const std::string& name, NotificationCenter::Observer observer,
                      NotificationCenter& center = NotificationCenter::defaultCenter());
    ~ScopedObservation();
    ScopedObservation(ScopedObservation&& other) noexcept;
    ScopedObservation& operator=(ScopedObservation&& other) noexcept;
    ScopedObservation(const ScopedObservation&) = delete;
    ScopedObservation& operator=(const ScopedObservation&) = delete;

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

}  // namespace platform::ui
