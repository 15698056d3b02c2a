// Feeds the sharing frame protocol received packets as a hostile relay
// would, with the viewer's receiving path behind it. Input: packets, each
// a 16-bit little-endian length and that many bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "appshare/WVncMP/VncMPMsgProcessor.h"
#include "appshare/WVncMP/testing/FakeVncSession.h"
#include "appshare/WVncMP/testing/ViewerPipeline.h"
#include "appshare/rdr/Exception.h"
#include "tools/fuzz/appshare/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvnc::QuietStart();
    static vnctest::FakeVncSession session;
    static vnctest::TestAllocator allocator;
    vnctest::ViewerPipeline pipeline;
    CVncMPMsgProcessor proc;
    if (!proc.Init(&session, &allocator, &pipeline, 1, 1 << 20)) return 0;
    size_t pos = 0;
    try {
        while (pos + 2 <= size) {
            size_t len = data[pos] | (data[pos + 1] << 8);
            pos += 2;
            if (len > size - pos) len = size - pos;
            std::vector<uint8_t> packet(data + pos, data + pos + len);
            pos += len;
            proc.ProcessMsg(packet.empty() ? nullptr : packet.data(), static_cast<uint32_t>(len));
        }
    } catch (const rdr::Exception&) {
    }
    session.sent.clear();
    return 0;
}
