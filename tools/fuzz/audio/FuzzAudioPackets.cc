// Received audio as a remote source takes it. The first byte picks the way
// in: 0, one or more packets (each after its u16 length, little-endian) into
// a source, which checks each against the codec table, queues it and
// decodes it as it is played; 1, a codec id and then frames, each of that
// codec's size, straight into its decoder, the next byte of each frame its
// bad-frame flag.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/waudiofilter/AudioSource.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WFlexBuffer.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

void Packets(const uint8_t* data, size_t size) {
    ZARIVUVE::WElementAllocator<ZARIVUVE::WFlexBuffer> buffers{8};
    WAUDIOFILTER::AudioSource source;
    Require(source.Start(MonoPcm16(16000), &buffers));
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = data[at] | data[at + 1] << 8;
        at += 2;
        if (n > size - at) break;
        std::vector<uint8_t> packet(data + at, data + at + n);
        at += n;
        source.Write(packet.data(), static_cast<uint32_t>(packet.size()));
    }
    // Played out: 20 ms a read, for as long as the queue could last.
    std::vector<uint8_t> pcm(640);
    for (int i = 0; i < 400 && source.QueuedPackets() > 0; ++i)
        Require(source.Read(pcm.data(), static_cast<uint32_t>(pcm.size())) == pcm.size());
    source.Stop();
}

void Frames(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const AudioCodecInfo* info = AudioCodec_GetInfo(data[0]);
    void* decoder = AudioDec_Create(data[0]);
    Require(info || !decoder);
    if (!decoder) return;
    const uint32_t frame = info->nEncFrameBytes;
    std::vector<uint8_t> pcm(info->nPcmFrameBytes + 64);
    for (size_t at = 1; at + frame + 1 <= size; at += frame + 1) {
        std::vector<uint8_t> coded(data + at + 1, data + at + 1 + frame);
        AudioStreamPacket p;
        p.pInput = coded.data();
        p.nInputLen = frame;
        p.pOutput = pcm.data();
        p.nOutputSize = static_cast<uint32_t>(pcm.size());
        if (AudioDec_Decode(decoder, p, data[at] & 1)) Require(p.nOutputLen <= pcm.size());
    }
    AudioDec_Close(decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    if (data[0] == 0) Packets(data + 1, size - 1);
    if (data[0] == 1) Frames(data + 1, size - 1);
    return 0;
}
