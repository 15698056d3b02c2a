#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/CameraHub.h"
#include "platform/capture/CaptureLayer.h"
#include "platform/capture/TestPattern.h"
#include "platform/capture/Tiers.h"
#include "platform/capture/VirtualCamera.h"

namespace platform::capture {
namespace {

using namespace std::chrono_literals;

TEST(SizeTiers, RaisesTheRequestToTheTierTheCameraOffers) {
    using Sizes = std::vector<std::pair<int, int>>;
    struct Row {
        int w, h;
        Sizes offered;  // empty: every size
        bool tier;
        int wantW, wantH;
    } rows[] = {
        {320, 240, {}, true, 320, 240},
        {400, 300, {}, true, 640, 480},
        {1920, 1080, {}, true, 1280, 720},
        {961, 100, {}, true, 1280, 720},
        {353, 200, {}, true, 640, 480},
        {193, 100, {}, true, 320, 240},
        {176, 144, {}, false, 176, 144},
        {640, 480, {{1280, 720}, {352, 288}}, true, 352, 288},
        {640, 480, {{1280, 720}}, true, 192, 144},
    };
    for (const Row& r : rows) {
        int w = r.w, h = r.h;
        const bool tier = MatchTier(w, h, [&](int tw, int th) {
            if (r.offered.empty()) return true;
            for (const auto& s : r.offered)
                if (s.first == tw && s.second == th) return true;
            return false;
        });
        EXPECT_EQ(tier, r.tier) << r.w << "x" << r.h;
        EXPECT_EQ(w, r.wantW) << r.w << "x" << r.h;
        EXPECT_EQ(h, r.wantH) << r.w << "x" << r.h;
    }
}

TEST(SizeTiers, CutsTheMiddleOfALargerPicture) {
    // 6 x 4 picture whose pixel value is its own (column, row).
    const int sw = 6, sh = 4;
    std::vector<uint8_t> src(sw * sh * 4);
    for (int r = 0; r < sh; ++r)
        for (int c = 0; c < sw; ++c) {
            src[(r * sw + c) * 4 + 0] = static_cast<uint8_t>(c);
            src[(r * sw + c) * 4 + 1] = static_cast<uint8_t>(r);
        }
    std::vector<uint8_t> dst(2 * 2 * 4, 0xEE);
    CropCentre(src.data(), sw, sh, sw * 4, dst.data(), 2, 2);
    EXPECT_EQ(dst[0], 2);
    EXPECT_EQ(dst[1], 1);
    EXPECT_EQ(dst[(1 * 2 + 1) * 4 + 0], 3);
    EXPECT_EQ(dst[(1 * 2 + 1) * 4 + 1], 2);
}

TEST(TestPattern, StampReadsBackFromThePicture) {
    const struct { int w, h; } sizes[] = {{320, 240}, {1280, 720}, {352, 288}, {192, 144}};
    for (const auto& s : sizes) {
        std::vector<uint8_t> pic(size_t(s.w) * s.h * 4);
        const Stamp in{0x80000001u + static_cast<uint32_t>(s.w), 0xDEADBEEFu};
        DrawTestPattern(pic.data(), s.w, s.h, in);
        Stamp out;
        ASSERT_TRUE(ReadStamp(pic.data(), s.w, s.h, s.w * 4, true, out)) << s.w;
        EXPECT_EQ(out.frame, in.frame);
        EXPECT_EQ(out.tickMs, in.tickMs);
        // A picture without a stamp is refused.
        std::vector<uint8_t> grey(pic.size(), 0x80);
        EXPECT_FALSE(ReadStamp(grey.data(), s.w, s.h, s.w * 4, true, out));
    }
}

// The stamp survives a real H.264 encoder and a scaling decoder: ffmpeg
// codes frames of the pattern with libx264 at a modest bit rate and decodes
// them at half size; every decoded frame's stamp must read back.
TEST(TestPattern, StampSurvivesH264AndScaling) {
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const int w = 320, h = 240, frames = 20;
    const std::string dir = testing::TempDir();
    const std::string raw = dir + "/pattern.bgra", coded = dir + "/pattern.h264", back = dir + "/pattern.yuv";
    {
        std::ofstream out(raw, std::ios::binary);
        std::vector<uint8_t> pic(size_t(w) * h * 4);
        for (int i = 0; i < frames; ++i) {
            DrawTestPattern(pic.data(), w, h, Stamp{static_cast<uint32_t>(1000 + i), 77u * i});
            out.write(reinterpret_cast<const char*>(pic.data()), static_cast<std::streamsize>(pic.size()));
        }
    }
    const std::string encode = "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 320x240 -r 15 -i " + raw +
                               " -c:v libx264 -preset medium -tune zerolatency -b:v 150k -pix_fmt yuv420p " +
                               coded;
    ASSERT_EQ(std::system(encode.c_str()), 0);
    const std::string decode =
        "ffmpeg -v error -y -i " + coded + " -vf scale=160:120 -f rawvideo -pix_fmt yuv420p " + back;
    ASSERT_EQ(std::system(decode.c_str()), 0);
    std::ifstream in(back, std::ios::binary);
    const int dw = 160, dh = 120;
    std::vector<uint8_t> yuv(size_t(dw) * dh * 3 / 2);
    int read = 0;
    while (in.read(reinterpret_cast<char*>(yuv.data()), static_cast<std::streamsize>(yuv.size()))) {
        Stamp s;
        ASSERT_TRUE(ReadStamp(yuv.data(), dw, dh, dw, false, s)) << "frame " << read;
        EXPECT_EQ(s.frame, static_cast<uint32_t>(1000 + read));
        EXPECT_EQ(s.tickMs, 77u * read);
        ++read;
    }
    EXPECT_EQ(read, frames);
}

// Collects what a hub hands one consumer.
class Collector : public CameraConsumer {
public:
    void OnCameraFrame(const FrameView& f) override {
        std::lock_guard<std::mutex> hold(lock);
        ++count;
        width = f.width;
        height = f.height;
        Stamp s;
        if (ReadStamp(f.data, f.width, f.height, f.width * 4, true, s)) {
            frames.push_back(s.frame);
            ticks.push_back(s.tickMs);
        }
        last.assign(f.data, f.data + f.Bytes());
        changed.notify_all();
    }
    bool WaitFor(int n, std::chrono::milliseconds limit = 30s) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, limit, [&] { return count >= n; });
    }
    int Count() {
        std::lock_guard<std::mutex> hold(lock);
        return count;
    }
    std::mutex lock;
    std::condition_variable changed;
    int count = 0, width = 0, height = 0;
    size_t Stamps() {
        std::lock_guard<std::mutex> hold(lock);
        return frames.size();
    }
    // Frames per second of the camera's own capture ticks, over the stamps
    // read from index `from` on.
    double RateSince(size_t from) {
        std::lock_guard<std::mutex> hold(lock);
        if (ticks.size() < from + 2 || ticks.back() == ticks[from]) return 0;
        return (ticks.size() - from - 1) * 1000.0 / (ticks.back() - ticks[from]);
    }
    // Waits until `gaps` consecutive intervals of the capture ticks, from
    // index `from` on, come at `fps` or faster: a loaded machine makes a
    // camera fall behind for a while, which the first stretch may show.
    bool WaitForRate(size_t from, double fps, size_t gaps, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, limit, [&] {
            for (size_t i = from; i + gaps < ticks.size(); ++i) {
                const uint32_t span = ticks[i + gaps] - ticks[i];
                if (span > 0 && gaps * 1000.0 / span >= fps) return true;
            }
            return false;
        });
    }
    std::vector<uint32_t> frames, ticks;
    std::vector<uint8_t> last;
};

