// The system's audio codec table (ids 4 to 11, the low 4 bits of byte 0 of
// every audio packet) and the codec layer that creates encoders and decoders
// by id. Every codec works on 20-ms frames of 16 kHz mono 16-bit PCM and
// produces frames of one fixed size per id.
#pragma once

#include <cstdint>

#include "AVCore/audiocodec/AudioTypes.h"

struct AudioCodecInfo {
    uint32_t nCodecID;  // only the low byte is compared
    uint32_t nBitrate;  // bit/s
    wchar_t szName[64];
    uint32_t nSampleRate;
    uint32_t nBitsPerSample;
    uint32_t nChannels;
    uint32_t nPcmFrameBytes;
    uint32_t nEncFrameBytes;
    uint32_t nFrameDuration;  // ms
};

extern const AudioCodecInfo g_AudioCodec[8];

constexpr uint32_t AUDIOCODEC_BAD_INDEX = 0xFFFFFFFFu;

uint32_t AudioCodec_GetCount();
uint32_t AudioCodec_CodecIDToIndex(uint8_t id);
const AudioCodecInfo* AudioCodec_GetInfo(uint8_t id);
// By row index: id and bit rate of the row; the name is copied only when
// `size` exceeds its length. Returns the name's length, 0 for a bad index.
uint32_t AudioCodec_GetInfo(uint8_t index, uint8_t& id, uint32_t& bitrate, wchar_t* name, uint32_t size);
bool AudioCodec_GetFormat(uint8_t id, int& sampleRate, int& bits, int& channels, uint32_t& pcmFrameBytes,
                          uint32_t& encodedFrameBytes, uint32_t& frameMs);

namespace WAUDIOFILTER {

class IAudioEncoder {
public:
    virtual ~IAudioEncoder() = default;
    virtual bool Open(const AudioCodecInfo& info) = 0;
    // Encodes exactly one frame.
    virtual bool Encode(AudioStreamPacket& packet) = 0;
    virtual void Close() = 0;
};

class IAudioDecoder {
public:
    virtual ~IAudioDecoder() = default;
    virtual bool Open(const AudioCodecInfo& info) = 0;
    // Decodes exactly one frame; `flag` is the bad-frame indication.
    virtual bool Decode(AudioStreamPacket& packet, int flag) = 0;
    virtual void Close() = 0;
};

}  // namespace WAUDIOFILTER

// Opaque codec handles; a null handle yields false or no effect.
void* AudioEnc_Create(uint8_t id, int sampleRate, int bits, int channels);
bool AudioEnc_Encode(void* handle, AudioStreamPacket& packet);
void AudioEnc_Close(void* handle);
void* AudioDec_Create(uint8_t id);
bool AudioDec_Decode(void* handle, AudioStreamPacket& packet, int flag);
void AudioDec_Close(void* handle);
