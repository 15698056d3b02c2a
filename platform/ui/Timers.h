// Timers of the user interface, behind a factory that tests replace.
//
// Widgets never make a QTimer themselves: they ask timerFactory() for a
// Timer, so that a test installs a ManualTimerFactory and steps time by hand
// (fire the pending timers in order) instead of waiting. Main thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

class Timer {
public:
    virtual ~Timer() = default;
    // (Re)starts: `fire` runs after `interval`, once or every interval. A
    // running timer is stopped first.
    virtual void start(std::chrono::milliseconds interval, bool repeats, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> createTimer() = 0;
};

// The factory in force: QTimer-based unless a test installed another.
TimerFactory& timerFactory();
// nullptr puts the QTimer factory back. Timers made before keep their factory.
void setTimerFactory(std::shared_ptr<TimerFactory> factory);

// For tests: timers that fire only when told.
class ManualTimerFactory : public TimerFactory {
public:
    ManualTimerFactory();
    ~ManualTimerFactory() override;
    std::unique_ptr<Timer> createTimer() override;

    // Moves the clock on by `by`, firing every timer that falls due on the
    // way in time order (a repeating timer as often as it falls due; timers
    // started by a firing one count from its due time).
    void advance(std::chrono::milliseconds by);
    // Fires the earliest pending timer at its due time; false when none.
    bool fireNext();
    // Timers started and not yet fired or stopped.
    std::size_t pendingCount() const;
    // Intervals of the pending timers, earliest first.
    std::vector<std::chrono::milliseconds> pendingIntervals() const;
    std::chrono::milliseconds now() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform::ui