class HubTest : public testing::Test {
protected:
    void Use(VirtualCameraConfig config) {
        backend = std::make_shared<VirtualCameraBackend>(config);
        InstallBackend(backend);
    }
    void TearDown() override { InstallBackend(nullptr); }
    std::shared_ptr<VirtualCameraBackend> backend;
};

TEST_F(HubTest, TwoConsumersShareOneOpenCameraEachAtItsOwnSize) {
    Use({});
    auto hub = CameraHub::ForCamera(0);
    ASSERT_EQ(hub, CameraHub::ForCamera(0));
    Collector small, large;
    OpenResult result;
    std::string error;
    auto a = hub->Subscribe(&small, {320, 240, 15}, result, error);
    ASSERT_TRUE(a) << error;
    auto b = hub->Subscribe(&large, {640, 480, 30}, result, error);
    ASSERT_TRUE(b) << error;
    ASSERT_TRUE(small.WaitFor(5));
    ASSERT_TRUE(large.WaitFor(5));
    // Opened at 320 x 240, reopened once at 640 x 480 for the second.
    EXPECT_EQ(backend->OpenCount(), 2u);
    EXPECT_EQ(hub->CurrentStream().width, 640);
    {
        std::lock_guard<std::mutex> hold(small.lock);
        EXPECT_EQ(small.width, 320);
        EXPECT_EQ(small.height, 240);
        // Scaled, not cut: the whole picture, stamp included, is still there.
        ASSERT_GE(small.frames.size(), 3u);
        EXPECT_EQ(small.frames.back(), small.frames[small.frames.size() - 2] + 1);
    }
    {
        std::lock_guard<std::mutex> hold(large.lock);
        EXPECT_EQ(large.width, 640);
        EXPECT_EQ(large.height, 480);
    }
    b.reset();
    const int before = small.Count();
    EXPECT_TRUE(small.WaitFor(before + 3));
    EXPECT_EQ(backend->OpenCount(), 2u) << "the camera is not reopened when a consumer leaves";
    a.reset();
    EXPECT_EQ(hub->ConsumerCount(), 0u);
    EXPECT_EQ(hub->CurrentStream().width, 0);
    const int after = small.Count();
    // A later consumer's frames come after any that was still on its way.
    Collector late;
    auto c = hub->Subscribe(&late, {320, 240, 15}, result, error);
    ASSERT_TRUE(c) << error;
    ASSERT_TRUE(late.WaitFor(3));
    EXPECT_EQ(small.Count(), after) << "no frame after the subscription ended";
}

