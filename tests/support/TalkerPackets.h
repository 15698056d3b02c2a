// One second of audio packets (25 of 40 ms, two codec frames each, headers
// left for the caller to stamp) for each of several remote talkers, for the
// audio benchmarks' receive paths.
#pragma once

#include <cstdint>
#include <vector>

#include "AVCore/audiocodec/AudioCodec.h"
#include "tests/support/AudioSignals.h"

namespace audiotest {

using TalkerPacketList = std::vector<std::vector<std::vector<uint8_t>>>;  // [talker][packet][byte]

inline TalkerPacketList TalkerPackets(uint8_t codec, int talkers) {
    const AudioCodecInfo* row = AudioCodec_GetInfo(codec);
    TalkerPacketList packets(talkers);
    for (int s = 0; s < talkers; ++s) {
        const Samples talk = SpeechLike(16000, 10000, 20 + s);
        void* enc = AudioEnc_Create(codec, 16000, 16, 1);
        for (int b = 0; b < 25; ++b) {
            std::vector<uint8_t> p(6 + 2 * row->nEncFrameBytes);
            for (int f = 0; f < 2; ++f) {
                AudioStreamPacket sp{
                    reinterpret_cast<uint8_t*>(const_cast<int16_t*>(&talk[(b * 2 + f) * 320])),
                    640,
                    0,
                    p.data() + 6 + f * row->nEncFrameBytes,
                    row->nEncFrameBytes,
                    0};
                AudioEnc_Encode(enc, sp);
            }
            packets[s].push_back(std::move(p));
        }
        AudioEnc_Close(enc);
    }
    return packets;
}

}  // namespace audiotest
