// What the camera pipeline and the remote renders cost at 720p30, with the
// pipeline's encoder settings:
//  - Send: one camera pipeline (virtual camera, conversion, processing,
//    x264 encoding) against the baseline of the bare encoder coding the
//    same size and rate; "cores" is processor time over wall time.
//  - Receive9: nine remote renders decoding and drawing one 720p30 stream
//    each into views painted on the main thread, against the baseline of
//    nine bare decoders of the same streams.
//  - Latency: camera to view in one process, read from the ticks the
//    virtual camera burns into each picture, against the camera-to-encoded
//    frame latency of the same run.
// The goal for Send and Receive9 is 1.5 cores each.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/WVideo/VideoCode/VideoCoder.h"
#include "AVCore/WVideo/VideoEncProcessor.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "AVCore/WVideo/WVideoCapture.h"
#include "AVCore/WVideo/WVideoRender.h"
#include "framecore/zarivuve/WMutex.h"
#include "platform/capture/CaptureLayer.h"
#include "platform/capture/TestPattern.h"
#include "platform/capture/VirtualCamera.h"
#include "platform/runloop/RunLoop.h"
#include "platform/videoview/RecordingView.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
// One I420 picture of this size takes 1280 * 720 * 3 / 2 = 1382400 bytes.
constexpr int kW = 1280, kH = 720, kFps = 30;
constexpr int kBitRate = 1536000;
constexpr double kSeconds = 4.0;

// Processor time of all threads of the process together, so work done on worker threads counts
// even while the calling thread sleeps.
double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Cores busy while `body` runs for `seconds` of wall time.
template <class F>
double Cores(double seconds, F&& body) {
    const double cpu0 = ProcessSeconds();
    const auto t0 = Clock::now();
    // The body has to last about `seconds` by itself. The division uses the measured wall time, so
    // a body that overruns does not distort the result: 6 s of processor time over 4 s of wall
    // time gives 1.5 cores.
    body(seconds);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return (ProcessSeconds() - cpu0) / wall;
}

// Shared by the bare encoder and the real pipeline, so that both code the same size, rate and bit
// rate and their costs can be compared.
Video_CapEnc_Param Param() {
    Video_CapEnc_Param p{};
    p.capture = {0, kW, kH, kFps, 0, 1, 0, 0, 0};
    p.encoder = {3, 1, kFps, 80, 100, kBitRate, 30};
    return p;
}

// Twelve bits per pixel: a full-size luma plane plus two chroma planes of a quarter of the size
// each, hence the 3 / 2 in biSizeImage.
tagBITMAPINFOHEADER I420() {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = kW;
    f.biHeight = kH;
    f.biPlanes = 1;
    f.biBitCount = 12;
    f.biCompression = QV_FOURCC_I420;
    f.biSizeImage = kW * kH * 3 / 2;
    return f;
}

// The virtual camera's pictures as I420, encoded with the pipeline's settings.
std::vector<Bytes> EncodedStream(int frames) {
    WVideo::CVideoEncProcessor encoder;
    encoder.Create();
    encoder.SetParam(I420(), Param().encoder);
    Bytes bgra(kW * kH * 4), i420(kW * kH * 3 / 2), out(1 << 20);
    std::vector<Bytes> stream;
    void* conv = TImage_Convert_Create();
    tagBITMAPINFOHEADER rgb{};
    TImage_GetBitmapInfoHeader(8, kW, kH, rgb);
    TImage_Convert_SetFormat(conv, rgb, I420(), true);
    for (int i = 0; i < frames; ++i) {
        // Only the index changes from picture to picture and no clock value goes in, so each run
        // encodes the same pictures.
        platform::capture::DrawTestPattern(bgra.data(), kW, kH, {static_cast<uint32_t>(i), 0});
        TImage_Convert_Convert(conv, bgra.data(), bgra.size(), kW * 4, i420.data(), kW);
        Video_Code_Frame f{i420.data(), static_cast<uint32_t>(i420.size()), out.data(),
                           static_cast<uint32_t>(out.size()), 0};
        // A picture for which Process returns false adds no entry, so the stream can be shorter
        // than `frames`. The bytes are copied out because the next picture reuses the same output
        // buffer.
        if (encoder.Process(f)) stream.emplace_back(out.begin(), out.begin() + f.outLen);
    }
    TImage_Convert_Destroy(conv);
    encoder.Destroy();
    return stream;
}

// Each benchmark calls this before it creates anything, so that the pipeline finds the virtual
// camera backend already installed.
void Quiet() {
    WImageFilter::VideoConsoleSetLevel(WImageFilter::kVideoConsoleError + 1);
    WVideo_Initialize(nullptr, nullptr);
    platform::capture::InstallBackend(std::make_shared<platform::capture::VirtualCameraBackend>());
}