TEST_F(HubTest, FramesNumberUpWithoutGapsAtTheRequestedRate) {
    Use({});
    Collector c;
    OpenResult result;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    auto sub = CameraHub::ForCamera(0)->Subscribe(&c, {320, 240, 30}, result, error);
    ASSERT_TRUE(sub);
    ASSERT_TRUE(c.WaitFor(30));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sub.reset();
    std::lock_guard<std::mutex> hold(c.lock);
    for (size_t i = 1; i < c.frames.size(); ++i) EXPECT_EQ(c.frames[i], c.frames[i - 1] + 1);
    // 30 frames at 30 frames/s: about a second (generous for a loaded machine).
    EXPECT_GT(seconds, 0.8);
}

TEST_F(HubTest, ARateChangeAtTheSameSizeReachesTheRunningCamera) {
    Use({});
    Collector pipeline, preview;
    OpenResult result;
    std::string error;
    auto hub = CameraHub::ForCamera(0);
    auto sub = hub->Subscribe(&pipeline, {352, 288, 10}, result, error);
    ASSERT_TRUE(sub);
    const uint32_t opens = backend->OpenCount();
    std::unique_ptr<CameraHub::Subscription> extra;
    // Each step: who joins, the pipeline's new rate, the stream's rate and
    // the range of the camera's rate measured over its own capture ticks
    // (loose below: a loaded machine makes a camera fall behind, never
    // run ahead).
    struct Step {
        bool previewJoins;
        int rate, stream;
        double low, high;
    } steps[] = {
        {false, 15, 15, 12.5, 15.5},
        {false, 10, 10, 7.5, 10.5},
        {true, 10, 30, 0, 0},    // a preview at 30 frames/s
        {false, 5, 30, 20, 31},  // the highest rate among the consumers
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.rate);
        if (st.previewJoins) {
            extra = hub->Subscribe(&preview, {352, 288, 30}, result, error);
            ASSERT_TRUE(extra);
        }
        ASSERT_TRUE(sub->SetFrameRate(st.rate, result, error)) << error;
        EXPECT_EQ(hub->CurrentStream().fps, st.stream);
        EXPECT_EQ(hub->CurrentStream().width, 352);
        if (!extra) {
            EXPECT_EQ(backend->OpenCount(), opens) << "changed without reopening the camera";
        }
        if (st.high == 0) continue;
        // The frame already scheduled at the old rate is left out.
        const size_t from = pipeline.Stamps() + 1;
        EXPECT_TRUE(pipeline.WaitForRate(from, st.low, 20, 30s))
            << "20 frames never came at " << st.low << " frames/s; " << pipeline.RateSince(from)
            << " on average";
        // Never ahead, over everything since the change.
        EXPECT_LE(pipeline.RateSince(from), st.high);
    }
}

