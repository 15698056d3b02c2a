/*
 * Turns one raw 4:2:0 picture at a time into one H.264 frame through x264. StartCompress keeps the
 * input format and parameters, Open derives the x264 settings from them with ParseParam and
 * creates the encoder, Compress feeds it and StopCompress closes it. Config swaps the parameters
 * and reopens. The encoder pointer doubles as the "open" state that the other methods test, and
 * nothing here locks, so calls on one object must not overlap.
 */
#include "AVCore/H264Enc/VideoEncoderX264.h"

#include <strings.h>

#include <cstdarg>
#include <cstring>

#include "AVCore/WImageFilter/VideoConsole.h"

using WImageFilter::kVideoConsoleError;
using WImageFilter::kVideoConsoleInfo;
using WImageFilter::VideoConsolePrint;

namespace {

const char* const kPreset = "medium";
const char* const kTune = "zerolatency";
const char* const kProfile = "high444";

// x264's messages are not wanted on the console.
void x264_log_vfw(void*, int, const char*, va_list) {}

bool IsEncoderInput(uint32_t compression) {
    return compression == QV_FOURCC_I420 || compression == QV_FOURCC_YV12 || compression == QV_FOURCC_IYUV;
}

}  // namespace

CVideoEncoderX264::CVideoEncoderX264() = default;

CVideoEncoderX264::~CVideoEncoderX264() {
    StopCompress();
}

bool CVideoEncoderX264::ParseParam(x264_param_t& p) const {
    x264_param_default(&p);
    // The preset and tune fill in the whole structure, so they come before the single fields
    // below; run later, they would overwrite those.
    if (x264_param_default_preset(&p, kPreset, kTune) < 0) return false;
    if (strcasecmp(kPreset, "placebo") != 0) x264_param_apply_fastfirstpass(&p);
    if (x264_param_apply_profile(&p, kProfile) < 0) return false;
    // Requested; x264 switches it off itself when there is no lookahead, as
    // with "zerolatency".
    p.b_opencl = 1;
    p.b_vfr_input = 0;
    p.i_bitdepth = 8;
    // The rate is a fraction: 15 fps gives 15000/1000. With b_vfr_input at 0, rate control goes by
    // this fraction and not by the picture timestamps.
    p.i_fps_num = p.i_timebase_num = static_cast<uint32_t>(m_param.nFrameRate * 1000);
    p.i_fps_den = p.i_timebase_den = 1000;
    p.i_frame_total = 0;
    p.i_keyint_min = m_param.nFrameRate;
    // The longest key-frame gap is at least one second of pictures, which also keeps it from
    // falling below the minimum: 15 fps with an interval of 5 gives 15, 30 fps with 90 gives 90.
    p.i_keyint_max =
        m_param.nKeyFrameInterval > m_param.nFrameRate ? m_param.nKeyFrameInterval : m_param.nFrameRate;
    p.i_log_level = X264_LOG_INFO;
    p.pf_log = x264_log_vfw;
    p.p_log_private = nullptr;
    p.i_width = m_input.biWidth;
    // A negative height marks a top-down bitmap; its magnitude is the picture height.
    p.i_height = m_input.biHeight < 0 ? -m_input.biHeight : m_input.biHeight;
    switch (m_param.nEncoderMode) {
        case 0:
        case 2:
            p.rc.i_rc_method = X264_RC_CQP;
            // Higher quality means a lower quantizer: 100 gives 1, 80 gives 11, 35 gives 65 / 2 +
            // 1 = 33 and 0 gives 51. The + 1 keeps quality 100 off quantizer 0, which is lossless
            // coding in x264.
            p.rc.i_qp_constant = (100 - m_param.nVBRQuality) / 2 + 1;
            break;
        case 1:
            p.rc.i_rc_method = X264_RC_ABR;
            // x264 counts in kbit/s and the division truncates, so 256999 becomes 256.
            p.rc.i_bitrate = m_param.nBitRate / 1000;
            p.rc.f_rate_tolerance = 0.1f;
            break;
        default:
            break;
    }
    p.i_threads = m_threads;
    return true;
}

bool CVideoEncoderX264::GetEffectiveParam(x264_param_t& param) const {
    if (!m_x264) return false;
    x264_encoder_parameters(m_x264, &param);
    return true;
}

