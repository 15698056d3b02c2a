// Feeds one decoder (QV_FUZZ_ENCODING) rectangles as a hostile sharer would,
// all through one decoder so that zlib streams run on across rectangles.
// Input: byte 0 picks the pixel format, bytes 1-2 the desktop size (each
// 1-256); then rectangles, each a position and size byte (x, y, w, h, in
// units of 1) and a 16-bit little-endian payload length with the payload.
// Every payload is a block of exactly its size, so reads past it are caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "tools/fuzz/appshare/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvnc::QuietStart();
    if (size < 3) return 0;
    const rfb::PixelFormat& pf = fuzzvnc::kFormats[data[0] & 7];
    const int w = 1 + data[1], h = 1 + data[2];
    fuzzvnc::CheckingHandler handler(pf, w, h);
    rfbtest::PayloadReader reader(&handler);
    size_t pos = 3;
    while (pos + 6 <= size) {
        int x = data[pos] % w, y = data[pos + 1] % h;
        int rw = data[pos + 2] % (w - x + 1), rh = data[pos + 3] % (h - y + 1);
        size_t len = data[pos + 4] | (data[pos + 5] << 8);
        pos += 6;
        if (len > size - pos) len = size - pos;
        std::vector<uint8_t> payload(data + pos, data + pos + len);
        pos += len;
        handler.current = rfb::Rect(x, y, x + rw, y + rh);
        try {
            reader.decode(QV_FUZZ_ENCODING, handler.current, payload);
        } catch (const rdr::Exception&) {
            // The connection would end here; a new one starts afresh.
            return 0;
        }
    }
    return 0;
}
