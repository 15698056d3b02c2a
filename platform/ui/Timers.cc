/*
 * Provides two kinds of timer behind one replaceable factory: QtTimer runs on the Qt event loop,
 * ManualTimer on a clock that moves only through advance() or fireNext(). Manual timers and their
 * factory share one State, where pending entries and callbacks are kept apart and joined by timer
 * id. Starting adds an entry; firing removes it, and queues a repeating one again, before the
 * callback runs, so callbacks may stop, restart or destroy timers.
 */
#include "platform/ui/Timers.h"

#include <QTimer>
#include <algorithm>
#include <cstdint>

#include "platform/runloop/MainThread.h"

namespace platform::ui {

namespace {

class QtTimer : public Timer {
public:
    QtTimer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Keep the callable alive while it runs: it may restart us.
            auto fire = fire_;
            if (fire) fire();
        });
    }
    void start(std::chrono::milliseconds interval, bool repeats, std::function<void()> fire) override {
        QV_ASSERT_MAIN_THREAD();
        timer_.stop();
        fire_ = std::move(fire);
        timer_.setSingleShot(!repeats);
        timer_.setTimerType(Qt::PreciseTimer);
        // Negative intervals are raised to 0, which fires as soon as the event loop has handled
        // its waiting events.
        timer_.start(int(std::max<std::int64_t>(0, interval.count())));
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

class QtTimerFactory : public TimerFactory {
public:
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<QtTimer>(); }
};

std::shared_ptr<TimerFactory>& installed() {
    // Allocated once and never destroyed, so the factory is still usable from destructors that run
    // at program exit.
    static auto* f = new std::shared_ptr<TimerFactory>(std::make_shared<QtTimerFactory>());
    return *f;
}

}  // namespace

// Do not keep the reference across setTimerFactory(), which releases the installed shared_ptr and
// may destroy the factory.
TimerFactory& timerFactory() {
    return *installed();
}

void setTimerFactory(std::shared_ptr<TimerFactory> factory) {
    installed() = factory ? std::move(factory) : std::make_shared<QtTimerFactory>();
}

// --- manual timers ---------------------------------------------------------

struct ManualTimerFactory::State {
    struct Entry {
        std::uint64_t id;
        std::int64_t due;
        std::int64_t interval;
        bool repeats;
        std::uint64_t serial;  // order among equal due times
    };
    std::int64_t now = 0;
    std::uint64_t nextSerial = 0;
    std::vector<Entry> pending;
    // One element per living timer, added by its constructor and removed by its destructor; stop()
    // and firing leave it in place.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;

    std::function<void()>* callback(std::uint64_t id) {
        for (auto& c : callbacks)
            if (c.first == id) return &c.second;
        return nullptr;
    }
    void remove(std::uint64_t id) {
        pending.erase(
            std::remove_if(pending.begin(), pending.end(), [&](const Entry& e) { return e.id == id; }),
            pending.end());
    }
    std::vector<Entry>::iterator earliest() {
        return std::min_element(pending.begin(), pending.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.serial < b.serial;
        });
    }
    // The entry is taken by value because remove() erases the original from pending.
    void fire(Entry e) {
        // Taking the maximum keeps the clock from running backwards when a timer was started with
        // a negative interval.
        now = std::max(now, e.due);
        remove(e.id);
        if (e.repeats) {
            // The step of at least 1 ms lets advance() end: with interval 0 from time 0,
            // advance(3) fires at 0, 1, 2 and 3, then finds 4 beyond the limit.
            e.due += std::max<std::int64_t>(1, e.interval);
            e.serial = nextSerial++;
            pending.push_back(e);
        }
        if (auto* cb = callback(e.id)) {
            // The callback runs from a copy: it may call start(), which overwrites the stored
            // function, or destroy its timer, which erases it.
            auto copy = *cb;
            copy();
        }
    }
};

namespace {

// Sharing ownership of State lets a timer outlive the factory that made it.
class ManualTimer : public Timer {
public:
    ManualTimer(std::shared_ptr<ManualTimerFactory::State> s, std::uint64_t id)
        : state_(std::move(s)), id_(id) {
        state_->callbacks.emplace_back(id_, nullptr);
    }
    ~ManualTimer() override {
        state_->remove(id_);
        auto& cbs = state_->callbacks;
        cbs.erase(std::remove_if(cbs.begin(), cbs.end(), [&](auto& c) { return c.first == id_; }), cbs.end());
    }
    void start(std::chrono::milliseconds interval, bool repeats, std::function<void()> fire) override {
        state_->remove(id_);
        *state_->callback(id_) = std::move(fire);
        state_->pending.push_back(
            {id_, state_->now + interval.count(), interval.count(), repeats, state_->nextSerial++});
    }
    void stop() override { state_->remove(id_); }
    bool isActive() const override {
        return std::any_of(state_->pending.begin(), state_->pending.end(),
                           [&](const auto& e) { return e.id == id_; });
    }

private:
    std::shared_ptr<ManualTimerFactory::State> state_;
    std::uint64_t id_;
};

std::uint64_t nextTimerId = 1;

}  // namespace

ManualTimerFactory::ManualTimerFactory() : state_(std::make_shared<State>()) {}
ManualTimerFactory::~ManualTimerFactory() = default;

std::unique_ptr<Timer> ManualTimerFactory::createTimer() {
    return std::make_unique<ManualTimer>(state_, nextTimerId++);
}

void ManualTimerFactory::advance(std::chrono::milliseconds by) {
    const std::int64_t until = state_->now + by.count();
    while (!state_->pending.empty()) {
        // Looked up afresh each round, since a callback may have changed pending. A repeating 100
        // ms timer started at 0 fires at 100 and 200 under advance(250) and then waits for 300,
        // with the clock at 250.
        auto it = state_->earliest();
        if (it->due > until) break;
        state_->fire(*it);
    }
    state_->now = until;
}

bool ManualTimerFactory::fireNext() {
    if (state_->pending.empty()) return false;
    state_->fire(*state_->earliest());
    return true;
}

std::size_t ManualTimerFactory::pendingCount() const {
    return state_->pending.size();
}

std::vector<std::chrono::milliseconds> ManualTimerFactory::pendingIntervals() const {
    auto copy = state_->pending;
    std::sort(copy.begin(), copy.end(), [](const auto& a, const auto& b) { return a.due < b.due; });
    std::vector<std::chrono::milliseconds> out;
    for (const auto& e : copy) out.emplace_back(e.interval);
    return out;
}

std::chrono::milliseconds ManualTimerFactory::now() const {
    return std::chrono::milliseconds(state_->now);
}

}  // namespace platform::ui
