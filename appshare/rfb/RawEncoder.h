// The sharer side of Raw (0): the rectangle's pixels in the connection's
// format, rows top to bottom. Created by the encoder registry for one
// writer; one thread at a time.
#pragma once

#include "appshare/rfb/Encoder.h"

namespace rfb {

class RawEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    explicit RawEncoder(SMsgWriter* writer) : writer(writer) {}
    SMsgWriter* writer;
};

}  // namespace rfb
