/*
 * Supplies the video tests with scratch folders, shell commands, file access, synthetic pictures,
 * picture metrics, stream parsers and a console recorder. Failures come back as empty results,
 * false or -1 and not as exceptions, so a test has to check them itself. The H.264 helpers share
 * FindNals, which locates the units that NalTypes then labels and SplitAnnexB groups into
 * pictures. ConsoleCapture registers itself as the console sink for its lifetime and guards its
 * lines with a mutex.
 */
#include "AVCore/WImageFilter/tests/VideoTestUtil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "AVCore/WImageFilter/VideoConsole.h"

namespace videotest {

// mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy of the
// pattern. If it fails, m_path stays empty and the destructor removes nothing.
TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qv-video-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) m_path = buf.data();
}

TempDir::~TempDir() {
    if (!m_path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
}

bool HaveTool(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// Returns -1 when the shell cannot be started or does not exit normally. The output is read to its
// end before pclose, so a talkative command cannot block on a full pipe.
int RunCommand(const std::string& command, std::string* output) {
    std::string full = command + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    std::string out;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives the same empty result as an empty file.
Bytes ReadFile(const std::string& path) {
    Bytes data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t length) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, length, f) == length;
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts because buffered bytes may fail only when flushed.
    return fclose(f) == 0 && ok;
}

// Computes 10 * log10(255^2 / mse), so blocks that differ by 1 everywhere score about 48.1 dB.
// Equal blocks would divide by zero and get 99 instead; an empty block gives 0.
double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n == 0) return 0;
    double sse = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = static_cast<double>(a[i]) - b[i];
        sse += d * d;
    }
    if (sse == 0) return 99.0;
    double mse = sse / static_cast<double>(n);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

int MaxAbsDiff(const uint8_t* a, const uint8_t* b, size_t n) {
    int m = 0;
    for (size_t i = 0; i < n; ++i) m = std::max(m, std::abs(static_cast<int>(a[i]) - b[i]));
    return m;
}

double MeanAbsDiff(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n == 0) return 0;
    double s = 0;
    for (size_t i = 0; i < n; ++i) s += std::abs(static_cast<int>(a[i]) - b[i]);
    return s / static_cast<double>(n);
}

tagBITMAPINFOHEADER I420(int width, int height, uint32_t compression) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = width;
    f.biHeight = height;
    f.biPlanes = 3;
    f.biBitCount = 12;
    f.biCompression = compression;
    f.biSizeImage = static_cast<uint32_t>(width * height * 3 / 2);
    return f;
}

// Width and height should be even, and neither may be smaller than the square's side, or the
// square is written outside its rows.
Bytes MakeMovingI420(int width, int height, int frameIndex) {
    Bytes pic(static_cast<size_t>(width) * height * 3 / 2);
    uint8_t* y = pic.data();
    uint8_t* u = y + width * height;
    uint8_t* v = u + width * height / 4;
    // The gradient stays within 16 to 215, so the square at 235 is brighter than any background
    // pixel.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            y[r * width + c] = static_cast<uint8_t>(16 + (c * 200 / width + r) % 200);
    // For 640x480 the side is 80, and frame 5 puts the square at x 20, y 15. The remainder wraps
    // the position before the square would leave the picture.
    int side = std::max(8, height / 6);
    int x0 = (frameIndex * 4) % std::max(1, width - side);
    int y0 = (frameIndex * 3) % std::max(1, height - side);
    for (int r = y0; r < y0 + side; ++r)
        for (int c = x0; c < x0 + side; ++c) y[r * width + c] = 235;
    for (int r = 0; r < height / 2; ++r)
        for (int c = 0; c < width / 2; ++c) {
            u[r * (width / 2) + c] = static_cast<uint8_t>(64 + (c * 128 / (width / 2)));
            v[r * (width / 2) + c] = static_cast<uint8_t>(64 + (r * 128 / (height / 2)));
        }
    return pic;
}

