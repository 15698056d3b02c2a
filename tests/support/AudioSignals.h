// Deterministic test signals and measures for the audio tests and benchmarks:
// tones, sweeps, a formant-synthesised speech-like signal, and SNR and
// correlation against a reference with the codec delay found by search.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace audiotest {

using Samples = std::vector<int16_t>;

inline int16_t ClampSample(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<int16_t>(std::lrint(v));
}

inline Samples Tone(double hz, double amplitude, size_t count, double rate = 16000.0) {
    Samples out(count);
    for (size_t i = 0; i < count; ++i) out[i] = ClampSample(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    return out;
}

// Exponential sweep from f0 to f1 Hz over the whole length.
inline Samples Chirp(double f0, double f1, double amplitude, size_t count, double rate = 16000.0) {
    Samples out(count);
    const double t1 = count / rate;
    const double k = std::log(f1 / f0) / t1;
    for (size_t i = 0; i < count; ++i) {
        const double t = i / rate;
        const double phase = 2.0 * M_PI * f0 * (std::exp(k * t) - 1.0) / k;
        out[i] = ClampSample(amplitude * std::sin(phase));
    }
    return out;
}

// Small linear congruential generator so signals are the same on every run.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t Next() { return state_ = state_ * 1664525u + 1013904223u; }
    double Uniform() { return (Next() >> 8) / 16777216.0; }  // [0, 1)
    double Centered() { return Uniform() * 2.0 - 1.0; }

private:
    uint32_t state_;
};

inline Samples WhiteNoise(double amplitude, size_t count, uint32_t seed) {
    Lcg rng(seed);
    Samples out(count);
    for (auto& s : out) s = ClampSample(amplitude * rng.Centered());
    return out;
}

// Voiced speech stand-in: a glottal pulse train with a moving pitch through
// three formant resonators, vowels changing every syllable, syllables of
// about 200 ms with short pauses, plus a little breath noise. Peak level is
// about `peak`; the pitch moves about `pitchHz` (two talkers at once need
// voices of their own: with one pitch track they are one voice).
inline Samples SpeechLike(size_t count, double peak = 12000.0, uint32_t seed = 7, double rate = 16000.0,
                          double pitchHz = 125.0) {
    struct Vowel {
        double f1, f2, f3;
    };
    static const Vowel kVowels[] = {{730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240},
                                    {530, 1840, 2480}, {570, 840, 2410},  {660, 1720, 2410}};
    Lcg rng(seed);
    std::vector<double> raw(count);
    // Resonator state per formant.
    double y1[3] = {0, 0, 0}, y2[3] = {0, 0, 0};
    double phase = 0.0;
    const size_t syllable = static_cast<size_t>(0.22 * rate);
    const size_t pause = static_cast<size_t>(0.05 * rate);
    for (size_t i = 0; i < count; ++i) {
        const size_t syl = i / (syllable + pause);
        const size_t pos = i % (syllable + pause);
        const Vowel& v = kVowels[(syl * 5 + seed) % 6];
        const double t = i / rate;
        const double f0 =
            pitchHz + 35.0 * std::sin(2.0 * M_PI * 0.7 * t) + 10.0 * std::sin(2.0 * M_PI * 3.1 * t);
        phase += f0 / rate;
        double excitation = 0.0;
        if (phase >= 1.0) {
            phase -= 1.0;
            excitation = 1.0;
        }
        excitation += 0.02 * rng.Centered();
        double env = 0.0;
        if (pos < syllable) env = std::sin(M_PI * pos / syllable);
        double x = excitation * env;
        double sum = 0.0;
        const double freqs[3] = {v.f1, v.f2, v.f3};
        const double bws[3] = {80.0, 110.0, 160.0};
        const double gains[3] = {1.0, 0.6, 0.3};
        for (int f = 0; f < 3; ++f) {
            const double r = std::exp(-M_PI * bws[f] / rate);
            const double c = 2.0 * r * std::cos(2.0 * M_PI * freqs[f] / rate);
            const double y = x + c * y1[f] - r * r * y2[f];
            y2[f] = y1[f];
            y1[f] = y;
            sum += gains[f] * y;
        }
        raw[i] = sum;
    }
    double maxAbs = 1e-9;
    for (double v : raw) maxAbs = std::max(maxAbs, std::fabs(v));
    Samples out(count);
    for (size_t i = 0; i < count; ++i) out[i] = ClampSample(raw[i] * peak / maxAbs);
    return out;
}

