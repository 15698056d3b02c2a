#include "AVCore/waudio/DeviceDelayHold.h"

#include <algorithm>
#include <cstdlib>

namespace WAudio {

namespace {

// The median of the first `n` of `values` (reordered).
template <size_t N>
int MedianOf(std::array<int, N>& values, int n) {
    const auto middle = values.begin() + n / 2;
    std::nth_element(values.begin(), middle, values.begin() + n);
    return *middle;
}

}  // namespace

void CDeviceDelayHold::Reset() {
    m_nCount = 0;
    m_nNext = 0;
    m_nHeld = 0;
    m_nGrewFrames = 0;
    m_nAfterGrew = 0;
    m_nOutside = 0;
    m_nJitterQ8 = 0;
}

void CDeviceDelayHold::PairingGrew(int frames, int frameMs) {
    if (frames <= 0 || frameMs <= 0 || !Known()) return;
    if (m_nGrewFrames == 0) m_nBeforeGrew = Median();
    m_nGrewFrames += frames;
    m_nGrewFrameMs = frameMs;
    m_nAfterGrew = 0;
}

int CDeviceDelayHold::BandMs() const {
    return std::max(kMinBandMs, kBandJitters * JitterMs());
}

int CDeviceDelayHold::Median() const {
    std::array<int, kWindow> sorted = m_ring;
    return MedianOf(sorted, std::min(m_nCount, kWindow));
}

void CDeviceDelayHold::Shift(int ms, int newest) {
    m_nHeld += ms;
    const int n = std::min(m_nCount, kWindow);
    for (int i = newest; i < n; ++i)
        m_ring[static_cast<size_t>((m_nNext - 1 - i + 2 * kWindow) % kWindow)] += ms;
    if (m_nCount <= kSettlePairs)
        for (int i = 0; i < m_nCount - newest; ++i) m_settle[static_cast<size_t>(i)] += ms;
}

void CDeviceDelayHold::Add(int restMs) {
    m_ring[static_cast<size_t>(m_nNext)] = restMs;
    m_nNext = (m_nNext + 1) % kWindow;
    if (m_nCount <= kSettlePairs) {
        ++m_nCount;
        if (m_nCount <= kSettlePairs) m_settle[static_cast<size_t>(m_nCount - 1)] = restMs;
    }
    if (m_nGrewFrames > 0 && ++m_nAfterGrew == kGrewPairs) {
        // The pairs just before the pairing grew and just after are a few
        // frames apart in time, so the reports' wander has not moved between
        // them: whole frames of difference are the pairing's.
        std::array<int, kGrewPairs> after{};
        for (int i = 0; i < kGrewPairs; ++i)
            after[static_cast<size_t>(i)] =
                m_ring[static_cast<size_t>((m_nNext - 1 - i + kWindow) % kWindow)];
        const int moved = m_nBeforeGrew - MedianOf(after, kGrewPairs);
        const int frames = std::clamp((moved + m_nGrewFrameMs / 2) / m_nGrewFrameMs, 0, m_nGrewFrames);
        // What came before is put where it would have been with the pairing
        // as it is now.
        Shift(-frames * m_nGrewFrameMs, kGrewPairs);
        m_nGrewFrames = 0;
    }
    const int median = Median();
    // Averaged over about 2 s of pairs.
    m_nJitterQ8 += (std::abs(restMs - median) * 256 - m_nJitterQ8) / 128;
    if (m_nCount <= kSettlePairs) {
        std::array<int, kSettlePairs> sorted = m_settle;
        m_nHeld = MedianOf(sorted, m_nCount);
        m_nOutside = 0;
        return;
    }
    // While the pairing's own move is being measured, nothing else moves.
    if (m_nGrewFrames > 0 || std::abs(median - m_nHeld) <= BandMs()) {
        m_nOutside = 0;
    } else if (++m_nOutside >= kShiftPairs) {
        m_nHeld = median;
        m_nOutside = 0;
    }
}

}  // namespace WAudio
