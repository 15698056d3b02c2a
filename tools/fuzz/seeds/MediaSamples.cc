// qv-media-seeds: turns the media channels of a real run into the seeds of
// the targets that read received samples. Each stream file (written by
// cut_seeds.py) holds one channel's messages in the order they came, each
// after its u32 length (little-endian); their data and quality units go
// through a receiving quality client of each media type, as in a client,
// and what comes out is written:
//   AUDIO/packets-N   0, then a few audio packets in a row, each after its u16
//                     length
//   AUDIO/frames-N    1, a codec id, then the frames of one packet, each after
//                     a bad-frame flag of 0
//   VIDEO/samples-N   a few video samples in a row (a key frame first), each
//                     after its u16 length
// A run speaks one codec; the sound its speakers recorded (WAV files named
// with --wav) is coded with every codec of the table into the same two forms
// (AUDIO/codec-ID-packets, AUDIO/codec-ID-frames), so that each decoder has
// seeds of real sound.
//   qv-media-seeds AUDIO_DIR VIDEO_DIR [--wav FILE]... STREAM...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/avqostransfer/AVQosTransfer.h"
#include "AVCore/waudiofilter/AudioPacket.h"
#include "platform/audio/WavFile.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace AVQOS_TRANSFER;

class Collect : public IAVQosMsgCallback, public IAVQosSampleCallback {
public:
    void OnQosData(uint8_t*, uint32_t, uint32_t, uint32_t) override {}
    void OnDataUnit(int, uint8_t*, uint32_t, uint32_t, uint32_t) override {}
    void OnAudioSample(uint8_t* d, uint32_t len, uint32_t, uint32_t) override {
        if (WAUDIOFILTER::CheckAudioPacket(d, len) == WAUDIOFILTER::AudioPacketCheck::Ok)
            audio.emplace_back(d, d + len);
    }
    void OnVideoSample(uint8_t* d, uint32_t len, uint32_t, uint32_t) override {
        if (len > 7 && len <= 16384) video.emplace_back(d, d + len);
    }
    std::vector<Bytes> audio, video;
};

std::vector<Bytes> Messages(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Bytes> out;
    for (size_t at = 0; at + 4 <= all.size();) {
        const uint32_t n = all[at] | all[at + 1] << 8 | all[at + 2] << 16 | uint32_t(all[at + 3]) << 24;
        if (at + 4 + n > all.size()) break;
        out.emplace_back(all.begin() + at + 4, all.begin() + at + 4 + n);
        at += 4 + n;
    }
    return out;
}

