// The plug-in's own encoder: sets up x264 with the fixed settings and
// encodes one I420 (or YV12) picture per call.
#pragma once

#include <cstdint>

#include <x264.h>

#include "AVCore/WImageFilter/VideoCodecDefs.h"

class CVideoEncoderX264 {
public:
    CVideoEncoderX264();
    virtual ~CVideoEncoderX264();

    virtual bool Config(const Video_Encoder_Param* param);
    virtual bool Compress(Video_Code_Frame& frame);
    virtual void StopCompress();
    virtual bool StartCompress(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param);

    // x264 parameters for the kept input and encoder parameters, in the fixed
    // order of the set-up; false when x264 refuses them.
    bool ParseParam(x264_param_t& param) const;
    // The parameters the open encoder actually uses; false when none is open.
    bool GetEffectiveParam(x264_param_t& param) const;

    // Worker threads of the encoder: 0 (the default) leaves the count to x264's
    // own pool. Only measurements use anything else.
    void SetThreads(int threads) { m_threads = threads; }
    // Encoded frames dropped because they did not fit the output buffer.
    uint32_t GetOversizeDrops() const { return m_oversizeDrops; }

    CVideoEncoderX264(const CVideoEncoderX264&) = delete;
    CVideoEncoderX264& operator=(const CVideoEncoderX264&) = delete;

private:
    bool Open();

    tagBITMAPINFOHEADER m_input{};
    int m_csp = X264_CSP_I420;
    Video_Encoder_Param m_param{};
    x264_t* m_x264 = nullptr;

    int m_threads = 0;
    int64_t m_pts = 0;
    // After a dropped frame the decoder has lost a reference: restart with a key frame.
    bool m_forceKeyFrame = false;
    uint32_t m_oversizeDrops = 0;
};
