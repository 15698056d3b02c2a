// Runs against the machine's real cameras; skips where there is none.
#include <gtest/gtest.h>

#include <glob.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/capture/CameraHub.h"
#include "platform/capture/V4L2Camera.h"

namespace platform::capture {
namespace {

// glob returns nonzero when nothing matches, so the path count is looked at only after a success.
// Zeroing g first lets globfree run on either outcome.
bool HasVideoNodes() {
    glob_t g{};
    const bool any = glob("/dev/video*", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
    globfree(&g);
    return any;
}

// Device nodes v4l2-ctl, a tool we did not write, reports as capture devices.
int CaptureNodesByV4l2Ctl() {
    FILE* p = popen(
        "for d in /dev/video*; do v4l2-ctl -d $d --info 2>/dev/null | "
        "grep -A1 'Device Caps' | grep -q 'Video Capture' && echo $d; done",
        "r");
    if (!p) return -1;
    int n = 0;
    // The shell loop echoes one path per matching node, so each fgets counts one device; 256 bytes
    // hold such a short path whole.
    char line[256];
    while (fgets(line, sizeof line, p)) ++n;
    pclose(p);
    return n;
}

class Frames : public CameraConsumer {
public:
    void OnCameraFrame(const FrameView& f) override {
        std::lock_guard<std::mutex> hold(lock);
        ++count;
        width = f.width;
        height = f.height;
        // Four bytes per pixel with no row padding: 320x240 must give 307200 bytes. Each frame
        // overwrites the result of the one before.
        tight = f.Bytes() == static_cast<uint32_t>(f.width) * f.height * 4u;
        changed.notify_all();
    }
    std::mutex lock;
    std::condition_variable changed;
    int count = 0, width = 0, height = 0;
    bool tight = false;
};

TEST(V4L2Camera, StreamsTightPicturesFromTheFirstCamera) {
    if (!HasVideoNodes()) GTEST_SKIP() << "no /dev/video* on this machine";
    auto backend = std::make_shared<V4L2Backend>();
    std::vector<CameraInfo> cameras;
    ASSERT_TRUE(backend->ListCameras(cameras));
    const int byTool = CaptureNodesByV4l2Ctl();
    if (byTool >= 0) {
        EXPECT_EQ(static_cast<int>(cameras.size()), byTool);
    }
    if (cameras.empty()) GTEST_SKIP() << "video nodes, but no capture device";
    InstallBackend(backend);
    Frames frames;
    OpenResult result;
    std::string error;
    auto sub = CameraHub::ForCamera(0)->Subscribe(&frames, {320, 240, 15}, result, error);
    // A camera in use elsewhere skips the test, while other failures reach the assert below.
    // GTEST_SKIP returns at once, so the backend is uninstalled first.
    if (!sub && result == OpenResult::kBusy) {
        InstallBackend(nullptr);
        GTEST_SKIP() << "the camera is held by another program: " << error;
    }
    ASSERT_TRUE(sub) << error;
    {
        // wait_for releases the lock while it sleeps, which lets OnCameraFrame in, and the
        // predicate also counts frames that came earlier. The block ends before sub is reset, so
        // the lock is not held during teardown.
        std::unique_lock<std::mutex> hold(frames.lock);
        EXPECT_TRUE(
            frames.changed.wait_for(hold, std::chrono::seconds(10), [&] { return frames.count >= 5; }));
        // The size is checked against what the subscription reports, not against the requested
        // 320x240.
        EXPECT_EQ(frames.width, sub->Width());
        EXPECT_EQ(frames.height, sub->Height());
        EXPECT_TRUE(frames.tight);
    }
    sub.reset();
    InstallBackend(nullptr);
}

}  // namespace
}  // namespace platform::capture
