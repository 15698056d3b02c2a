/*
 * Estimates the echo's delay from a stream of paired far and near frames. Each frame slides into
 * its side's 256-sample window, which is transformed to a magnitude spectrum; the library compares
 * the near spectrum with its far history and answers in frames. Process turns that into
 * milliseconds and reports a delay only after a long enough run of agreeing estimates. Create must
 * succeed before frames have any effect.
 */
#include "AVCore/waudio/EchoDelayEstimator.h"

#include <cmath>
#include <cstdlib>

#include "AVCore/waudiofilter/WebRtcAudioProcessing.h"

namespace WAudio {

namespace {

// A radix-2 FFT of the Hann-windowed window, its tables made once.
struct Fft {
    static constexpr int kN = CEchoDelayEstimator::kWindow;
    float window[kN];
    float cosine[kN / 2], sine[kN / 2];
    int reversed[kN];

    Fft() {
        int bits = 0;
        while ((1 << bits) < kN) ++bits;
        for (int i = 0; i < kN; ++i) {
            window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kN));
            int r = 0;
            // Mirrors the index bits: with 8 bits, 1 goes to 128 and 3 to 192. Samples stored in
            // this order let the passes in Magnitudes work in place and leave the bins in natural
            // order.
            for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
            reversed[i] = r;
        }
        for (int k = 0; k < kN / 2; ++k) {
            cosine[k] = static_cast<float>(std::cos(2.0 * M_PI * k / kN));
            sine[k] = static_cast<float>(-std::sin(2.0 * M_PI * k / kN));
        }
    }

    // The magnitudes of bins `first` to `last` of the windowed samples.
    void Magnitudes(const float* samples, int first, int last, float* out) const {
        float re[kN], im[kN];
        for (int i = 0; i < kN; ++i) {
            re[reversed[i]] = samples[i] * window[i];
            im[reversed[i]] = 0.0f;
        }
        // Joins transforms of half the size, from 2 up to 256. The tables are made for the full
        // size, so smaller ones stride through them: at size 8 the step is 32, and j = 1 reads
        // cosine[32], an eighth of a turn.
        for (int size = 2; size <= kN; size *= 2) {
            const int half = size / 2, step = kN / size;
            for (int start = 0; start < kN; start += size) {
                for (int j = 0; j < half; ++j) {
                    const float wr = cosine[j * step], wi = sine[j * step];
                    const int a = start + j, b = a + half;
                    const float tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
                    re[b] = re[a] - tr;
                    im[b] = im[a] - ti;
                    re[a] += tr;
                    im[a] += ti;
                }
            }
        }
        // Each magnitude goes to its own bin number, so `out` needs last + 1 entries; those
        // outside the range stay as they were.
        for (int k = first; k <= last; ++k) out[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    }
};

const Fft& TheFft() {
    static const Fft fft;
    return fft;
}

}  // namespace

CEchoDelayEstimator::~CEchoDelayEstimator() {
    Free();
}

bool CEchoDelayEstimator::Create(int frameSamples, int frameMs) {
    Free();
    if (frameSamples <= 0 || frameSamples > kWindow || frameMs <= 0) return false;
    m_nFrameSamples = frameSamples;
    m_nFrameMs = frameMs;
    TheFft();
    m_pFar = WebRtc_CreateDelayEstimatorFarend(kBins, kHistoryFrames + kLookaheadFrames);
    if (m_pFar) m_pNear = WebRtc_CreateDelayEstimator(m_pFar, kLookaheadFrames);
    if (!m_pNear) {
        Free();
        return false;
    }
    Reset();
    return true;
}

void CEchoDelayEstimator::Free() {
    // The near-end half refers to the far-end half: it goes first.
    if (m_pNear) WebRtc_FreeDelayEstimator(m_pNear);
    if (m_pFar) WebRtc_FreeDelayEstimatorFarend(m_pFar);
    m_pNear = m_pFar = nullptr;
    m_bKnown = false;
}

void CEchoDelayEstimator::Reset() {
    m_far = Side{};
    m_near = Side{};
    m_bKnown = false;
    m_nRun = 0;
    if (!m_pNear) return;
    WebRtc_InitDelayEstimatorFarend(m_pFar);
    WebRtc_InitDelayEstimator(m_pNear);
    WebRtc_enable_robust_validation(m_pNear, 1);
}

void CEchoDelayEstimator::Side::Push(const int16_t* frame, int samples) {
    // With 160 samples, the last 96 old ones move to the front and the new frame fills 96 to 255.
    for (int i = 0; i + samples < kWindow; ++i) window[i] = window[i + samples];
    for (int i = 0; i < samples; ++i) window[kWindow - samples + i] = frame[i];
    TheFft().Magnitudes(window.data(), kFirstBin, kLastBin, spectrum.data());
}

void CEchoDelayEstimator::AddFar(const int16_t* farEnd) {
    if (!m_pNear || !farEnd) return;
    m_far.Push(farEnd, m_nFrameSamples);
    WebRtc_AddFarSpectrumFloat(m_pFar, m_far.spectrum.data(), kBins);
}

bool CEchoDelayEstimator::Process(const int16_t* farEnd, const int16_t* nearEnd) {
    if (!m_pNear || !farEnd || !nearEnd) return false;
    m_far.Push(farEnd, m_nFrameSamples);
    m_near.Push(nearEnd, m_nFrameSamples);
    if (WebRtc_AddFarSpectrumFloat(m_pFar, m_far.spectrum.data(), kBins) != 0) return false;
    const int blocks = WebRtc_DelayEstimatorProcessFloat(m_pNear, m_near.spectrum.data(), kBins);
    // Nothing to go on yet (the far end has been silent), or an error.
    if (blocks < 0) return false;
    // The answer includes the lookahead, so 5 frames means (5 - 2) * 10 = 30 ms, and 0 means -20
    // ms.
    const int ms = (blocks - kLookaheadFrames) * m_nFrameMs;
    // One frame either way is the same estimate.
    if (m_nRun > 0 && std::abs(ms - m_nCandidateMs) <= m_nFrameMs) {
        // The candidate stays the run's first estimate, so a slow drift cannot ride along: after
        // 30 ms, 40 continues the run but 50 starts a new one.
        ++m_nRun;
    } else {
        m_nCandidateMs = ms;
        m_nRun = 1;
    }
    if (m_bKnown && std::abs(m_nCandidateMs - m_nDelayMs) <= m_nFrameMs) return false;
    // With 10-ms frames a first delay takes at least 200 ms of agreement, a replacement 1 s.
    if (m_nRun < (m_bKnown ? kChangeFrames : kFirstFrames)) return false;
    m_nDelayMs = m_nCandidateMs;
    m_bKnown = true;
    return true;
}

}  // namespace WAudio
