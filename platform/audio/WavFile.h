// Reading and writing 16 kHz mono 16-bit PCM WAV files for the virtual
// devices (a microphone that plays a file, a speaker that records to one).
//
// Any thread; a WavWriter belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::audio {

// Reads the samples of a RIFF/WAVE file of 16-bit PCM, mono, 16,000 Hz.
// Every chunk length is checked against the file; a file of another format,
// a cut file or one over 64 MiB of samples is refused with the reason.
bool ReadWav16kMono(const std::string& path, std::vector<int16_t>& samples, std::string& error);

// Writes a WAV file as samples come; the header's lengths are written when
// the file is closed (Close or destruction).
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, std::string& error);
    void Write(const int16_t* samples, size_t count);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

private:
    std::FILE* m_file = nullptr;
    uint64_t m_samples = 0;
};

}  // namespace platform::audio
