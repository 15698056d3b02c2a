// End to end in one process, with the virtual camera: camera -> pipeline ->
// encoded frames -> remote renders -> a recording view and a real video
// widget on Qt's offscreen platform. The frame numbers burnt into the
// camera's pictures are read back from what the views show.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "AVCore/WVideo/LocalVideoRender.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "AVCore/WVideo/WVideoCapture.h"
#include "AVCore/WVideo/WVideoRender.h"
#include "AVCore/WVideo/tests/PipelineTestUtil.h"
#include "platform/capture/CaptureLayer.h"
#include "platform/capture/TestPattern.h"
#include "platform/capture/VirtualCamera.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/testing/UiTesting.h"
#include "platform/videoview/RecordingView.h"
#include "platform/videoview/qt/WidgetSurface.h"

namespace WVideo {
namespace {

using namespace std::chrono_literals;
namespace uitest = platform::ui::testing;

// The encoded frames go straight into both renders, as a media receiver
// would write them.
struct Relay {
    // Static, so that it fits the plain function pointer WVideo_CapDS_Create takes; the Relay
    // itself comes back as context. Every render gets the same bytes, and the full length is
    // returned whatever the writes report.
    static int Callback(void* context, uint8_t* data, uint32_t length, bool) {
        auto* r = static_cast<Relay*>(context);
        ++r->frames;
        for (uint32_t id : r->renders) WVideo_Render_Write(r->manager, id, data, length);
        return static_cast<int>(length);
    }
    void* manager = nullptr;
    // Filled before the pipeline is created and left alone afterwards, which is why Callback can
    // walk it without a lock. Adding a render while frames flow would need one.
    std::vector<uint32_t> renders;
    // Atomic because the pipeline need not call back on the thread that reads the count.
    std::atomic<uint32_t> frames{0};
};

// Frame numbers and ages read from every picture a recording view paints.
struct Shown {
    void Observe(platform::videoview::RecordingView& view) {
        view.OnPaint([this](const platform::videoview::PicturePtr& p) {
            platform::capture::Stamp s;
            // Rows are taken as tightly packed 32-bit pixels, so the stride is width * 4. A
            // picture whose stamp cannot be read only raises the counter, which keeps numbers and
            // ages the same length.
            if (!platform::capture::ReadStamp(p->pixels.data(), p->width, p->height, p->width * 4, true, s)) {
                ++unreadable;
                return;
            }
            std::lock_guard<std::mutex> hold(lock);
            numbers.push_back(s.frame);
            // Milliseconds between the camera stamping the picture and this paint, both read from
            // the millisecond tick clock.
            ages.push_back(ZARIVUVE::timeGetTime() - s.tickMs);
        });
    }
    // Returns a copy made under the lock, so a test can walk the result while further paints
    // append to the original.
    std::vector<uint32_t> Numbers() {
        std::lock_guard<std::mutex> hold(lock);
        return numbers;
    }
    std::mutex lock;
    std::vector<uint32_t> numbers, ages;
    std::atomic<int> unreadable{0};
};

// Covers the whole path twice from one encoded stream: the recording view proves order and
// completeness through the stamps, the real widget proves the colours.
TEST(CameraToView, TheViewsShowTheCamerasFramesInOrderInTheRightColours) {
    uitest::ensureApplication();
    platform::videoview::InstallWidgetSurfaces();
    WVideo_Initialize(nullptr, nullptr);
    platform::capture::InstallBackend(std::make_shared<platform::capture::VirtualCameraBackend>());

    platform::videoview::RecordingView recording(320, 240);
    Shown shown;
    shown.Observe(recording);
    QWidget tile;
    tile.resize(320, 240);
    tile.show();

    Relay relay;
    relay.manager = WVideo_Render_CreateManager();
    // Zeroed apart from the type: no procedure is set, so this test receives no notifications and
    // judges by the pictures alone.
    WBASE_NOTIFY notify{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    // Both ids must be in the relay before the pipeline exists, since its first callback may
    // already use the list.
    relay.renders.push_back(WVideo_Render_AddRender(relay.manager, recording.Handle(), notify));
    relay.renders.push_back(WVideo_Render_AddRender(relay.manager, &tile, notify));

    Video_CapEnc_Param param = pipelinetest::Param(320, 240, 15);
    void* pipeline = WVideo_CapDS_Create(param, &relay, &Relay::Callback);
    ASSERT_NE(pipeline, nullptr);
    WVideo_CapDS_EnableDataCallback(pipeline, true);

    // Three seconds of the meeting, the main thread painting.
    const auto start = std::chrono::steady_clock::now();
    // Ends at 40 readable pictures or after 10 s. At 15 frames/s, 40 pictures take about 2.7 s;
    // running into the time limit shows up later as too few numbers.
    platform::runloop::runUntil([&] { return shown.Numbers().size() >= 40; }, 10s);
    // Taken before the extra 100 ms of events, while frames are counted until the pipeline is
    // destroyed. That adds about 1.5 frames: 41.5 / 2.67 s is near 15.6, still under the upper
    // limit of 16.5.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Gives the tile time to paint what has already arrived before its picture is grabbed.
    uitest::processEvents(100);
    const QImage shot = uitest::render(&tile);
    const std::string png = uitest::saveArtefact(&tile, "camera-to-view");

    // The pipeline goes first because its callback writes into the render manager. The manager
    // goes next, while the recording view and the tile its renders point to are still alive.
    WVideo_CapDS_Destroy(pipeline);
    WVideo_Render_DestroyManager(relay.manager);
    platform::capture::InstallBackend(nullptr);

    // Encoded at the configured rate.
    EXPECT_GE(relay.frames.load() / seconds, 12.0);
    EXPECT_LE(relay.frames.load() / seconds, 16.5);

    // The frame numbers rise; a gap is at most the one dropped by the rate
    // limits' first-frame rule or a paint that was superseded (latest wins).
    const std::vector<uint32_t> numbers = shown.Numbers();
    ASSERT_GE(numbers.size(), 40u);
    size_t gaps = 0;
    for (size_t i = 1; i < numbers.size(); ++i) {
        // Strictly greater, so a picture painted twice fails just as one painted out of order
        // does.
        ASSERT_GT(numbers[i], numbers[i - 1]) << "at " << i;
        if (numbers[i] - numbers[i - 1] > 1) ++gaps;
        // A difference of 3 means two camera frames are missing between neighbouring paints; 4 or
        // more fails.
        EXPECT_LE(numbers[i] - numbers[i - 1], 3u) << "at " << i;
    }
    // Single gaps are tolerated but must stay rare: with 40 numbers at most 10 of the 39 steps may
    // skip.
    EXPECT_LE(gaps, numbers.size() / 4);
    EXPECT_EQ(shown.unreadable.load(), 0);
    // The test's own thread runs the loop, so paints must land there and not on a decoding thread.
    EXPECT_EQ(recording.PaintThread(), std::this_thread::get_id());

    // The widget shows the pattern: its colour bars in their colours.
    ASSERT_FALSE(png.empty());
    ASSERT_EQ(shot.width(), 320);
    int barTop, barBottom;
    platform::capture::BarRows(240, barTop, barBottom);
    // The middle row of the bars, as far as possible from their upper and lower edges, where lossy
    // coding smears colours.
    const int y = (barTop + barBottom) / 2;
    for (int i = 0; i < 8; ++i) {
        // Eight bars of 40 pixels fill the 320; the samples sit at their centres, x = 20 for the
        // first and x = 300 for the last.
        const QColor c(shot.pixel(i * 40 + 20, y));
        const uint32_t want = platform::capture::kBarColours[i];
        // The wanted colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
        // 7. The margin of 40 allows for the loss in YUV conversion and encoding.
        EXPECT_NEAR(c.red(), int(want >> 16 & 255), 40) << "bar " << i;
        EXPECT_NEAR(c.green(), int(want >> 8 & 255), 40) << "bar " << i;
        EXPECT_NEAR(c.blue(), int(want & 255), 40) << "bar " << i;
    }
}

// No pipeline is created here, so the preview has to open the camera by itself for any picture to
// arrive.
TEST(CameraToView, ALocalPreviewShowsTheCameraLiveInItsView) {
    WVideo_Initialize(nullptr, nullptr);
    auto camera = std::make_shared<platform::capture::VirtualCameraBackend>();
    platform::capture::InstallBackend(camera);
    platform::videoview::RecordingView view(640, 480);
    Shown shown;
    shown.Observe(view);
    void* local = WVideo_CapRender_CreateManager();
    WBASE_NOTIFY notify{};
    const uint32_t id = WVideo_CapRender_AddRender(local, view.Handle(), notify);
    EXPECT_EQ(id, 1u);
    platform::runloop::runUntil([&] { return shown.Numbers().size() >= 5; }, 5s);
    EXPECT_GE(shown.Numbers().size(), 5u) << "the preview runs while nothing captures";
    auto picture = view.LastPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1280) << "no format known yet: the preview opens at 1280 x 720";
    // Saving is refused for a local render even though it has just shown a picture.
    EXPECT_FALSE(WVideo_CapRender_SavePicture(local, id, L"x.bmp"));
    // Removed while the view still exists; the count then proves that the render has left the
    // manager.
    EXPECT_TRUE(WVideo_CapRender_RemoveRender(local, id));
    EXPECT_EQ(WVideo_CapRender_GetCount(local), 0u);
    WVideo_CapRender_DestroyManager(local);
    platform::capture::InstallBackend(nullptr);
}

// The frames the processor hands a local manager feed its statistics only.
TEST(LocalPreview, ProcessedFramesFeedTheStatisticsAndTheRawCallback) {
    // The manager's clock is this variable, so the frame rate below follows from the steps of the
    // loop and not from the speed of the machine.
    std::atomic<uint32_t> now{10000};
    CLocalVideoRenderManager manager([&] { return now.load(); });
    platform::capture::InstallBackend(std::make_shared<platform::capture::VirtualCameraBackend>());
    platform::videoview::RecordingView view;
    struct Notes {
        // The user data set below is the address of the notes vector, carried as a 64-bit integer
        // and cast back here.
        static int8_t Proc(uint32_t, uint64_t, int64_t lParam, uint32_t, uint64_t ctx) {
            reinterpret_cast<std::vector<uint32_t>*>(ctx)->push_back(static_cast<uint32_t>(lParam));
            return 1;
        }
    };
    std::vector<uint32_t> notes;
    WBASE_NOTIFY notify{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    notify.pNotifyProc = &Notes::Proc;
    notify.dwUserData = reinterpret_cast<uint64_t>(&notes);
    tagBITMAPINFOHEADER format = videotest::I420(320, 240);
    manager.SetFormat(format);
    const uint32_t id = manager.AddRender(view.Handle(), notify);
    VideoRender_State st{};
    ASSERT_TRUE(manager.GetState(id, &st));
    EXPECT_EQ(st.dwWidth, 320u) << "a render added after the format reports it at once";
    EXPECT_EQ(st.nFrameRate, 0u);
    const size_t notesBefore = notes.size();
    manager.SetFormat(format);
    EXPECT_EQ(notes.size(), notesBefore) << "the same format twice notifies once";

    // The callback is a lambda without captures, so it can only reach a static counter. It is
    // reset by hand because a static keeps its value when the test is repeated in one process.
    static std::atomic<int> raw{0};
    raw = 0;
    manager.SetRawDataCallback(id, nullptr, [](void*, tagBITMAPINFOHEADER*, uint8_t*, uint32_t) {
        ++raw;
        return 0;
    });
    std::vector<uint8_t> frame(format.biSizeImage, 0x80);
    // One byte short of the 115200 that a 320 x 240 I420 picture takes.
    manager.WriteData(frame.data(), format.biSizeImage - 1);
    EXPECT_EQ(raw.load(), 0) << "a frame of the wrong length is ignored";
    // Thirty frames 100 ms apart cover 10000 to 12900 ms. The one after the loop falls on 13000,
    // so the count is 31 and the rate comes out as 10 frames/s.
    for (int i = 0; i < 30; ++i) {
        manager.WriteData(frame.data(), format.biSizeImage);
        now += 100;
    }
    manager.WriteData(frame.data(), format.biSizeImage);
    EXPECT_EQ(raw.load(), 31);
    ASSERT_TRUE(manager.GetState(id, &st));
    EXPECT_EQ(st.nFrameRate, 10u);
    // With the show flag off the callback still runs, nothing is counted.
    manager.Show(id, false);
    manager.WriteData(frame.data(), format.biSizeImage);
    EXPECT_EQ(raw.load(), 32);
    // An unknown id fails when its state is asked for but counts as success when removed, so the
    // result of RemoveRender does not tell whether there was a render.
    EXPECT_FALSE(manager.GetState(99, &st));
    EXPECT_TRUE(manager.RemoveRender(99));
    // View and notes are declared after the manager and so are destroyed before it. Clearing here
    // drops the render while both are still there.
    manager.Clear();
    platform::capture::InstallBackend(nullptr);
}

}  // namespace
}  // namespace WVideo
