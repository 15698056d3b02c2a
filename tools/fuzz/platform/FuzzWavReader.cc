// The WAV files the virtual microphone plays: read from a file as the
// device reads it. What is accepted is no more than the file holds, and
// written back and read again it gives the same samples.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/WavFile.h"
#include "platform/paths/Paths.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const std::string folder = platform::paths::documentsFolder();
    const std::string path = folder + "/input.wav";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::vector<int16_t> samples;
    std::string error;
    if (!platform::audio::ReadWav16kMono(path, samples, error)) {
        Require(!error.empty());
        return 0;
    }
    Require(samples.size() * 2 <= size);
    platform::audio::WavWriter writer;
    const std::string again = folder + "/again.wav";
    Require(writer.Open(again, error));
    writer.Write(samples.data(), samples.size());
    writer.Close();
    std::vector<int16_t> back;
    Require(platform::audio::ReadWav16kMono(again, back, error) && back == samples);
    return 0;
}
