/*
 * Plays a camera by drawing test pictures in real time. The configuration fixes how many cameras
 * exist, which sizes they offer and which fault they act out; Open settles all of this before it
 * creates a stream and starts its thread. The thread draws a frame, passes it to the sink on the
 * same thread and sleeps until the next one is due. Other threads may meanwhile read the size
 * under m_sizeLock and change the rate through an atomic interval.
 */
#include "platform/capture/VirtualCamera.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WStageTrace.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WTime.h"
#include "platform/capture/TestPattern.h"

namespace platform::capture {

namespace {

class VirtualStream final : public Stream, public ZARIVUVE::WThread {
public:
    VirtualStream(const VirtualCameraConfig& config, const StreamRequest& request, FrameSink sink)
        : m_config(config), m_sink(std::move(sink)), m_width(request.width), m_height(request.height) {
        SetFrameRate(request.fps);
    }
    // The thread must end before the members it uses are destroyed.
    ~VirtualStream() override { StopThread(); }

    void GetSize(int& width, int& height) const override {
        ZARIVUVE::WMutexLock hold(m_sizeLock);
        width = m_width;
        height = m_height;
    }

    // Takes effect from the frame after the one already scheduled.
    bool SetFrameRate(int fps) override {
        // Whole microseconds: 15 frames/s gives 66666. A rate of zero or less counts as 30 and
        // cannot divide by zero.
        m_intervalUs = 1000000 / (fps > 0 ? fps : 30);
        return true;
    }

protected:
    uint32_t ThreadProcEx() override {
        std::vector<uint8_t> picture;
        uint32_t frame = 0;
        auto next = std::chrono::steady_clock::now();
        while (!IsStopping()) {
            // With resizeAfter at 5, frames 0 to 4 have the old size and frame 5 is the first with
            // the new one.
            if (m_config.fault == VirtualCameraConfig::Fault::kResize && frame == m_config.resizeAfter) {
                // Held only within this block, because GetSize takes the same lock right after it.
                ZARIVUVE::WMutexLock hold(m_sizeLock);
                m_width = m_config.resizeWidth;
                m_height = m_config.resizeHeight;
            }
            int w, h;
            GetSize(w, h);
            picture.resize(static_cast<size_t>(w) * h * 4);
            FrameView view;
            // One tick serves both the stamp and the view, so a receiver can compare the two.
            view.tickMs = ZARIVUVE::timeGetTime();
            ZARIVUVE::StageStamp("capture", view.tickMs);
            DrawTestPattern(picture.data(), w, h, Stamp{frame, view.tickMs});
            view.data = picture.data();
            view.width = w;
            view.height = h;
            // The sink borrows the picture, which the next turn redraws; time spent in it comes
            // out of the wait below.
            m_sink(view);
            ++frame;
            // Counted from the previous due time and not from now, so drawing time does not add up
            // to drift: at 66666 us, 5 ms of work leaves a wait of about 61 ms.
            next += std::chrono::microseconds(m_intervalUs.load());
            const auto now = std::chrono::steady_clock::now();
            // A stream that fell behind (a stopped debugger, a loaded
            // machine) goes on from now instead of bursting.
            if (next < now) next = now;
            while (!IsStopping() && std::chrono::steady_clock::now() < next) {
                const auto left = next - std::chrono::steady_clock::now();
                // Short naps let a stop be noticed within about kExitPollMs, even at 1 frame/s. If
                // the due time has just passed, left is negative and sleep_for returns at once.
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    left, std::chrono::milliseconds(kExitPollMs)));
            }
        }
        return 0;
    }

private:
    VirtualCameraConfig m_config;
    FrameSink m_sink;
    // Mutable so that the const GetSize can lock it.
    mutable ZARIVUVE::WMutex m_sizeLock;
    int m_width QV_GUARDED_BY(m_sizeLock);
    int m_height QV_GUARDED_BY(m_sizeLock);
    std::atomic<int64_t> m_intervalUs{0};
};

}  // namespace

