/*
 * Selects the process's camera backend and turns open results into text. The public functions
 * forward to one shared choice object, which is given the environment variable, its two accepted
 * words, the default kind and the factory that makes a backend.
 */
#include "platform/capture/CaptureLayer.h"

#include <utility>

#include "framecore/zarivuve/WBackendChoice.h"
#include "platform/capture/V4L2Camera.h"
#include "platform/capture/VirtualCamera.h"

namespace platform::capture {

namespace {

// The virtual camera's configuration is read from the environment whenever such a backend is made,
// not once per process.
std::shared_ptr<Backend> MakeBackend(BackendKind kind) {
    if (kind == BackendKind::kVirtual)
        return std::make_shared<VirtualCameraBackend>(VirtualCameraConfig::FromEnvironment());
    return std::make_shared<V4L2Backend>();
}

ZARIVUVE::WBackendChoice<Backend, BackendKind>& TheChoice() {
    // Built on the first call, so it is ready even when another static initialiser asks for a
    // backend.
    static ZARIVUVE::WBackendChoice<Backend, BackendKind> choice(
        "QV_CAPTURE_BACKEND", {{"virtual", BackendKind::kVirtual}, {"v4l2", BackendKind::kV4L2}},
        BackendKind::kV4L2, MakeBackend);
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

const char* OpenResultText(OpenResult result) {
    switch (result) {
        case OpenResult::kOk:
            return "ok";
        case OpenResult::kNoCamera:
            return "no camera";
        case OpenResult::kBusy:
            return "camera busy";
        // Leaves the switch for the shared return below, which also gives a text for a value
        // outside the enum.
        case OpenResult::kFailed:
            break;
    }
    return "camera failed";
}

}  // namespace platform::capture
