// Records shared by the audio codecs, the capture chain and the mixer.
#pragma once

#include <cstdint>

// PCM format record with the field order of the wave format header.
struct tWAVEFORMATEX {
    uint16_t wFormatTag = 0;  // 1 = PCM
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;

    bool operator==(const tWAVEFORMATEX&) const = default;
};

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// 16-bit mono PCM at `rate` samples per second.
constexpr tWAVEFORMATEX MonoPcm16(uint32_t rate) {
    tWAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = rate * 2;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    f.cbSize = 0;
    return f;
}

// In/out record of one codec call or one capture-chain pass: the caller sets
// the pointers and sizes, the callee reports what it used and produced.
struct AudioStreamPacket {
    uint8_t* pInput = nullptr;
    uint32_t nInputLen = 0;
    uint32_t nInputUsed = 0;  // out
    uint8_t* pOutput = nullptr;
    uint32_t nOutputSize = 0;  // capacity
    uint32_t nOutputLen = 0;   // out: bytes produced
};