// Text that matches no known form leaves the defaults, a camera without faults.
VirtualCameraConfig VirtualCameraConfig::FromEnvironment() {
    VirtualCameraConfig config;
    const char* env = std::getenv("QV_VIRTUAL_CAMERA");
    if (!env) return config;
    if (std::strcmp(env, "nocamera") == 0) {
        config.fault = Fault::kNoCamera;
    } else if (std::strcmp(env, "busy") == 0) {
        config.fault = Fault::kBusy;
    } else {
        unsigned after = 0;
        int w = 0, h = 0;
        // Sizes below 32 x 30 are refused because DrawTestPattern draws nothing there. An accepted
        // size is rounded down to even: "resize:5:161x121" changes to 160 x 120 at frame 5.
        if (std::sscanf(env, "resize:%u:%dx%d", &after, &w, &h) == 3 && w >= 32 && h >= 30 && w <= 4096 &&
            h <= 4096) {
            config.fault = Fault::kResize;
            config.resizeAfter = after;
            config.resizeWidth = w & ~1;
            config.resizeHeight = h & ~1;
        }
    }
    return config;
}

VirtualCameraBackend::VirtualCameraBackend(VirtualCameraConfig config) : m_config(std::move(config)) {}

VirtualCameraBackend::~VirtualCameraBackend() = default;

bool VirtualCameraBackend::ListCameras(std::vector<CameraInfo>& out) {
    out.clear();
    if (m_config.fault == VirtualCameraConfig::Fault::kNoCamera) return true;
    for (int i = 0; i < m_config.cameras; ++i) {
        CameraInfo info;
        // A single camera keeps the bare name; several are numbered from 1, while their ids count
        // from 0.
        info.name = m_config.cameras == 1 ? m_config.name : m_config.name + " " + std::to_string(i + 1);
        info.id = "virtual:" + std::to_string(i);
        out.push_back(info);
    }
    return true;
}

// The index is ignored: all cameras share one list of sizes.
bool VirtualCameraBackend::SupportsSize(int, int width, int height) {
    if (m_config.sizes.empty()) return true;
    for (const auto& s : m_config.sizes)
        if (s.first == width && s.second == height) return true;
    return false;
}

std::unique_ptr<Stream> VirtualCameraBackend::Open(int index, const StreamRequest& request, FrameSink sink,
                                                   OpenResult& result, std::string& error) {
    if (m_config.fault == VirtualCameraConfig::Fault::kNoCamera || index < 0 || index >= m_config.cameras) {
        result = OpenResult::kNoCamera;
        error = "no virtual camera " + std::to_string(index);
        return nullptr;
    }
    if (m_config.fault == VirtualCameraConfig::Fault::kBusy) {
        result = OpenResult::kBusy;
        error = "the virtual camera is held by another program";
        return nullptr;
    }
    StreamRequest actual = request;
    // Smaller requests could not carry the pattern, so both sides are replaced, not just the short
    // one.
    if (actual.width < 32 || actual.height < 30) {
        actual.width = 192;
        actual.height = 144;
    }
    // A camera that does not offer the size delivers its smallest larger
    // one (or its largest), as a real camera's driver adjusts the format.
    if (!SupportsSize(index, actual.width, actual.height)) {
        std::pair<int, int> best{0, 0};
        for (const auto& s : m_config.sizes) {
            const bool covers = s.first >= actual.width && s.second >= actual.height;
            const bool bestCovers = best.first >= actual.width && best.second >= actual.height;
            const int64_t area = int64_t(s.first) * s.second, bestArea = int64_t(best.first) * best.second;
            // best starts at 0 x 0, which covers nothing. Any covering size beats one that does
            // not cover; among covering sizes the smaller area wins, among the others the larger.
            // For 400 x 300 with 320 x 240, 1280 x 720 and 640 x 480 offered, best takes each in
            // turn and ends at 640 x 480.
            if ((covers && (!bestCovers || area < bestArea)) || (!covers && !bestCovers && area > bestArea))
                best = s;
        }
        actual.width = best.first;
        actual.height = best.second;
    }
    auto stream = std::make_unique<VirtualStream>(m_config, actual, std::move(sink));
    if (!stream->StartThread()) {
        result = OpenResult::kFailed;
        error = "cannot start the virtual camera's thread";
        return nullptr;
    }
    // Counted only once the thread runs, so refused or failed opens do not show in OpenCount.
    ++m_opens;
    result = OpenResult::kOk;
    return stream;
}

}  // namespace platform::capture
