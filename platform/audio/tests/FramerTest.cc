/*
 * Checks the two framers, which sit between byte chunks of arbitrary size and callbacks that work
 * in whole frames. Capture tests push slices of a known ramp and compare what the callback
 * collected; the playback test pulls odd-sized requests from a ramp callback and compares the
 * joined bytes. Because each sample's value is its position, a lost, repeated or shifted byte
 * shows up as a mismatch. Each case starts with a fresh framer, so no leftover bytes carry over.
 */
#include "platform/audio/Framer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace platform::audio {
namespace {

// Collects what the callbacks see; every frame must be whole.
struct Frames : CaptureCallback {
    std::vector<int16_t> samples;
    int calls = 0;
    void OnCaptureFrame(const int16_t* frame) override {
        samples.insert(samples.end(), frame, frame + kFrameSamples);
        ++calls;
    }
};

// Plays a ramp: sample n of the stream is n (mod 2^15).
struct Ramp : PlayCallback {
    int16_t next = 0;
    int calls = 0;
    void OnPlayFrame(int16_t* frame) override {
        // The mask keeps the ramp non-negative: once next wraps to -32768, the masked value is 0
        // again, in step with RampBytes.
        for (uint32_t i = 0; i < kFrameSamples; ++i) frame[i] = next++ & 0x7FFF;
        ++calls;
    }
};

std::vector<uint8_t> RampBytes(size_t samples) {
    std::vector<uint8_t> out(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        const uint16_t v = static_cast<uint16_t>(i & 0x7FFF);
        // Low byte first, the order the framers' 16-bit samples have in memory on a little-endian
        // machine.
        out[2 * i] = static_cast<uint8_t>(v);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return out;
}

struct ChunkCase {
    const char* name;
    std::vector<size_t> chunks;  // bytes, fed in this order
};

// Backends deliver odd sizes, single bytes, exact frames and whole seconds
// after a stall: the callbacks always see whole 10-ms frames, in order.
TEST(CaptureFramer, DeliversExactFramesWhateverTheChunks) {
    const std::vector<ChunkCase> cases = {
        {"exact frames", {320, 320, 320}},
        {"one byte at a time", std::vector<size_t>(960, 1)},
        {"odd bytes", {3, 317, 1, 639}},
        {"44.1 kHz-sized chunks", {882, 882, 882, 882}},
        {"one second after a stall", {32000, 160}},
        {"just short of a frame", {319}},
    };
    for (const auto& c : cases) {
        size_t total = 0;
        for (size_t n : c.chunks) total += n;
        // The extra sample covers an odd total: 319 bytes need 160 samples, while 319 / 2 gives
        // 159.
        const std::vector<uint8_t> bytes = RampBytes(total / 2 + 1);
        CaptureFramer framer;
        Frames out;
        size_t at = 0;
        for (size_t n : c.chunks) {
            framer.Push(bytes.data() + at, n, out);
            at += n;
        }
        // Four chunks of 882 make 3528 bytes: 11 frames of 320 go out and 8 bytes stay pending.
        EXPECT_EQ(out.calls, static_cast<int>(total / kFrameBytes)) << c.name;
        EXPECT_EQ(framer.Pending(), total % kFrameBytes) << c.name;
        for (size_t i = 0; i < out.samples.size(); ++i) {
            ASSERT_EQ(out.samples[i], static_cast<int16_t>(i & 0x7FFF)) << c.name << " sample " << i;
        }
    }
}

TEST(CaptureFramer, AGapIsHeardAsSilenceInStep) {
    const std::vector<uint8_t> bytes = RampBytes(kFrameSamples);
    CaptureFramer framer;
    Frames out;
    framer.Push(bytes.data(), 100, out);
    // Counted in bytes: 100 + 440 + 100 fill two frames exactly. Samples 0 to 49 are ramp, 50 to
    // 269 silence, and the ramp restarts at 270.
    framer.PushSilence(440, out);
    framer.Push(bytes.data(), 100, out);
    ASSERT_EQ(out.calls, 2);
    EXPECT_EQ(out.samples[49], 49);
    for (size_t i = 50; i < 270; ++i) ASSERT_EQ(out.samples[i], 0) << i;
    EXPECT_EQ(out.samples[270], 0);
    EXPECT_EQ(out.samples[271], 1);
}

TEST(PlayFramer, ServesAnyRequestFromWholeFrames) {
    const std::vector<std::vector<size_t>> requests = {
        {320, 320}, {1, 1, 1, 1}, {882, 882, 882}, {32000}, {2, 318, 322, 638}};
    for (const auto& sizes : requests) {
        PlayFramer framer;
        Ramp ramp;
        std::vector<uint8_t> played;
        for (size_t n : sizes) {
            // The ramp's high bytes stay below 0x80, so a sample left unfilled fails the
            // comparison.
            std::vector<uint8_t> out(n, 0xAA);
            framer.Pull(out.data(), n, ramp);
            played.insert(played.end(), out.begin(), out.end());
        }
        const std::vector<uint8_t> expected = RampBytes(played.size() / 2 + 1);
        // One comparison over the joined output also catches errors where two requests meet.
        ASSERT_EQ(std::memcmp(played.data(), expected.data(), played.size()), 0);
        // Frames are asked for only when needed.
        EXPECT_EQ(static_cast<size_t>(ramp.calls), (played.size() + kFrameBytes - 1) / kFrameBytes);
    }
}

}  // namespace
}  // namespace platform::audio
