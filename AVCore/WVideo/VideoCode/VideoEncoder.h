// The abstract video encoder of the codec interface.
#pragma once

#include "AVCore/WImageFilter/VideoCodecDefs.h"

namespace WVideo {

class CVideoEncoder {
public:
    virtual bool Compress(Video_Code_Frame& frame) = 0;
    virtual void StopCompress() = 0;
    virtual bool StartCompress(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) = 0;
    virtual ~CVideoEncoder() = default;

protected:
    tagBITMAPINFOHEADER m_input{};
    Video_Encoder_Param m_param{};
};

}  // namespace WVideo
