// The virtual camera backend: cameras that stream the test pattern
// (TestPattern.h) at the size and rate asked for, with the frame number and
// capture tick burnt in, and that play the faults the tests need: no
// camera, a camera held by someone else, and a size change in mid-stream.
//
// Callers: CaptureLayer.cc makes it when QV_CAPTURE_BACKEND is "virtual" or
// the setting says so; tests install one with their own configuration.
//
// Threads: each open stream draws and delivers on a thread of its own, in
// real time (one frame every 1000 / fps ms on the monotonic clock); the
// rate can change while it streams.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/capture/CaptureLayer.h"

namespace platform::capture {

struct VirtualCameraConfig {
    enum class Fault {
        kNone,
        kNoCamera,  // the list is empty and every open fails
        kBusy,      // the camera is listed but every open answers busy
        kResize,    // after resizeAfter frames the stream changes to resizeWidth x resizeHeight
    };
    std::string name = "Virtual Camera";
    int cameras = 1;
    // The sizes the camera offers; empty: every size.
    std::vector<std::pair<int, int>> sizes;
    Fault fault = Fault::kNone;
    uint32_t resizeAfter = 30;
    int resizeWidth = 640;
    int resizeHeight = 480;

    // From QV_VIRTUAL_CAMERA: "nocamera", "busy" or "resize:N:WxH".
    static VirtualCameraConfig FromEnvironment();
};

class VirtualCameraBackend : public Backend {
public:
    explicit VirtualCameraBackend(VirtualCameraConfig config = {});
    ~VirtualCameraBackend() override;

    BackendKind Kind() const override { return BackendKind::kVirtual; }
    bool ListCameras(std::vector<CameraInfo>& out) override;
    bool SupportsSize(int index, int width, int height) override;
    std::unique_ptr<Stream> Open(int index, const StreamRequest& request, FrameSink sink, OpenResult& result,
                                 std::string& error) override;

    // Streams opened so far (tests see whether a camera was restarted).
    uint32_t OpenCount() const { return m_opens.load(); }

private:
    VirtualCameraConfig m_config;
    std::atomic<uint32_t> m_opens{0};
};

}  // namespace platform::capture
