#include "platform/audio/AudioLayer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/audio/PulseBackend.h"
#include "platform/audio/VirtualBackend.h"

namespace platform::audio {

namespace {

struct Choice {
    std::mutex lock;
    BackendKind setting = BackendKind::kPulse;
    std::shared_ptr<Backend> installed;
    std::shared_ptr<Backend> current;
};

Choice& TheChoice() {
    static Choice choice;
    return choice;
}

BackendKind KindLocked(const Choice& c) {
    if (const char* env = std::getenv("QV_AUDIO_BACKEND")) {
        if (std::strcmp(env, "virtual") == 0) return BackendKind::kVirtual;
        if (std::strcmp(env, "pulse") == 0) return BackendKind::kPulse;
    }
    return c.setting;
}

}  // namespace

std::shared_ptr<Backend> CurrentBackend() {
    Choice& c = TheChoice();
    std::lock_guard<std::mutex> hold(c.lock);
    if (c.installed) return c.installed;
    const BackendKind kind = KindLocked(c);
    if (!c.current || c.current->Kind() != kind) {
        if (kind == BackendKind::kVirtual)
            c.current = std::make_shared<VirtualBackend>(VirtualBackend::ConfigFromEnvironment());
        else
            c.current = std::make_shared<PulseBackend>();
    }
    return c.current;
}

void SetBackendKind(BackendKind kind) {
    Choice& c = TheChoice();
    std::lock_guard<std::mutex> hold(c.lock);
    c.setting = kind;
}

BackendKind CurrentBackendKind() {
    Choice& c = TheChoice();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.installed ? c.installed->Kind() : KindLocked(c);
}

void InstallBackend(std::shared_ptr<Backend> backend) {
    Choice& c = TheChoice();
    std::lock_guard<std::mutex> hold(c.lock);
    c.installed = std::move(backend);
}

}  // namespace platform::audio
