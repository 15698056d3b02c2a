// The devices' part of the canceller's delay, held against the jitter of the
// latencies a sound server reports: rests shaped as pipewire-pulse's reports
// come (a drift of up to 7 ms either side that snaps back every few seconds,
// a saw of a few ms as the server asks for data, noise), real shifts of the
// streams' buffers, and frames the pairing grew by.
#include "AVCore/waudio/DeviceDelayHold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using WAudio::CDeviceDelayHold;

// Reproducible noise in [-amplitude, amplitude].
class Noise {
public:
    explicit Noise(uint32_t seed) : m_state(seed) {}
    int Next(int amplitude) {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<int>((m_state >> 8) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
    }

private:
    uint32_t m_state;
};

// What a pair's rest is reported as when it truly is `trueMs`, pair `k`
// (10 ms each): drift and snap, saw, noise.
int Reported(int trueMs, int k, Noise& noise, int wanderMs = 7, int noiseMs = 1) {
    const int period = 300;  // the snap, every 3 s
    const int drift = -wanderMs + (2 * wanderMs * (k % period)) / period;
    const int saw = 2 - (k % 8) / 2;
    return trueMs + drift + saw + noise.Next(noiseMs);
}

struct Row {
    const char* name;
    std::function<int(int, Noise&)> rest;  // pair -> reported rest
    int growAt = -1;                       // the pairing grows before this pair...
    int growFrames = 0;                    // ... by this many frames
    int finalMs;                           // held at the end, within toleranceMs
    int toleranceMs;
    int maxMoves;      // moves of the held value after the first two seconds
    int followByPair;  // held at its final value from this pair on
};

TEST(DeviceDelayHold, HoldsAgainstTheReportsJitterAndFollowsWhatMoved) {
    const int pairs = 1000;
    const Row rows[] = {
        // The echo stays put: nothing the reports do moves the held value.
        {"drift and snaps of pipewire-pulse", [](int k, Noise& n) { return Reported(40, k, n); }, -1, 0, 40,
         4, 0, 200},
        {"noisy reports", [](int, Noise& n) { return 40 + n.Next(12); }, -1, 0, 40, 2, 0, 200},
        {"a step within the band", [](int k, Noise& n) { return (k < 400 ? 40 : 52) + n.Next(1); }, -1, 0, 40,
         1, 0, 200},
        // A shift of the streams' buffers: followed once, within a second.
        {"buffers 30 ms longer", [](int k, Noise& n) { return Reported(k < 400 ? 40 : 70, k, n, 2); }, -1, 0,
         70, 4, 1, 500},
        {"buffers 20 ms shorter", [](int k, Noise& n) { return Reported(k < 400 ? 40 : 20, k, n, 2); }, -1, 0,
         20, 4, 1, 500},
        // The pairing grew by a frame whose far frame came late: a frame less,
        // at once, though the reports drift.
        {"a frame late for good", [](int k, Noise& n) { return Reported(k < 400 ? 40 : 30, k, n); }, 400, 1,
         30, 4, 1, 400 + CDeviceDelayHold::kGrewPairs},
        {"three frames, two late", [](int k, Noise& n) { return Reported(k < 400 ? 40 : 20, k, n); }, 400, 3,
         20, 4, 1, 400 + CDeviceDelayHold::kGrewPairs},
        // The play side skipped them: the stamps stay and so does the value.
        {"thirty frames skipped", [](int k, Noise& n) { return Reported(40, k, n); }, 400, 30, 40, 4, 0, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CDeviceDelayHold hold;
        Noise noise(7);
        std::vector<int> held(pairs);
        int moves = 0;
        for (int k = 0; k < pairs; ++k) {
            if (k == row.growAt) hold.PairingGrew(row.growFrames, 10);
            hold.Add(row.rest(k, noise));
            ASSERT_TRUE(hold.Known());
            held[k] = hold.HeldMs();
            if (k > CDeviceDelayHold::kSettlePairs && held[k] != held[k - 1]) ++moves;
        }
        EXPECT_NEAR(held.back(), row.finalMs, row.toleranceMs);
        EXPECT_LE(moves, row.maxMoves);
        for (int k = row.followByPair; k < pairs; ++k)
            ASSERT_EQ(held[k], held.back()) << "pair " << k << " of " << pairs;
    }
}

// The band widens with the reports' jitter, and a reset starts afresh.
TEST(DeviceDelayHold, TheBandIsTheReportsJitterAboveAFloor) {
    CDeviceDelayHold hold;
    Noise noise(3);
    for (int k = 0; k < 400; ++k) hold.Add(40 + noise.Next(1));
    EXPECT_EQ(hold.BandMs(), CDeviceDelayHold::kMinBandMs);
    for (int k = 0; k < 600; ++k) hold.Add(40 + noise.Next(15));
    EXPECT_GE(hold.JitterMs(), 6);
    EXPECT_EQ(hold.BandMs(), CDeviceDelayHold::kBandJitters * hold.JitterMs());
    hold.Reset();
    EXPECT_FALSE(hold.Known());
    hold.Add(-25);
    EXPECT_EQ(hold.HeldMs(), -25);
    EXPECT_EQ(hold.BandMs(), CDeviceDelayHold::kMinBandMs);
}

}  // namespace
