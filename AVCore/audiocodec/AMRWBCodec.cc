/*
 * Turns 640-byte PCM frames into AMR-WB storage frames and back through the vo-amrwbenc and
 * opencore-amrwb libraries. Open picks the mode from the bit rate and creates the library
 * instance, which then carries the codec's history from one call to the next, so one object serves
 * one stream in order. Encode and Decode fail until Open has succeeded. Damaged input does not
 * make Decode fail: it yields a concealed frame instead.
 */
#include "AVCore/audiocodec/AMRWBCodec.h"

#include <cstring>

extern "C" {
#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>
}

namespace {

constexpr uint32_t kPcmFrameBytes = 640;
constexpr int kFrameSamples = 320;
constexpr int kSpeechLost = 14;  // frame type "speech lost"
constexpr int kBadFrame = 1;

}  // namespace

int AMRWB_ModeForBitrate(uint32_t bitrate) {
    switch (bitrate) {
        case 6600:
            return 0;
        case 12650:
            return 2;
        case 18250:
            return 5;
        case 23850:
            return 8;
        // The other five AMR-WB rates end here too, and -1 makes both Open methods fail.
        default:
            return -1;
    }
}

uint32_t AMRWB_StorageFrameSize(int frameType) {
    // Speech bits of modes 0 to 8 and the SID frame, rounded up to whole
    // bytes, plus the header byte; frame types 14 and 15 carry no bits.
    static const uint32_t kSize[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 0, 0, 0, 0, 1, 1};
    if (frameType < 0 || frameType > 15) return 0;
    return kSize[frameType];
}

namespace WAUDIOFILTER {

CAMRWBEncoder::~CAMRWBEncoder() {
    Close();
}

bool CAMRWBEncoder::Open(const AudioCodecInfo& info) {
    // Closing first lets an object be opened again without leaking the old instance, and leaves it
    // closed if a check below fails.
    Close();
    if (info.nSampleRate != 16000 || info.nBitsPerSample != 16 || info.nChannels != 1) return false;
    const int mode = AMRWB_ModeForBitrate(info.nBitrate);
    if (mode < 0) return false;
    m_nMode = static_cast<int16_t>(mode);
    m_pInstance = E_IF_init();
    return m_pInstance != nullptr;
}

bool CAMRWBEncoder::Encode(AudioStreamPacket& packet) {
    packet.nOutputLen = 0;
    // Input beyond 640 bytes is accepted, but only the first frame is encoded; nInputUsed tells
    // the caller where to go on.
    if (!m_pInstance || !packet.pInput || !packet.pOutput || packet.nInputLen < kPcmFrameBytes) return false;
    if (packet.nOutputSize != 0 && packet.nOutputSize < AMRWB_StorageFrameSize(m_nMode)) return false;
    int16_t samples[kFrameSamples];
    // The copy gives the library aligned samples whatever the address of the byte buffer.
    std::memcpy(samples, packet.pInput, kPcmFrameBytes);
    const int produced = E_IF_encode(m_pInstance, m_nMode, samples, packet.pOutput, m_nDtx);
    if (produced <= 0) return false;
    packet.nOutputLen = static_cast<uint32_t>(produced);
    packet.nInputUsed = kPcmFrameBytes;
    return true;
}

void CAMRWBEncoder::Close() {
    if (m_pInstance) E_IF_exit(m_pInstance);
    m_pInstance = nullptr;
}

CAMRWBDecoder::~CAMRWBDecoder() {
    Close();
}

bool CAMRWBDecoder::Open(const AudioCodecInfo& info) {
    Close();
    m_nMode = AMRWB_ModeForBitrate(info.nBitrate);
    if (m_nMode < 0) return false;
    m_pInstance = D_IF_init();
    return m_pInstance != nullptr;
}

bool CAMRWBDecoder::Decode(AudioStreamPacket& packet, int flag) {
    packet.nOutputLen = 0;
    if (!m_pInstance || !packet.pInput || !packet.pOutput) return false;
    if (packet.nOutputSize != 0 && packet.nOutputSize < kPcmFrameBytes) return false;
    // The library reads as many bytes as the frame's own type announces, so
    // the type is checked against the mode (and the length) first.
    const int frameType = packet.nInputLen >= 1 ? (packet.pInput[0] >> 3) & 0x0F : -1;
    // Empty input has type -1, which no opened mode equals. In mode 2, a header of 0x14 gives 0x14
    // >> 3 = 2 and at least 33 bytes must be present.
    const bool good = frameType == m_nMode && packet.nInputLen >= AMRWB_StorageFrameSize(m_nMode);
    int16_t samples[kFrameSamples];
    if (good) {
        D_IF_decode(m_pInstance, packet.pInput, samples, flag);
    } else {
        // 14 << 3 is 0x70, a header with no speech bits behind it, so this one byte is a complete
        // frame for the library.
        const unsigned char lost = static_cast<unsigned char>(kSpeechLost << 3);
        D_IF_decode(m_pInstance, &lost, samples, kBadFrame);
    }
    std::memcpy(packet.pOutput, samples, kPcmFrameBytes);
    // The whole input counts as used even when it was concealed, so a caller stepping through a
    // buffer moves past the bad frame.
    packet.nInputUsed = packet.nInputLen;
    packet.nOutputLen = kPcmFrameBytes;
    return true;
}

void CAMRWBDecoder::Close() {
    if (m_pInstance) D_IF_exit(m_pInstance);
    m_pInstance = nullptr;
}

}  // namespace WAUDIOFILTER
