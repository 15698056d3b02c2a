/*
 * Decodes through a plug-in table and delivers the picture in the format the caller asked for.
 * StartDecompress opens the plug-in for I420 output and, for another format, sets up a converter
 * and an intermediate buffer; Decompress then decodes into that buffer and converts from it. The
 * tables come from g_ffDecConfig, which must be initialised before a decoder is started and stay
 * loaded while one is open, since decoders keep a pointer to the table and not a copy.
 */
#include "AVCore/WVideo/VideoCode/VideoDecoder.h"

#include <cstdlib>
#include <cstring>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/ffmpeg_dec/FFDecDecoder.h"

using WImageFilter::kVideoConsoleError;
using WImageFilter::kVideoConsoleInfo;
using WImageFilter::VideoConsolePrint;

namespace WVideo {

CFFDecConfig g_ffDecConfig;

CVideoPluginDecoder::CVideoPluginDecoder(const VideoCodecDll* table, const char* name) : m_table(table) {
    // The array starts zeroed and its last byte is never written, so a longer name is cut but
    // stays terminated.
    strncpy(m_name, name ? name : "", sizeof(m_name) - 1);
}

CVideoPluginDecoder::~CVideoPluginDecoder() {
    StopDecompress();
}

bool CVideoPluginDecoder::StartDecompress(const tagBITMAPINFOHEADER& output) {
    if (!m_table || !m_table->DecOpen) return false;
    // Ends an earlier session first, so an object can be started again; if the new start fails
    // after this, the old session is gone too.
    StopDecompress();
    int w = output.biWidth, h = output.biHeight < 0 ? -output.biHeight : output.biHeight;
    // The intermediate picture is sized from these: check them first.
    if (!QV_IsSanePictureSize(w, h) || w % 2 || h % 2) {
        VideoConsolePrint(kVideoConsoleError, "Create %s Decoder failed,invalid size %dx%d.\n", m_name, w, h);
        return false;
    }
    m_output = output;
    tagBITMAPINFOHEADER open = output;
    if (output.biCompression != QV_FOURCC_I420) {
        open.biBitCount = 12;
        open.biCompression = QV_FOURCC_I420;
        // 12 bits per pixel: 640 x 480 needs 460800 bytes.
        open.biSizeImage = static_cast<uint32_t>(w * h * 12 / 8);
        m_converter = TImage_Convert_Create();
        if (!m_converter || !TImage_Convert_SetFormat(m_converter, open, output, false)) {
            VideoConsolePrint(kVideoConsoleError, "Create decoder converter failed.");
            StopDecompress();
            return false;
        }
        m_buffer = static_cast<uint8_t*>(malloc(open.biSizeImage));
        if (!m_buffer) {
            StopDecompress();
            return false;
        }
        m_bufferSize = open.biSizeImage;
    }
    m_decoder = m_table->DecOpen(&open);
    if (!m_decoder) {
        VideoConsolePrint(kVideoConsoleError, "Create %s Decoder failed.\n", m_name);
        StopDecompress();
        return false;
    }
    VideoConsolePrint(
        kVideoConsoleInfo, "Open %s Decoder Success,Width = %d,Heigth = %d,Bitcount = %d,Compression = %d.\n",
        m_name, output.biWidth, output.biHeight, output.biBitCount, static_cast<int>(output.biCompression));
    return true;
}

bool CVideoPluginDecoder::Decompress(Video_Code_Frame& frame) {
    if (!m_decoder) return false;
    // Works on a copy so that the plug-in can be pointed at the intermediate buffer while the
    // caller's own pointer and capacity stay intact. On failure the caller's outLen is therefore
    // unchanged.
    Video_Code_Frame copy = frame;
    if (m_converter) {
        copy.outData = m_buffer;
        copy.outLen = m_bufferSize;
    }
    if (!m_table->Decode(m_decoder, &copy)) return false;
    if (!m_converter) {
        frame.outLen = copy.outLen;
        return true;
    }
    int w = m_output.biWidth, h = m_output.biHeight < 0 ? -m_output.biHeight : m_output.biHeight;
    // Rows are taken as tight: 640 x 480 at 32 bits has a stride of 2560 and needs 1228800 bytes.
    // outLen is the capacity on entry and the picture's size on success.
    int stride = w * (m_output.biBitCount / 8);
    // The caller's capacity bounds what the conversion may write.
    if (!frame.outData || static_cast<int64_t>(stride) * h > frame.outLen) {
        VideoConsolePrint(kVideoConsoleError, "%s Decoder,output of %u bytes is too small.", m_name,
                          frame.outLen);
        return false;
    }
    if (!TImage_Convert_Convert(m_converter, m_buffer, m_bufferSize, w, frame.outData, stride)) return false;
    frame.outLen = m_output.biSizeImage;
    return true;
}

// Also the cleanup for a start that failed halfway, so each part may still be absent. The decoder
// is closed before the buffer it wrote to is freed.
void CVideoPluginDecoder::StopDecompress() {
    if (m_decoder) {
        m_table->DecClose(m_decoder);
        m_decoder = nullptr;
    }
    TImage_Convert_Destroy(m_converter);
    free(m_buffer);
    m_buffer = nullptr;
    m_bufferSize = 0;
}

CFFDecConfig::CFFDecConfig() = default;

CFFDecConfig::~CFFDecConfig() {
    Release();
}

// H.264 is required, while WMV9 (id 2) and VP8 (id 6) are optional: without their table Init still
// succeeds, and StartDecompress of such a decoder returns false.
bool CFFDecConfig::Init(void*) {
    if (!m_H264.DecOpen) QVVCodec_FFMPEGDEC(&m_H264);
    if (!m_H264.DecOpen) return false;
    uint32_t count = 0;
    QVVCodecGetCount_FFMPEGDEC(&count);
    for (uint32_t i = 0; i < count; ++i) {
        VideoCodecDll row{};
        if (QVVCodecGetInfo_FFMPEGDEC(static_cast<int>(i), &row) != 0 || !row.GetInfo) continue;
        VideoCodecPluginInfo info{};
        row.GetInfo(&info);
        // The first row found for an id wins; later ones, and those of a repeated Init, do not
        // replace it.
        if (info.dwCodecID == 2 && !m_WMV9.DecOpen) {
            m_WMV9 = row;
            VideoConsolePrint(kVideoConsoleInfo, "FFDecConfig Load WMV9 Decoder Success.");
        } else if (info.dwCodecID == 6 && !m_VP8.DecOpen) {
            m_VP8 = row;
            VideoConsolePrint(kVideoConsoleInfo, "FFDecConfig Load VP8 Decoder Success.");
        }
    }
    VideoConsolePrint(kVideoConsoleInfo, "Init FFDecConfig Success..");
    return true;
}

void CFFDecConfig::Release() {
    m_WMV9 = VideoCodecDll{};
    m_H264 = VideoCodecDll{};
    m_VP8 = VideoCodecDll{};
}

}  // namespace WVideo
