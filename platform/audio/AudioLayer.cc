/*
 * Hands out the process's audio backend by passing each call to one shared chooser, which is given
 * the environment variable's name, its two accepted values, the PulseAudio default and the
 * function that makes a backend.
 */
#include "platform/audio/AudioLayer.h"

#include <utility>

#include "framecore/zarivuve/WBackendChoice.h"
#include "platform/audio/PulseBackend.h"
#include "platform/audio/VirtualBackend.h"

namespace platform::audio {

namespace {

std::shared_ptr<Backend> MakeBackend(BackendKind kind) {
    if (kind == BackendKind::kVirtual)
        return std::make_shared<VirtualBackend>(VirtualBackend::ConfigFromEnvironment());
    return std::make_shared<PulseBackend>();
}

ZARIVUVE::WBackendChoice<Backend, BackendKind>& TheChoice() {
    // A function-local static is built on the first call, once even when several threads make it
    // together.
    static ZARIVUVE::WBackendChoice<Backend, BackendKind> choice(
        "QV_AUDIO_BACKEND", {{"virtual", BackendKind::kVirtual}, {"pulse", BackendKind::kPulse}},
        BackendKind::kPulse, MakeBackend);
    return choice;
}

}  // namespace

std::shared_ptr<Backend> CurrentBackend() {
    return TheChoice().Current();
}

void SetBackendKind(BackendKind kind) {
    TheChoice().SetKind(kind);
}

BackendKind CurrentBackendKind() {
    return TheChoice().CurrentKind();
}

void InstallBackend(std::shared_ptr<Backend> backend) {
    TheChoice().Install(std::move(backend));
}

}  // namespace platform::audio
