// The meeting window's video area showing nine remote 720p30 videos: the
// CPU the user-interface side costs (pictures handed to each tile's surface
// at 30 frames/s from a thread of their own, as the media engine's renders
// do, scaled and painted into a 3x3 layout), as cores = CPU time / wall time
// of the process, beside the feeding threads alone (the same pictures made
// and dropped) measured in the same run. Decoding is the
// media engine's and measured in bench/video (bench_video_pipeline).
// Run by hand: bench_mainframe_video (offscreen unless QT_QPA_PLATFORM says).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/tests/RecordingConfConfig.h"
#include "MainFrame/CenterArea/VideoArea/QVVideoAreaHost.h"
#include "MainFrame/CenterArea/VideoArea/QVViewVideoAreaCtrl.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/ViewGeometry.h"
#include "platform/ui/testing/UiTesting.h"
#include "platform/videoview/VideoView.h"
#include "platform/videoview/qt/WidgetSurface.h"

namespace {

using namespace mainframe;
using namespace app::uiwidget;
constexpr int kW = 1280, kH = 720, kFps = 30, kVideos = 9;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A render whose pictures come from a feeding thread at 30 frames/s.
class FeedRender : public QVVideoRender {
public:
    explicit FeedRender(bool draw) : draw_(draw) {}
    ~FeedRender() override { stop(); }
    uint32_t addRender(QWidget* view, std::function<void()> notify) override {
        if (draw_) surface_ = std::make_unique<platform::videoview::Surface>(view);
        running_ = true;
        thread_ = std::thread([this] { feed(); });
        platform::runloop::post(std::move(notify));
        return 1;
    }
    void removeRender(uint32_t) override { stop(); }
    void setRenderPos(uint32_t, const platform::ui::Rect&) override {}
    void setDisplayMode(uint32_t, int32_t) override {}
    bool getState(uint32_t, QVRenderState& s) override {
        s = {kFps, 1500000, kW, kH};
        return true;
    }
    void setTarget(std::function<void()>) override {}

private:
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    void feed() {
        platform::videoview::PicturePool pool;
        uint8_t shade = 0;
        auto next = std::chrono::steady_clock::now();
        while (running_) {
            auto pic = pool.Take(kW, kH);
            // Filled once per picture of the pool, then only a stripe
            // changes: the feeding costs next to nothing, the drawing is
            // what is measured.
            if (pic->pixels.size() != static_cast<size_t>(kW) * kH * 4) {
                pic->pixels.assign(static_cast<size_t>(kW) * kH * 4, 0x80);
            }
            std::memset(pic->pixels.data(), shade++, static_cast<size_t>(kW) * 4 * 8);
            if (surface_) surface_->Present(pic);
            next += std::chrono::milliseconds(1000 / kFps);
            std::this_thread::sleep_until(next);
        }
    }
    bool draw_;
    std::unique_ptr<platform::videoview::Surface> surface_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

class FeedMedia : public QVVideoItemMedia {
public:
    explicit FeedMedia(bool draw) : draw_(draw) {}
    std::shared_ptr<QVVideoRender> localRender(int64_t) override { return nullptr; }
    std::shared_ptr<QVVideoRender> remoteRender() override { return std::make_shared<FeedRender>(draw_); }
    bool hasMediaProcessor() override { return false; }
    void startRecvMedia(uint64_t, int32_t, int64_t, uint32_t) override {}
    void stopRecvMedia(uint64_t, int32_t, int64_t) override {}
    void pauseRecvMedia(uint64_t, int32_t, int64_t, bool) override {}

private:
    bool draw_;
};

struct Host : QVVideoAreaHost {
    std::shared_ptr<RoomWndStateObj> s = std::make_shared<RoomWndStateObj>();
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override { return s; }
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>&) override {}
    void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>&) override {}
    bool wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>&) override { return false; }
    int32_t productType() override { return 0; }
    std::shared_ptr<MeetingRoomStateAdaptor> meetingRoomActionAdaptor() override { return nullptr; }
};

void setUp() {
    static bool done = [] {
        platform::ui::testing::ensureApplication();
        platform::videoview::InstallWidgetSurfaces();
        static bridgetest::RecordingConfConfig config;
        config.client.nMaxVideoSplitCount = 16;
        auto* adaptor = ConfDataContainerAdaptor::getInstance();
        adaptor->config = std::make_shared<ConfConfigAdaptor>(&config);
        auto& users = CConfDataContainer::getInstance()->m_UserManager;
        adaptor->userMgr = std::make_shared<UserMgrAdaptor>(&users);
        users.SetLocalUserID(1);
        for (uint32_t id = 2; id < 2 + kVideos; ++id) {
            RoomUserInfo u;
            u.dwUserID = id;
            u.strNickName = "Guest " + std::to_string(id);
            VideoChannel ch;
            ch.bState = 2;
            u.vclMgr.AddChannel(ch);
            users.AddUser(u);
        }
        return true;
    }();
    (void)done;
}

// Nine tiles of 1280 x 800 / 3 each, fed for two seconds a round.
void run(benchmark::State& state, bool draw) {
    setUp();
    setVideoItemMedia(std::make_shared<FeedMedia>(draw));
    Host host;
    QWidget window;
    window.resize(1280, 800);
    QVViewVideoAreaCtrl area(&host, &window);
    platform::ui::setFrame(area.view(), {0, 0, 1280, 800});
    window.show();
    host.s->bMode = 3;
    host.s->bVideoRelayID = 9;
    area.setWndState(host.s);
    for (uint32_t id = 2; id < 2 + kVideos; ++id) area.addUserVideo(id, 0);
    platform::ui::testing::processEvents(300);
    double cores = 0;
    auto paints = [&] {
        uint64_t n = 0;
        for (auto* v : window.findChildren<platform::videoview::VideoWidget*>()) n += v->PaintCount();
        return n;
    };
    uint64_t painted = 0;
    for (auto _ : state) {
        const uint64_t p0 = paints();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuSeconds();
        // A real wait in the event loop (the test helper polls, which would
        // count as CPU).
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cores = (cpuSeconds() - c0) / wall;
        painted = static_cast<uint64_t>((paints() - p0) / wall);
    }
    state.counters["cores"] = cores;
    state.counters["paints_per_s"] = static_cast<double>(painted);
    state.counters["goal_cores"] = 1.5;
    area.destroy();
}

void BM_NineRemote720p30Tiles(benchmark::State& state) {
    run(state, true);
}
void BM_NineFeedsWithoutTiles(benchmark::State& state) {
    run(state, false);
}
BENCHMARK(BM_NineRemote720p30Tiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NineFeedsWithoutTiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
