// Raw rectangles (encoding 0): width x height pixels in the connection's format, rows top to bottom, drawn in
// strips of whole rows. Made by the message reader on first use; viewer thread only.
#pragma once

#include "appshare/rfb/Decoder.h"

namespace rfb {

class RawDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~RawDecoder() override;
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit RawDecoder(CMsgReader* reader);
    CMsgReader* reader;
};

}  // namespace rfb
