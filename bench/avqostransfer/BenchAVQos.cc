// Erasure-code encode/decode throughput for the library's typical (K, R) and frame sizes, and the
// cost of FEC plus packing for one second of 2 Mbit/s video. Encoding reports its speed relative to
// ISA-L's own ec_encode_data over the same data and matrix, timed in turns within each iteration
// ("x_isal", and "x_isal_min" for the worst stretch of the run); the other cases relative to memcpy
// of the same bytes measured in the same run ("x_memcpy").
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "AVCore/avqostransfer/FECFrame.h"
#include "AVCore/avqostransfer/FramePacker.h"
#include "AVCore/avqostransfer/FrameUnPacket.h"
#include "AVCore/avqostransfer/WFecDecoder.h"
#include "AVCore/avqostransfer/WFecEncoder.h"
#include "AVCore/avqostransfer/wfec.h"

using namespace AVQOS_TRANSFER;

namespace {

std::vector<std::vector<uint8_t>> Packets(int k, int size) {
    std::mt19937 rng(k * 1000 + size);
    std::vector<std::vector<uint8_t>> v(k, std::vector<uint8_t>(size));
    for (auto& p : v)
        for (auto& b : p) b = static_cast<uint8_t>(rng());
    return v;
}

// Bytes per second of memcpy over a buffer of this size, the baseline of every case.
double MemcpyRate(size_t bytes) {
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    const int reps = static_cast<int>(std::max<size_t>(1, (64u << 20) / bytes));
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; i++) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<double>(bytes) * reps / s;
}

// Times the measured part of each iteration itself, so the ratio to memcpy is a plain number.
class Stopwatch {
public:
    void Start() { t0_ = std::chrono::steady_clock::now(); }
    void Stop() { total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count(); }
    double Seconds() const { return total_; }

private:
    std::chrono::steady_clock::time_point t0_;
    double total_ = 0;
};

void SetRates(benchmark::State& state, size_t bytesPerIter, double baseline, const Stopwatch& sw) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerIter));
    double ours = static_cast<double>(bytesPerIter) * state.iterations() / sw.Seconds();
    state.counters["x_memcpy"] = ours / baseline;
}

// How the code under test computes a group's parity, and what it is measured against:
// - one pass (wfec_encode_parity) against ec_encode_data over all R rows at once;
// - packet by packet (wfec_encode, as the FEC encoder and the relay call it) against ec_encode_data
//   called once per row, the same split of the work;
// - the portable path alone against ec_encode_data over all R rows.
enum EncodeWay { kOnePass = 0, kPacketByPacket = 1, kPortable = 2 };

// Parity of one group: R packets over K data packets. Bytes counted are the K data bytes protected.
// Each iteration times a batch of the code under test and the same batch of ISA-L with the code's
// own parity rows, in turns, so that both see the same machine load.
void BM_Encode(benchmark::State& state) {
    const int K = static_cast<int>(state.range(0)), R = static_cast<int>(state.range(1));
    const int size = static_cast<int>(state.range(2));
    const auto way = static_cast<EncodeWay>(state.range(3));
    wfec_parms* code = wfec_new(K, K + R);
    if (way == kPortable) wfec_set_kernel(code, wfec_kernel::portable);
    auto data = Packets(K, size);
    std::vector<uint8_t*> src;
    for (auto& p : data) src.push_back(p.data());
    std::vector<std::vector<uint8_t>> out(R, std::vector<uint8_t>(size)), ref(R, std::vector<uint8_t>(size));
    std::vector<uint8_t*> outp, refp;
    for (auto& o : out) outp.push_back(o.data());
    for (auto& o : ref) refp.push_back(o.data());
    std::vector<uint8_t> rows;
    for (int i = K; i < K + R; i++) rows.insert(rows.end(), wfec_row(code, i), wfec_row(code, i) + K);
    std::vector<uint8_t> tables(32u * K * R);
    ec_init_tables(K, R, rows.data(), tables.data());

    auto runOurs = [&] {
        if (way == kOnePass) {
            wfec_encode_parity(code, src.data(), outp.data(), K, R, size);
        } else {
            for (int i = 0; i < R; i++) wfec_encode(code, src.data(), outp[i], K + i, size);
        }
    };
    auto runIsal = [&] {
        if (way == kPacketByPacket) {
            for (int i = 0; i < R; i++)
                ec_encode_data(size, K, 1, tables.data() + 32u * K * i, src.data(), &refp[i]);
        } else {
            ec_encode_data(size, K, R, tables.data(), src.data(), refp.data());
        }
    };
    const int batch = std::max(1, 20000 / (K * size));
    Stopwatch ours, isal;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; turn++) {
            bool mine = (turn == 0) == oursFirst;
            Stopwatch& sw = mine ? ours : isal;
            sw.Start();
            for (int b = 0; b < batch; b++) {
                mine ? runOurs() : runIsal();
                benchmark::ClobberMemory();
            }
            sw.Stop();
        }
        oursFirst = !oursFirst;
    }
    if (out != ref) state.SkipWithError("parity differs from ec_encode_data");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch * static_cast<size_t>(K) * size));
    state.counters["x_isal"] = isal.Seconds() / ours.Seconds();
    wfec_free(code);
}

