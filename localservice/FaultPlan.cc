/*
 * Turns fault texts into rules and hands them out when their occasion comes. Add cuts off the @
 * count, splits the rest at colons and lets the parser found in kSyntax check the arguments and
 * fill the rule; only a rule that parses enters the list. Take, Peek and TakeOmissions then match
 * rules by kind and command in the order they were added, skipping those whose count is used up.
 * Parsing works on local data, and the lock covers just the shared list.
 */
#include "localservice/FaultPlan.h"

#include <cerrno>
#include <cstdlib>

#include "framecore/zarivuve/WMutex.h"
#include "localservice/MediaFaults.h"

namespace LOCALSERVICE {

namespace {

bool Number(std::string const& text, int64_t min, int64_t max, int64_t& out) {
    // strtoll reads an empty text as 0 with the end pointer on the terminator, so it would pass
    // the checks below.
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // A tail such as the x in 12x leaves end short of the terminator; out stays untouched on
    // failure.
    if (errno || *end || v < min || v > max) return false;
    out = v;
    return true;
}

std::vector<std::string> Split(std::string const& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are kept: a::b gives a, an empty part and b, and an empty text gives one empty
    // part, so parts[0] exists.
    for (;;) {
        size_t pos = text.find(sep, start);
        parts.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return parts;
}

using Parts = std::vector<std::string>;

// Sets the rule's command from part i; false when it is missing or not in 0..max.
bool Command(Parts const& parts, size_t i, int64_t max, FaultRule& rule) {
    int64_t n = 0;
    if (parts.size() <= i || !Number(parts[i], 0, max, n)) return false;
    rule.command = static_cast<uint32_t>(n);
    return true;
}

// Each reads the parts of one kind of rule into `rule` (its kind already
// set) and answers why they do not parse, or nothing.
std::string ParseRefuse(std::string const&, Parts const& parts, FaultRule& rule) {
    if (parts.size() > 2) return "expected refuse[:APPID]";
    // Bare refuse leaves the command at 0, which Take matches with every application id.
    if (parts.size() == 2 && !Command(parts, 1, 65535, rule)) return "the application id is not a number";
    return {};
}

std::string ParseOnCommand(std::string const&, Parts const& parts, FaultRule& rule) {
    if (parts.size() != 2 || !Command(parts, 1, 65535, rule)) return "expected a command id";
    return {};
}

std::string ParseDelay(std::string const&, Parts const& parts, FaultRule& rule) {
    int64_t ms = 0;
    if (parts.size() != 3 || !Command(parts, 1, 65535, rule) || !Number(parts[2], 1, 600000, ms))
        return "expected delay:CMD:MS (MS from 1 to 600000)";
    rule.value = static_cast<int32_t>(ms);
    return {};
}

std::string ParseSplit(std::string const&, Parts const& parts, FaultRule& rule) {
    int64_t n = 3;
    if (parts.size() < 2 || parts.size() > 3 || !Command(parts, 1, 65535, rule) ||
        (parts.size() == 3 && !Number(parts[2], 2, 64, n)))
        return "expected split:CMD[:N] (N from 2 to 64)";
    rule.value = static_cast<int32_t>(n);
    return {};
}

std::string ParseOmit(std::string const&, Parts const& parts, FaultRule& rule) {
    if (parts.size() != 3 || !Command(parts, 1, 65535, rule) || parts[2].empty())
        return "expected omit:REPLY:FIELD";
    rule.field = parts[2];
    return {};
}

std::string ParseResult(std::string const&, Parts const& parts, FaultRule& rule) {
    int64_t code = 0;
    // The range makes the cast below lossless; code 0 lies inside it and has to be turned away
    // separately.
    if (parts.size() != 3 || !Command(parts, 1, 65535, rule) ||
        !Number(parts[2], INT32_MIN, INT32_MAX, code) || code == 0)
        return "expected result:REPLY:CODE with a non-zero code";
    rule.value = static_cast<int32_t>(code);
    return {};
}

std::string ParseUpdate(std::string const&, Parts const& parts, FaultRule& rule) {
    static constexpr struct {
        char const* name;
        FaultKind kind;
    } kUpdates[] = {{"newer", FaultKind::kUpdateNewer},
                    {"required", FaultKind::kUpdateRequired},
                    {"badxml", FaultKind::kUpdateBadXml},
                    {"wrongid", FaultKind::kUpdateWrongId}};
    if (parts.size() == 2) {
        for (auto const& u : kUpdates) {
            if (parts[1] != u.name) continue;
            // Replaces the kUpdateNewer that the table gives to every update rule.
            rule.kind = u.kind;
            rule.command = 10000;
            return {};
        }
    }
    return "expected update:newer|required|badxml|wrongid";
}

std::string ParseDropData(std::string const&, Parts const& parts, FaultRule& rule) {
    int64_t bytes = 0;
    // The command stays 0 here, as for sharing and media, so a lookup must pass 0 to find the
    // rule.
    if (parts.size() != 2 || !Number(parts[1], 1, INT32_MAX, bytes)) return "expected dropdata:BYTES";
    rule.value = static_cast<int32_t>(bytes);
    return {};
}

// The rules without arguments act on one frame or command of their own.
std::string ParseWbBad(std::string const&, Parts const& parts, FaultRule& rule) {
    if (parts.size() != 1) return "expected wbbad without arguments";
    rule.command = 0x1513;
    return {};
}

std::string ParseSubFileRule(std::string const&, Parts const& parts, FaultRule& rule) {
    if (parts.size() != 1) return "expected busy or badname without arguments";
    // Both names share this parser, so the kind already set by Add picks the command.
    rule.command = rule.kind == FaultKind::kBusy ? 0x1405 : 0x1415;
    return {};
}

std::string ParseSharing(std::string const&, Parts const& parts, FaultRule& rule) {
    int64_t n = 0;
    if (parts.size() < 2 || parts.size() > 3) return "expected sharing:refuse|end|malformed|stall[:N]";
    rule.field = parts[1];
    if (rule.field != "refuse" && rule.field != "end" && rule.field != "malformed" && rule.field != "stall")
        return "expected sharing:refuse|end|malformed|stall[:N]";
    if (parts.size() == 3 && !Number(parts[2], 0, 65535, n)) return "expected a number after sharing:";
    // Only refuse may leave out the number, and its value is then 0; the others must give N, even
    // if it is 0.
    if (parts.size() == 2 && rule.field != "refuse") return "expected sharing:end|malformed|stall:N";
    rule.value = static_cast<int32_t>(n);
    return {};
}

std::string ParseMedia(std::string const& body, Parts const&, FaultRule& rule) {
    // Six is the length of "media:" with its colon. The text comes from the body, not the parts,
    // so colons inside it survive.
    rule.field = body.size() > 6 ? body.substr(6) : std::string();
    std::string why;
    if (!ParseMediaFault(rule.field, why)) return why;
    return {};
}

// Ties the first part of a rule's text to its kind and parser. Add sets the kind before calling
// parse, which may read or replace it.
struct RuleSyntax {
    char const* name;
    FaultKind kind;
    std::string (*parse)(std::string const& body, Parts const& parts, FaultRule& rule);
};

constexpr RuleSyntax kSyntax[] = {
    {"refuse", FaultKind::kRefuse, ParseRefuse},
    {"drop", FaultKind::kDrop, ParseOnCommand},
    {"bye", FaultKind::kBye, ParseOnCommand},
    {"silent", FaultKind::kSilent, ParseOnCommand},
    {"delay", FaultKind::kDelay, ParseDelay},
    {"split", FaultKind::kSplit, ParseSplit},
    {"omit", FaultKind::kOmit, ParseOmit},
    {"result", FaultKind::kResult, ParseResult},
    {"update", FaultKind::kUpdateNewer, ParseUpdate},
    {"dropdata", FaultKind::kDropData, ParseDropData},
    {"wbbad", FaultKind::kWbMalformed, ParseWbBad},
    {"busy", FaultKind::kBusy, ParseSubFileRule},
    {"badname", FaultKind::kBadName, ParseSubFileRule},
    {"sharing", FaultKind::kSharing, ParseSharing},
    {"media", FaultKind::kMedia, ParseMedia},
};

}  // namespace

bool FaultPlan::Add(std::string const& given, std::string& error) {
    FaultRule rule{};
    rule.text = given;
    std::string body = given;
    // The count is cut off at the first @ before any splitting, so no argument can hold that sign.
    // For drop:5@2 the limit is 2 and the body becomes drop:5.
    if (size_t at = body.find('@'); at != std::string::npos) {
        int64_t n = 0;
        if (!Number(body.substr(at + 1), 1, 1000000, n)) {
            error = "fault \"" + given + "\": the count after @ is not a positive number";
            return false;
        }
        rule.limit = static_cast<uint32_t>(n);
        body.resize(at);
    }
    Parts const parts = Split(body, ':');
    RuleSyntax const* syntax = nullptr;
    for (auto const& s : kSyntax)
        if (parts[0] == s.name) syntax = &s;
    std::string why = "unknown fault";
    if (syntax) {
        rule.kind = syntax->kind;
        why = syntax->parse(body, parts, rule);
    }
    if (!why.empty()) {
        error = "fault \"" + given + "\": " + why;
        return false;
    }
    ZARIVUVE::WMutexLock hold(m_mutex);
    m_rules.push_back(rule);
    return true;
}

std::optional<FaultRule> FaultPlan::Take(FaultKind kind, uint32_t command) {
    ZARIVUVE::WMutexLock hold(m_mutex);
    for (auto& r : m_rules) {
        // A limit of 0 never runs out. With drop:5@2, two calls for kDrop and 5 return the rule,
        // and the third passes over it to a later match or to none.
        if (r.kind != kind || (r.limit && r.used >= r.limit)) continue;
        if (r.command == command || (kind == FaultKind::kRefuse && r.command == 0)) {
            ++r.used;
            return r;
        }
    }
    return std::nullopt;
}

std::optional<FaultRule> FaultPlan::Peek(FaultKind kind, uint32_t command) {
    // The lock is released on return, so another thread may use up the rule before a Take that
    // follows.
    ZARIVUVE::WMutexLock hold(m_mutex);
    for (auto const& r : m_rules)
        if (r.kind == kind && (!r.limit || r.used < r.limit) && r.command == command) return r;
    return std::nullopt;
}

std::vector<FaultRule> FaultPlan::rules() const {
    // The list is copied under the lock, so the caller can walk it while other threads add or take
    // rules.
    ZARIVUVE::WMutexLock hold(m_mutex);
    return m_rules;
}

std::vector<std::string> FaultPlan::TakeOmissions(uint32_t reply) {
    ZARIVUVE::WMutexLock hold(m_mutex);
    std::vector<std::string> fields;
    for (auto& r : m_rules) {
        // Unlike Take, this goes through the whole list, so several omit rules for one reply act
        // together, each spending one use; a field named by two rules is returned twice.
        if (r.kind != FaultKind::kOmit || r.command != reply || (r.limit && r.used >= r.limit)) continue;
        ++r.used;
        fields.push_back(r.field);
    }
    return fields;
}

}  // namespace LOCALSERVICE
