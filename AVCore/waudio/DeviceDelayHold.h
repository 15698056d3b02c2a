// The devices' part of the delay an echo canceller is told: how much later
// than a captured frame was heard its paired far frame is heard, from the
// latencies the two streams report, held against the jitter of those
// reports.
//
// A sound server's reports wander while the echo stays put: through
// PipeWire's PulseAudio server the interpolated timing drifts by up to 7 ms
// either way and snaps back every few seconds, and now and then jumps by as
// much as 20 ms. A canceller told every such move shifts its filter off the
// echo. So the value handed on is the median of the first two seconds'
// reports (about the middle of their wander), and is then held until the
// reports' median over half a second has stayed further from it than their
// jitter (and at least 15 ms) for 0.4 s: a real shift of the streams'
// buffers is followed within about a second. A smaller one (PipeWire's graph
// moves every stream by 5 ms now and then) is left to the canceller's
// filter.
//
// A frame the pairing grew by (a captured frame went without its far frame,
// and that far frame was not made up for) moves it at once, by what the
// stamps of the next few pairs say against those before: a frame for each
// far frame that came late, nothing for those the play side skipped.
//
// Used by one canceller, on whatever thread runs it, one call at a time.
#pragma once

#include <array>

namespace WAudio {

class CDeviceDelayHold {
public:
    static constexpr int kWindow = 50;        // pairs of 10-ms frames the median spans
    static constexpr int kSettlePairs = 200;  // followed as they come, to their median
    static constexpr int kShiftPairs = 40;    // beyond the band this many pairs in a row: followed
    static constexpr int kMinBandMs = 15;     // pipewire-pulse wanders by up to 7 ms either way
    static constexpr int kGrewPairs = 4;      // pairs after the pairing grew that tell by how much
    static constexpr int kBandJitters = 3;    // the band in the reports' jitters, when wider

    // Nothing known.
    void Reset();
    // The rest of one pair, in ms.
    void Add(int restMs);
    // Before the next Add: the pairing has just grown by `frames` frames of
    // `frameMs` (captured frames paired with no far frame of their own).
    void PairingGrew(int frames, int frameMs);

    bool Known() const { return m_nCount > 0; }
    // The rest to hand on, in ms (only when Known).
    int HeldMs() const { return m_nHeld; }
    // How far the pairs' rests stray from their median, on average (ms).
    int JitterMs() const { return (m_nJitterQ8 + 128) / 256; }
    // How far the median may stray from the held value without moving it.
    int BandMs() const;

private:
    int Median() const;
    // Moves the held value and all but the `newest` rests by `ms`.
    void Shift(int ms, int newest);

    std::array<int, kWindow> m_ring{};
    std::array<int, kSettlePairs> m_settle{};  // the first rests, in no order
    int m_nCount = 0;                          // pairs since Reset, up to kSettlePairs + 1
    int m_nNext = 0;
    int m_nHeld = 0;
    int m_nGrewFrames = 0;  // what the pairing grew by, not yet measured
    int m_nBeforeGrew = 0;  // the median before it grew
    int m_nAfterGrew = 0;   // pairs since
    int m_nGrewFrameMs = 10;
    int m_nOutside = 0;   // pairs in a row whose median lay outside the band
    int m_nJitterQ8 = 0;  // in 1/256 ms
};

}  // namespace WAudio