// Restoring min(R, K) lost data packets of one group from parity.
void BM_Decode(benchmark::State& state) {
    const int K = static_cast<int>(state.range(0)), R = static_cast<int>(state.range(1));
    const int size = static_cast<int>(state.range(2));
    wfec_parms* code = wfec_new(K, K + R);
    auto data = Packets(K, size);
    std::vector<uint8_t*> src;
    for (auto& p : data) src.push_back(p.data());
    const int lost = std::min(R, K);
    std::vector<std::vector<uint8_t>> parity(lost, std::vector<uint8_t>(size));
    for (int i = 0; i < lost; i++) wfec_encode(code, src.data(), parity[i].data(), K + i, size);
    std::vector<std::vector<uint8_t>> work(K, std::vector<uint8_t>(size));
    std::vector<uint8_t*> pkt(K);
    std::vector<int> idx(K);
    double baseline = MemcpyRate(static_cast<size_t>(K) * size);
    Stopwatch sw;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < K; i++) {
            if (i < lost) {
                std::memcpy(work[i].data(), parity[i].data(), size);
                idx[i] = K + i;
            } else {
                std::memcpy(work[i].data(), data[i].data(), size);
                idx[i] = i;
            }
            pkt[i] = work[i].data();
        }
        state.ResumeTiming();
        sw.Start();
        if (wfec_decode(code, pkt.data(), idx.data(), size) != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pkt.data());
        sw.Stop();
    }
    SetRates(state, static_cast<size_t>(K) * size, baseline, sw);
    wfec_free(code);
}

// Video starts at K 8, R 2 with 1,000-byte frames, later 232/488; video R reaches 0.75 K.
// Audio starts at K 8, R 6 or K 12, R 9 with frames of one audio packet (about 60 bytes).
const std::vector<std::vector<int64_t>> kTypicalCodes = [] {
    std::vector<std::vector<int64_t>> v;
    for (int size : {62, 232, 488, 1000})
        for (auto kr : {std::pair{8, 2}, {8, 6}, {12, 9}, {16, 12}}) v.push_back({kr.first, kr.second, size});
    v.push_back({16, 16, 1000});
    return v;
}();

void TypicalCodes(benchmark::internal::Benchmark* b) {
    for (auto& c : kTypicalCodes) b->Args(c);
}

void TypicalCodesEveryWay(benchmark::internal::Benchmark* b) {
    b->ArgNames({"K", "R", "size", "way"});
    for (int way : {kOnePass, kPacketByPacket, kPortable})
        for (auto c : kTypicalCodes) {
            c.push_back(way);
            b->Args(c);
        }
}

