// Wraps the codec interface's encoder and puts the 7-byte video frame header
// in front of every encoded frame.
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/WVideo/VideoClock.h"

namespace WVideo {

class CVideoEncProcessor {
public:
    explicit CVideoEncProcessor(VideoClock clock = ZARIVUVE::timeGetTime);
    virtual ~CVideoEncProcessor();

    bool Create();
    // Closes an open encoder and opens one for this input and these parameters.
    bool SetParam(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param);
    // Encodes frame.inData into frame.outData (capacity frame.outLen) behind the
    // header; on success outLen is the encoded length + 7 and keyFrame is set.
    bool Process(Video_Code_Frame& frame);
    void Destroy();
    void CloseEncoder();

    CVideoEncProcessor(const CVideoEncProcessor&) = delete;
    CVideoEncProcessor& operator=(const CVideoEncProcessor&) = delete;

private:
    void* m_encoder = nullptr;
    tagBITMAPINFOHEADER m_input{};
    uint8_t m_codec = 0;
    uint8_t m_width8 = 0;
    uint8_t m_height8 = 0;
    VideoClock m_clock;
};

}  // namespace WVideo
