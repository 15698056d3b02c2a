// The default sink and source of the user's PulseAudio server. Device
// numbers are the sink's or source's index + 2 (0 is no device, 1 the
// system). Each call asks the server afresh over one connection, made on
// first use and again after it broke; a server that does not answer within
// two seconds counts as a failed call. No server is ever started.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/sound/SystemSound.h"

namespace platform::sound {

namespace {

// Server indexes start at 0, so the shift keeps them clear of the reserved numbers: index 0 is
// object 2, object 5 is index 3. Sinks and sources are numbered separately and may share an object
// number, so only the scope of a call tells them apart.
constexpr uint32_t kIndexBase = 2;
constexpr auto kTimeout = std::chrono::seconds(2);

// A copy of what the server said about one device, since its own structure is valid only during
// the callback. found stays false alike for an unknown device, a lost connection and a timeout.
struct DeviceInfo {
    bool found = false;
    uint32_t index = 0;
    std::string name;
    pa_cvolume volume{};
    int mute = 0;
};

// Makes PulseAudio's asynchronous calls blocking. A method connects if needed, starts an operation
// and turns a private main loop by hand until it ends, so callbacks run on the calling thread
// inside wait() and can write to its locals. A call may block for the connection and then for each
// operation.
class PulseSystemSound : public SystemSoundBackend {
public:
    ~PulseSystemSound() override { disconnect(); }

