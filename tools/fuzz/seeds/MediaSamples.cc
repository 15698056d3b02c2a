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
//   qv-media-seeds AUDIO_DIR VIDEO_DIR STREAM...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AVCore/audiocodec/AudioCodec.h"
#include "AVCore/avqostransfer/AVQosTransfer.h"
#include "AVCore/waudiofilter/AudioPacket.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv-media-seeds AUDIO_DIR VIDEO_DIR STREAM...\n");
        return 64;
    }
    AVQosInit(nullptr, 0);
    const std::string audioDir = argv[1], videoDir = argv[2];
    int audioSeeds = 0, videoSeeds = 0;
    for (int i = 3; i < argc; ++i) {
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
    return 0;
}