// Paces `step` at kFps for `seconds`.
template <class F>
void AtFrameRate(double seconds, F&& step) {
    // Deadlines are absolute and 33333 us apart, so the time a step takes does not add to the
    // interval. After a late step sleep_until returns at once and the following steps catch up: a
    // first step of 50 ms is followed directly by the second, and the third still starts near 66.7
    // ms.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto next = Clock::now();
    for (int i = 0; Clock::now() < end; ++i) {
        step(i);
        next += std::chrono::microseconds(1000000 / kFps);
        std::this_thread::sleep_until(next);
    }
}

// Measures the bare encoder first and the whole pipeline afterwards, one after the other, because
// the processor time is that of the process and cannot tell two running loads apart. Setup and
// teardown stay outside the measured spans.
void BM_Send720p30(benchmark::State& state) {
    Quiet();
    double cores = 0, baseline = 0;
    std::atomic<uint32_t> frames{0};
    for (auto _ : state) {
        // Baseline: the bare encoder at 720p30.
        WVideo::CVideoEncProcessor encoder;
        encoder.Create();
        encoder.SetParam(I420(), Param().encoder);
        Bytes i420(kW * kH * 3 / 2, 0x80), out(1 << 20);
        baseline = Cores(kSeconds, [&](double s) {
            AtFrameRate(s, [&](int i) {
                // Touches every 97th luma byte, 9502 of 921600, with a value that depends on the
                // frame number. The encoder thus gets a changing picture at little extra cost to
                // the baseline, while the chroma planes stay at the neutral 0x80.
                for (size_t k = 0; k < size_t(kW) * kH; k += 97) i420[k] = static_cast<uint8_t>(i + k);
                Video_Code_Frame f{i420.data(), static_cast<uint32_t>(i420.size()), out.data(),
                                   static_cast<uint32_t>(out.size()), 0};
                encoder.Process(f);
            });
        });
        encoder.Destroy();
        // The pipeline: camera, conversion, processing, encoding.
        auto callback = [](void* ctx, uint8_t*, uint32_t, bool) {
            // The lambda captures nothing, so that it converts to a plain function pointer; the
            // counter arrives through the context pointer. It is atomic because the benchmark
            // thread reads it too.
            ++*static_cast<std::atomic<uint32_t>*>(ctx);
            return 0;
        };
        void* pipeline = WVideo_CapDS_Create(Param(), &frames, callback);
        WVideo_CapDS_EnableDataCallback(pipeline, true);
        // The calling thread only sleeps here, so the processor time measured is that of the
        // pipeline's own threads.
        cores =
            Cores(kSeconds, [&](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); });
        WVideo_CapDS_Destroy(pipeline);
    }
    state.counters["cores"] = cores;
    state.counters["baseline_cores"] = baseline;
    state.counters["ratio"] = baseline > 0 ? cores / baseline : 0;
    state.counters["fps"] = frames.load() / kSeconds;
    state.counters["goal_cores"] = 1.5;
}

void BM_Receive9x720p30(benchmark::State& state) {
    Quiet();
    // Ninety pictures last 3 s at 30 fps, so the 4 s runs wrap round and start again at the first
    // picture.
    const std::vector<Bytes> stream = EncodedStream(90);
    constexpr int kRenders = 9;
    double cores = 0, baseline = 0;
    uint32_t paints = 0;
    for (auto _ : state) {
        // Baseline: nine bare decoders of the same stream.
        std::vector<void*> decoders;
        std::vector<Bytes> pictures(kRenders, Bytes(kW * kH * 3 / 2));
        for (int r = 0; r < kRenders; ++r) decoders.push_back(VIDEO_Decode_StartDecompress(3, I420()));
        baseline = Cores(kSeconds, [&](double s) {
            AtFrameRate(s, [&](int i) {
                const Bytes& f = stream[size_t(i) % stream.size()];
                for (int r = 0; r < kRenders; ++r) {
                    // The bare decoder gets the data from byte 7 on, whereas the renders below are
                    // given the whole frame, including the leading bytes that hold the time.
                    Video_Code_Frame frame{const_cast<uint8_t*>(f.data()) + 7,
                                           static_cast<uint32_t>(f.size() - 7), pictures[r].data(),
                                           static_cast<uint32_t>(pictures[r].size()), 0};
                    VIDEO_Decode_Decompress(decoders[r], frame);
                }
            });
        });
        for (void*& d : decoders) VIDEO_Decode_StopDecompress(d);

        // Nine renders: queue, pacing, decode, conversion, painting on the main thread.
        std::vector<std::unique_ptr<platform::videoview::RecordingView>> views;
        void* manager = WVideo_Render_CreateManager();
        WBASE_NOTIFY notify{};
        std::vector<uint32_t> ids;
        for (int r = 0; r < kRenders; ++r) {
            views.push_back(std::make_unique<platform::videoview::RecordingView>(640, 360));
            ids.push_back(WVideo_Render_AddRender(manager, views.back()->Handle(), notify));
        }
        std::atomic<bool> done{false};
        // Frames are fed from a second thread because the main thread has to stay in its run loop
        // to paint the views.
        std::thread writer([&] {
            AtFrameRate(kSeconds, [&](int i) {
                // A copy, since the time is patched in below and the shared stream must stay as
                // encoded.
                Bytes f = stream[size_t(i) % stream.size()];
                const uint32_t now = ZARIVUVE::timeGetTime();
                // Writes the current tick into bytes 3 to 6, lowest byte first: 0x01020304 becomes
                // 04 03 02 01. Without it a repeated picture would carry the same old time on each
                // pass.
                for (int k = 0; k < 4; ++k) f[3 + k] = static_cast<uint8_t>(now >> (8 * k));
                for (uint32_t id : ids)
                    WVideo_Render_Write(manager, id, f.data(), static_cast<uint32_t>(f.size()));
            });
            done = true;
        });
        // Normally `done` ends the loop after about 4 s; the extra second is only a limit in case
        // the writer runs late.
        cores = Cores(kSeconds, [&](double s) {
            platform::runloop::runUntil(
                [&] { return done.load(); },
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s + 1)));
        });
        // The writer uses the manager and the ids, so it must have ended before the manager is
        // destroyed. The run loop is then drained while the views still exist, and only after that
        // are the paints counted.
        writer.join();
        WVideo_Render_DestroyManager(manager);
        platform::runloop::runUntilIdle();
        paints = 0;
        for (auto& v : views) paints += v->PaintCount();
    }
    state.counters["cores"] = cores;
    state.counters["baseline_cores"] = baseline;
    state.counters["ratio"] = baseline > 0 ? cores / baseline : 0;
    // The sum over all nine views, so painting each picture would give about 9 * 30 = 270.
    state.counters["paints_per_s"] = paints / kSeconds;
    state.counters["goal_cores"] = 1.5;
}