    bool hasProperty(uint32_t object, Address a) override {
        // Tells only whether the server can be reached, not whether it has a default device.
        if (a.property == Property::DefaultDevice) return object == kSystemObject && connect();
        return info(object, a.scope).found;
    }
    bool isSettable(uint32_t object, Address a, bool& settable) override {
        if (a.property == Property::DefaultDevice || !info(object, a.scope).found) return false;
        settable = true;  // the server sets any sink's or source's volume and mute
        return true;
    }
    bool getU32(uint32_t object, Address a, uint32_t& value) override {
        if (a.property == Property::DefaultDevice) {
            if (object != kSystemObject) return false;
            std::string name;
            // No default name is a failed call, while a name that no longer resolves gives success
            // with 0. The two lookups are separate requests, so the device can vanish between
            // them.
            if (!defaultName(a.scope, name) || name.empty()) return false;
            DeviceInfo d = byName(a.scope, name);
            value = d.found ? d.index + kIndexBase : 0;
            return true;
        }
        DeviceInfo d = info(object, a.scope);
        if (!d.found || a.property != Property::Mute) return false;
        value = d.mute ? 1 : 0;
        return true;
    }
    bool setU32(uint32_t object, Address a, uint32_t value) override {
        // No lookup first: for an index that does not exist, the server reports failure through
        // the success callback.
        if (a.property != Property::Mute || object < kIndexBase) return false;
        const uint32_t index = object - kIndexBase;
        return run([&](pa_context_success_cb_t cb, void* ud) {
            return a.scope == Scope::Output
                       ? pa_context_set_sink_mute_by_index(ctx_, index, value != 0, cb, ud)
                       : pa_context_set_source_mute_by_index(ctx_, index, value != 0, cb, ud);
        });
    }
    bool getFloat(uint32_t object, Address a, float& value) override {
        DeviceInfo d = info(object, a.scope);
        if (!d.found || a.property != Property::Level) return false;
        // The average over all channels, with PA_VOLUME_NORM as 1.0: one channel at the norm and
        // one at half of it give 0.75. A device amplified beyond the norm reads above 1.0.
        value = float(double(pa_cvolume_avg(&d.volume)) / double(PA_VOLUME_NORM));
        return true;
    }
    bool setFloat(uint32_t object, Address a, float value) override {
        DeviceInfo d = info(object, a.scope);
        if (!d.found || a.property != Property::Level || d.volume.channels == 0) return false;
        pa_cvolume v = d.volume;
        // Every channel gets the same volume, so a balance is evened out: 1.0 and 0.5 set to 0.6
        // become 0.6 and 0.6.
        pa_cvolume_set(&v, v.channels, pa_volume_t(std::lround(double(value) * PA_VOLUME_NORM)));
        return run([&](pa_context_success_cb_t cb, void* ud) {
            return a.scope == Scope::Output
                       ? pa_context_set_sink_volume_by_index(ctx_, d.index, &v, cb, ud)
                       : pa_context_set_source_volume_by_index(ctx_, d.index, &v, cb, ud);
        });
    }

private:
    bool connect() {
        // A context in any other state is thrown away and replaced. ctx_ can therefore change
        // here, and methods must call connect() before they use it.
        if (ctx_ && pa_context_get_state(ctx_) == PA_CONTEXT_READY) return true;
        disconnect();
        loop_ = pa_mainloop_new();
        if (!loop_) return false;
        ctx_ = pa_context_new(pa_mainloop_get_api(loop_), "Quorvane sound levels");
        // This only begins the connection; the loop below has to turn until the context reports
        // READY.
        if (!ctx_ || pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            disconnect();
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t s = pa_context_get_state(ctx_);
            if (s == PA_CONTEXT_READY) return true;
            // A failed or terminated context cannot recover, so there is no point in waiting out
            // the deadline.
            if (!PA_CONTEXT_IS_GOOD(s)) break;
            if (!step()) break;
        }
        disconnect();
        return false;
    }
    void disconnect() {
        // The context goes first because it works through the loop's API. Clearing both pointers
        // makes a second call harmless, and the separate checks cope with a connect() that got
        // only as far as the loop.
        if (ctx_) {
            pa_context_disconnect(ctx_);
            pa_context_unref(ctx_);
            ctx_ = nullptr;
        }
        if (loop_) {
            pa_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }
    // One turn of the loop, waiting at most 100 ms.
    bool step() {
        // The timeout is in microseconds. Keeping it short lets callers look at their deadline
        // often, so they overrun it by about one turn at most.
        if (pa_mainloop_prepare(loop_, 100000) < 0) return false;
        if (pa_mainloop_poll(loop_) < 0) return false;
        return pa_mainloop_dispatch(loop_) >= 0;
    }
    // Runs an operation to its end; false when it failed or timed out.
    bool wait(pa_operation* op) {
        // libpulse returns null when it could not start the operation. Otherwise this method owns
        // the reference and drops it on every path.
        if (!op) return false;
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        bool ok = true;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (std::chrono::steady_clock::now() >= deadline || !step()) {
                // The callback holds a pointer to the caller's locals, so it must not run after
                // this method has returned.
                pa_operation_cancel(op);
                ok = false;
                break;
            }
        }
        pa_operation_unref(op);
        return ok;
    }
    bool run(const std::function<pa_operation*(pa_context_success_cb_t, void*)>& start) {
        if (!connect()) return false;
        // Starts at 0, so an operation that ends without its callback counts as failed.
        int success = 0;
        auto cb = [](pa_context*, int ok, void* ud) { *static_cast<int*>(ud) = ok; };
        // The operation is started only after connect(), which may have replaced ctx_. wait() must
        // come before success is read, because the callback sets it during the wait.
        return wait(start(cb, &success)) && success;
    }
    bool defaultName(Scope scope, std::string& name) {
        if (!connect()) return false;
        // A C callback cannot capture, so the scope travels with the result through the user
        // pointer.
        struct Out {
            std::string name;
            Scope scope;
        } out{{}, scope};
        auto cb = [](pa_context*, const pa_server_info* i, void* ud) {
            auto* o = static_cast<Out*>(ud);
            const char* n = o->scope == Scope::Output ? i->default_sink_name : i->default_source_name;
            if (n) o->name = n;
        };
        if (!wait(pa_context_get_server_info(ctx_, cb, &out))) return false;
        name = out.name;
        return true;
    }
    template <class Info>
    static void fill(DeviceInfo& d, const Info* i, int eol) {
        // The server calls back once per device and once more with eol set and no device; an error
        // also arrives as a nonzero eol. Those calls must leave d as it is.
        if (eol || !i) return;
        d.found = true;
        d.index = i->index;
        d.name = i->name ? i->name : "";
        d.volume = i->volume;
        d.mute = i->mute;
    }
    DeviceInfo byName(Scope scope, const std::string& name) {
        DeviceInfo d;
        if (!connect()) return d;
        if (scope == Scope::Output)
            wait(pa_context_get_sink_info_by_name(
                ctx_, name.c_str(),
                [](pa_context*, const pa_sink_info* i, int eol, void* ud) {
                    fill(*static_cast<DeviceInfo*>(ud), i, eol);
                },
                &d));
        else
            wait(pa_context_get_source_info_by_name(
                ctx_, name.c_str(),
                [](pa_context*, const pa_source_info* i, int eol, void* ud) {
                    fill(*static_cast<DeviceInfo*>(ud), i, eol);
                },
                &d));
        return d;
    }
    DeviceInfo info(uint32_t object, Scope scope) {
        DeviceInfo d;
        // Objects 0 and 1 are not devices, and subtracting the base from them would wrap around to
        // a huge index.
        if (object < kIndexBase || !connect()) return d;
        const uint32_t index = object - kIndexBase;
        if (scope == Scope::Output)
            wait(pa_context_get_sink_info_by_index(
                ctx_, index,
                [](pa_context*, const pa_sink_info* i, int eol, void* ud) {
                    fill(*static_cast<DeviceInfo*>(ud), i, eol);
                },
                &d));
        else
            wait(pa_context_get_source_info_by_index(
                ctx_, index,
                [](pa_context*, const pa_source_info* i, int eol, void* ud) {
                    fill(*static_cast<DeviceInfo*>(ud), i, eol);
                },
                &d));
        return d;
    }

    pa_mainloop* loop_ = nullptr;
    pa_context* ctx_ = nullptr;
};

}  // namespace

std::shared_ptr<SystemSoundBackend> makePulseSystemSound() {
    return std::make_shared<PulseSystemSound>();
}

}  // namespace platform::sound