bool CVideoEncoderX264::Open() {
    x264_param_t p;
    int width = m_input.biWidth, height = m_input.biHeight < 0 ? -m_input.biHeight : m_input.biHeight;
    // A frame rate of 0 would give x264 a zero time base; a size beyond the
    // limit would size the encoder's buffers from nonsense; 4:2:0 needs even
    // sizes (x264 refuses them too, but leaks on that path).
    if (m_param.nFrameRate <= 0 || !QV_IsSanePictureSize(width, height) || width % 2 || height % 2 ||
        !ParseParam(p)) {
        VideoConsolePrint(kVideoConsoleError,
                          "Open X264 Encoder failed,Width = %d,Height = %d,FrameRate = %d.", width, height,
                          m_param.nFrameRate);
        return false;
    }
    m_x264 = x264_encoder_open(&p);
    x264_param_cleanup(&p);
    if (!m_x264) {
        VideoConsolePrint(kVideoConsoleError, "Open X264 Encoder failed,Width = %d,Height = %d.", width,
                          height);
        return false;
    }
    x264_param_t effective;
    x264_encoder_parameters(m_x264, &effective);
    VideoConsolePrint(kVideoConsoleInfo,
                      "Open X264 Encoder,Width = %d,Height = %d,BitCount = %d,Compression = %d,EncoderMode = "
                      "%d,Bitrate = %d,VBRQuality = %d.\n",
                      effective.i_width, effective.i_height, m_input.biBitCount,
                      static_cast<int>(m_input.biCompression), m_param.nEncoderMode, effective.rc.i_bitrate,
                      m_param.nVBRQuality);
    // A new encoder starts with a key frame anyway, so a request left from a dropped frame is
    // cleared.
    m_pts = 0;
    m_forceKeyFrame = false;
    return true;
}

bool CVideoEncoderX264::StartCompress(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) {
    if (!IsEncoderInput(input.biCompression)) return false;
    m_input = input;
    m_param = param;
    // Open overwrites the encoder pointer, so an encoder from an earlier start must be closed
    // first or it would leak.
    StopCompress();
    if (!Open()) return false;
    m_csp = input.biCompression == QV_FOURCC_YV12 ? X264_CSP_YV12 : X264_CSP_I420;
    return true;
}

bool CVideoEncoderX264::Config(const Video_Encoder_Param* param) {
    // A null pointer only asks whether an encoder is open. Otherwise the parameters are kept even
    // with none open, and a failed reopen leaves the encoder closed and returns false.
    if (!param) return m_x264 != nullptr;
    m_param = *param;
    if (m_x264) {
        StopCompress();
        Open();
    }
    return m_x264 != nullptr;
}

bool CVideoEncoderX264::Compress(Video_Code_Frame& frame) {
    if (!m_x264) return false;
    const int w = m_input.biWidth, h = m_input.biHeight < 0 ? -m_input.biHeight : m_input.biHeight;
    // Widened to 64 bits before multiplying; a 320x240 picture needs 115200 bytes. outLen is the
    // buffer's capacity on entry and the frame's size on return.
    const int64_t pictureBytes = static_cast<int64_t>(w) * h * 3 / 2;
    if (!frame.inData || frame.inLen < pictureBytes) {
        VideoConsolePrint(kVideoConsoleError, "X264 Encoder,input of %u bytes is not a %dx%d picture.",
                          frame.inLen, w, h);
        frame.outLen = 0;
        return false;
    }
    x264_picture_t in, out;
    x264_picture_init(&in);
    in.img.i_csp = m_csp;
    in.img.i_plane = 3;
    in.img.i_stride[0] = w;
    in.img.i_stride[1] = in.img.i_stride[2] = w / 2;
    in.img.plane[0] = frame.inData;
    // For 320x240 the two chroma planes start at 76800 and 96000; m_csp tells x264 which of them
    // is U.
    in.img.plane[1] = frame.inData + w * h;
    in.img.plane[2] = frame.inData + w * h + w * h / 4;
    in.i_pts = m_pts++;
    if (frame.keyFrame || m_forceKeyFrame) in.i_type = X264_TYPE_IDR;

    x264_nal_t* nals = nullptr;
    int count = 0;
    int size = x264_encoder_encode(m_x264, &nals, &count, &in, &out);
    if (size <= 0 || count <= 0) {
        frame.outLen = 0;
        return false;
    }
    // x264 keeps the NAL units of one frame contiguous from the first payload.
    if (!frame.outData || static_cast<uint32_t>(size) > frame.outLen) {
        ++m_oversizeDrops;
        VideoConsolePrint(
            kVideoConsoleError,
            "X264 Encoder,encoded frame of %d bytes does not fit the output of %u bytes,dropped.", size,
            frame.outLen);
        m_forceKeyFrame = true;
        frame.outLen = 0;
        return false;
    }
    memcpy(frame.outData, nals[0].p_payload, static_cast<size_t>(size));
    frame.outLen = static_cast<uint32_t>(size);
    frame.keyFrame = out.i_type == X264_TYPE_IDR ? 1 : 0;
    // The request ends only with a delivered IDR frame; a forced one that does not fit either
    // leaves it set for the next call.
    if (frame.keyFrame) m_forceKeyFrame = false;
    return true;
}

void CVideoEncoderX264::StopCompress() {
    if (m_x264) {
        x264_encoder_close(m_x264);
        m_x264 = nullptr;
    }
}
