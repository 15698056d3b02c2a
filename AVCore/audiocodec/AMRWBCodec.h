// AMR-WB encoder and decoder of codec ids 8 to 11 (modes 0, 2, 5 and 8), in
// the storage frame format of RFC 4867 section 5.3: one header byte
// (frame type in bits 3 to 6, quality bit 2) and the speech bits.
#pragma once

#include <cstdint>

#include "AVCore/audiocodec/AudioCodec.h"

// Mode for a table bit rate (6600 -> 0, 12650 -> 2, 18250 -> 5, 23850 -> 8),
// -1 for any other rate.
int AMRWB_ModeForBitrate(uint32_t bitrate);
// Storage frame size in bytes (header included) of a frame type, RFC 4867
// table; 0 for the frame types that are reserved.
uint32_t AMRWB_StorageFrameSize(int frameType);

namespace WAUDIOFILTER {

class CAMRWBEncoder : public IAudioEncoder {
public:
    ~CAMRWBEncoder() override;
    bool Open(const AudioCodecInfo& info) override;
    bool Encode(AudioStreamPacket& packet) override;
    void Close() override;

private:
    void* m_pInstance = nullptr;
    int16_t m_nMode = 0;
    int16_t m_nDtx = 0;  // discontinuous transmission stays off
};

class CAMRWBDecoder : public IAudioDecoder {
public:
    ~CAMRWBDecoder() override;
    bool Open(const AudioCodecInfo& info) override;
    // A frame whose type is not the codec's mode, or that is shorter than its
    // type's size, is decoded as a lost frame (concealment) so the library
    // never reads past what was received.
    bool Decode(AudioStreamPacket& packet, int flag) override;
    void Close() override;

private:
    void* m_pInstance = nullptr;
    int m_nMode = -1;
};

}  // namespace WAUDIOFILTER
