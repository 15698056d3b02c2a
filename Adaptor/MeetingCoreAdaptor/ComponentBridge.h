// What the component wrappers of the bridge share (the audio and video
// wrappers, the file manager's, the whiteboard's and the sharing viewer's):
// the fixed text buffers they hand the components, and the way a
// component's notification finds its wrapper again.
//
// Notification contexts. A component keeps the context value of the
// notification record it was given and calls back with it on its own
// thread, possibly after the wrapper went. So the value is never the
// wrapper's address but a number of a process-wide table; a callback looks
// the number up and finds the wrapper's hop state, or nothing once the
// wrapper took it back. Numbers are never used twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framecore/zarivuve/WMutex.h"
#include "platform/runloop/RunLoop.h"

namespace bridge {

// ---- texts ----

// The UTF-8 form of a wide text buffer of `capacity` characters (read up to
// its first NUL, never past the buffer; characters that are no code point
// become U+FFFD), cut at a character so that it keeps at most `maxBytes`
// bytes.
std::string WideBufferToUtf8(const wchar_t* buffer, size_t capacity, size_t maxBytes);

// A zeroed wide buffer of `capacity` characters holding the text (invalid
// UTF-8 becomes U+FFFD), cut at a character so that it ends with a NUL.
std::vector<wchar_t> Utf8ToWideBuffer(const std::string& text, size_t capacity);

// A zeroed wide buffer that holds the whole text and its NUL.
std::vector<wchar_t> Utf8ToWideWhole(const std::string& text);

// The wrappers' device-name conversion: the component writes into a zeroed
// buffer of 256 wide characters (`call` gets the buffer and the capacity
// 256); whatever it answers, the buffer (its last character forced to NUL)
// becomes at most 255 bytes of UTF-8 in `name`. Returns the answer.
template <typename Call>
auto ReadWideName(std::string& name, Call&& call) {
    constexpr size_t kChars = 256;
    std::vector<wchar_t> buffer(kChars, L'\0');
    auto result = call(buffer.data(), static_cast<uint32_t>(kChars));
    buffer[kChars - 1] = L'\0';
    name = WideBufferToUtf8(buffer.data(), kChars, kChars - 1);
    return result;
}

// ---- notification contexts ----

class NotifyContexts {
public:
    // Any thread. A new number for the state (held weakly).
    static uint64_t add(const std::weak_ptr<void>& state);
    // Any thread. The state of the number, null once removed or gone.
    template <typename State>
    static std::shared_ptr<State> find(uint64_t context) {
        return std::static_pointer_cast<State>(findAny(context));
    }
    // Any thread. Later finds of the number give null.
    static void remove(uint64_t context);

private:
    static std::shared_ptr<void> findAny(uint64_t context);
};

// A target (held weakly) and the action performed on it with a payload:
// the bridge's form of a target object and a selector. The action gets the
// target locked for the call.
template <typename Payload>
using TargetAction = std::function<void(void* target, const Payload& payload)>;

// The action that calls a member function of T.
template <typename T, typename Payload>
TargetAction<Payload> MemberAction(void (T::*method)(const Payload&)) {
    return [method](void* target, const Payload& payload) { (static_cast<T*>(target)->*method)(payload); };
}

// The main-thread half of a wrapper's notifications: its current target and
// action (replaced on the main thread, read on the component's thread) and a
// receiver of the run loop, so that hops queued or waiting when the wrapper
// goes are dropped or released.
template <typename Payload>
class NotifyHop {
public:
    NotifyHop() = default;
    NotifyHop(const NotifyHop&) = delete;
    NotifyHop& operator=(const NotifyHop&) = delete;

    // Makes one and gives it a context number.
    static std::shared_ptr<NotifyHop> make() {
        auto hop = std::make_shared<NotifyHop>();
        hop->context_ = NotifyContexts::add(hop);
        return hop;
    }

    uint64_t context() const { return context_; }

    void set(std::weak_ptr<void> target, TargetAction<Payload> action) {
        ZARIVUVE::WMutexLock hold(lock_);
        target_ = std::move(target);
        action_ = std::move(action);
    }
    void setTarget(std::weak_ptr<void> target) {
        ZARIVUVE::WMutexLock hold(lock_);
        target_ = std::move(target);
    }
    bool hasTargetAndAction() const {
        ZARIVUVE::WMutexLock hold(lock_);
        return !target_.expired() && action_;
    }

    // Any thread: performs the action on the target on the main thread,
    // without waiting (post) or waiting until it ran (postAndWait: inline on
    // the main thread). False, with nothing performed, when there is no
    // target or action, or the hop was taken back. The target is looked at
    // again on the main thread: one that went meanwhile hears nothing.
    bool post(const Payload& payload) { return hop(payload, false); }
    bool postAndWait(const Payload& payload) { return hop(payload, true); }

    // Main thread: the context finds nothing any more, queued hops are
    // dropped and a thread waiting in postAndWait is released.
    void revoke() {
        NotifyContexts::remove(context_);
        receiver_.invalidate();
    }

private:
    bool hop(const Payload& payload, bool wait) {
        std::weak_ptr<void> target;
        TargetAction<Payload> action;
        {
            ZARIVUVE::WMutexLock hold(lock_);
            target = target_;
            action = action_;
        }
        if (target.expired() || !action) return false;
        auto task = [target, action, payload] {
            if (auto strong = target.lock()) action(strong.get(), payload);
        };
        return wait ? receiver_.postAndWait(std::move(task)) : receiver_.post(std::move(task));
    }

    mutable ZARIVUVE::WMutex lock_;
    std::weak_ptr<void> target_ QV_GUARDED_BY(lock_);
    TargetAction<Payload> action_ QV_GUARDED_BY(lock_);
    platform::runloop::Receiver receiver_;
    uint64_t context_ = 0;
};

}  // namespace bridge
