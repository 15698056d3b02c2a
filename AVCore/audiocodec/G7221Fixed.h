// G.722.1 glue over the codec routines of platform/g7221, and the encoder and
// decoder classes of codec ids 4 to 7. One frame is 320 samples (640 bytes)
// of 16 kHz PCM; a coded frame is bit rate / 50 bits, carried as 16-bit words
// stored little-endian.
#pragma once

#include <cstdint>

#include "AVCore/audiocodec/AudioCodec.h"

void G7221Fixed_init();
// A zeroed encoder state for that bit rate; null for a rate the codec does not
// code (frames of 160 to 640 bits).
void* G7221Fixed_CreateEncoder(int bitrate);
// Encodes one frame of exactly 640 bytes into bit rate / 400 bytes at `out`;
// returns those bytes, 0 for a null state or any other input size.
int G7221Fixed_Encode(void* state, const short* pcm, int bytes, void* out);
void G7221Fixed_DestroyEncoder(void* state);
void* G7221Fixed_CreateDecoder(int bitrate);
// Decodes one frame of exactly bit rate / 400 bytes into 640 bytes at `out`;
// returns 640, 0 for a null state or any other input size.
int G7221Fixed_Decode(void* state, const uint16_t* in, int bytes, uint8_t* out);
void G7221Fixed_DestroyDecoder(void* state);

namespace WAUDIOFILTER {

class CG7221FixedEncoder : public IAudioEncoder {
public:
    ~CG7221FixedEncoder() override;
    bool Open(const AudioCodecInfo& info) override;
    bool Encode(AudioStreamPacket& packet) override;
    void Close() override;

private:
    void* m_pState = nullptr;
    uint32_t m_nEncBytes = 0;
};

class CG7221FixedDecoder : public IAudioDecoder {
public:
    ~CG7221FixedDecoder() override;
    bool Open(const AudioCodecInfo& info) override;
    bool Decode(AudioStreamPacket& packet, int flag) override;
    void Close() override;

private:
    void* m_pState = nullptr;
};

}  // namespace WAUDIOFILTER
