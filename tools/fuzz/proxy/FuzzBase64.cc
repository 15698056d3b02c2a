// CBase64 against the reference codec of RFC 4648 in RefBase64.h. Byte 0
// picks the output room (0: exactly what the input needs), the rest is fed
// both as text to decode and as bytes to encode, into exact-size buffers.
#include <cstring>

#include "framecore/proxy/CBase64.h"
#include "tools/fuzz/proxy/FuzzFeed.h"
#include "tools/fuzz/proxy/RefBase64.h"

using namespace proxyfuzz;
using WNET_NETWORK::CBase64;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    uint8_t roomPick = data[0];
    uint8_t const* body = data + 1;
    int n = static_cast<int>(size - 1);
    Exact text(static_cast<size_t>(n), body);

    // Decoding.
    std::vector<uint8_t> expect;
    bool valid = RefDecode(body, static_cast<size_t>(n), &expect);
    int room = roomPick ? roomPick - 1 : static_cast<int>(expect.size());
    Exact out(static_cast<size_t>(room));
    int got = CBase64::DecodeBase64(text.p, n, out.p, room);
    if (n == 0) {
        Check(got == 0);
    } else if (!valid || static_cast<int>(expect.size()) > room) {
        Check(got == -1);
    } else {
        Check(got == static_cast<int>(expect.size()));
        Check(std::memcmp(out.p, expect.data(), expect.size()) == 0);
    }

    // Encoding.
    std::string ref = RefEncode(body, static_cast<size_t>(n));
    Check(CBase64::GetEncodeLen(n) == static_cast<int>(ref.size()));
    int encRoom = roomPick ? roomPick * 16 - 1 : static_cast<int>(ref.size());
    Exact enc(static_cast<size_t>(encRoom));
    got = CBase64::EncodeBase64(text.p, n, enc.p, encRoom);
    if (n == 0) {
        Check(got == 0);
    } else if (static_cast<int>(ref.size()) > encRoom) {
        Check(got == -1);
    } else {
        Check(got == static_cast<int>(ref.size()));
        Check(std::memcmp(enc.p, ref.data(), ref.size()) == 0);
    }
    return 0;
}
