// An in-stream that inflates bytes taken from another in-stream: the zlib
// data of ZRLE rectangles, one continuous zlib stream across rectangles.
// Each rectangle attaches its source with the number of compressed bytes it
// may take (setUnderlying) and detaches with reset(). Viewer thread only.
#pragma once

#include <zlib.h>

#include "appshare/rdr/InStream.h"

namespace rdr {

class ZlibInStream : public InStream {
public:
    // 0 means 16,384 bytes. Throws "ZlibInStream: inflateInit failed".
    explicit ZlibInStream(int bufSize = 0);
    ~ZlibInStream() override;

    // Attaches the source of the next `bytesIn` compressed bytes and empties
    // the window.
    void setUnderlying(InStream* is, int bytesIn);
    // Empties the window and takes what is left of the compressed bytes off
    // the source, then detaches it. Inflating that rest may yield at most
    // kMaxTrailingOutput bytes: a sender's flush marker yields none, whereas
    // a rectangle padded with compressed data would let a few megabytes of
    // input cost gigabytes of work.
    void reset();

    int pos() override;

    static constexpr int kMaxTrailingOutput = 16384;

private:
    int overrun(int itemSize, int nItems, bool wait) override;
    // One inflate call into the window's free space; false when the source
    // has nothing (only without wait).
    bool decompress(bool wait);

    InStream* m_underlying = nullptr;
    int m_bufSize;
    int m_offset = 0;
    z_stream m_zs;
    int m_bytesIn = 0;
    U8* m_start;
};

}  // namespace rdr