struct NullFrames : IFramePacketCallback {
    void OnFramePacket(uint8_t* frame, uint32_t len) override {
        int count = 0, flen = 0;
        enc->Encode(frame, static_cast<int>(len), out.data(), count, flen);
        frames += count;
    }
    WFecEncoder* enc = nullptr;
    std::vector<uint8_t> out;
    long frames = 0;
};

// One second of 2 Mbit/s video at 25 frames/s (a key frame per second) through packing and FEC.
void BM_SendPath2MbitSecond(benchmark::State& state) {
    const int R = static_cast<int>(state.range(0));
    const int frameLen = static_cast<int>(state.range(1));
    std::vector<std::vector<uint8_t>> samples;
    std::mt19937 rng(3);
    for (int i = 0; i < 25; i++) {
        samples.emplace_back(i == 0 ? 30000 : 8750);
        for (auto& b : samples.back()) b = static_cast<uint8_t>(rng());
    }
    size_t bytes = 0;
    for (auto& s : samples) bytes += s.size();
    WFecEncoder enc;
    enc.AdjustFECParam(8, R, frameLen, 6);
    NullFrames sink;
    sink.enc = &enc;
    sink.out.resize(enc.GetOutBufferSize());
    CFramePacker packer;
    packer.SetCallback(&sink);
    packer.SetFrameLen(frameLen);
    double baseline = MemcpyRate(bytes);
    Stopwatch sw;
    for (auto _ : state) {
        sw.Start();
        for (size_t i = 0; i < samples.size(); i++)
            packer.WriteSample(i == 0, samples[i].data(), static_cast<uint32_t>(samples[i].size()));
        sw.Stop();
    }
    state.counters["fec_frames"] = static_cast<double>(sink.frames) / state.iterations();
    state.counters["cpu_share_of_1s"] = sw.Seconds() / state.iterations();
    SetRates(state, bytes, baseline, sw);
}

// Group numbers on the wire wrap at 1,024; this follows a stream read in order, where successive
// numbers lie less than 512 apart.
struct GroupUnwrap {
    long operator()(unsigned number) {
        const long step = (static_cast<long>(number) - position % 1024 + 1024 + 512) % 1024 - 512;
        position += step;
        return position;
    }
    long position = 0;
};

struct Receive : IFecDecoderCallback, IFrameUnPackCallback {
    void OnFrameCallback(uint8_t* payload, uint32_t len, uint16_t group, uint8_t) override {
        if (unwrap(group) < countedGroups) frames++;
        unpack.WriteFrame(payload, len);
    }
    void OnSample(signed char, uint8_t* data, uint32_t len) override {
        uint32_t n;
        std::memcpy(&n, data, sizeof n);
        if (n < countedSamples) got += len;
    }
    CFrameUnPacket unpack;
    GroupUnwrap unwrap;
    long countedGroups = 0;
    uint32_t countedSamples = 0;
    size_t frames = 0;
    size_t got = 0;
};

// Share of a group's K data frames that can be handed on when each of its K + R frames is lost
// with probability p: all K once K arrive, else the data frames among the arrivals.
double BinomialShare(int K, int R, double p) {
    const int N = K + R;
    double share = 0;
    for (int j = 0; j <= N; j++) {
        double c = 1;
        for (int t = 1; t <= j; t++) c = c * (N - j + t) / t;
        share += c * std::pow(1 - p, j) * std::pow(p, N - j) * (j >= K ? 1.0 : static_cast<double>(j) / N);
    }
    return share;
}

