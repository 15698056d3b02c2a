// Decode speed of the sharing viewer on a recorded screen-like stream
// (make_screen_stream.py: three frames of a 1024 x 640 desktop of windows,
// text and a picture, in the native format): ZRLE and Tight beside plain
// zlib inflate of the very same compressed bytes in the same run, and
// Hextile and Raw in megabytes of frame buffer per second. Each stream is
// read as the viewer reads it: the message reader, the decoders and the
// frame buffer; the fastest of the runs counts. The ratios are printed at
// the end.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "appshare/WVncMP/VNCClientMsgReader.h"
#include "appshare/WVncMP/viewwindow/PixelBufferMac.h"
#include "appshare/rdr/MemInStream.h"
#include "appshare/rfb/CMsgHandler.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::map<std::string, double> g_Rates;

std::string StreamFolder() {
    if (const char* dir = getenv("QV_SCREEN_STREAM")) return dir;
    return std::string(QV_BENCH_BINARY_DIR) + "/screen";
}

Bytes Load(const std::string& name) {
    std::ifstream in(StreamFolder() + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The recording, made once per build folder.
bool EnsureStreams() {
    if (std::filesystem::exists(StreamFolder() + "/tight.zlib3")) return true;
    std::string cmd =
        std::string("python3 ") + QV_SOURCE_DIR + "/bench/appshare/make_screen_stream.py " + StreamFolder();
    std::fprintf(stderr, "making the screen stream: %s\n", cmd.c_str());
    return std::system(cmd.c_str()) == 0;
}

class FrameHandler : public rfb::CMsgHandler {
public:
    void setDesktopSize(int w, int h) override {
        rfb::CMsgHandler::setDesktopSize(w, h);
        frame.setSize(w, h);
    }
    void setPixelFormat(const rfb::PixelFormat& pf) override {
        rfb::CMsgHandler::setPixelFormat(pf);
        frame.setPF(pf, rfb::nativeRenderFormat());
    }
    void serverInit() override {}
    void framebufferUpdateEnd() override { updates++; }
    void fillRect(const rfb::Rect& r, rdr::U32 pix) override { frame.fillRect(r, pix); }
    void imageRect(const rfb::Rect& r, void* pixels) override { frame.imageRect(r, pixels); }
    void copyRect(const rfb::Rect& r, int x, int y) override {
        frame.copyRect(r, rfb::Point(r.tl.x - x, r.tl.y - y));
    }
    PixelBufferMac frame;
    int updates = 0;
};

// Frame buffer bytes drawn. The frame buffer lives across runs, as the
// viewer's does; each run is a new connection (new decoders and streams).
double Decode(FrameHandler& handler, const Bytes& stream) {
    handler.updates = 0;
    rdr::MemInStream in(stream.data(), static_cast<int>(stream.size()));
    CVNCClientMsgReader reader(&handler, &in, nullptr);
    reader.readServerInit();
    while (reader.readMsg()) {
    }
    if (in.avail() != 0) std::abort();
    return static_cast<double>(handler.cp.width) * handler.cp.height * 4 * handler.updates;
}

size_t Inflate(const Bytes& data) {
    if (data.empty()) return 0;
    z_stream z{};
    inflateInit(&z);
    static uint8_t out[65536];
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    size_t produced = 0;
    while (z.avail_in > 0) {
        z.next_out = out;
        z.avail_out = sizeof out;
        if (inflate(&z, Z_SYNC_FLUSH) != Z_OK) std::abort();
        produced += sizeof out - z.avail_out;
    }
    inflateEnd(&z);
    return produced;
}

std::vector<std::string> ZlibFiles(const std::string& kind) {
    if (kind == "zrle") return {"zrle.zlib"};
    return {"tight.zlib0", "tight.zlib1", "tight.zlib2", "tight.zlib3"};
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// ZRLE and Tight: each iteration inflates the compressed bytes alone and
// then decodes the stream, timed apart; the fastest run of each counts, so
// that both see the same machine even while its load changes.
void BM_DecodeAgainstInflate(benchmark::State& state, const std::string& kind) {
    if (!EnsureStreams()) {
        state.SkipWithError("no screen stream (python3 missing?)");
        return;
    }
    const Bytes stream = Load(kind + ".rfb");
    std::vector<Bytes> files;
    double compressed = 0;
    for (const std::string& f : ZlibFiles(kind)) {
        files.push_back(Load(f));
        compressed += static_cast<double>(files.back().size());
    }
    FrameHandler handler;
    Decode(handler, stream);
    double bestInflate = 1e9, bestDecode = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const Bytes& f : files) benchmark::DoNotOptimize(Inflate(f));
        bestInflate = std::min(bestInflate, Seconds(start));
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Decode(handler, stream));
        bestDecode = std::min(bestDecode, Seconds(start));
    }
    g_Rates[kind] = compressed / bestDecode;
    g_Rates["inflate/" + kind] = compressed / bestInflate;
    state.counters["decode_MBps"] = compressed / bestDecode / 1e6;
    state.counters["inflate_MBps"] = compressed / bestInflate / 1e6;
    state.counters["ratio"] = bestInflate / bestDecode;
}

// Hextile and Raw: megabytes of frame buffer drawn per second.
void BM_Decode(benchmark::State& state, const std::string& kind) {
    if (!EnsureStreams()) {
        state.SkipWithError("no screen stream (python3 missing?)");
        return;
    }
    const Bytes stream = Load(kind + ".rfb");
    FrameHandler handler;
    const double frameBytes = Decode(handler, stream);
    double best = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Decode(handler, stream));
        best = std::min(best, Seconds(start));
    }
    g_Rates[kind] = frameBytes / best;
    state.counters["frame_MBps"] = frameBytes / best / 1e6;
}

BENCHMARK_CAPTURE(BM_DecodeAgainstInflate, zrle, std::string("zrle"))->MinTime(2.0);
BENCHMARK_CAPTURE(BM_DecodeAgainstInflate, tight, std::string("tight"))->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Decode, hextile, std::string("hextile"))->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Decode, raw, std::string("raw"))->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* kind : {"zrle", "tight"}) {
        const double d = g_Rates[kind], i = g_Rates[std::string("inflate/") + kind];
        if (d > 0 && i > 0)
            std::printf(
                "%-5s decode %.1f MB/s of compressed data, inflate alone %.1f MB/s, ratio %.2f (goal 0.50)\n",
                kind, d / 1e6, i / 1e6, d / i);
    }
    for (const char* kind : {"hextile", "raw"}) {
        if (g_Rates[kind] > 0)
            std::printf("%-7s decode %.1f MB/s of frame buffer\n", kind, g_Rates[kind] / 1e6);
    }
    return 0;
}
