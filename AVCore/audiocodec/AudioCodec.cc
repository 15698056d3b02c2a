/*
 * Holds the codec table and maps an id to its row, and from there to a codec object behind an
 * opaque handle. The create functions look up the row, choose the G.722.1 or AMR-WB class by id
 * and pass the row to Open, so a handle that is returned is ready for use. Encode and decode calls
 * forward to the object through its interface. A handle belongs to the caller until the matching
 * close function deletes it, and encoder and decoder handles must not be mixed.
 */
#include "AVCore/audiocodec/AudioCodec.h"

#include <cwchar>
#include <new>

#include "AVCore/audiocodec/AMRWBCodec.h"
#include "AVCore/audiocodec/G7221Fixed.h"

// clang-format off
const AudioCodecInfo g_AudioCodec[8] = {
    {4,  8000,  L"G7221,8 kbps",     16000, 16, 1, 640, 20, 20},
    {5,  12000, L"G7221,12 kbps",    16000, 16, 1, 640, 30, 20},
    {6,  24000, L"G7221,24 kbps",    16000, 16, 1, 640, 60, 20},
    {7,  32000, L"G7221,32 kbps",    16000, 16, 1, 640, 80, 20},
    {8,  6600,  L"amr-wb 6.6kbps",   16000, 16, 1, 640, 18, 20},
    {9,  12650, L"amr-wb 12.65kbps", 16000, 16, 1, 640, 33, 20},
    {10, 18250, L"amr-wb 18.25kbps", 16000, 16, 1, 640, 47, 20},
    {11, 23850, L"amr-wb 23.85kbps", 16000, 16, 1, 640, 61, 20},
};
// clang-format on

namespace {
constexpr uint32_t kCodecCount = sizeof(g_AudioCodec) / sizeof(g_AudioCodec[0]);

bool IsG7221(uint8_t id) {
    return id >= 4 && id <= 7;
}
}  // namespace

uint32_t AudioCodec_GetCount() {
    return kCodecCount;
}

uint32_t AudioCodec_CodecIDToIndex(uint8_t id) {
    for (uint32_t i = 0; i < kCodecCount; ++i) {
        // Ids are compared, not positions: id 8 is found at index 4.
        if (static_cast<uint8_t>(g_AudioCodec[i].nCodecID) == id) return i;
    }
    return AUDIOCODEC_BAD_INDEX;
}

const AudioCodecInfo* AudioCodec_GetInfo(uint8_t id) {
    const uint32_t index = AudioCodec_CodecIDToIndex(id);
    return index == AUDIOCODEC_BAD_INDEX ? nullptr : &g_AudioCodec[index];
}

uint32_t AudioCodec_GetInfo(uint8_t index, uint8_t& id, uint32_t& bitrate, wchar_t* name, uint32_t size) {
    // A bad index leaves id, bitrate and name untouched.
    if (index >= kCodecCount) return 0;
    const AudioCodecInfo& row = g_AudioCodec[index];
    id = static_cast<uint8_t>(row.nCodecID);
    bitrate = row.nBitrate;
    const size_t length = std::wcslen(row.szName);
    // The size counts wide characters and must leave room for the terminator: "G7221,8 kbps" has
    // 12, so 13 is the least that gets a copy. The length is returned either way, so a call with a
    // null name can be used to size the buffer.
    if (name && size > length) std::wcscpy(name, row.szName);
    return static_cast<uint32_t>(length);
}

bool AudioCodec_GetFormat(uint8_t id, int& sampleRate, int& bits, int& channels, uint32_t& pcmFrameBytes,
                          uint32_t& encodedFrameBytes, uint32_t& frameMs) {
    const AudioCodecInfo* row = AudioCodec_GetInfo(id);
    // For an unknown id none of the output arguments is written.
    if (!row) return false;
    sampleRate = static_cast<int>(row->nSampleRate);
    bits = static_cast<int>(row->nBitsPerSample);
    channels = static_cast<int>(row->nChannels);
    pcmFrameBytes = row->nPcmFrameBytes;
    encodedFrameBytes = row->nEncFrameBytes;
    frameMs = row->nFrameDuration;
    return true;
}

void* AudioEnc_Create(uint8_t id, int sampleRate, int bits, int channels) {
    const AudioCodecInfo* row = AudioCodec_GetInfo(id);
    if (!row) return nullptr;
    // A negative argument turns into a huge unsigned value here and so matches no row.
    if (static_cast<uint32_t>(sampleRate) != row->nSampleRate ||
        static_cast<uint32_t>(bits) != row->nBitsPerSample ||
        static_cast<uint32_t>(channels) != row->nChannels) {
        return nullptr;
    }
    WAUDIOFILTER::IAudioEncoder* encoder = nullptr;
    if (IsG7221(id)) {
        encoder = new (std::nothrow) WAUDIOFILTER::CG7221FixedEncoder;
    } else {
        // The row lookup has already refused ids outside 4 to 11, so this branch sees only 8 to
        // 11.
        encoder = new (std::nothrow) WAUDIOFILTER::CAMRWBEncoder;
    }
    if (!encoder) return nullptr;
    if (!encoder->Open(*row)) {
        delete encoder;
        return nullptr;
    }
    // The handle is an IAudioEncoder pointer, not one to the concrete class; the functions below
    // must cast back to exactly that type.
    return encoder;
}

bool AudioEnc_Encode(void* handle, AudioStreamPacket& packet) {
    if (!handle) return false;
    return static_cast<WAUDIOFILTER::IAudioEncoder*>(handle)->Encode(packet);
}

void AudioEnc_Close(void* handle) {
    if (!handle) return;
    auto* encoder = static_cast<WAUDIOFILTER::IAudioEncoder*>(handle);
    encoder->Close();
    // The destructor calls Close once more, which is harmless because the first call set the
    // instance to null.
    delete encoder;
}

void* AudioDec_Create(uint8_t id) {
    const AudioCodecInfo* row = AudioCodec_GetInfo(id);
    if (!row) return nullptr;
    WAUDIOFILTER::IAudioDecoder* decoder = nullptr;
    if (IsG7221(id)) {
        decoder = new (std::nothrow) WAUDIOFILTER::CG7221FixedDecoder;
    } else {
        decoder = new (std::nothrow) WAUDIOFILTER::CAMRWBDecoder;
    }
    if (!decoder) return nullptr;
    if (!decoder->Open(*row)) {
        // A codec that did not open is deleted here, so a non-null handle implies a successful
        // Open.
        delete decoder;
        return nullptr;
    }
    return decoder;
}

bool AudioDec_Decode(void* handle, AudioStreamPacket& packet, int flag) {
    if (!handle) return false;
    return static_cast<WAUDIOFILTER::IAudioDecoder*>(handle)->Decode(packet, flag);
}

void AudioDec_Close(void* handle) {
    if (!handle) return;
    auto* decoder = static_cast<WAUDIOFILTER::IAudioDecoder*>(handle);
    decoder->Close();
    delete decoder;
}
