/*
 * Encodes pictures through the plug-in table, converting them to I420 first when needed.
 * StartCompress prepares the rate control (mode 2), the converter and its buffer, and opens the
 * plug-in last, because it needs the chosen quality and the final input format. In mode 2 the
 * result of each encoding attempt goes back to the rate control, which may skip the following
 * frames or change the quality. StopCompress undoes all of this and also serves as the cleanup for
 * a failed start.
 */
#include "AVCore/WVideo/VideoCode/VideoEncoderX264.h"

#include <cstdlib>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/WVideo/VideoCode/H264Config.h"

using WImageFilter::kVideoConsoleDebug;
using WImageFilter::kVideoConsoleError;
using WImageFilter::kVideoConsoleInfo;
using WImageFilter::VideoConsolePrint;

namespace WVideo {

CVideoEncoderX264::CVideoEncoderX264() = default;

CVideoEncoderX264::~CVideoEncoderX264() {
    StopCompress();
}

bool CVideoEncoderX264::StartCompress(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) {
    if (!g_H264Config.IsLoaded()) return false;
    // Has to come before the table is replaced: an open handle must be closed through the entry
    // points that created it.
    StopCompress();
    // The entry points stay with this encoder even if the table is released meanwhile.
    m_table = *g_H264Config.Table();
    const VideoCodecDll* table = &m_table;
    m_input = input;
    m_param = param;
    if (m_param.nEncoderMode == 2) {
        m_rateControl = new CABRRateControl();
        ABRInputParam abr{input.biWidth, input.biHeight, param.nBitRate, param.nFrameRate};
        if (!m_rateControl->Init(X264QPRefItem, 7, abr)) {
            VideoConsolePrint(kVideoConsoleError, "Init X264 Encoder ABRQuality failed.");
            StopCompress();
            return false;
        }
        // The plug-in is opened with the computed quality in place of the one the caller passed.
        m_param.nVBRQuality = static_cast<int32_t>(m_rateControl->GetQP());
        VideoConsolePrint(kVideoConsoleInfo, "Init X264 Encoder ABRQuality,Quality = %d.\n",
                          m_param.nVBRQuality);
    }
    tagBITMAPINFOHEADER open = input;
    // Input of the I420 family goes to the plug-in as it is; anything else is described to it as
    // I420 with a positive height.
    if (!QV_IsI420Family(input.biCompression)) {
        int w = input.biWidth, h = input.biHeight < 0 ? -input.biHeight : input.biHeight;
        if (!QV_IsSanePictureSize(w, h)) {
            StopCompress();
            return false;
        }
        tagBITMAPINFOHEADER i420{};
        i420.biSize = 40;
        i420.biWidth = w;
        i420.biHeight = h;
        i420.biBitCount = 12;
        i420.biCompression = QV_FOURCC_I420;
        i420.biSizeImage = static_cast<uint32_t>(w * h * 12 / 8);
        m_converter = TImage_Convert_Create();
        if (!TImage_Convert_SetFormat(m_converter, input, i420, false)) {
            StopCompress();
            return false;
        }
        m_i420 = static_cast<uint8_t*>(malloc(i420.biSizeImage));
        if (!m_i420) {
            StopCompress();
            return false;
        }
        m_i420Size = i420.biSizeImage;
        open = i420;
    }
    m_handle = table->EncOpen(&m_param, &open);
    if (!m_handle) {
        StopCompress();
        return false;
    }
    return true;
}

bool CVideoEncoderX264::Compress(Video_Code_Frame& frame) {
    const VideoCodecDll* table = &m_table;
    // The decision comes from the frames before this one. At a target of 500000 bits/s, skipping
    // begins once the current window holds more than 1000000 bits, which is 125000 bytes.
    bool skip = m_param.nEncoderMode == 2 && m_rateControl && m_rateControl->IsSkip();
    bool result = false;
    if (m_converter) {
        VideoConsolePrint(kVideoConsoleDebug, "CVideoEncoderX264::Compress TImage_Convert_Convert.");
        int w = m_input.biWidth;
        int stride = (m_input.biBitCount / 8) * w;
        // A failed conversion returns before the rate control is told, so the frame does not count
        // towards its window.
        if (!TImage_Convert_Convert(m_converter, frame.inData, frame.inLen, stride, m_i420, w)) {
            frame.outLen = 0;
            return false;
        }
        // This changes the caller's frame: afterwards its input fields refer to this encoder's
        // buffer, which lives only until StopCompress.
        frame.inData = m_i420;
        frame.inLen = m_i420Size;
    }
    if (skip || !m_handle || !table->Encode || !table->Encode(m_handle, &frame)) {
        // Skipped and failed frames report 0 bytes and false, so a false result does not always
        // mean an error.
        frame.outLen = 0;
        result = false;
    } else {
        result = true;
    }
    if (m_param.nEncoderMode == 2 && m_rateControl) {
        bool adjust = false;
        // Skipped frames must be counted too: the skip flag is cleared only when the window is
        // full, and without them that would never happen.
        m_rateControl->OnFrame(frame.outLen, adjust);
        if (adjust && table->EncConfig && m_handle) {
            int quality = static_cast<int>(m_rateControl->GetQP());
            // A corrected bit rate can still give the same whole-number quality, and then the
            // plug-in is not reconfigured.
            if (quality != m_param.nVBRQuality) {
                m_param.nVBRQuality = quality;
                bool ok = table->EncConfig(m_handle, &m_param);
                VideoConsolePrint(ok ? kVideoConsoleInfo : kVideoConsoleError,
                                  ok ? "Adjust X264 Encoder ABRQuality Success,Quality = %d.\n"
                                     : "Adjust X264 Encoder ABRQuality Failed,Quality = %d.\n",
                                  quality);
            }
        }
    }
    return result;
}

void CVideoEncoderX264::StopCompress() {
    const VideoCodecDll* table = &m_table;
    if (m_handle) {
        // Goes through this encoder's own copy of the table, so closing works even after the
        // shared one was released.
        if (table->EncClose) table->EncClose(m_handle);
        m_handle = nullptr;
    }
    if (m_rateControl) {
        m_rateControl->Release();
        delete m_rateControl;
        m_rateControl = nullptr;
    }
    TImage_Convert_Destroy(m_converter);
    free(m_i420);
    m_i420 = nullptr;
    m_i420Size = 0;
}

}  // namespace WVideo