inline double Energy(const Samples& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    double e = 0.0;
    for (size_t i = from; i < to; ++i) e += double(s[i]) * s[i];
    return e;
}

inline double Rms(const Samples& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    if (to <= from) return 0.0;
    return std::sqrt(Energy(s, from, to) / (to - from));
}

inline double Db(double ratio) {
    return 10.0 * std::log10(std::max(ratio, 1e-30));
}

// Normalised correlation of ref[i] with test[i + lag] over [from, to).
inline double CorrelationAt(const Samples& ref, const Samples& test, int lag, size_t from, size_t to) {
    double rr = 0, tt = 0, rt = 0;
    for (size_t i = from; i < to; ++i) {
        const long j = long(i) + lag;
        if (j < 0 || size_t(j) >= test.size() || i >= ref.size()) continue;
        rr += double(ref[i]) * ref[i];
        tt += double(test[j]) * test[j];
        rt += double(ref[i]) * test[j];
    }
    if (rr <= 0 || tt <= 0) return 0.0;
    return rt / std::sqrt(rr * tt);
}

// The lag in [0, maxLag] at which test follows ref best.
inline int BestLag(const Samples& ref, const Samples& test, int maxLag, size_t from, size_t to) {
    int best = 0;
    double bestC = -2.0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        const double c = CorrelationAt(ref, test, lag, from, to);
        if (c > bestC) {
            bestC = c;
            best = lag;
        }
    }
    return best;
}

// Signal-to-noise ratio in dB of test against ref at a lag, with the best
// scalar gain applied to test (so a level change is not counted as noise).
inline double SnrAt(const Samples& ref, const Samples& test, int lag, size_t from, size_t to) {
    double rr = 0, tt = 0, rt = 0;
    for (size_t i = from; i < to && i < ref.size(); ++i) {
        const long j = long(i) + lag;
        if (j < 0 || size_t(j) >= test.size()) continue;
        rr += double(ref[i]) * ref[i];
        tt += double(test[j]) * test[j];
        rt += double(ref[i]) * test[j];
    }
    if (tt <= 0 || rr <= 0) return -100.0;
    const double g = rt / tt;
    const double noise = rr - 2 * g * rt + g * g * tt;
    return Db(rr / std::max(noise, 1e-9));
}

// Peak amplitude of the component at `hz` over [from, to), by the Goertzel
// algorithm: a pure tone of peak A gives about A.
inline double ToneAmplitude(const Samples& s, double hz, size_t from = 0, size_t to = SIZE_MAX,
                            double rate = 16000.0) {
    to = std::min(to, s.size());
    if (to <= from) return 0.0;
    const double w = 2.0 * M_PI * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) {
        const double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / double(to - from);
}

// Frequency from the rising zero crossings over [from, to).
// Whether a recording of a steady tone of `hz` and about `amplitude` runs on
// unbroken from `from` to `to`: no stretch of near silence (a stream that ran
// dry while a loaded machine kept its thread waiting) and no jump (samples
// left out). A sine obeys x[n] = 2 cos(w) x[n-1] - x[n-2]; a jump breaks that
// by a good part of the amplitude, a pitch a few per cent off only a little.
inline bool UnbrokenTone(const Samples& s, size_t from, size_t to, double hz, double amplitude,
                         double rate = 16000.0) {
    const double twoCos = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    size_t quiet = 0;
    for (size_t i = std::max<size_t>(from, 2); i < to && i < s.size(); ++i) {
        quiet = std::abs(s[i]) < amplitude / 8.0 ? quiet + 1 : 0;
        if (quiet >= 8) return false;
        if (std::abs(s[i] - (twoCos * s[i - 1] - s[i - 2])) > amplitude * 0.1875) return false;
    }
    return true;
}

inline double ZeroCrossingHz(const Samples& s, size_t from = 0, size_t to = SIZE_MAX, double rate = 16000.0) {
    to = std::min(to, s.size());
    long first = -1, last = -1, crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0) first = long(i);
            last = long(i);
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * rate / double(last - first);
}

}  // namespace audiotest
