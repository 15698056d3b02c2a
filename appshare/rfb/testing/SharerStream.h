// Test support: the sharer side writing into memory. A stream that keeps
// each flush as one message (as the session out-stream sends one VncData
// message per flush), a writer over it with ServerInit, and test pictures
// drawn in any pixel format. For tests and benchmarks only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/PixelBuffer.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/SMsgWriter.h"

namespace vnctest {

class MessageRecorder : public rdr::MemOutStream {
public:
    MessageRecorder() : rdr::MemOutStream(65536) {}
    void flush() override {
        messages.emplace_back(data(), data() + length());
        clear();
    }
    std::vector<std::vector<uint8_t>> messages;
};

// A sharer of one picture: ServerInit, then updates through the writer.
class SharerStream {
public:
    SharerStream(const rfb::PixelFormat& pf, int w, int h) : picture(pf, w, h), writer(&cp, &out) {
        cp.setPF(pf);
        cp.width = w;
        cp.height = h;
    }
    void writeServerInit(const char* name = "test") {
        out.writeU16(static_cast<rdr::U16>(cp.width));
        out.writeU16(static_cast<rdr::U16>(cp.height));
        cp.pf().write(&out);
        out.writeU32(static_cast<rdr::U32>(strlen(name)));
        out.writeBytes(name, static_cast<int>(strlen(name)));
        out.flush();
    }
    // One update of `area` (the whole picture by default) in `encoding`.
    void writeUpdate(unsigned int encoding, rfb::Rect area = rfb::Rect()) {
        if (area.is_empty()) area = picture.getRect();
        writer.writeFramebufferUpdateStart(0xFFFF);
        rfb::Rect actual;
        writer.writeRect(area, encoding, &picture, &actual);
        writer.writeFramebufferUpdateEnd();
    }
    std::vector<uint8_t> allBytes() const {
        std::vector<uint8_t> all;
        for (const auto& m : out.messages) all.insert(all.end(), m.begin(), m.end());
        return all;
    }

    rfb::ConnParams cp;
    rfb::ManagedPixelBuffer picture;
    MessageRecorder out;
    rfb::SMsgWriterV3 writer;
};

// Pictures by number of colours: `colours` distinct values spread over the
// picture (0 means noise, every pixel its own colour; -1 a smooth
// gradient, which Tight sends as JPEG).
inline void drawPicture(rfb::ManagedPixelBuffer& pb, int colours, unsigned seed = 7) {
    const rfb::PixelFormat& pf = pb.getPF();
    std::mt19937 rng(seed);
    std::vector<rdr::U32> palette;
    auto randomPixel = [&]() {
        return pf.pixelFromRGB888(static_cast<rdr::U8>(rng()), static_cast<rdr::U8>(rng()),
                                  static_cast<rdr::U8>(rng()));
    };
    for (int i = 0; i < colours; i++) {
        rdr::U32 p;
        bool fresh;
        int tries = 0;
        do {
            p = randomPixel();
            fresh = true;
            for (rdr::U32 q : palette) fresh = fresh && q != p;
        } while (!fresh && ++tries < 1000);
        palette.push_back(p);
    }
    const int B = pf.bpp / 8;
    const bool swap = B > 1 && pf.bigEndian;
    for (int y = 0; y < pb.height(); y++) {
        for (int x = 0; x < pb.width(); x++) {
            rdr::U32 v;
            if (colours > 0) {
                // Blocks and stripes, so that runs, tiles and solid areas occur.
                int band = ((x / 7) + (y / 5) * 3 + ((x * y) % 11 == 0 ? 1 : 0)) % colours;
                v = palette[band];
            } else if (colours == 0) {
                v = randomPixel();
            } else {
                // Soft waves with a little grain, as a photograph has.
                auto wave = [&](double phase, double fx, double fy) {
                    double v =
                        128 + 90 * std::sin(x * fx + y * fy + phase) + static_cast<int>(rng() % 13) - 6;
                    return static_cast<rdr::U8>(std::clamp(v, 0.0, 255.0));
                };
                v = pf.pixelFromRGB888(wave(0, 0.071, 0.033), wave(2, 0.043, 0.061), wave(4, 0.029, 0.052));
            }
            rdr::U8 bytes[4];
            for (int k = 0; k < B; k++) {
                int shift = swap ? (B - 1 - k) * 8 : k * 8;
                bytes[k] = static_cast<rdr::U8>(v >> shift);
            }
            rfb::Rect one(x, y, x + 1, y + 1);
            pb.imageRect(one, bytes);
        }
    }
}

}  // namespace vnctest
