// The codec interface's H.264 encoder: converts non-I420 input, drives the
// encoder plug-in table and, in mode 2, steers the quality by the bit rate.
#pragma once

#include <cstdint>

#include "AVCore/WVideo/VideoCode/ABRRateControl.h"
#include "AVCore/WVideo/VideoCode/VideoEncoder.h"

namespace WVideo {

class CVideoEncoderX264 : public CVideoEncoder {
public:
    CVideoEncoderX264();
    ~CVideoEncoderX264() override;

    bool Compress(Video_Code_Frame& frame) override;
    void StopCompress() override;
    bool StartCompress(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) override;

    // The quality currently chosen in mode 2.
    int GetQuality() const { return m_param.nVBRQuality; }
    // The plug-in encoder handle (a ::CVideoEncoderX264 of the x264 plug-in).
    void* GetPluginHandle() const { return m_handle; }

    CVideoEncoderX264(const CVideoEncoderX264&) = delete;
    CVideoEncoderX264& operator=(const CVideoEncoderX264&) = delete;

private:
    VideoCodecDll m_table{};
    void* m_handle = nullptr;
    void* m_converter = nullptr;
    uint8_t* m_i420 = nullptr;
    CABRRateControl* m_rateControl = nullptr;
    uint32_t m_i420Size = 0;
};

}  // namespace WVideo