namespace {

struct Nal {
    size_t start;  // first byte after the start code
    size_t end;    // one past the last byte
};

// Finds the bytes between start codes. In 00 00 00 01 67 42 00 00 00 01 68 the units are [4, 6)
// and [10, 11). A start code with nothing behind it yields an empty entry, which callers must
// skip.
std::vector<Nal> FindNals(const Bytes& s) {
    std::vector<Nal> nals;
    size_t i = 0, n = s.size();
    auto startCodeAt = [&](size_t k) { return k + 2 < n && s[k] == 0 && s[k + 1] == 0 && s[k + 2] == 1; };
    while (i + 2 < n && !startCodeAt(i)) ++i;
    while (i + 2 < n) {
        size_t begin = i + 3;
        size_t j = begin;
        while (j + 2 < n && !startCodeAt(j)) ++j;
        size_t end = j + 2 < n ? j : n;
        // A zero before the next start code belongs to a four-byte start code.
        size_t trimmed = end;
        while (trimmed > begin && end != n && s[trimmed - 1] == 0) --trimmed;
        nals.push_back({begin, trimmed});
        i = j;
    }
    return nals;
}

}  // namespace

std::vector<int> NalTypes(const Bytes& stream) {
    std::vector<int> types;
    // The low five bits of the first byte are the type: 0x67 gives 7 and 0x65 gives 5.
    for (const Nal& nal : FindNals(stream))
        if (nal.end > nal.start) types.push_back(stream[nal.start] & 0x1F);
    return types;
}

// Types 9 7 8 5 9 1 give two units, cut before the second 9. Parameter sets stay with the slice
// that follows them, because a cut needs a slice already seen in the current unit.
std::vector<Bytes> SplitAnnexB(const Bytes& stream) {
    std::vector<Bytes> units;
    std::vector<Nal> nals = FindNals(stream);
    size_t unitStart = 0;
    bool haveSlice = false;
    for (const Nal& nal : nals) {
        if (nal.end <= nal.start) continue;
        int type = stream[nal.start] & 0x1F;
        size_t codeStart = nal.start - 3;
        // Moves the cut back over the extra zero of a four-byte start code, so that it goes with
        // the new unit.
        if (codeStart > 0 && stream[codeStart - 1] == 0) --codeStart;
        bool isSlice = type == 1 || type == 5;
        // first_mb_in_slice is Exp-Golomb coded right after the header byte, and its value 0 is a
        // single 1 bit, so testing the top bit is enough.
        bool firstSlice = isSlice && nal.start + 1 < nal.end && (stream[nal.start + 1] & 0x80);
        bool opensUnit = type == 9 || type == 7 || type == 8 || type == 6 || firstSlice;
        if (haveSlice && opensUnit) {
            units.emplace_back(stream.begin() + unitStart, stream.begin() + codeStart);
            unitStart = codeStart;
            haveSlice = false;
        }
        if (isSlice) haveSlice = true;
    }
    // Trailing units without a slice are dropped, since they hold no picture.
    if (unitStart < stream.size() && haveSlice) units.emplace_back(stream.begin() + unitStart, stream.end());
    return units;
}

std::vector<Bytes> ReadIvf(const Bytes& f) {
    std::vector<Bytes> frames;
    if (f.size() < 32 || memcmp(f.data(), "DKIF", 4) != 0) return frames;
    // The file header states its own length in little-endian order, so frames are found from that
    // field and not from a fixed 32.
    size_t headerLen = f[6] | (f[7] << 8);
    size_t pos = headerLen;
    while (pos + 12 <= f.size()) {
        uint32_t len =
            f[pos] | (f[pos + 1] << 8) | (f[pos + 2] << 16) | (static_cast<uint32_t>(f[pos + 3]) << 24);
        // Each frame has a 12-byte header, of which only the 4-byte length is used. With a 32-byte
        // file header and a first length of 100, the data spans 44 to 143. A frame cut off by the
        // end of the file is dropped.
        pos += 12;
        if (pos + len > f.size()) break;
        frames.emplace_back(f.begin() + pos, f.begin() + pos + len);
        pos += len;
    }
    return frames;
}

ConsoleCapture::ConsoleCapture() {
    WImageFilter::VideoConsoleSetSink(&ConsoleCapture::Sink, this);
}

ConsoleCapture::~ConsoleCapture() {
    // Clears the sink instead of restoring an earlier one, so captures should not be nested.
    WImageFilter::VideoConsoleSetSink(nullptr, nullptr);
}

void ConsoleCapture::Sink(int, const char* line, void* context) {
    auto* self = static_cast<ConsoleCapture*>(context);
    std::lock_guard<std::mutex> hold(self->m_lock);
    self->m_lines.emplace_back(line);
}

std::vector<std::string> ConsoleCapture::lines() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lines;
}

bool ConsoleCapture::contains(const std::string& text) const {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& l : m_lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void ConsoleCapture::clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_lines.clear();
}

}  // namespace videotest
