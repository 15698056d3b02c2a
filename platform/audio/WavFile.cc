/*
 * Reads a WAV file whole into memory and writes one piece by piece, both as 16-bit mono PCM at
 * kSampleRate. The reader walks the RIFF chunks in file order, needs the format before the data,
 * and returns at the first data chunk. The writer keeps one open file and a running sample count:
 * Open reserves room for the header, Write appends samples, and Close goes back to fill in the
 * sizes. Until Close has run, the header on disk is all zeros. Nothing here locks, so threads
 * sharing a writer must serialize their calls.
 */
#include "platform/audio/WavFile.h"

#include <cstring>

#include "platform/audio/AudioLayer.h"

namespace platform::audio {

namespace {

// 64 MiB, or 33554432 samples, about 35 minutes at 16 kHz. It is checked before the buffer is
// allocated, so a bogus length in the file cannot ask for gigabytes.
constexpr uint64_t kMaxSampleBytes = 64ull << 20;

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
    // bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Closes the file on every return path of the reader; a null handle is allowed.
struct FileCloser {
    std::FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

}  // namespace

bool ReadWav16kMono(const std::string& path, std::vector<int16_t>& samples, std::string& error) {
    // Samples are filled only after the whole data chunk was read, so every failure leaves them
    // empty.
    samples.clear();
    FileCloser file{std::fopen(path.c_str(), "rb")};
    if (!file.f) {
        error = "cannot open " + path;
        return false;
    }
    uint8_t riff[12];
    if (std::fread(riff, 1, sizeof riff, file.f) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (;;) {
        uint8_t head[8];
        if (std::fread(head, 1, sizeof head, file.f) != sizeof head) {
            error = "no data chunk";
            return false;
        }
        const uint32_t len = Le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (len < 16 || len > 64) {
                error = "bad format chunk";
                return false;
            }
            uint8_t fmt[64];
            if (std::fread(fmt, 1, len, file.f) != len) {
                error = "cut format chunk";
                return false;
            }
            // Chunks are padded to an even length: a format of 17 bytes is followed by one more
            // byte, which must be consumed before the next chunk header.
            if (len % 2 && std::fgetc(file.f) == EOF) {
                error = "cut format chunk";
                return false;
            }
            const uint16_t tag = Le16(fmt), channels = Le16(fmt + 2), bits = Le16(fmt + 14);
            const uint32_t rate = Le32(fmt + 4);
            if (tag != 1 || channels != 1 || bits != 16 || rate != kSampleRate) {
                error = "not 16-bit mono PCM at 16000 Hz";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data before format";
                return false;
            }
            if (len > kMaxSampleBytes) {
                error = "data chunk too large";
                return false;
            }
            std::vector<uint8_t> bytes(len);
            const size_t got = std::fread(bytes.data(), 1, len, file.f);
            if (got != len) {
                error = "cut data chunk";
                return false;
            }
            // An odd last byte is dropped: 5 bytes give 2 samples.
            samples.resize(len / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(Le16(bytes.data() + 2 * i));
            return true;
        } else {
            // Skip an unknown chunk (padded to an even length).
            if (std::fseek(file.f, static_cast<long>(len) + (len % 2), SEEK_CUR) != 0) {
                error = "cut chunk";
                return false;
            }
        }
    }
}

WavWriter::~WavWriter() {
    Close();
}

bool WavWriter::Open(const std::string& path, std::string& error) {
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) {
        error = "cannot create " + path;
        return false;
    }
    m_samples = 0;
    uint8_t header[44] = {};
    std::fwrite(header, 1, sizeof header, m_file);  // rewritten by Close
    return true;
}

void WavWriter::Write(const int16_t* samples, size_t count) {
    if (!m_file || !samples) return;
    uint8_t bytes[2 * kFrameSamples];
    while (count > 0) {
        const size_t n = count < kFrameSamples ? count : kFrameSamples;
        // Bytes are stored low first whatever the host's order: -2 becomes FE FF.
        for (size_t i = 0; i < n; ++i) PutLe16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
        std::fwrite(bytes, 2, n, m_file);
        samples += n;
        count -= n;
        m_samples += n;
    }
}

void WavWriter::Close() {
    // Makes a repeated call harmless, which Open and the destructor rely on.
    if (!m_file) return;
    const uint64_t dataBytes64 = m_samples * 2;
    const uint32_t dataBytes = dataBytes64 > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(dataBytes64);
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 16000 samples are 32000 data bytes, so 32036
    // is stored.
    PutLe32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe32(h + 16, 16);
    PutLe16(h + 20, 1);
    PutLe16(h + 22, 1);
    PutLe32(h + 24, kSampleRate);
    PutLe32(h + 28, kSampleRate * 2);
    PutLe16(h + 32, 2);
    PutLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, dataBytes);
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, m_file);
    std::fclose(m_file);
    m_file = nullptr;
}

}  // namespace platform::audio
