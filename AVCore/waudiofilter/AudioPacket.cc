/*
 * Writes and parses the 6-byte packet header byte by byte, independent of the host's byte order,
 * and checks a packet's length and duration against its codec's fixed frame size.
 */
#include "AVCore/waudiofilter/AudioPacket.h"

#include "AVCore/audiocodec/AudioCodec.h"

namespace WAUDIOFILTER {

// The caller provides at least 6 bytes at `out`. Time stamp 0x12345678 is stored as 78 56 34 12.
void WriteAudioHeader(uint8_t* out, const AudioPacketHeader& header) {
    out[0] = header.codecId & 0x0F;
    out[1] = header.duration;
    out[2] = static_cast<uint8_t>(header.timeStamp);
    out[3] = static_cast<uint8_t>(header.timeStamp >> 8);
    out[4] = static_cast<uint8_t>(header.timeStamp >> 16);
    out[5] = static_cast<uint8_t>(header.timeStamp >> 24);
}

bool ReadAudioHeader(const uint8_t* data, uint32_t len, AudioPacketHeader& header) {
    if (!data || len < kMinAudioPacketSize) return false;
    header.codecId = data[0] & 0x0F;
    header.duration = data[1];
    header.timeStamp = static_cast<uint32_t>(data[2]) | (static_cast<uint32_t>(data[3]) << 8) |
                       (static_cast<uint32_t>(data[4]) << 16) | (static_cast<uint32_t>(data[5]) << 24);
    return true;
}

AudioPacketCheck CheckAudioPacket(const uint8_t* data, uint32_t len, uint32_t* frames) {
    AudioPacketHeader header;
    if (!ReadAudioHeader(data, len, header)) return AudioPacketCheck::TooShort;
    const AudioCodecInfo* codec = AudioCodec_GetInfo(header.codecId);
    // A zero frame size is refused here because the payload is divided by it next.
    if (!codec || codec->nEncFrameBytes == 0) return AudioPacketCheck::UnknownCodec;
    const uint32_t payload = len - kAudioHeaderSize;
    if (payload % codec->nEncFrameBytes != 0) return AudioPacketCheck::PartialFrame;
    const uint32_t count = payload / codec->nEncFrameBytes;
    // Compared in 64 bits, not cut to the header's byte: 13 frames of 20 ms make 260, which no
    // duration byte can match. Three such frames need exactly 60.
    if (static_cast<uint64_t>(count) * codec->nFrameDuration != header.duration) {
        return AudioPacketCheck::DurationMismatch;
    }
    if (frames) *frames = count;
    return AudioPacketCheck::Ok;
}

const char* AudioPacketCheckText(AudioPacketCheck check) {
    switch (check) {
        case AudioPacketCheck::Ok:
            return "ok";
        case AudioPacketCheck::TooShort:
            return "too short";
        case AudioPacketCheck::UnknownCodec:
            return "unknown codec";
        case AudioPacketCheck::PartialFrame:
            return "payload not whole frames";
        case AudioPacketCheck::DurationMismatch:
            return "duration does not match frames";
    }
    // Reached only for a value outside the enum.
    return "?";
}

}  // namespace WAUDIOFILTER
