// Frames per second of the H.264 encoder (the fixed x264 settings, average
// bit rate as the camera pipeline uses it) with one thread and with x264's own
// pool, and of the FFmpeg decoder plug-in, at 720p and 360p. "cores@30fps" is
// the processor time of all threads per frame times 30: the cores a 30
// frames/s stream keeps busy. The summary gives each pool run against the
// one-thread baseline of the same run.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AVCore/H264Enc/VideoEncoderX264.h"
#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/ffmpeg_dec/FFDecDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The size argument of each benchmark is an index into kSizes, and main's names array relies on
// the same order.
struct Size {
    int w, h, bitRate;
};
const Size kSizes[] = {{1280, 720, 1536000}, {640, 360, 512000}};

// A moving picture with texture, so that the encoder has real work.
Bytes Picture(int w, int h, int frame) {
    // Three bytes for every two pixels: a full luma plane plus two chroma planes of a quarter of
    // its size each. 1280x720 gives 1,382,400 bytes.
    Bytes pic(size_t(w) * h * 3 / 2);
    uint8_t* y = pic.data();
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            y[r * w + c] = static_cast<uint8_t>(((c + frame * 3) ^ (r + frame)) + ((c * r) >> 7));
    uint8_t* uv = y + w * h;
    // One run over both chroma planes, w * h / 2 bytes in all. Values stay between 96 and 159,
    // close to the neutral 128.
    for (int i = 0; i < w * h / 2; ++i) uv[i] = static_cast<uint8_t>(128 + ((i + frame * 5) % 64) - 32);
    return pic;
}

// biSizeImage equals the size of the buffer from Picture, and BM_Decode also sizes its output
// buffer by it.
tagBITMAPINFOHEADER I420(int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biBitCount = 12;
    f.biCompression = QV_FOURCC_I420;
    f.biSizeImage = static_cast<uint32_t>(w * h * 3 / 2);
    return f;
}

Video_Encoder_Param Param(const Size& s) {
    Video_Encoder_Param p{};
    p.nEncoderID = 3;
    p.nEncoderMode = 1;
    p.nFrameRate = 30;
    p.nVBRQuality = 80;
    p.nBitRate = s.bitRate;
    p.nKeyFrameInterval = 30;
    return p;
}

// The clock sums all threads of the process, so work done in an encoder's or decoder's own threads
// is counted too. Only the difference of two readings is used.
double ProcessCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Processor time of every thread per frame, times 30.
void ReportCores(benchmark::State& state, double cpuSeconds) {
    // The check avoids a division by zero. As an example, 100 frames that took 0.5 s of processor
    // time give 30 * 0.5 / 100 = 0.15 cores.
    if (state.iterations() > 0)
        state.counters["cores@30fps"] = 30.0 * cpuSeconds / static_cast<double>(state.iterations());
    // One item is one frame, so the library's items_per_second is the frame rate that
    // SummaryReporter picks up.
    state.SetItemsProcessed(state.iterations());
}

void BM_Encode(benchmark::State& state) {
    const Size& s = kSizes[state.range(0)];
    CVideoEncoderX264 enc;
    enc.SetThreads(static_cast<int>(state.range(1)));
    if (!enc.StartCompress(I420(s.w, s.h), Param(s))) {
        state.SkipWithError("encoder did not open");
        return;
    }
    // The pictures are made before the clock starts, so their cost stays out of the result. The
    // loop reuses them: frame 30 is picture 0 again.
    std::vector<Bytes> pics;
    for (int i = 0; i < 30; ++i) pics.push_back(Picture(s.w, s.h, i));
    Bytes out(1 << 21);
    size_t i = 0, bytes = 0;
    double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        Bytes& pic = pics[i++ % pics.size()];
        Video_Code_Frame f{pic.data(), static_cast<uint32_t>(pic.size()), out.data(),
                           static_cast<uint32_t>(out.size()), 0};
        if (!enc.Compress(f)) state.SkipWithError("encode failed");
        bytes += f.outLen;
    }
    ReportCores(state, ProcessCpuSeconds() - cpuStart);
    // i has grown by one per frame, so this is the mean frame size at 30 frames/s. For 300 frames
    // and 1,920,000 bytes: 6400 bytes per frame, or 1536 kbit/s.
    state.counters["kbit/s@30fps"] = static_cast<double>(bytes) * 8 * 30 / 1000 / static_cast<double>(i);
}

