// Feeds packets to the decoder plug-in as a hostile sender would.
// Input: byte 0 picks the codec (low 2 bits) and the output format (bits 2-3),
// byte 1 the opened size; then packets, each a 16-bit little-endian length
// and that many bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/ffmpeg_dec/FFDecDecoder.h"

namespace {

void Quiet(int, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        WImageFilter::VideoConsoleSetSink(&Quiet, nullptr);
        return true;
    }();
    (void)quiet;
    if (size < 2) return 0;
    static const int kCodecs[4] = {3, 6, 2, 4};
    struct Output {
        uint32_t compression;
        int bits;
    };
    static const Output kOutputs[4] = {
        {QV_FOURCC_I420, 12}, {QV_FOURCC_YV12, 12}, {0, 32}, {QV_FOURCC_RGB5, 16}};
    static const int kSizes[4][2] = {{176, 144}, {64, 48}, {320, 240}, {16, 16}};
    const Output& out = kOutputs[(data[0] >> 2) & 3];
    const int* wh = kSizes[data[1] & 3];
    tagBITMAPINFOHEADER fmt{};
    fmt.biSize = 40;
    fmt.biWidth = wh[0];
    fmt.biHeight = wh[1];
    fmt.biPlanes = 1;
    fmt.biBitCount = static_cast<uint16_t>(out.bits);
    fmt.biCompression = out.compression;
    fmt.biSizeImage = static_cast<uint32_t>(wh[0] * wh[1] * out.bits / 8);
    void* dec = _DllDecOpen2_FFMPEGDEC(&fmt, kCodecs[data[0] & 3]);
    if (!dec) return 0;
    // Exactly the picture's size, so that any write past it is caught.
    std::vector<uint8_t> picture(fmt.biSizeImage);
    size_t pos = 2;
    while (pos + 2 <= size) {
        size_t len = data[pos] | (data[pos + 1] << 8);
        pos += 2;
        if (len > size - pos) len = size - pos;
        // A block of exactly the packet's size: reads past it are caught too.
        std::vector<uint8_t> packet(data + pos, data + pos + len);
        Video_Code_Frame f{packet.empty() ? nullptr : packet.data(), static_cast<uint32_t>(len),
                           picture.data(), static_cast<uint32_t>(picture.size()), 0};
        _DllDecode_FFMPEGDEC(dec, &f);
        pos += len;
    }
    _DllDecClose_FFMPEGDEC(dec);
    return 0;
}
