// CPU cost of the audio paths, each iteration being one second of audio, so
// the time per iteration divided by one second is the share of one core the
// path needs in a call. "realtime_x" is how many times faster than real time
// the path runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudio/WebRTCAECProcessor.h"
#include "AVCore/waudiofilter/AudioGroup.h"
#include "AVCore/waudiofilter/AudioLog.h"
#include "AVCore/waudiofilter/AudioPacket.h"
#include "AVCore/waudiofilter/AudioProcesser.h"
#include "tests/support/AudioSignals.h"
#include "tests/support/TalkerPackets.h"

namespace {

using audiotest::Samples;

tWAVEFORMATEX Pcm16k() {
    return MonoPcm16(16000);
}

void QuietLog() {
    static bool done = false;
    if (!done) WAUDIOFILTER::SetAudioLogSink([](const std::string&) {});
    done = true;
}

void ReportPerAudioSecond(benchmark::State& state) {
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Capture side of a call: every 10 ms the played frame is queued and the
// captured frame goes through echo cancellation, noise suppression, gain
// control and voice detection; every 40 ms the capture chain (voice
// detection, level, encoding, header) makes a packet.
void BM_CaptureChainWithEchoCancellation(benchmark::State& state) {
    QuietLog();
    const auto codec = static_cast<uint8_t>(state.range(0));
    const Samples near = audiotest::SpeechLike(16000, 8000, 5);
    const Samples far = audiotest::SpeechLike(16000, 12000, 3);
    WAudio::CWebRTCAECProcessor aec;
    aec.Init(16000, 160);
    aec.SetAEC(1);
    aec.SetANS(1);
    aec.SetAGC(1);
    aec.SetVAD(1);
    WAUDIOFILTER::CAudioProcesser chain;
    chain.Start(Pcm16k());
    chain.SetCode(codec);
    chain.EnableVAD(true);
    chain.EnableCalEnergy(true);
    std::vector<short> frame(160);
    std::vector<uint8_t> block(1280), packet(1024);
    bool silent = false;
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            aec.ProcessSoundData(&far[k * 160], 160);
            std::memcpy(frame.data(), &near[k * 160], 320);
            aec.ProcessCaptureData(frame.data(), 160, silent);
            std::memcpy(block.data() + (k % 4) * 320, frame.data(), 320);
            if (k % 4 == 3) {
                AudioStreamPacket p{block.data(), 1280, 0, packet.data(), 1024, 0};
                chain.Process(p);
                benchmark::DoNotOptimize(p.nOutputLen);
            }
        }
    }
    ReportPerAudioSecond(state);
}
BENCHMARK(BM_CaptureChainWithEchoCancellation)
    ->Arg(5)
    ->Arg(7)
    ->Arg(9)
    ->Arg(11)
    ->Unit(benchmark::kMillisecond);

// The same capture side without echo processing: the baseline the echo
// processor's share is read against.
void BM_CaptureChainOnly(benchmark::State& state) {
    QuietLog();
    const Samples near = audiotest::SpeechLike(16000, 8000, 5);
    WAUDIOFILTER::CAudioProcesser chain;
    chain.Start(Pcm16k());
    chain.SetCode(static_cast<uint8_t>(state.range(0)));
    chain.EnableVAD(true);
    chain.EnableCalEnergy(true);
    std::vector<uint8_t> packet(1024);
    for (auto _ : state) {
        for (int b = 0; b < 25; ++b) {
            AudioStreamPacket p{reinterpret_cast<uint8_t*>(const_cast<int16_t*>(&near[b * 640])),
                                1280,
                                0,
                                packet.data(),
                                1024,
                                0};
            chain.Process(p);
            benchmark::DoNotOptimize(p.nOutputLen);
        }
    }
    ReportPerAudioSecond(state);
}
BENCHMARK(BM_CaptureChainOnly)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);

