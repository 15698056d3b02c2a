/*
 * Flat function layer over the C++ audio classes. A handle is a CAudioGroup or CAudioProcesser
 * pointer passed as void*, so it must go back only to the function family that created it; the
 * casts cannot detect a mix-up. The calls check for a null handle and then forward to the object,
 * while the mixers and the encoder queries need no handle at all. The caller owns each handle and
 * ends it with the matching Destroy.
 */
#include "AVCore/waudiofilter/WAudioFilter.h"

#include <algorithm>
#include <new>

#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudiofilter/AudioGroup.h"
#include "AVCore/waudiofilter/AudioProcesser.h"

using WAUDIOFILTER::CAudioGroup;
using WAUDIOFILTER::CAudioProcesser;

void WAudio_Mix16_2(const short* a, const short* b, short* out, int samples) {
    if (!a || !b || !out) return;
    for (int i = 0; i < samples; ++i) {
        // The sum is formed in int, so 20000 + 20000 = 40000 is clamped to 32767 instead of
        // wrapping. The lower bound is -32767, so even -32768 + 0 comes out as -32767.
        out[i] =
            static_cast<short>(std::clamp(static_cast<int>(a[i]) + static_cast<int>(b[i]), -32767, 32767));
    }
}

void WAudio_Mix16(short* dst, const short* src, int samples) {
    // Mixing in place works because each output element is written only after both inputs at that
    // index have been read.
    WAudio_Mix16_2(dst, src, dst, samples);
}

void WAudio_Mix8(uint8_t* dst, const uint8_t* src, int count) {
    if (!dst || !src) return;
    for (int i = 0; i < count; ++i) {
        // The bytes are read as two's complement: 0x9C is -100, so 0x9C + 0x9C = -200, clamped to
        // -127 and stored as 0x81.
        const int sum = static_cast<int8_t>(dst[i]) + static_cast<int8_t>(src[i]);
        dst[i] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(sum, -127, 127)));
    }
}

namespace {
CAudioGroup* Group(void* handle) {
    return static_cast<CAudioGroup*>(handle);
}
CAudioProcesser* Chain(void* handle) {
    return static_cast<CAudioProcesser*>(handle);
}
}  // namespace

void* WAudio_SourceGroup_Create(const tWAVEFORMATEX& format) {
    auto* group = new (std::nothrow) CAudioGroup;
    if (!group) return nullptr;
    // A group that refuses the format is deleted here, so a non-null handle always stands for a
    // started group.
    if (!group->Start(format)) {
        delete group;
        return nullptr;
    }
    return group;
}

// Takes the handle by reference to null the caller's variable, which makes a second call harmless.
// Other copies of the handle are left dangling.
void WAudio_SourceGroup_Destroy(void*& handle) {
    if (!handle) return;
    Group(handle)->Close();
    delete Group(handle);
    handle = nullptr;
}

uint32_t WAudio_SourceGroup_AddSource(void* h) {
    // 0 doubles as the failure answer, so callers must not treat it as a source id.
    return h ? Group(h)->AddSource() : 0;
}
bool WAudio_SourceGroup_RemoveSource(void* h, uint32_t id) {
    return h && Group(h)->RemoveSource(id);
}
bool WAudio_SourceGroup_SourceIsExist(void* h, uint32_t id) {
    return h && Group(h)->SourceIsExist(id);
}
bool WAudio_SourceGroup_SetSyncTime(void* h, uint32_t id, IPlaySyncTime* clock) {
    return h && Group(h)->SetSyncTime(id, clock);
}
bool WAudio_SourceGroup_WriteSource(void* h, uint32_t id, const uint8_t* data, uint32_t len) {
    return h && Group(h)->WriteSource(id, data, len);
}
uint32_t WAudio_SourceGroup_ReadSource(void* h, uint32_t id, uint8_t* buf, uint32_t len) {
    return h ? Group(h)->ReadSource(id, buf, len) : 0;
}
uint32_t WAudio_SourceGroup_ReadData(void* h, uint8_t* buf, uint32_t len) {
    return h ? Group(h)->ReadData(buf, len) : 0;
}
void WAudio_SourceGroup_SetSourceVolume(void* h, uint32_t id, int volume) {
    if (h) Group(h)->SetSourceVolume(id, volume);
}
int WAudio_SourceGroup_GetSourceVolume(void* h, uint32_t id) {
    return h ? Group(h)->GetSourceVolume(id) : 0;
}
void WAudio_SourceGroup_EnableSourceCalEnergy(void* h, uint32_t id, bool enable) {
    if (h) Group(h)->EnableCalSourceEnergy(id, enable);
}
uint32_t WAudio_SourceGroup_GetSourceEnergy(void* h, uint32_t id) {
    return h ? Group(h)->GetSourceEnergy(id) : 0;
}
void WAudio_SourceGroup_EnableCalEnergy(void* h, bool enable) {
    if (h) Group(h)->EnableCalEnergy(enable);
}
uint32_t WAudio_SourceGroup_GetEnergy(void* h) {
    return h ? Group(h)->GetEnergy() : 0;
}

void* WAudio_Processer_Create(const tWAVEFORMATEX& input) {
    auto* chain = new (std::nothrow) CAudioProcesser;
    if (!chain) return nullptr;
    chain->Start(input);
    return chain;
}

// Nulls the caller's variable in the same way as WAudio_SourceGroup_Destroy; no other call may be
// using the chain at that time.
void WAudio_Processer_Destroy(void*& handle) {
    if (!handle) return;
    Chain(handle)->Close();
    delete Chain(handle);
    handle = nullptr;
}

bool WAudio_Processer_SetParam(void* h, int id, const void* value, int size) {
    return h && Chain(h)->SetParam(id, value, size);
}
bool WAudio_Processer_GetParam(void* h, int id, void* value, int size) {
    return h && Chain(h)->GetParam(id, value, size);
}
uint32_t WAudio_Processer_GetEnergy(void* h) {
    return h ? Chain(h)->GetEnergy() : 0;
}
bool WAudio_Processer_Process(void* h, AudioStreamPacket& packet) {
    return h && Chain(h)->Process(packet);
}
uint32_t WAudio_Processer_GetInputBlockSize(void* h) {
    return h ? Chain(h)->GetInputBlockSize() : 0;
}

uint8_t WAudio_GetEncoderCount() {
    return static_cast<uint8_t>(AudioCodec_GetCount());
}

uint32_t WAudio_GetEncoderInfo(uint8_t index, uint8_t& id, uint32_t& bitrate, wchar_t* name, uint32_t size) {
    return AudioCodec_GetInfo(index, id, bitrate, name, size);
}

// Fills the PCM format an encoder takes as input from its table row. For an unknown id it returns
// false and leaves both outputs untouched, so the caller must check the result before using them.
bool WAudio_GetEncoderParam(uint8_t id, tWAVEFORMATEX& format, uint32_t& pcmFrameBytes) {
    const AudioCodecInfo* row = AudioCodec_GetInfo(id);
    if (!row) return false;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<uint16_t>(row->nChannels);
    format.nSamplesPerSec = row->nSampleRate;
    // Multiplied out before the division by 8: 16000 Hz, one channel and 16 bits give 32000 bytes
    // per second.
    format.nAvgBytesPerSec = row->nSampleRate * row->nChannels * row->nBitsPerSample / 8;
    format.wBitsPerSample = static_cast<uint16_t>(row->nBitsPerSample);
    format.cbSize = 0;  // block align left as it was
    pcmFrameBytes = row->nPcmFrameBytes;
    return true;
}
