#include "platform/capture/CaptureLayer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/capture/V4L2Camera.h"
#include "platform/capture/VirtualCamera.h"

namespace platform::capture {

namespace {

struct Choice {
    std::mutex lock;
    BackendKind setting = BackendKind::kV4L2;
    std::shared_ptr<Backend> installed;
    std::shared_ptr<Backend> current;
};

Choice& TheChoice() {
    static Choice choice;
    return choice;
}

BackendKind KindLocked(const Choice& c) {
    if (const char* env = std::getenv("QV_CAPTURE_BACKEND")) {
        if (std::strcmp(env, "virtual") == 0) return BackendKind::kVirtual;
        if (std::strcmp(env, "v4l2") == 0) return BackendKind::kV4L2;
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
            c.current = std::make_shared<VirtualCameraBackend>(VirtualCameraConfig::FromEnvironment());
        else
            c.current = std::make_shared<V4L2Backend>();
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

const char* OpenResultText(OpenResult result) {
    switch (result) {
        case OpenResult::kOk:
            return "ok";
        case OpenResult::kNoCamera:
            return "no camera";
        case OpenResult::kBusy:
            return "camera busy";
        case OpenResult::kFailed:
            break;
    }
    return "camera failed";
}

}  // namespace platform::capture
