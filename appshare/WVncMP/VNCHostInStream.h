// The viewer's RFB in-stream: the bytes of the reassembled VncData
// messages, read in place without a copy.
//
// A unit the reader could not finish at the end of one message (it said
// "not yet") carries over into the next one: before the message's memory
// goes away the owner calls KeepRest(), which copies the unread bytes into
// the stream's own buffer, and the next SetData appends to them. Reading
// past what has arrived with wait set logs and throws
// "CVNCHostInStream::overrun.". Viewer thread only (checked in SetData and
// KeepRest).
#pragma once

#include <cstdint>
#include <vector>

#include "appshare/rdr/InStream.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace VNCHOST {

class CVNCHostInStream : public rdr::InStream {
public:
    CVNCHostInStream() = default;

    // Makes the message the stream's content, after any bytes kept by
    // KeepRest. Without kept bytes the message is not copied and must stay
    // valid while it is read. Throws when unread bytes of an earlier
    // message were not kept, or when kept and new bytes together pass
    // kMaxPending.
    void SetData(const uint8_t* data, uint32_t length);
    // Copies the unread bytes into the stream's own buffer.
    void KeepRest();
    bool HasData() const { return ptr < end; }

    // Bytes read of the current content.
    int pos() override { return static_cast<int>(ptr - m_start); }
    uint32_t GetTotal() const { return m_total; }

    // Room for one unit that spans messages, plus one whole message.
    static constexpr uint32_t kMaxPending = 8 * 1024 * 1024;

private:
    int overrun(int itemSize, int nItems, bool wait) override;

    const uint8_t* m_start = nullptr;
    uint32_t m_total = 0;
    bool m_owned = false;
    std::vector<uint8_t> m_kept;
    ZARIVUVE::WThreadChecker m_thread;
};

}  // namespace VNCHOST
