// The sharer side of ZRLE (16): 64 x 64 tiles coded as a solid colour,
// packed palette indices, palette or plain runs, or raw compact pixels,
// through one zlib stream for the encoder's life (each row of tiles ends
// with a full flush). A rectangle whose data would pass maxLen is cut after
// the last row of tiles that fits. Created by the encoder registry for one
// writer; one thread at a time.
#pragma once

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rdr/ZlibOutStream.h"
#include "appshare/rfb/Encoder.h"

namespace rfb {

class ZRLEEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    ~ZRLEEncoder() override;
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

    // The most zlib bytes one rectangle carries: its payload (these bytes
    // and their u32 length) must fit the viewer's reassembly buffer.
    static int maxLen;
    // A memory stream shared by all ZRLE encoders when set.
    static rdr::MemOutStream* sharedMos;

private:
    explicit ZRLEEncoder(SMsgWriter* writer);
    SMsgWriter* writer;
    rdr::ZlibOutStream zos;
    rdr::MemOutStream* mos;
};

}  // namespace rfb