void BM_Decode(benchmark::State& state) {
    const Size& s = kSizes[state.range(0)];
    CVideoEncoderX264 enc;
    enc.StartCompress(I420(s.w, s.h), Param(s));
    std::vector<Bytes> frames;
    Bytes out(1 << 21);
    // The whole stream is encoded up front, so the timed loop holds decoding only.
    for (int i = 0; i < 60; ++i) {
        Bytes pic = Picture(s.w, s.h, i);
        Video_Code_Frame f{pic.data(), static_cast<uint32_t>(pic.size()), out.data(),
                           static_cast<uint32_t>(out.size()), 0};
        enc.Compress(f);
        // out is reused for the next frame, so the outLen bytes in use are copied.
        frames.emplace_back(out.begin(), out.begin() + f.outLen);
    }
    tagBITMAPINFOHEADER fmt = I420(s.w, s.h);
    void* dec = _DllDecOpen2_FFMPEGDEC(&fmt, 3);
    Bytes pic(fmt.biSizeImage);
    size_t i = 0;
    double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        // After frame 59 the index wraps to frame 0, where a key frame lets decoding go on without
        // the frames before it.
        Bytes& f = frames[i++ % frames.size()];  // frames 0 and 30 are key frames
        Video_Code_Frame v{f.data(), static_cast<uint32_t>(f.size()), pic.data(), fmt.biSizeImage, 0};
        if (!_DllDecode_FFMPEGDEC(dec, &v)) state.SkipWithError("decode failed");
    }
    // Read before the decoder is closed, so that its shutdown is not counted.
    double cpu = ProcessCpuSeconds() - cpuStart;
    _DllDecClose_FFMPEGDEC(dec);
    ReportCores(state, cpu);
}

// The argument names, the minimum time and the two time modes all become part of the run name,
// which main spells out again. A change here needs the same change there.
void Args(benchmark::internal::Benchmark* b, bool threads) {
    b->ArgNames({"size", threads ? "threads" : "unused"});
    for (int size : {0, 1}) {
        if (threads) {
            b->Args({size, 1});
            b->Args({size, 0});  // 0: x264's own pool
        } else {
            // BM_Decode doesn't read the second argument, so one run per size is enough.
            b->Args({size, 0});
        }
    }
    // Real time makes the rates count elapsed time, which is what shows the gain from several
    // threads.
    b->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

BENCHMARK(BM_Encode)->Apply([](benchmark::internal::Benchmark* b) { Args(b, true); });
BENCHMARK(BM_Decode)->Apply([](benchmark::internal::Benchmark* b) { Args(b, false); });

// Prints the runs as usual and remembers their rates for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // The counter is looked up, not assumed, so a run without a rate leaves no entry.
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) fps[r.benchmark_name()] = it->second.value;
        }
    }
    // Frames per second by full run name.
    std::map<std::string, double> fps;
};

}  // namespace

int main(int argc, char** argv) {
    WImageFilter::VideoConsoleSetLevel(WImageFilter::kVideoConsoleError);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nhardware threads: %u\n", std::thread::hardware_concurrency());
    const char* names[] = {"720p", "360p"};
    for (int size = 0; size < 2; ++size) {
        // Must match the library's run name to the letter, or the summary line is left out.
        std::string one =
            "BM_Encode/size:" + std::to_string(size) + "/threads:1/min_time:2.000/process_time/real_time";
        std::string pool =
            "BM_Encode/size:" + std::to_string(size) + "/threads:0/min_time:2.000/process_time/real_time";
        // Both runs are needed for the ratio, and a command-line filter may have dropped one. 120
        // and 480 fps would print x4.00.
        if (reporter.fps.count(one) && reporter.fps.count(pool))
            printf("%s encode: %.1f fps on one thread, %.1f fps with x264's pool (x%.2f)\n", names[size],
                   reporter.fps[one], reporter.fps[pool], reporter.fps[pool] / reporter.fps[one]);
    }
    benchmark::Shutdown();
    return 0;
}
