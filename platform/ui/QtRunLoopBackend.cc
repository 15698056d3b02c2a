/*
 * Serves a RunLoop from inside Qt's event loop. wakeUp() posts an event to a Drainer, whose
 * drain() dispatches the loop and then either quits the innermost nested QEventLoop or arms a
 * timer for the next due time. Both the event and the timer lead back to drain().
 */
#include "platform/ui/QtRunLoopBackend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/runloop/Backend.h"
#include "platform/runloop/RunLoop.h"

namespace platform::ui {

namespace {

using platform::runloop::Clock;
using platform::runloop::RunLoop;

// Registered at run time so that it can't collide with another event type obtained the same way.
const QEvent::Type kDrainEvent = QEvent::Type(QEvent::registerEventType());

class Drainer : public QObject {
public:
    explicit Drainer(RunLoop& loop) : loop_(loop) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { drain(); });
    }

    // Any thread. The event is made before the flag that says it is posted,
    // and event() reads the flag first: Qt hands it over under a lock of its
    // own, which a thread checker of our code does not see.
    void wakeUp() {
        if (posted_.load(std::memory_order_relaxed)) return;
        auto* event = new QEvent(kDrainEvent);
        // Several threads may pass the check above; the exchange lets just one post, and the
        // others discard their event.
        if (posted_.exchange(true, std::memory_order_acq_rel)) {
            delete event;
            return;
        }
        QCoreApplication::postEvent(this, event);
    }

    void drain() {
        // Cleared before dispatching: work posted during the dispatch then queues a new event
        // instead of being taken for already announced.
        posted_ = false;
        const Clock::time_point next = loop_.dispatch();
        if (!loops_.empty() && loop_.shouldReturn()) {
            if (loops_.back()) loops_.back()->quit();
            return;
        }
        arm(next);
    }

    void run() {
        QEventLoop nested;
        loops_.push_back(&nested);
        drain();
        // The first drain() may already have met the stop, and a quit() given before exec() would
        // be lost.
        if (!loop_.shouldReturn()) nested.exec();
        loops_.pop_back();
        // An outer run, if any, goes on being served.
        if (!loops_.empty()) wakeUp();
    }

protected:
    bool event(QEvent* e) override {
        (void)posted_.load(std::memory_order_acquire);
        if (e->type() != kDrainEvent) return QObject::event(e);
        drain();
        return true;
    }

private:
    void arm(Clock::time_point next) {
        if (next == Clock::time_point::max()) {
            timer_.stop();
            return;
        }
        const auto now = Clock::now();
        if (next <= now) {
            wakeUp();
            return;
        }
        // Rounded up: 0.3 ms becomes 1 ms. Rounding down would fire early, with nothing due yet.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        // Capped at one day, 86,400,000 ms, which fits an int. A timeout before the due time just
        // drains and arms again.
        timer_.start(int(std::min<long long>(ms, 24LL * 3600 * 1000)));
    }

    RunLoop& loop_;
    std::atomic<bool> posted_{false};
    QTimer timer_;
    std::vector<QPointer<QEventLoop>> loops_;
};

class QtBackend : public platform::runloop::Backend {
public:
    explicit QtBackend(RunLoop& loop) : drainer_(new Drainer(loop)) {}
    // Deferred to the event loop, so a backend released from within drain() doesn't destroy the
    // object still executing.
    ~QtBackend() override { drainer_->deleteLater(); }
    void wakeUp() override { drainer_->wakeUp(); }
    void run(RunLoop&) override { drainer_->run(); }

private:
    Drainer* drainer_;
};

}  // namespace

void installQtRunLoopBackend(RunLoop* loop) {
    RunLoop& l = loop ? *loop : platform::runloop::mainLoop();
    l.installBackend(std::make_shared<QtBackend>(l));
}

void uninstallQtRunLoopBackend(RunLoop* loop) {
    RunLoop& l = loop ? *loop : platform::runloop::mainLoop();
    l.installBackend(nullptr);
}

}  // namespace platform::ui
