// The update service's reply, as the client collects it from its socket,
// fed whole and in pieces (their sizes drawn from the input). A reply whose
// length field is its length must come to the same answer either way; one
// announced shorter is parsed with what came in the read that completed it,
// as the collector is meant to, so only its result's range is checked.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

#include "meetingcore/procedures/UpdateProtocol.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

struct Answer {
    bool complete = false;
    int result = -1;
    std::string minVersion = "none", newVersion = "none";
    std::list<std::string> urls;
    bool operator==(const Answer&) const = default;
};

Answer Collect(const uint8_t* data, size_t size, uint32_t pieces) {
    CUpdateReplyCollector collector;
    Answer a;
    size_t at = 0;
    while (at < size && !a.complete) {
        size_t n = size - at;
        if (pieces) {
            pieces = pieces * 1103515245u + 12345u;
            n = std::min<size_t>(n, 1 + (pieces >> 16) % 64);
        }
        a.complete =
            collector.Feed(data + at, n, "03.09.00.01", a.result, a.minVersion, a.newVersion, a.urls);
        at += n;
    }
    if (a.complete) Require(a.result >= UPDATE_RESULT_NONE && a.result <= UPDATE_RESULT_REQUIRED);
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const Answer whole = Collect(data, size, 0);
    const Answer pieces = Collect(data, size, static_cast<uint32_t>(size) | 1u);
    const bool framed =
        size >= 8 && (data[4] | data[5] << 8 | data[6] << 16 | static_cast<uint32_t>(data[7]) << 24) == size;
    if (framed) Require(whole == pieces);
    return 0;
}
