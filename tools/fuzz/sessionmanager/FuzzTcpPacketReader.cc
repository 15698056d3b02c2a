// Feeds the TCP packet reader a stream cut into chunks that the input also
// chooses, and checks what it hands out: every packet whole, of the size
// its header names, addressed to the reading session, of a known type and
// version, and the bytes exactly those of the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/TcpPacketReader.h"

namespace {

constexpr uint16_t kReader = 0x0042;

class Check : public WSESSION::ITcpPacketCallback {
public:
    bool OnTcpPacket(uint16_t dst, WNET_EVENT*, IWBuffer* packet, uint64_t reader) override {
        uint8_t* p = nullptr;
        uint32_t len = 0;
        packet->GetBuffer(&p);
        packet->GetLength(&len);
        WSESSION::SessionPacketHead head;
        if (!WSESSION::SessionPacketHead::Read(p, len, head)) std::abort();
        if (head.wPacketSize != len || dst != kReader || reader != kReader || head.wDstSessionID != kReader ||
            head.bVersion != SESSION_PACKET_VERSION || head.bPacketType >= SESSION_PACKET_TYPE_COUNT ||
            len < 5)
            std::abort();
        out.insert(out.end(), p, p + len);
        // Refuse now and then, as a session does for a packet it cannot take.
        return (len & 0x3F) != 0x3F;
    }
    std::vector<uint8_t> out;
};

CMemoryAllocator* Allocator() {
    static CMemoryAllocator* alloc = [] {
        auto* a = new CMemoryAllocator(nullptr, nullptr);
        a->NonDelegatingAddRef();
        a->Init2(128, 0x400000, 10);
        return a;
    }();
    return alloc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte seeds the chunk sizes; the rest is the stream.
    uint32_t seed = data[0] | 1u;
    const uint8_t* stream = data + 1;
    const size_t len = size - 1;
    Check check;
    WSESSION::CTcpPacketReader reader;
    reader.Init(Allocator(), &check);
    size_t pos = 0;
    bool ok = true;
    while (pos < len && ok) {
        seed = seed * 1103515245u + 12345u;
        size_t n = 1 + (seed >> 16) % 97;
        if (n > len - pos) n = len - pos;
        ok = reader.ProcessData(300, stream + pos, static_cast<uint32_t>(n), nullptr, kReader);
        pos += n;
    }
    // Whatever came out is a prefix of the stream, byte for byte.
    if (check.out.size() > len) std::abort();
    if (!check.out.empty() && std::memcmp(check.out.data(), stream, check.out.size()) != 0) std::abort();
    if (ok && check.out.size() + reader.GetPendingBytes() != len) std::abort();
    return 0;
}
