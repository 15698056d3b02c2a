// An out-stream into a growing block of memory: what was written stays
// readable through data() until clear(). For writers whose output is
// collected before it is sent, and for tests.
#pragma once

#include <vector>

#include "appshare/rdr/OutStream.h"

namespace rdr {

class MemOutStream : public OutStream {
public:
    explicit MemOutStream(int initialSize = 1024);

    const U8* data() const { return m_buffer.data(); }
    int length() override { return static_cast<int>(ptr - m_buffer.data()); }
    void clear() { ptr = m_buffer.data(); }

private:
    int overrun(int itemSize, int nItems) override;

    std::vector<U8> m_buffer;
};

}  // namespace rdr
