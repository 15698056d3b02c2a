// Fixtures shared by the audio library's tests: a hand-driven millisecond
// clock, captured console lines, packets made with the real encoders, and a
// play clock that records what it is given.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/avqostransfer/IPlaySyncTime.h"
#include "AVCore/waudiofilter/AudioLog.h"
#include "AVCore/waudiofilter/AudioPacket.h"
#include "AVCore/waudiofilter/AudioTick.h"
#include "tests/support/AudioSignals.h"

namespace audiotest {

// The time is static, so all instances share it, and destroying one removes the tick source for
// any other. Keep one alive at a time.
class ManualClock {
public:
    explicit ManualClock(uint32_t start = 100000) {
        // Set before the source is installed, so the first tick read already gives `start`.
        now_ = start;
        WAUDIOFILTER::SetAudioTickSource(&Tick);
    }
    ~ManualClock() { WAUDIOFILTER::SetAudioTickSource(nullptr); }
    void Advance(uint32_t ms) { now_ += ms; }
    void Set(uint32_t ms) { now_ = ms; }
    uint32_t Now() const { return now_; }

private:
    static uint32_t Tick() { return now_; }
    static inline uint32_t now_ = 0;
};

// The sink holds `this`, so the object must stay where it was built; the destructor removes the
// sink before `lines` goes away.
class LogCapture {
public:
    LogCapture() {
        WAUDIOFILTER::SetAudioLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { WAUDIOFILTER::SetAudioLogSink({}); }
    // Counts lines containing `part`, not occurrences, over everything since construction. To see
    // only new lines, compare with an earlier count.
    int Count(const std::string& part) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        }));
    }
    std::vector<std::string> lines;
};

using Packet = std::vector<uint8_t>;

// Encodes `pcm` with codec `id` into packets of `framesPerPacket` frames,
// stamped from `firstTs` on in steps of the packet duration.
inline std::vector<Packet> MakePackets(uint8_t id, const Samples& pcm, uint32_t firstTs,
                                       uint32_t framesPerPacket = 2) {
    void* enc = AudioEnc_Create(id, 16000, 16, 1);
    // `id` must be a known codec, as its row gives the frame size.
    const AudioCodecInfo* row = AudioCodec_GetInfo(id);
    std::vector<Packet> packets;
    uint32_t ts = firstTs;
    // In samples: 320 per 20-ms frame, so 640 for two frames. A tail shorter than a whole packet
    // is dropped.
    const size_t step = 320 * framesPerPacket;
    for (size_t pos = 0; pos + step <= pcm.size(); pos += step) {
        Packet p(WAUDIOFILTER::kAudioHeaderSize + framesPerPacket * row->nEncFrameBytes);
        WAUDIOFILTER::AudioPacketHeader h;
        h.codecId = id;
        // The field is one byte: twelve frames give 240 ms, while thirteen would wrap 260 to 4.
        h.duration = static_cast<uint8_t>(20 * framesPerPacket);
        h.timeStamp = ts;
        WAUDIOFILTER::WriteAudioHeader(p.data(), h);
        for (uint32_t f = 0; f < framesPerPacket; ++f) {
            AudioStreamPacket sp;
            std::vector<uint8_t> frame(640);
            std::memcpy(frame.data(), &pcm[pos + f * 320], 640);
            sp.pInput = frame.data();
            sp.nInputLen = 640;
            // Each frame gets its own slot behind the header, with exactly one frame of room.
            sp.pOutput = p.data() + WAUDIOFILTER::kAudioHeaderSize + f * row->nEncFrameBytes;
            sp.nOutputSize = row->nEncFrameBytes;
            AudioEnc_Encode(enc, sp);
        }
        packets.push_back(std::move(p));
        ts += 20 * framesPerPacket;
    }
    AudioEnc_Close(enc);
    return packets;
}

// `p` may be longer than the packet, such as a whole output buffer, but must begin with a valid
// header.
inline uint32_t PacketTimeStamp(const Packet& p) {
    WAUDIOFILTER::AudioPacketHeader h;
    WAUDIOFILTER::ReadAudioHeader(p.data(), static_cast<uint32_t>(p.size()), h);
    return h.timeStamp;
}

// Keeps each stamp in order, repeats included, so tests can compare the whole sequence.
// GetTimeStamp gives 0 while nothing is recorded.
class RecordingClock : public IPlaySyncTime {
public:
    HRESULT SetTimeStamp(uint32_t timeStamp) override {
        stamps.push_back(timeStamp);
        return 0;
    }
    uint32_t GetTimeStamp() override { return stamps.empty() ? 0 : stamps.back(); }
    HRESULT SetPlayRate(double) override { return 0; }
    double GetPlayRate() override { return 1.0; }
    uint32_t GetLastSyncTime() override { return 0; }
    HRESULT ResetTimeStamp() override {
        stamps.clear();
        return 0;
    }
    std::vector<uint32_t> stamps;
};

inline Samples ToSamples(const std::vector<uint8_t>& bytes) {
    // An odd last byte is dropped: five bytes give two samples.
    Samples s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

inline tWAVEFORMATEX Pcm16k() {
    return MonoPcm16(16000);
}

}  // namespace audiotest