// Takes the vector by value because it sorts it. The index is p * size rounded down, so the median
// of four values is the third; the clamp to the last element keeps p = 1 in range. With no values
// the result is 0.
double Percentile(std::vector<uint32_t> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

void BM_CameraToViewLatency720p30(benchmark::State& state) {
    Quiet();
    ZARIVUVE::WMutex lock;
    std::vector<uint32_t> toView;
    for (auto _ : state) {
        // Carries both the manager and the render id through the single context pointer of the
        // pipeline's callback.
        struct Relay {
            void* manager;
            uint32_t id;
        };
        platform::videoview::RecordingView view(640, 360);
        view.OnPaint([&](const platform::videoview::PicturePtr& p) {
            platform::capture::Stamp s;
            // Pictures without a readable stamp are left out, so frames_shown counts only those
            // that gave a latency.
            if (!platform::capture::ReadStamp(p->pixels.data(), p->width, p->height, p->width * 4, true, s))
                return;
            ZARIVUVE::WMutexLock hold(lock);
            // The unsigned difference stays right when the tick counter wraps: a stamp of
            // 0xFFFFFFF0 seen at 0x10 gives 32 ms.
            toView.push_back(ZARIVUVE::timeGetTime() - s.tickMs);
        });
        Relay relay{WVideo_Render_CreateManager(), 0};
        WBASE_NOTIFY notify{};
        // The id has to be in place before the pipeline exists, because the callback reads it for
        // each frame it forwards.
        relay.id = WVideo_Render_AddRender(relay.manager, view.Handle(), notify);
        auto callback = [](void* ctx, uint8_t* data, uint32_t length, bool) {
            auto* r = static_cast<Relay*>(ctx);
            WVideo_Render_Write(r->manager, r->id, data, length);
            return 0;
        };
        void* pipeline = WVideo_CapDS_Create(Param(), &relay, callback);
        WVideo_CapDS_EnableDataCallback(pipeline, true);
        platform::runloop::runFor(std::chrono::milliseconds(static_cast<int>(kSeconds * 1000)));
        // The pipeline goes first, since its callback writes into the manager. Then the manager
        // goes, and the loop is drained while the view and the vector its handler fills are still
        // alive.
        WVideo_CapDS_Destroy(pipeline);
        WVideo_Render_DestroyManager(relay.manager);
        platform::runloop::runUntilIdle();
    }
    // From the camera's tick to the paint on the main thread; the baseline
    // is one frame interval of the camera.
    state.counters["view_median_ms"] = Percentile(toView, 0.5);
    state.counters["view_p95_ms"] = Percentile(toView, 0.95);
    state.counters["frames_shown"] = static_cast<double>(toView.size());
    state.counters["frame_interval_ms"] = 1000.0 / kFps;
    // Median latency in frame intervals: 50 ms at 30 fps gives 1.5.
    state.counters["ratio"] = Percentile(toView, 0.5) / (1000.0 / kFps);
}

// One iteration is enough because each body already runs for a fixed time. Real time is reported,
// as the calling thread mostly sleeps or waits.
BENCHMARK(BM_Send720p30)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Receive9x720p30)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraToViewLatency720p30)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
