/*
 * Turns loss reports and sample sizes into FEC group parameters. The first OnSample derives K and
 * R from the stored lost duration and scale; later samples supply the audio frame length or the
 * video byte rate. OnState works at two paces: R can move from report to report, while K and the
 * video frame length are reconsidered only after a quiet spell. Results go out through
 * OnAdjustParam, which lets the values fixed by SetFEC override the learnt ones. Init must come
 * first, since it loads the starting values.
 */
#include "AVCore/avqostransfer/FECAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "AVCore/avqostransfer/ParamConfig.h"
#include "AVCore/avqostransfer/QosClock.h"
#include "AVCore/avqostransfer/QosLog.h"

namespace AVQOS_TRANSFER {

namespace {

constexpr uint32_t kRateWindowMs = 5000;
constexpr uint32_t kKStepMs = 15000;
constexpr uint32_t kKShrinkMs = 60000;
constexpr int kVideoStartFrameLen = 1000;

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void CFECAdjust::Init(IFECAdjustNotify* notify, int mediaType) {
    m_pNotify = notify;
    m_mediaType = mediaType;
    m_lastChange = QosGetTickCount();
    m_rateBytes = 0;
    m_lastRChangeSeq = 0;
    QosClientSParam p;
    CParamConfig::ReadQosClientSParam(p);
    if (mediaType == QOS_MEDIA_AUDIO) {
        m_lostDuration = p.ALostDuration;
        m_RScale = p.ARScale;
    } else {
        m_lostDuration = p.VLostDuration;
        m_RScale = p.VRScale;
    }
    m_bRScale = m_RScale;
    m_interval = 40;
}

void CFECAdjust::Release() {
    CParamConfig::WriteMediaParam(m_mediaType, m_lostDuration, m_RScale);
}

// Takes one and a half times the lost duration, held to 20 to 640 ms, doubles the frames that span
// it and rounds to 4, 8, 12 or 16. A loss of 80 ms at 40 ms a frame gives d = 120 and k = 6, so K
// is 8. A K of 4 needs a scale of 0.25 or less.
int CFECAdjust::ComputeK(uint32_t lostDuration, uint32_t interval, double scale, int currentK) {
    int d = static_cast<int>(std::min<double>(lostDuration * 1.5, 640.0));
    if (d < 20) d = 20;
    if (interval == 0) interval = 1;
    int k = 2 * static_cast<int>(std::ceil(static_cast<double>(d) / interval));
    // Hysteresis: a size less than 25% away keeps the current K, as 10 does against 8 (2 / 10 =
    // 0.2). Since d is at least 20, k is at least 2 and never a zero divisor.
    if (std::abs(currentK - k) / static_cast<double>(k) < 0.25) k = currentK;
    if (scale <= 0.25 && k < 5) return 4;
    if (k < 9) return 8;
    if (k <= 12) return 12;
    return 16;
}

int CFECAdjust::ComputeR(int K, double scale) {
    double r = std::ceil(K * scale);
    if (!(r >= 0)) return 0;  // also catches NaN
    if (r > 16) return 16;
    return static_cast<int>(r);
}

double CFECAdjust::ComputeRScale(int mediaType, double scale, int& counter, int plr, int fplr) {
    counter = fplr == 0 ? counter + 1 : 0;
    // Parity needed for each frame that arrives: a plr of 20 gives 20 / 80 = 0.25, which the
    // margin below raises to 0.5 for audio or 0.375 for video. A plr of 100 or more takes 10.0 and
    // so ends at the ceiling.
    double x = (plr >= 0 && plr <= 99) ? static_cast<double>(plr) / (100 - plr) : 10.0;
    x *= mediaType == QOS_MEDIA_AUDIO ? 2.0 : 1.5;
    double result;
    // A nonzero fplr raises the scale at once, by a quarter or straight to x. Without it the scale
    // climbs halfway to a higher x, and eases down only after 12 audio or 6 video calls in a row.
    if (fplr != 0) {
        result = scale > x ? 1.25 * scale : x;
    } else if (x > scale) {
        result = (x + scale) / 2;
    } else if (mediaType == QOS_MEDIA_AUDIO && counter >= 12) {
        result = scale - (scale - x) / 4;
        counter = 0;
    } else if (mediaType != QOS_MEDIA_AUDIO && counter >= 6) {
        result = scale - (scale - x) / 2;
        counter = 0;
    } else {
        result = scale;
    }
    const double ceiling = mediaType == QOS_MEDIA_AUDIO ? 1.0 : 0.75;
    return result > ceiling ? ceiling : result;
}

void CFECAdjust::OnSample(uint32_t len, uint32_t duration) {
    const uint32_t now = QosGetTickCount();
    bool changed = false;
    if (m_K == 0) {
        if (m_mediaType == QOS_MEDIA_AUDIO) m_interval = duration ? duration : 40;
        m_K = ComputeK(m_lostDuration, m_interval, m_RScale, 0);
        m_R = ComputeR(m_K, m_RScale);
        if (m_mediaType != QOS_MEDIA_AUDIO) m_frameLen = kVideoStartFrameLen;
        m_lastChange = now;
        changed = true;
    }
    if (m_mediaType == QOS_MEDIA_AUDIO) {
        // Each audio sample is one FEC frame, so the frame length follows the sample length.
        if (static_cast<int>(len) != m_frameLen) {
            m_frameLen = static_cast<int>(len);
            m_lastChange = now;
            changed = true;
        }
    } else {
        // The window closes on the first sample 5 s or more after it opened, and that sample
        // counts towards the next one: 1,000,000 bytes over 5,000 ms give 200,000 bytes a second.
        if (m_rateBytes == 0) m_rateStart = now;
        const uint32_t elapsed = now - m_rateStart;
        if (elapsed >= kRateWindowMs) {
            m_byteRate = static_cast<double>(m_rateBytes) * 1000.0 / elapsed;
            m_rateBytes = 0;
            m_rateStart = now;
        }
        m_rateBytes += len;
    }
    if (changed) OnAdjustParam(m_K, m_R, m_frameLen);
}

void CFECAdjust::OnState(AVQosState& state, uint16_t seq) {
    const uint32_t now = QosGetTickCount();
    bool changed = false;

    // A report less than two state units after the last change of R still reflects the old R.
    if (static_cast<uint16_t>(seq - m_lastRChangeSeq) >= 2) {
        // Written into the caller's state. A fplr of 3 or more sets the flag only when adaptation
        // cannot add parity, being off or at its ceiling; otherwise the flag stays as it came.
        if (state.fplr < 3)
            state.overload = 0;
        else if (!m_auto)
            state.overload = 1;
        else if (m_RScale >= Ceiling())
            state.overload = 1;
        double scale =
            ComputeRScale(m_mediaType, m_RScale, m_calm, static_cast<int>(std::min<uint32_t>(state.plr, 255)),
                          static_cast<int>(std::min<uint32_t>(state.fplr, 255)));
        if (scale != m_RScale) {
            m_RScale = scale;
            int r = ComputeR(m_K, m_RScale);
            if (r != m_R) {
                m_R = r;
                m_lastRChangeSeq = seq;
                changed = true;
            }
        }
    }

    m_max.bitrate = std::max(m_max.bitrate, state.bitrate);
    m_max.plr = std::max(m_max.plr, state.plr);
    m_max.pld = std::max(m_max.pld, state.pld);
    m_max.fplr = std::max(m_max.fplr, state.fplr);
    m_max.bplr = std::max(m_max.bplr, state.bplr);
    m_max.bpld = std::max(m_max.bpld, state.bpld);
    m_max.bfplr = std::max(m_max.bfplr, state.bfplr);

    if (now - m_lastChange >= kKStepMs && m_max.bitrate != 0 && m_interval != 0) {
        // Converted before a new frame length alters m_interval, because the counts in this report
        // arose at the old spacing.
        m_lostDuration = state.pld * m_interval;
        const uint32_t receiversLost = state.bpld * m_interval;
        bool frameLenChanged = false;
        if (m_mediaType != QOS_MEDIA_AUDIO && m_byteRate > 1000 && m_frameLen > 0) {
            // Aims at 10 to 25 frames a second with lengths of 232, 488 or 1000. At 5,000 bytes a
            // second a is 500 and b is 200, so the bounds are 488 and 232; a frame length of 1000
            // drops to 232, an interval of 46 ms.
            const uint32_t a = static_cast<uint32_t>(m_byteRate / 10);
            const uint32_t b = static_cast<uint32_t>(m_byteRate / 25);
            const int upper = a > 999 ? 1000 : (a > 487 ? 488 : 232);
            const int lower = b < 233 ? 232 : (b < 489 ? 488 : 1000);
            if (m_frameLen < lower || m_frameLen > upper) {
                m_frameLen = lower;
                m_lastChange = now;
                frameLenChanged = true;
                changed = true;
            }
            // At high rates a frame covers less than a millisecond; ComputeK needs at least one.
            m_interval = std::max<uint32_t>(1, static_cast<uint32_t>(m_frameLen * 1000.0 / m_byteRate));
        }
        const int k1 = ComputeK(m_lostDuration, m_interval, m_RScale, m_K);
        m_bRScale = ComputeRScale(m_mediaType, m_bRScale, m_bCalm,
                                  static_cast<int>(std::min<uint32_t>(m_max.bplr, 255)),
                                  static_cast<int>(std::min<uint32_t>(m_max.bfplr, 255)));
        const int k2 = ComputeK(receiversLost, m_interval, m_bRScale, m_K);
        const int k = std::max(k1, k2);
        // K grows at once; it shrinks only with a new frame length or after a minute without change.
        if (k > m_K || (k < m_K && (frameLenChanged || now - m_lastChange >= kKShrinkMs))) {
            m_K = k;
            m_R = ComputeR(k, m_RScale);
            m_lastChange = now;
            changed = true;
        }
        m_max = AVQosState{};
    }

    QosLogPrint(
        "Received QosState,mediatype = %d,seqnum = %d,plr = %d,pld = %d,fplr = %d,bitrate = %u,bc = %d,bovr "
        "= %d,"
        "bplr = %d,bpld = %d,bfplr = %d,RScale = %.3f.\n",
        m_mediaType, seq, state.plr, state.pld, state.fplr, state.bitrate, state.bc, state.bovr, state.bplr,
        state.bpld, state.bfplr, m_RScale);
    if (changed) OnAdjustParam(m_K, m_R, m_frameLen);
}

void CFECAdjust::OnAdjustParam(int K, int R, int frameLen) {
    // Nothing to announce before the first sample has set the group parameters.
    if (m_pNotify == nullptr || K <= 0 || frameLen <= 0) return;
    int k = K, r = R;
    // The R passed in was computed for the learnt K, so a different fixed K needs its own: a
    // learnt 8, a fixed 12 and a scale of 0.25 announce 12 and 3.
    if (m_fixedK != 0 && m_fixedK != K) {
        k = m_fixedK;
        r = m_auto ? ComputeR(m_fixedK, m_RScale) : m_fixedR;
    } else if (!m_auto) {
        r = m_fixedR;
    }
    m_pNotify->OnFECParam(k, r, frameLen);
}

// A K of 0 lifts the fixed size and ignores the R argument, so with automatic off the announced R
// is then 0. The learnt K and R stay untouched and keep adapting underneath.
void CFECAdjust::SetFEC(signed char automatic, int K, int R) {
    int fixedK = 0, fixedR = 0;
    if (K != 0) {
        fixedK = Clamp(K, 4, 16);
        fixedR = automatic ? 0 : Clamp(R, 0, fixedK);
    }
    const uint8_t a = automatic ? 1 : 0;
    if (a == m_auto && fixedK == m_fixedK && fixedR == m_fixedR) return;
    m_auto = a;
    m_fixedK = fixedK;
    m_fixedR = fixedR;
    if (m_frameLen > 0 && m_K > 0) OnAdjustParam(m_K, m_R, m_frameLen);
}

}  // namespace AVQOS_TRANSFER
