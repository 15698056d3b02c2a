// How far the echo in a captured frame lies behind the played frame it is
// paired with, found by the echo-cancellation library's own delay estimator
// from the two frames' spectra. The echo canceller takes the far end from
// there on, so that its filter holds the echo wherever the room and the
// sound server put it.
//
// One estimate per pair of frames: the spectrum of the newest 256 samples
// of each end (62.5-Hz bins at 16 kHz), of which the estimator compares the
// bands of bins 12 to 43. A delay counts once it was found for a while in a
// row, and a new one replaces it only when it holds much longer, so that
// double talk and pauses do not move it.
//
// Used by one echo canceller, on whatever thread runs it, one call at a time.
#pragma once

#include <array>
#include <cstdint>

namespace WAudio {

class CEchoDelayEstimator {
public:
    static constexpr int kWindow = 256;
    static constexpr int kBins = 65;  // the estimator's spectra; bins 12 to 43 filled
    static constexpr int kFirstBin = 12;
    static constexpr int kLastBin = 43;
    static constexpr int kLookaheadFrames = 2;  // so that a slightly early echo shows too
    static constexpr int kHistoryFrames = 64;   // 640 ms of 10-ms frames
    static constexpr int kFirstFrames = 20;     // one estimate this many frames running counts
    static constexpr int kChangeFrames = 100;   // and a different one only after this many

    CEchoDelayEstimator() = default;
    ~CEchoDelayEstimator();
    CEchoDelayEstimator(const CEchoDelayEstimator&) = delete;
    CEchoDelayEstimator& operator=(const CEchoDelayEstimator&) = delete;

    // For frames of `frameSamples` (at most kWindow) lasting `frameMs`;
    // false when the library cannot make an estimator.
    bool Create(int frameSamples, int frameMs);
    void Free();
    bool Exists() const { return m_pNear != nullptr; }
    // Forgets the frames seen and the delay found (the pairing changed).
    void Reset();

    // One played frame and the captured frame paired with it. True when
    // the delay found changed with it.
    bool Process(const int16_t* farEnd, const int16_t* nearEnd);
    // A played frame that comes without a captured frame of its own (it
    // came too late for the one it was paired with), so that the far
    // history keeps one frame per period.
    void AddFar(const int16_t* farEnd);
    bool Known() const { return m_bKnown; }
    // The echo's delay behind its paired far frame, in ms (negative: the
    // echo comes before the far frame it is paired with). Only when Known.
    int DelayMs() const { return m_nDelayMs; }

private:
    struct Side {
        std::array<float, kWindow> window{};
        std::array<float, kBins> spectrum{};
        // The spectrum of the window after `frame` moved in.
        void Push(const int16_t* frame, int samples);
    };

    void* m_pFar = nullptr;
    void* m_pNear = nullptr;
    int m_nFrameSamples = 160;
    int m_nFrameMs = 10;
    Side m_far, m_near;
    bool m_bKnown = false;
    int m_nDelayMs = 0;
    int m_nCandidateMs = 0;
    int m_nRun = 0;
};

}  // namespace WAudio
