// The audio packet: a 6-byte header followed by whole encoded frames of the
// codec's fixed size. All multi-byte fields are little-endian.
//
//   byte 0     codec id in bits 0 to 3 (ids 4 to 11), bits 4 to 7 zero
//   byte 1     duration in ms: frame duration (20) x number of frames
//   bytes 2-5  capture time stamp, ms of the sender's audio clock
//   bytes 6-   n x encoded frame size
#pragma once

#include <cstdint>

namespace WAUDIOFILTER {

constexpr uint32_t kAudioHeaderSize = 6;
// A reader needs the header and at least one byte of payload.
constexpr uint32_t kMinAudioPacketSize = kAudioHeaderSize + 1;

struct AudioPacketHeader {
    uint8_t codecId = 0;   // low 4 bits of byte 0
    uint8_t duration = 0;  // ms
    uint32_t timeStamp = 0;
};

void WriteAudioHeader(uint8_t* out, const AudioPacketHeader& header);
// False when the packet is shorter than kMinAudioPacketSize.
bool ReadAudioHeader(const uint8_t* data, uint32_t len, AudioPacketHeader& header);

enum class AudioPacketCheck { Ok, TooShort, UnknownCodec, PartialFrame, DurationMismatch };

// Checks a received packet against the codec table: the codec is known, the
// payload is whole frames, and the declared duration is exactly frames x the
// codec's frame duration. `frames` receives the frame count when Ok.
AudioPacketCheck CheckAudioPacket(const uint8_t* data, uint32_t len, uint32_t* frames = nullptr);
const char* AudioPacketCheckText(AudioPacketCheck check);

}  // namespace WAUDIOFILTER