// A camera that cannot change its rate while streaming (as many V4L2
// drivers refuse a new interval then): the virtual camera behind a stream
// that refuses live changes.
class FixedRateBackend : public VirtualCameraBackend {
public:
    class Fixed : public Stream {
    public:
        explicit Fixed(std::unique_ptr<Stream> inner) : m_inner(std::move(inner)) {}
        void GetSize(int& w, int& h) const override { m_inner->GetSize(w, h); }
        std::unique_ptr<Stream> m_inner;
    };
    std::unique_ptr<Stream> Open(int index, const StreamRequest& request, FrameSink sink, OpenResult& result,
                                 std::string& error) override {
        auto inner = VirtualCameraBackend::Open(index, request, std::move(sink), result, error);
        return inner ? std::make_unique<Fixed>(std::move(inner)) : nullptr;
    }
};

TEST_F(HubTest, ACameraThatKeepsItsRateWhileStreamingIsReopenedAtTheNewRate) {
    auto fixed = std::make_shared<FixedRateBackend>();
    backend = fixed;
    InstallBackend(fixed);
    Collector c;
    OpenResult result;
    std::string error;
    auto hub = CameraHub::ForCamera(0);
    auto sub = hub->Subscribe(&c, {352, 288, 10}, result, error);
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->SetFrameRate(15, result, error)) << error;
    EXPECT_EQ(fixed->OpenCount(), 2u);
    EXPECT_EQ(hub->CurrentStream().fps, 15);
    EXPECT_EQ(hub->CurrentStream().width, 352);
    const size_t from = c.Stamps() + 1;
    EXPECT_TRUE(c.WaitForRate(from, 12.5, 20, 30s)) << c.RateSince(from) << " frames/s on average";
    EXPECT_LE(c.RateSince(from), 15.5);
}

TEST_F(HubTest, ACameraWithOnlyALargerSizeHasItsMiddleCut) {
    VirtualCameraConfig config;
    config.sizes = {{1280, 720}};
    Use(config);
    Collector c;
    OpenResult result;
    std::string error;
    auto sub = CameraHub::ForCamera(0)->Subscribe(&c, {640, 480, 15}, result, error);
    ASSERT_TRUE(sub);
    // No tier but the camera's lowest is offered: 192 x 144 from the middle.
    EXPECT_EQ(sub->Width(), 192);
    EXPECT_EQ(sub->Height(), 144);
    ASSERT_TRUE(c.WaitFor(2));
    sub.reset();
    std::lock_guard<std::mutex> hold(c.lock);
    ASSERT_EQ(c.width, 192);
    ASSERT_EQ(c.height, 144);
    // Compare with the middle of a full picture (the moving block aside:
    // the row just below the bars' top lies in the bars).
    std::vector<uint8_t> full(1280 * 720 * 4), middle(192 * 144 * 4);
    DrawTestPattern(full.data(), 1280, 720, Stamp{0, 0});
    CropCentre(full.data(), 1280, 720, 1280 * 4, middle.data(), 192, 144);
    const int row = 10;  // (720 - 144) / 2 + 10 = 298, inside the bars
    EXPECT_EQ(0, memcmp(&c.last[size_t(row) * 192 * 4], &middle[size_t(row) * 192 * 4], 192 * 4));
}

