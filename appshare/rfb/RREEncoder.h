// The sharer side of RRE (2): a background and one-colour subrectangles
// found by a greedy search; rectangles that would not shrink go out as Raw.
// Created by the encoder registry for one writer; one thread at a time.
#pragma once

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/Encoder.h"

namespace rfb {

class RREEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    explicit RREEncoder(SMsgWriter* writer) : writer(writer), mos(1024) {}
    SMsgWriter* writer;
    rdr::MemOutStream mos;
};

// The greedy subrectangle search shared by RRE and Hextile over a w x h
// array (modified: covered pixels become bg). `emit` gets x, y, w, h and
// the colour; it answers false to stop the search, and the search then
// answers false.
template <class PIXEL, class Emit>
bool greedySubrects(PIXEL* data, int w, int h, PIXEL bg, Emit emit) {
    for (int y = 0; y < h; y++) {
        PIXEL* row = data + y * w;
        int x = 0;
        while (x < w) {
            if (row[x] == bg) {
                x++;
                continue;
            }
            const PIXEL c = row[x];
            int sw = 1;
            while (x + sw < w && row[x + sw] == c) sw++;
            int sh = 1;
            for (; y + sh < h; sh++) {
                const PIXEL* r2 = data + (y + sh) * w + x;
                bool all = true;
                for (int i = 0; i < sw; i++) {
                    if (r2[i] != c) {
                        all = false;
                        break;
                    }
                }
                if (!all) break;
            }
            int vh = sh;
            while (y + vh < h && data[(y + vh) * w + x] == c) vh++;
            if (vh != sh) {
                int vw = 1;
                for (; vw < sw; vw++) {
                    bool all = true;
                    for (int j = 0; j < vh; j++) {
                        if (data[(y + j) * w + x + vw] != c) {
                            all = false;
                            break;
                        }
                    }
                    if (!all) break;
                }
                if (sw * sh < vw * vh) {
                    sw = vw;
                    sh = vh;
                }
            }
            if (!emit(x, y, sw, sh, c)) return false;
            for (int j = 1; j < sh; j++) {
                PIXEL* r2 = data + (y + j) * w + x;
                for (int i = 0; i < sw; i++) r2[i] = bg;
            }
            x += sw;
        }
    }
    return true;
}

}  // namespace rfb
