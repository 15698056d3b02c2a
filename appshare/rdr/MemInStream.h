// An in-stream over a block of memory that the caller keeps alive. Reading
// past the block throws, so a reader handed exactly one unit's bytes can
// never read into the next unit. Used by the message reader for every unit
// it decodes and by tests.
#pragma once

#include "appshare/rdr/InStream.h"

namespace rdr {

class MemInStream : public InStream {
public:
    // `overrunText` is the exception text for a read past the end; it must
    // outlive the stream (a literal).
    MemInStream(const void* data, int length, const char* overrunText = "End of stream");
    MemInStream() : MemInStream(nullptr, 0) {}

    // Points the stream at another block, from its start.
    void reset(const void* data, int length);

    int pos() override { return static_cast<int>(ptr - m_start); }

private:
    int overrun(int itemSize, int nItems, bool wait) override;

    const U8* m_start;
    const char* m_overrunText;
};

}  // namespace rdr
