// The reply timer of the procedures: every procedure that waits for a server
// reply gives up after kReplyTimeoutMs and reports CONF_ERR_REPLY_TIMEOUT, so
// that no window waits forever. Tests give the procedures timers they fire
// themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/runloop/RunLoop.h"

constexpr uint32_t kReplyTimeoutMs = 30000;
// A client-range code (client errors are 256 and up, protocol errors 4097
// and up): the server did not answer in time.
constexpr int CONF_ERR_REPLY_TIMEOUT = 512;

// Main thread. One pending expiry at a time; Start replaces it.
class IReplyTimer {
public:
    virtual ~IReplyTimer() = default;
    virtual void Start(uint32_t ms, std::function<void()> onExpired) = 0;
    virtual void Cancel() = 0;
    virtual bool IsRunning() const = 0;
};

using ReplyTimerFactory = std::function<std::unique_ptr<IReplyTimer>()>;

// A timer on the main run loop; what it holds is dropped with it.
class CRunLoopReplyTimer : public IReplyTimer {
public:
    void Start(uint32_t ms, std::function<void()> onExpired) override;
    void Cancel() override;
    bool IsRunning() const override { return m_Timer != 0; }

private:
    platform::runloop::Receiver m_Receiver;
    platform::runloop::TimerId m_Timer = 0;
    // Each start has its own number, so that a late expiry of a cancelled
    // start does nothing.
    uint64_t m_qwGeneration = 0;
};

std::unique_ptr<IReplyTimer> MakeRunLoopReplyTimer();