bool Write(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

void Append16(Bytes& b, size_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Twelve 20-ms frames of the sound coded with each codec: as packets of four
// frames, and as frames for the decoder alone.
void CodeWithEveryCodec(const std::vector<int16_t>& pcm, const std::string& dir) {
    constexpr size_t kFrame = 320, kFrames = 12;
    if (pcm.size() < kFrame * kFrames) return;
    for (uint32_t row = 0; row < AudioCodec_GetCount(); ++row) {
        const uint8_t id = static_cast<uint8_t>(g_AudioCodec[row].nCodecID);
        void* enc = AudioEnc_Create(id, 16000, 16, 1);
        if (!enc) continue;
        std::vector<Bytes> coded;
        for (size_t f = 0; f < kFrames; ++f) {
            std::vector<int16_t> in(pcm.begin() + f * kFrame, pcm.begin() + (f + 1) * kFrame);
            Bytes out(1024);
            AudioStreamPacket p;
            p.pInput = reinterpret_cast<uint8_t*>(in.data());
            p.nInputLen = static_cast<uint32_t>(in.size() * 2);
            p.pOutput = out.data();
            p.nOutputSize = static_cast<uint32_t>(out.size());
            if (!AudioEnc_Encode(enc, p) || p.nOutputLen != g_AudioCodec[row].nEncFrameBytes) break;
            out.resize(p.nOutputLen);
            coded.push_back(out);
        }
        AudioEnc_Close(enc);
        if (coded.size() != kFrames) continue;
        Bytes packets = {0}, frames = {1, id};
        for (size_t first = 0; first < kFrames; first += 4) {
            Bytes packet(WAUDIOFILTER::kAudioHeaderSize);
            WAUDIOFILTER::AudioPacketHeader h;
            h.codecId = id;
            h.duration = 80;
            h.timeStamp = static_cast<uint32_t>(1000 + first * 20);
            WAUDIOFILTER::WriteAudioHeader(packet.data(), h);
            for (size_t f = first; f < first + 4; ++f)
                packet.insert(packet.end(), coded[f].begin(), coded[f].end());
            Append16(packets, packet.size());
            packets.insert(packets.end(), packet.begin(), packet.end());
        }
        for (const Bytes& c : coded) {
            frames.push_back(0);
            frames.insert(frames.end(), c.begin(), c.end());
        }
        Write(dir + "/codec-" + std::to_string(id) + "-packets", packets);
        Write(dir + "/codec-" + std::to_string(id) + "-frames", frames);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv-media-seeds AUDIO_DIR VIDEO_DIR [--wav FILE]... STREAM...\n");
        return 64;
    }
    AVQosInit(nullptr, 0);
    const std::string audioDir = argv[1], videoDir = argv[2];
    int audioSeeds = 0, videoSeeds = 0;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--wav" && i + 1 < argc) {
            std::vector<int16_t> pcm;
            std::string error;
            // A second in: the start of a recording is mostly silence.
            if (platform::audio::ReadWav16kMono(argv[++i], pcm, error) && pcm.size() > 16000) {
                pcm.erase(pcm.begin(), pcm.begin() + 16000);
                CodeWithEveryCodec(pcm, audioDir);
            }
            continue;
        }
        Collect got;
        IAVQosClientR* audio = AVQosCreateClientR(QOS_MEDIA_AUDIO, 0, 0);
        IAVQosClientR* video = AVQosCreateClientR(QOS_MEDIA_VIDEO, 0, 0);
        audio->SetCallback(&got, &got);
        video->SetCallback(&got, &got);
        for (Bytes& m : Messages(argv[i])) {
            if (m.size() < 2) continue;
            IAVQosClientR* both[] = {audio, video};
            for (IAVQosClientR* c : both) {
                Bytes unit(m.begin() + 1, m.end());
                if (m[0] == 5) c->WriteDataUnit(unit.data(), static_cast<uint32_t>(unit.size()));
                if (m[0] == 6) c->WriteQosData(unit.data(), static_cast<uint32_t>(unit.size()));
            }
        }
        AVQosDestroyClientR(audio);
        AVQosDestroyClientR(video);
        // A few packets in a row from the start and the middle, and the frames of two.
        for (size_t start : {size_t(0), got.audio.size() / 2}) {
            if (start + 4 > got.audio.size()) continue;
            Bytes run = {0};
            for (size_t k = start; k < start + 4; ++k) {
                run.push_back(static_cast<uint8_t>(got.audio[k].size()));
                run.push_back(static_cast<uint8_t>(got.audio[k].size() >> 8));
                run.insert(run.end(), got.audio[k].begin(), got.audio[k].end());
            }
            Write(audioDir + "/packets-" + std::to_string(audioSeeds), run);
            const Bytes& one = got.audio[start];
            const uint8_t id = static_cast<uint8_t>(one[0] & 0x0F);
            Bytes frames = {1, id};
            const uint32_t frame = AudioCodec_GetInfo(id)->nEncFrameBytes;
            for (size_t at = WAUDIOFILTER::kAudioHeaderSize; at + frame <= one.size(); at += frame) {
                frames.push_back(0);
                frames.insert(frames.end(), one.begin() + at, one.begin() + at + frame);
            }
            Write(audioDir + "/frames-" + std::to_string(audioSeeds), frames);
            ++audioSeeds;
        }
        // Three in a row from each key frame among the first and the middle.
        for (size_t from : {size_t(0), got.video.size() / 2}) {
            size_t k = from;
            while (k < got.video.size() && !(got.video[k][0] & 0x10)) ++k;
            if (k + 3 > got.video.size()) continue;
            Bytes run;
            for (size_t j = k; j < k + 3; ++j) {
                run.push_back(static_cast<uint8_t>(got.video[j].size()));
                run.push_back(static_cast<uint8_t>(got.video[j].size() >> 8));
                run.insert(run.end(), got.video[j].begin(), got.video[j].end());
            }
            Write(videoDir + "/samples-" + std::to_string(videoSeeds++), run);
        }
    }
    std::printf("qv-media-seeds: %d audio and %d video seeds\n", audioSeeds, videoSeeds);
    AVQosRelease();
    return 0;
}
