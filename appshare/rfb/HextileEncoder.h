// The sharer side of Hextile (5): 16 x 16 tiles, each a background, an
// optional foreground and subrectangles, or raw pixels when that is
// smaller. Created by the encoder registry for one writer; one thread at a
// time.
#pragma once

#include "appshare/rfb/Encoder.h"

namespace rfb {

class HextileEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    explicit HextileEncoder(SMsgWriter* writer) : writer(writer) {}
    SMsgWriter* writer;
};

}  // namespace rfb
