// The automatic parameter adjustment of one sender: counts good and bad
// loss reports (thresholds of CAVAutoAdjustParam, "qos.data") and steps the
// encoder down or up: the audio adjuster along a ladder of four codecs, the
// video adjuster by scaling frame rate, bit rate, quality and key interval.
//
// Threads: OnQosState runs on the sender's session thread; EnableAutoAdjust
// and SetMaxParam come from caller threads and write single values.
#pragma once

#include <atomic>
#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/avqostransfer/AVAutoAdjustParam.h"
#include "AVCore/avqostransfer/AVQosDefs.h"
#include "AVCore/wmultiavmp/IMultiAVMP.h"
#include "framecore/zarivuve/WCpuUsage.h"
#include "framecore/zarivuve/WMutex.h"

class IAudioEncSource;
class IVideoEncSource;

namespace WMultiAVMP {

class IAVParamAdjust {
public:
    virtual ~IAVParamAdjust() = default;
    virtual void EnableAutoAdjust(bool enable) = 0;
    virtual void SetMaxParam(void const* param, uint32_t size) = 0;
    virtual void OnQosState(AVQOS_TRANSFER::AVQosState* state) = 0;
    virtual void Release() = 0;
    virtual bool IsMinParam() = 0;
};

// The audio codec ladder, lowest rung first.
struct AudioCodecRung {
    uint32_t codecID;
    uint32_t bitrate;
};
inline constexpr AudioCodecRung kAudioCodecLadder[4] = {{8, 6600}, {9, 12000}, {6, 24000}, {7, 32000}};

class CAudioParamAdjust : public IAVParamAdjust {
public:
    void Init(IAudioEncSource* source) { m_pSource = source; }
    void EnableAutoAdjust(bool enable) override { m_bEnable.store(enable); }
    void SetMaxParam(void const*, uint32_t) override {}
    void OnQosState(AVQOS_TRANSFER::AVQosState* state) override;
    void Release() override { m_pSource = nullptr; }
    bool IsMinParam() override;

    uint32_t CurrentCodec() const { return m_dwCodec; }

private:
    uint32_t ReadCodec();
    void WriteCodec(uint32_t codec);

    std::atomic<bool> m_bEnable{false};
    uint32_t m_dwGood = 0;
    uint32_t m_dwBad = 0;
    IAudioEncSource* m_pSource = nullptr;
    uint32_t m_dwCodec = 0;
    uint32_t m_dwCeiling = 0;
};

class CVideoParamAdjust : public IAVParamAdjust {
public:
    void Init(IVideoEncSource* source);
    void EnableAutoAdjust(bool enable) override { m_bEnable.store(enable); }
    // A 16-byte VideoMaxParam; a bound of 0 leaves that value unbounded.
    void SetMaxParam(void const* param, uint32_t size) override;
    void OnQosState(AVQOS_TRANSFER::AVQosState* state) override;
    void Release() override { m_pSource = nullptr; }
    bool IsMinParam() override;

    // The step on a copy of `p` (width and height stay), with the reference
    // and the bounds of this adjuster; public for tests.
    Video_CapEnc_Param ScaleParam(Video_CapEnc_Param const& p, double factor) const;
    void SetReference(Video_CapEnc_Param const& p) { m_Current = m_Reference = p; }
    Video_CapEnc_Param const& Current() const { return m_Current; }

private:
    std::atomic<bool> m_bEnable{false};
    uint32_t m_dwGood = 0;
    uint32_t m_dwBad = 0;
    IVideoEncSource* m_pSource = nullptr;
    mutable ZARIVUVE::WMutex m_MaxLock;
    VideoMaxParam m_Max QV_GUARDED_BY(m_MaxLock){};
    Video_CapEnc_Param m_Current{};
    Video_CapEnc_Param m_Reference{};
    ZARIVUVE::CCPUUsage m_Cpu;
};

// Field by field (the record has padding).
bool SameVideoParam(Video_CapEnc_Param const& a, Video_CapEnc_Param const& b);

}  // namespace WMultiAVMP
