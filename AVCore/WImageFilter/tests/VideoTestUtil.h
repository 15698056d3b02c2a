// Helpers of the video tests: temporary folders, the ffmpeg/ffprobe command
// line tools, raw picture files, picture comparison and stream splitting.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "AVCore/WImageFilter/BitmapInfo.h"

namespace videotest {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the temporary directory, removed with everything in it
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// True when the program is on PATH.
bool HaveTool(const char* name);
// Runs a shell command through popen; returns its exit status and its output
// (standard output and standard error together).
int RunCommand(const std::string& command, std::string* output = nullptr);

Bytes ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const uint8_t* data, size_t length);
inline bool WriteFile(const std::string& path, const Bytes& data) {
    return WriteFile(path, data.data(), data.size());
}

// Peak signal-to-noise ratio of two equal-length 8-bit blocks (99 dB when equal).
double Psnr(const uint8_t* a, const uint8_t* b, size_t n);
int MaxAbsDiff(const uint8_t* a, const uint8_t* b, size_t n);
double MeanAbsDiff(const uint8_t* a, const uint8_t* b, size_t n);

// A tight planar 4:2:0 format of that size, I420 unless another FourCC is given.
tagBITMAPINFOHEADER I420(int width, int height, uint32_t compression = QV_FOURCC_I420);

// A moving test picture in tight I420: gradients plus a bright square that
// moves with the frame index, so that consecutive pictures differ.
Bytes MakeMovingI420(int width, int height, int frameIndex);

// Access units of an H.264 Annex B byte stream: a new unit starts at an access
// unit delimiter, a parameter set or SEI after a slice, or a slice whose
// first_mb_in_slice is 0 after a slice.
std::vector<Bytes> SplitAnnexB(const Bytes& stream);
// NAL unit types of an Annex B stream in order.
std::vector<int> NalTypes(const Bytes& stream);
// Frames of an IVF file (VP8).
std::vector<Bytes> ReadIvf(const Bytes& file);

// Collects the video libraries' console lines while it lives.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;
    void clear();

private:
    static void Sink(int level, const char* line, void* context);
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

}  // namespace videotest
