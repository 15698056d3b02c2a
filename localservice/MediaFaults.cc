/*
 * Turns the text of one media fault rule into a MediaFault by splitting it at the colons and
 * checking the number and range of its parts. The use limit and the rule's full text are left for
 * the caller to fill in.
 */
#include "localservice/MediaFaults.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace LOCALSERVICE {

namespace {

// strtoull turns "-1" into a huge value instead of failing, so a leading minus is tested apart;
// *end catches trailing text as in "5ms", and errno an overflow. `out` changes only on success.
bool Num(std::string const& t, uint32_t min, uint32_t max, uint32_t& out) {
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(t.c_str(), &end, 10);
    if (errno || *end || t[0] == '-' || v < min || v > max) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

std::optional<MediaFault> ParseMediaFault(std::string const& body, std::string& error) {
    std::vector<std::string> p;
    size_t start = 0;
    // Empty parts are kept: "loss:7:" gives three, and Num then rejects the empty last one. There
    // is at least one part, so p[0] exists even for an empty body.
    for (;;) {
        size_t pos = body.find(':', start);
        p.push_back(body.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    MediaFault f{};
    auto bad = [&](char const* usage) {
        error = std::string("expected ") + usage;
        return std::nullopt;
    };
    std::string const& what = p[0];
    if (what == "loss") {
        f.kind = MediaFault::Kind::kLoss;
        if (p.size() != 3 || !Num(p[1], 0, 0xFFFFFFFFu, f.user) || !Num(p[2], 0, 100, f.value))
            return bad("media:loss:USER:PCT");
    } else if (what == "burst") {
        f.kind = MediaFault::Kind::kBurst;
        // The part count is tested first, so the later operands never index past the end of p.
        if (p.size() != 4 || !Num(p[1], 0, 0xFFFFFFFFu, f.user) || !Num(p[2], 1, 100000, f.value) ||
            !Num(p[3], 1, 1000000, f.every) || f.value > f.every)
            return bad("media:burst:USER:LEN:EVERY with LEN at most EVERY");
    } else if (what == "dup" || what == "reorder") {
        f.kind = what == "dup" ? MediaFault::Kind::kDup : MediaFault::Kind::kReorder;
        if (p.size() != 2 || !Num(p[1], 0, 100, f.value)) return bad("media:dup|reorder:PCT");
    } else if (what == "delay") {
        f.kind = MediaFault::Kind::kDelay;
        if (p.size() != 2 || !Num(p[1], 1, 10000, f.value)) return bad("media:delay:MS (1 to 10000)");
    } else if (what == "refusechannel") {
        f.kind = MediaFault::Kind::kRefuseChannel;
        if (p.size() != 1) return bad("media:refusechannel");
    } else if (what == "bye") {
        f.kind = MediaFault::Kind::kBye;
        if (p.size() != 2 || !Num(p[1], 0, 600000, f.value)) return bad("media:bye:MS");
    } else if (what == "kill") {
        f.kind = MediaFault::Kind::kKill;
        if (p.size() != 3 || (p[1] != "send" && p[1] != "recv") || !Num(p[2], 0, 600000, f.value))
            return bad("media:kill:send|recv:MS");
        f.sendKind = p[1] == "send";
    } else {
        return bad("media:loss|burst|dup|reorder|delay|refusechannel|bye|kill");
    }
    return f;
}

}  // namespace LOCALSERVICE
