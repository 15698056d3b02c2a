/*
 * Turns the loss reports of one sender into steps of its encoder settings. For each report an
 * adjuster reads the settings back from the source; if they differ from what it last recorded,
 * they become the new baseline and the counts restart. Otherwise the report lengthens or breaks
 * the good and bad runs, and a run that reaches its threshold triggers one step down or up. Audio
 * moves along the codec ladder, video goes through ScaleParam, and neither climbs above its
 * baseline.
 */
#include "AVCore/wmultiavmp/AVParamAdjust.h"

#include <algorithm>
#include <cmath>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "AVCore/wmultiavmp/AVNetLog.h"
#include "framecore/zarivuve/WMutex.h"

namespace WMultiAVMP {

namespace {

// The caller picks the rung that a codec outside the ladder stands for: -1 on the way down, which
// leads to the lowest rung, and 1 on the way up.
int Rung(uint32_t codec, int missing) {
    for (int i = 0; i < 4; ++i)
        if (kAudioCodecLadder[i].codecID == codec) return i;
    return missing;
}

bool Good(AVAdjustGoodCond const& g, AVQOS_TRANSFER::AVQosState const& s) {
    return s.fplr <= g.fecplr && s.plr <= g.plr && s.bovr <= g.bovr && s.bfplr <= g.bfecplr &&
           s.bplr <= g.bplr;
}

// The good and bad counts after one report.
void Count(AVAdjustMediaParam const& cfg, AVQOS_TRANSFER::AVQosState const& s, uint32_t& good,
           uint32_t& bad) {
    if (s.overload) {
        good = 0;
        ++bad;
        return;
    }
    // Both counts are runs of consecutive reports. A report with loss above the good limits but
    // bovr within the bad limit ends both runs, so neither step comes closer.
    good = Good(cfg.good, s) ? good + 1 : 0;
    bad = s.bovr > cfg.bad.bovr ? bad + 1 : 0;
}

// Products such as 20 x 1.1 land a hair above the whole number in binary;
// they count as that number.
constexpr double kSlack = 1e-6;
// Rounding up makes small values move at all: 5 x 1.1 = 5.5 becomes 6, where cutting off would
// stay at 5 forever.
double Up(double v) {
    return std::ceil(v - kSlack);
}
// Here the slack is added: 100 x 0.29 is a hair below 29 in binary and still gives 29.
double Down(double v) {
    return std::floor(v + kSlack);
}

// A bound of 0 is unset: nothing but the reference limits the value.
int32_t Bound(uint32_t max, int32_t ref) {
    if (max == 0) return ref;
    // Compared in 64 bits so that a bound above the int32_t range does not turn negative. The
    // result is at most ref and fits again.
    return std::min<int64_t>(max, ref);
}

}  // namespace

bool SameVideoParam(Video_CapEnc_Param const& a, Video_CapEnc_Param const& b) {
    auto const &c = a.capture, &d = b.capture;
    auto const &e = a.encoder, &f = b.encoder;
    return c.nCapDevIndex == d.nCapDevIndex && c.nWidth == d.nWidth && c.nHeight == d.nHeight &&
           c.nFrameRate == d.nFrameRate && c.nVideoInputIndex == d.nVideoInputIndex &&
           c.nVideoStandand == d.nVideoStandand && c.bVideoDenoise == d.bVideoDenoise &&
           c.bVFlip == d.bVFlip && c.nVideoCsp == d.nVideoCsp && e.nEncoderID == f.nEncoderID &&
           e.nEncoderMode == f.nEncoderMode && e.nFrameRate == f.nFrameRate &&
           e.nVBRQuality == f.nVBRQuality && e.nQuality == f.nQuality && e.nBitRate == f.nBitRate &&
           e.nKeyFrameInterval == f.nKeyFrameInterval;
}

// ---------------------------------------------------------------- audio

uint32_t CAudioParamAdjust::ReadCodec() {
    // Stays 0, which is on no rung, when there is no source.
    int codec = 0;
    if (m_pSource) m_pSource->GetParam(AUDIO_PARAM_ENCODER, &codec, sizeof codec);
    return static_cast<uint32_t>(codec);
}

// The caller has checked m_pSource. Without the read-back, a codec the encoder refused would look
// like an outside change at the next report and reset the ceiling.
void CAudioParamAdjust::WriteCodec(uint32_t codec) {
    int value = static_cast<int>(codec);
    m_pSource->SetParam(AUDIO_PARAM_ENCODER, &value, sizeof value);
    // The encoder has the last word: keep what it took.
    m_dwCodec = ReadCodec();
}

bool CAudioParamAdjust::IsMinParam() {
    // With no adjustment possible there is nothing left to lower, which counts as being at the
    // minimum.
    if (!m_bEnable.load() || !m_pSource) return true;
    return ReadCodec() == kAudioCodecLadder[0].codecID;
}

void CAudioParamAdjust::OnQosState(AVQOS_TRANSFER::AVQosState* state) {
    if (!state || !m_pSource || !m_bEnable.load()) return;
    const AVAdjustMediaParam cfg = CAVAutoAdjustParam::Audio();
    if (cfg.autoadjust == 0) return;
    const uint32_t codec = ReadCodec();
    if (codec != m_dwCodec) {
        // Changed from outside (or the first report): the new baseline.
        m_dwCodec = m_dwCeiling = codec;
        m_dwGood = m_dwBad = 0;
        return;
    }
    Count(cfg, *state, m_dwGood, m_dwBad);
    if (m_dwBad >= cfg.bad.badcount) {
        m_dwBad = 0;
        const int r = Rung(m_dwCodec, -1);
        // Codec 6 is rung 2 and steps down to codec 9; an unknown codec goes straight to codec 8.
        // On rung 0 nothing is written, but the bad run has been restarted.
        if (r != 0) {
            WriteCodec(r < 0 ? kAudioCodecLadder[0].codecID : kAudioCodecLadder[r - 1].codecID);
            AVNetLog("Audio overload,so decrease audio codec,codec = %d.\n", static_cast<int>(m_dwCodec));
        }
    }
    if (m_dwGood >= cfg.good.goodcount) {
        const int r = Rung(m_dwCodec, 1);
        const int c = Rung(m_dwCeiling, 1);
        // Climbing ends at rung 2, even under a higher ceiling: a sender that began with codec 7
        // and fell to 9 returns to 6 and stays there. An unknown ceiling counts as rung 1, so the
        // climb then ends at codec 9.
        if (r <= 1 && r < c) {
            WriteCodec(kAudioCodecLadder[r + 1].codecID);
            AVNetLog("Audio Good,so increase audio codec,codec = %d.\n", static_cast<int>(m_dwCodec));
        }
        m_dwGood = 0;
    }
}

// ---------------------------------------------------------------- video

void CVideoParamAdjust::Init(IVideoEncSource* source) {
    m_pSource = source;
    Video_CapEnc_Param p{};
    if (source) source->GetParam(&p);
    m_Current = m_Reference = p;
}

void CVideoParamAdjust::SetMaxParam(void const* param, uint32_t size) {
    if (!param || size != sizeof(VideoMaxParam)) return;
    ZARIVUVE::WMutexLock hold(m_MaxLock);
    m_Max = *static_cast<VideoMaxParam const*>(param);
}

bool CVideoParamAdjust::IsMinParam() {
    if (!m_bEnable.load() || !m_pSource) return true;
    Video_CapEnc_Param p{};
    m_pSource->GetParam(&p);
    // A reference already below 5 frames or 40000 bit/s is its own minimum.
    return p.encoder.nFrameRate <= std::min(m_Reference.encoder.nFrameRate, 5) &&
           p.encoder.nBitRate <= std::min(m_Reference.encoder.nBitRate, 40000);
}

Video_CapEnc_Param CVideoParamAdjust::ScaleParam(Video_CapEnc_Param const& p, double s) const {
    VideoMaxParam max{};
    {
        // Caller threads may replace the bounds at any time, so one consistent copy is taken and
        // the lock is not held during the arithmetic.
        ZARIVUVE::WMutexLock hold(m_MaxLock);
        max = m_Max;
    }
    Video_CapEnc_Param out = p;
    Video_Encoder_Param const& ref = m_Reference.encoder;
    Video_Encoder_Param& e = out.encoder;
    if (s > 1.0) {
        // With a reference of 15 and no bound, 14 x 1.1 = 15.4 rounds up to 16 and is cut back to
        // 15.
        e.nFrameRate = static_cast<int32_t>(
            std::min<double>(Up(p.encoder.nFrameRate * s), Bound(max.nMaxFrameRate, ref.nFrameRate)));
        e.nBitRate = static_cast<int32_t>(
            std::min<double>(Up(p.encoder.nBitRate * s), Bound(max.nMaxBitrate, ref.nBitRate)));
        e.nVBRQuality =
            static_cast<int32_t>(std::min<double>(Up(p.encoder.nVBRQuality * s), ref.nVBRQuality));
    } else {
        const double area = static_cast<double>(p.capture.nWidth) * p.capture.nHeight;
        // 40,000 bit/s at 320 x 240, doubling with every tripling of the area.
        const double floorRate =
            area > 0 ? 40000.0 * std::pow(2.0, std::log(area / 76800.0) / std::log(3.0)) : 40000.0;
        const int32_t floorBits = static_cast<int32_t>(floorRate);
        e.nFrameRate = static_cast<int32_t>(
            std::max<double>(Down(p.encoder.nFrameRate * s), std::min(ref.nFrameRate, 5)));
        // A reference below the floor replaces it, so the floor cannot lift the rate above the
        // reference.
        e.nBitRate = static_cast<int32_t>(
            std::max<double>(Down(p.encoder.nBitRate * s), std::min(ref.nBitRate, floorBits)));
        e.nVBRQuality = static_cast<int32_t>(
            std::max<double>(Down(p.encoder.nVBRQuality * s), std::min(ref.nVBRQuality, 10)));
    }
    // k is the key frame distance in seconds, held within 1 to 15. A reference of 30 frames at 15
    // per second gives 2, so at 10 frames per second the interval becomes 20.
    double k = ref.nFrameRate >= 1 ? static_cast<double>(ref.nKeyFrameInterval) / ref.nFrameRate : 2.0;
    k = std::clamp(k, 1.0, 15.0);
    e.nKeyFrameInterval = static_cast<int32_t>(e.nFrameRate * k);
    return out;
}

void CVideoParamAdjust::OnQosState(AVQOS_TRANSFER::AVQosState* state) {
    if (!state || !m_pSource || !m_bEnable.load()) return;
    const AVAdjustMediaParam cfg = CAVAutoAdjustParam::Video();
    if (cfg.autoadjust == 0) return;
    Video_CapEnc_Param now{};
    m_pSource->GetParam(&now);
    if (!SameVideoParam(now, m_Current)) {
        m_Current = m_Reference = now;
        m_dwGood = m_dwBad = 0;
        return;
    }
    Count(cfg, *state, m_dwGood, m_dwBad);
    auto apply = [&](Video_CapEnc_Param const& next, char const* what) {
        // At the floor or ceiling a step changes nothing, and the encoder is then not set again.
        if (SameVideoParam(next, m_Current)) return;
        m_Current = next;
        m_pSource->SetParam(&m_Current);
        AVNetLog("%s,width = %d,height = %d,framerate = %d,bitrate = %d,vbrquality = %d.\n", what,
                 m_Current.capture.nWidth, m_Current.capture.nHeight, m_Current.encoder.nFrameRate,
                 m_Current.encoder.nBitRate, m_Current.encoder.nVBRQuality);
    };
    if (m_dwBad >= cfg.bad.badcount) {
        m_dwBad = 0;
        apply(ScaleParam(m_Current, cfg.bad.downscale), "Video overload,so decrease video param");
    }
    // The CPU is queried once the good run is long enough. If it is too busy the run is kept, so
    // the next good report tries again at once.
    if (m_dwGood >= cfg.good.goodcount && static_cast<uint32_t>(m_Cpu.GetCPUUsage()) <= cfg.good.cpu) {
        apply(ScaleParam(m_Current, cfg.good.upscale), "Video good,so increase video param");
        m_dwGood = 0;
    }
}

}  // namespace WMultiAVMP
