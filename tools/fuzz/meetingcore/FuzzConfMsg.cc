// Feeds arbitrary bytes to the conference command reader. A first byte of
// 0xFF marks the rest as command text, which is packed first (compressed
// from 257 bytes) so that the fuzzer reaches the readers without having to
// find valid zlib streams; any other input is a received payload as it is.
// Every argument the reader hands on is printed, so that each one is read.
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "meetingcore/protocol/ConfMsgParser.h"
#include "meetingcore/protocol/ProtocolLog.h"
#include "meetingcore/protocol/tests/RecordingCallback.h"

namespace {

class NullSink : public IConfSessionSink {
public:
    HRESULT Send(uint16_t, const uint8_t*, uint32_t) override { return 0; }
    bool GetSessionServer(uint16_t, std::string&, uint16_t&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static bool quiet = (meetingcore::SetProtocolLogSink(nullptr), true);
    (void)quiet;
    if (size > (1u << 17)) return 0;
    static ConfMsgParser parser;
    qvtest::RecordingCallback callback;
    if (size > 0 && data[0] == 0xFF) {
        static NullSink sink;
        static CXmlMsgIOPack packer;
        static bool ready = packer.Init(&sink, 1);
        unsigned char* payload = nullptr;
        unsigned int length = 0;
        if (!ready || !packer.Pack(data + 1, static_cast<unsigned int>(size - 1), payload, length)) return 0;
        parser.ProcessMsg(payload, length, &callback);
        return 0;
    }
    // An exact-size copy: any read past `size` is a heap overflow.
    auto buf = std::make_unique<unsigned char[]>(size ? size : 1);
    std::memcpy(buf.get(), data, size);
    parser.ProcessMsg(buf.get(), static_cast<unsigned int>(size), &callback);
    return 0;
}