// Receive side of a call with eight remote talkers: every 40 ms one packet
// arrives per source, and the speaker takes the mix in 10-ms pieces.
void BM_DecodeAndMixEightSources(benchmark::State& state) {
    QuietLog();
    const auto codec = static_cast<uint8_t>(state.range(0));
    constexpr int kSources = 8;
    // One second of packets per source, re-stamped every iteration so the
    // time stamps keep moving forward.
    audiotest::TalkerPacketList packets = audiotest::TalkerPackets(codec, kSources);
    WAUDIOFILTER::CAudioGroup mixer;
    mixer.Start(Pcm16k());
    std::vector<uint32_t> ids;
    for (int s = 0; s < kSources; ++s) ids.push_back(mixer.AddSource());
    std::vector<uint8_t> out(320);
    uint32_t ts = 1000;
    // Two packets ahead so the sources play from the first read on.
    for (int s = 0; s < kSources; ++s) {
        for (int b = 0; b < 2; ++b) {
            auto& p = packets[s][b];
            WAUDIOFILTER::WriteAudioHeader(p.data(), {codec, 40, ts + 40u * b});
            mixer.WriteSource(ids[s], p.data(), static_cast<uint32_t>(p.size()));
        }
    }
    ts += 80;
    for (auto _ : state) {
        for (int b = 0; b < 25; ++b) {
            for (int s = 0; s < kSources; ++s) {
                auto& p = packets[s][b];
                WAUDIOFILTER::WriteAudioHeader(p.data(), {codec, 40, ts});
                mixer.WriteSource(ids[s], p.data(), static_cast<uint32_t>(p.size()));
            }
            ts += 40;
            for (int r = 0; r < 4; ++r) {
                mixer.ReadData(out.data(), 320);
                benchmark::DoNotOptimize(out.data());
            }
        }
    }
    for (uint32_t id : ids) {
        if (!mixer.FindSource(id)->IsPlaying())
            state.SkipWithError("a source ran dry: the figure would be too low");
    }
    ReportPerAudioSecond(state);
}
BENCHMARK(BM_DecodeAndMixEightSources)->Arg(5)->Arg(7)->Arg(9)->Arg(11)->Unit(benchmark::kMillisecond);

// One second (50 frames) of each codec's encoder and decoder alone.
void BM_CodecSecond(benchmark::State& state) {
    const auto codec = static_cast<uint8_t>(state.range(0));
    const bool decode = state.range(1) != 0;
    const Samples talk = audiotest::SpeechLike(16000, 10000, 4);
    void* enc = AudioEnc_Create(codec, 16000, 16, 1);
    void* dec = AudioDec_Create(codec);
    std::vector<std::vector<uint8_t>> frames(50, std::vector<uint8_t>(128));
    std::vector<uint32_t> sizes(50);
    for (int f = 0; f < 50; ++f) {
        AudioStreamPacket sp{reinterpret_cast<uint8_t*>(const_cast<int16_t*>(&talk[f * 320])),
                             640,
                             0,
                             frames[f].data(),
                             128,
                             0};
        AudioEnc_Encode(enc, sp);
        sizes[f] = sp.nOutputLen;
    }
    std::vector<uint8_t> pcm(640), out(128);
    for (auto _ : state) {
        for (int f = 0; f < 50; ++f) {
            if (decode) {
                AudioStreamPacket dp{frames[f].data(), sizes[f], 0, pcm.data(), 640, 0};
                AudioDec_Decode(dec, dp, 0);
            } else {
                AudioStreamPacket sp{reinterpret_cast<uint8_t*>(const_cast<int16_t*>(&talk[f * 320])),
                                     640,
                                     0,
                                     out.data(),
                                     128,
                                     0};
                AudioEnc_Encode(enc, sp);
            }
            benchmark::DoNotOptimize(pcm.data());
        }
    }
    AudioEnc_Close(enc);
    AudioDec_Close(dec);
    ReportPerAudioSecond(state);
}
BENCHMARK(BM_CodecSecond)
    ->ArgsProduct({{4, 5, 6, 7, 8, 9, 10, 11}, {0, 1}})
    ->ArgNames({"codec", "decode"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