// The receiving side of 2 Mbit/s video (25 frames/s, a key frame each second) with 5 % of the FEC
// frames lost independently, a new loss pattern each iteration. "frame_share" is the share of the
// data frames the decoder hands on, beside what the code can restore by the binomial law
// ("binomial_share"); "sample_share" the share of video bytes that reach the unpacker's client,
// lower because after a group that cannot be restored the unpacker waits for the next key frame
// (and when the stream's very first frame is lost, the first second waits for the second key frame).
void BM_ReceivePath2Mbit5PercentLoss(benchmark::State& state) {
    const int K = 8, maxR = 6, seconds = 10;
    const int R = static_cast<int>(state.range(0));
    const int frameLen = static_cast<int>(state.range(1));
    struct Collect : IFramePacketCallback {
        void OnFramePacket(uint8_t* frame, uint32_t len) override {
            std::vector<uint8_t> out(enc->GetOutBufferSize());
            int count = 0, flen = 0;
            enc->Encode(frame, static_cast<int>(len), out.data(), count, flen);
            for (int c = 0; c < count; c++)
                frames.emplace_back(out.begin() + c * flen, out.begin() + (c + 1) * flen);
        }
        WFecEncoder* enc = nullptr;
        std::vector<std::vector<uint8_t>> frames;
    } collect;
    WFecEncoder enc;
    enc.AdjustFECParam(K, R, frameLen, maxR);
    collect.enc = &enc;
    CFramePacker packer;
    packer.SetCallback(&collect);
    packer.SetFrameLen(frameLen);
    std::mt19937 rng(4);
    size_t bytes = 0, counted = 0;
    uint32_t sample = 0;
    // One second more than counted, so that the counted groups see all their parity. Each sample
    // starts with its number.
    for (int sec = 0; sec <= seconds; sec++) {
        if (sec == seconds) counted = collect.frames.size();
        for (int i = 0; i < 25; i++, sample++) {
            std::vector<uint8_t> s(i == 0 ? 30000 : 8750);
            for (auto& b : s) b = static_cast<uint8_t>(rng());
            std::memcpy(s.data(), &sample, sizeof sample);
            if (sec < seconds) bytes += s.size();
            packer.WriteSample(i == 0, s.data(), static_cast<uint32_t>(s.size()));
        }
    }
    // Groups wholly sent within the counted seconds.
    GroupUnwrap unwrap;
    long countedGroups = 0;
    for (size_t i = 0; i <= counted; i++)
        countedGroups = unwrap(WFECFrame_GetSeqnum(AsFecFrame(collect.frames[i].data())));
    countedGroups--;
    const double dataFrames = static_cast<double>(countedGroups) * K;
    std::vector<char> keep(collect.frames.size());
    std::bernoulli_distribution lose(0.05);
    double baseline = MemcpyRate(bytes);
    Stopwatch sw;
    double delivered = 0, handed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& k : keep) k = !lose(rng);
        auto* rx = new Receive;
        auto* dec = new WFecDecoder;
        rx->unpack.SetCallback(rx);
        rx->countedGroups = countedGroups;
        rx->countedSamples = 25 * seconds;
        dec->SetCallback(rx);
        dec->SetFECParam(K, R, maxR, frameLen);
        state.ResumeTiming();
        sw.Start();
        for (size_t i = 0; i < collect.frames.size(); i++)
            if (keep[i]) dec->Write(collect.frames[i].data(), static_cast<int>(collect.frames[i].size()));
        sw.Stop();
        state.PauseTiming();
        delivered += static_cast<double>(rx->got);
        handed += static_cast<double>(rx->frames);
        delete dec;
        delete rx;
        state.ResumeTiming();
    }
    state.counters["frame_share"] = handed / state.iterations() / dataFrames;
    state.counters["binomial_share"] = BinomialShare(K, R, 0.05);
    state.counters["sample_share"] = delivered / state.iterations() / bytes;
    state.counters["cpu_share_of_1s"] = sw.Seconds() / state.iterations() / (seconds + 1);
    SetRates(state, bytes, baseline, sw);
}

}  // namespace

BENCHMARK(BM_Encode)->Apply(TypicalCodesEveryWay);
BENCHMARK(BM_Decode)->Apply(TypicalCodes);
BENCHMARK(BM_SendPath2MbitSecond)->Args({2, 1000})->Args({6, 1000})->Args({2, 488})->Args({6, 232});
BENCHMARK(BM_ReceivePath2Mbit5PercentLoss)->Args({2, 1000})->Args({6, 1000})->Args({6, 232});

BENCHMARK_MAIN();
