/*
 * Produces ready-to-send video frames: a fixed-size header followed by the encoded picture, both
 * in the caller's buffer. SetParam opens the encoder and stores the codec id and size for the
 * header; Process encodes behind the space left for the header and then fills that in. Until
 * SetParam succeeds, Process returns false.
 */
#include "AVCore/WVideo/VideoEncProcessor.h"

#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/WVideo/VideoCode/VideoCoder.h"
#include "AVCore/WVideo/VideoFrameHeader.h"

namespace WVideo {

CVideoEncProcessor::CVideoEncProcessor(VideoClock clock) : m_clock(std::move(clock)) {}

CVideoEncProcessor::~CVideoEncProcessor() {
    CloseEncoder();
}

bool CVideoEncProcessor::Create() {
    return true;
}

bool CVideoEncProcessor::SetParam(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) {
    // The old encoder goes first, so a refused setting leaves none open.
    CloseEncoder();
    // The header carries width and height in eighths in one byte each: a larger
    // picture could not be described to the receivers.
    if (input.biWidth / 8 > 255 || input.biHeight / 8 > 255) {
        WImageFilter::VideoConsolePrint(WImageFilter::kVideoConsoleError,
                                        "CVideoEncProcessor::SetParam,%dx%d does not fit the frame header.",
                                        input.biWidth, input.biHeight);
        return false;
    }
    m_encoder = VIDEO_Encode_StartCompress(param, input);
    if (!m_encoder) return false;
    m_codec = static_cast<uint8_t>(param.nEncoderID & 0x0F);
    m_width8 = static_cast<uint8_t>(input.biWidth / 8);
    m_height8 = static_cast<uint8_t>(input.biHeight / 8);
    m_input = input;
    return true;
}

bool CVideoEncProcessor::Process(Video_Code_Frame& frame) {
    // At least one byte must remain after the header.
    if (!m_encoder || !frame.outData || frame.outLen <= VideoFrameHeader::kSize) return false;
    Video_Code_Frame inner{frame.inData, frame.inLen, frame.outData + VideoFrameHeader::kSize,
                           frame.outLen - static_cast<uint32_t>(VideoFrameHeader::kSize), frame.keyFrame};
    if (!VIDEO_Encode_Compress(m_encoder, inner)) return false;
    // Written after encoding, since only then is it known whether this is a key frame.
    VideoFrameHeader header;
    header.codecId = m_codec;
    header.keyFrame = inner.keyFrame != 0;
    header.width8 = m_width8;
    header.height8 = m_height8;
    header.timeMs = m_clock ? m_clock() : ZARIVUVE::timeGetTime();
    header.Write(frame.outData);
    frame.keyFrame = inner.keyFrame;
    // On success outLen changes from capacity to total length, header included; on failure it
    // keeps the capacity.
    frame.outLen = inner.outLen + static_cast<uint32_t>(VideoFrameHeader::kSize);
    return true;
}

void CVideoEncProcessor::Destroy() {
    CloseEncoder();
}

void CVideoEncProcessor::CloseEncoder() {
    // Clears m_encoder through the reference, so closing again does nothing.
    VIDEO_Encode_StopCompress(m_encoder);
}

}  // namespace WVideo
