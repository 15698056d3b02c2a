// An out-stream that deflates what is written into another out-stream: the
// zlib data of ZRLE rectangles, one continuous zlib stream across
// rectangles, each flush a full flush. Sharer side; one thread at a time.
#pragma once

#include <zlib.h>

#include <vector>

#include "appshare/rdr/OutStream.h"

namespace rdr {

class ZlibOutStream : public OutStream {
public:
    // 0 means 16,384 bytes. A level zlib refuses throws "ZlibOutStream:
    // deflateInit failed".
    ZlibOutStream(OutStream* os = nullptr, int bufSize = 0, int compressLevel = Z_DEFAULT_COMPRESSION);
    // Flushes; a failure of that flush is swallowed.
    ~ZlibOutStream() override;

    void setUnderlying(OutStream* os) { underlying = os; }
    // Bytes compressed so far plus those waiting.
    int length() override;
    // Compresses what waits and ends with a full flush; nothing when
    // nothing waits.
    void flush() override;

private:
    int overrun(int itemSize, int nItems) override;
    // One deflate pass over the waiting bytes into the underlying stream.
    void deflateWaiting(int flushMode);

    OutStream* underlying;
    std::vector<U8> buffer;
    int offset = 0;
    z_stream zs{};
};

}  // namespace rdr