TEST_F(HubTest, CameraFaultsAreReportedAsFailures) {
    struct Row {
        VirtualCameraConfig::Fault fault;
        int index;
        OpenResult want;
    } rows[] = {
        {VirtualCameraConfig::Fault::kNoCamera, 0, OpenResult::kNoCamera},
        {VirtualCameraConfig::Fault::kBusy, 0, OpenResult::kBusy},
        {VirtualCameraConfig::Fault::kNone, 3, OpenResult::kNoCamera},
    };
    for (const Row& r : rows) {
        VirtualCameraConfig config;
        config.fault = r.fault;
        Use(config);
        Collector c;
        OpenResult result = OpenResult::kOk;
        std::string error;
        auto sub = CameraHub::ForCamera(r.index)->Subscribe(&c, {320, 240, 15}, result, error);
        EXPECT_FALSE(sub);
        EXPECT_EQ(result, r.want) << OpenResultText(result);
        EXPECT_FALSE(error.empty());
    }
    VirtualCameraConfig none;
    none.fault = VirtualCameraConfig::Fault::kNoCamera;
    Use(none);
    std::vector<CameraInfo> cameras;
    EXPECT_TRUE(CurrentBackend()->ListCameras(cameras));
    EXPECT_TRUE(cameras.empty());
}

TEST_F(HubTest, ASizeChangeMidStreamReachesTheConsumer) {
    VirtualCameraConfig config;
    config.fault = VirtualCameraConfig::Fault::kResize;
    config.resizeAfter = 5;
    config.resizeWidth = 160;
    config.resizeHeight = 120;
    Use(config);
    Collector c;
    OpenResult result;
    std::string error;
    auto sub = CameraHub::ForCamera(0)->Subscribe(&c, {320, 240, 30}, result, error);
    ASSERT_TRUE(sub);
    ASSERT_TRUE(c.WaitFor(10));
    sub.reset();
    std::lock_guard<std::mutex> hold(c.lock);
    EXPECT_EQ(c.width, 160);
    EXPECT_EQ(c.height, 120);
    // The numbering goes on across the change.
    for (size_t i = 1; i < c.frames.size(); ++i) EXPECT_EQ(c.frames[i], c.frames[i - 1] + 1);
}

TEST(CaptureBackend, EnvironmentChoosesTheVirtualCamera) {
    InstallBackend(nullptr);
    setenv("QV_CAPTURE_BACKEND", "virtual", 1);
    setenv("QV_VIRTUAL_CAMERA", "busy", 1);
    EXPECT_EQ(CurrentBackendKind(), BackendKind::kVirtual);
    std::vector<CameraInfo> cameras;
    ASSERT_TRUE(CurrentBackend()->ListCameras(cameras));
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].name, "Virtual Camera");
    OpenResult result;
    std::string error;
    EXPECT_FALSE(CurrentBackend()->Open(
        0, {320, 240, 15}, [](const FrameView&) {}, result, error));
    EXPECT_EQ(result, OpenResult::kBusy);
    unsetenv("QV_VIRTUAL_CAMERA");
    unsetenv("QV_CAPTURE_BACKEND");
    SetBackendKind(BackendKind::kV4L2);
}

}  // namespace
}  // namespace platform::capture
