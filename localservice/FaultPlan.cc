#include "localservice/FaultPlan.h"

#include <cerrno>
#include <cstdlib>

#include "framecore/zarivuve/WMutex.h"
#include "localservice/MediaFaults.h"

namespace LOCALSERVICE {

namespace {

bool Number(std::string const& text, int64_t min, int64_t max, int64_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end || v < min || v > max) return false;
    out = v;
    return true;
}

std::vector<std::string> Split(std::string const& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(sep, start);
        parts.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return parts;
}

}  // namespace

bool FaultPlan::Add(std::string const& given, std::string& error) {
    FaultRule rule{};
    rule.text = given;
    std::string body = given;
    if (size_t at = body.find('@'); at != std::string::npos) {
        int64_t n = 0;
        if (!Number(body.substr(at + 1), 1, 1000000, n)) {
            error = "fault \"" + given + "\": the count after @ is not a positive number";
            return false;
        }
        rule.limit = static_cast<uint32_t>(n);
        body.resize(at);
    }
    auto parts = Split(body, ':');
    std::string const& name = parts[0];
    auto fail = [&](char const* why) {
        error = "fault \"" + given + "\": " + why;
        return false;
    };
    auto command = [&](size_t i, int64_t max) {
        int64_t n = 0;
        if (parts.size() <= i || !Number(parts[i], 0, max, n)) return false;
        rule.command = static_cast<uint32_t>(n);
        return true;
    };
    if (name == "refuse") {
        rule.kind = FaultKind::kRefuse;
        if (parts.size() > 2) return fail("expected refuse[:APPID]");
        if (parts.size() == 2 && !command(1, 65535)) return fail("the application id is not a number");
    } else if (name == "drop" || name == "bye" || name == "silent") {
        rule.kind = name == "drop" ? FaultKind::kDrop : name == "bye" ? FaultKind::kBye : FaultKind::kSilent;
        if (parts.size() != 2 || !command(1, 65535)) return fail("expected a command id");
    } else if (name == "delay") {
        int64_t ms = 0;
        rule.kind = FaultKind::kDelay;
        if (parts.size() != 3 || !command(1, 65535) || !Number(parts[2], 1, 600000, ms))
            return fail("expected delay:CMD:MS (MS from 1 to 600000)");
        rule.value = static_cast<int32_t>(ms);
    } else if (name == "split") {
        int64_t n = 3;
        rule.kind = FaultKind::kSplit;
        if (parts.size() < 2 || parts.size() > 3 || !command(1, 65535) ||
            (parts.size() == 3 && !Number(parts[2], 2, 64, n)))
            return fail("expected split:CMD[:N] (N from 2 to 64)");
        rule.value = static_cast<int32_t>(n);
    } else if (name == "omit") {
        rule.kind = FaultKind::kOmit;
        if (parts.size() != 3 || !command(1, 65535) || parts[2].empty())
            return fail("expected omit:REPLY:FIELD");
        rule.field = parts[2];
    } else if (name == "result") {
        int64_t code = 0;
        rule.kind = FaultKind::kResult;
        if (parts.size() != 3 || !command(1, 65535) || !Number(parts[2], INT32_MIN, INT32_MAX, code) ||
            code == 0)
            return fail("expected result:REPLY:CODE with a non-zero code");
        rule.value = static_cast<int32_t>(code);
    } else if (name == "update") {
        if (parts.size() != 2) return fail("expected update:newer|required|badxml|wrongid");
        if (parts[1] == "newer")
            rule.kind = FaultKind::kUpdateNewer;
        else if (parts[1] == "required")
            rule.kind = FaultKind::kUpdateRequired;
        else if (parts[1] == "badxml")
            rule.kind = FaultKind::kUpdateBadXml;
        else if (parts[1] == "wrongid")
            rule.kind = FaultKind::kUpdateWrongId;
        else
            return fail("expected update:newer|required|badxml|wrongid");
        rule.command = 10000;
    } else if (name == "dropdata") {
        int64_t bytes = 0;
        rule.kind = FaultKind::kDropData;
        if (parts.size() != 2 || !Number(parts[1], 1, INT32_MAX, bytes))
            return fail("expected dropdata:BYTES");
        rule.value = static_cast<int32_t>(bytes);
    } else if (name == "wbbad") {
        if (parts.size() != 1) return fail("expected wbbad without arguments");
        rule.kind = FaultKind::kWbMalformed;
        rule.command = 0x1513;
    } else if (name == "busy" || name == "badname") {
        if (parts.size() != 1) return fail("expected busy or badname without arguments");
        rule.kind = name == "busy" ? FaultKind::kBusy : FaultKind::kBadName;
        rule.command = name == "busy" ? 0x1405 : 0x1415;
    } else if (name == "sharing") {
        int64_t n = 0;
        rule.kind = FaultKind::kSharing;
        if (parts.size() < 2 || parts.size() > 3)
            return fail("expected sharing:refuse|end|malformed|stall[:N]");
        rule.field = parts[1];
        if (rule.field != "refuse" && rule.field != "end" && rule.field != "malformed" &&
            rule.field != "stall")
            return fail("expected sharing:refuse|end|malformed|stall[:N]");
        if (parts.size() == 3 && !Number(parts[2], 0, 65535, n))
            return fail("expected a number after sharing:");
        if (parts.size() == 2 && rule.field != "refuse")
            return fail("expected sharing:end|malformed|stall:N");
        rule.value = static_cast<int32_t>(n);
    } else if (name == "media") {
        rule.kind = FaultKind::kMedia;
        rule.field = body.size() > 6 ? body.substr(6) : std::string();
        std::string why;
        if (!ParseMediaFault(rule.field, why)) {
            error = "fault \"" + given + "\": " + why;
            return false;
        }
    } else {
        return fail("unknown fault");
    }
    ZARIVUVE::WMutexLock hold(m_mutex);
    m_rules.push_back(rule);
    return true;
}

std::optional<FaultRule> FaultPlan::Take(FaultKind kind, uint32_t command) {
    ZARIVUVE::WMutexLock hold(m_mutex);
    for (auto& r : m_rules) {
        if (r.kind != kind || (r.limit && r.used >= r.limit)) continue;
        if (r.command == command || (kind == FaultKind::kRefuse && r.command == 0)) {
            ++r.used;
            return r;
        }
    }
    return std::nullopt;
}

std::optional<FaultRule> FaultPlan::Peek(FaultKind kind, uint32_t command) {
    ZARIVUVE::WMutexLock hold(m_mutex);
    for (auto const& r : m_rules)
        if (r.kind == kind && (!r.limit || r.used < r.limit) && r.command == command) return r;
    return std::nullopt;
}

std::vector<FaultRule> FaultPlan::rules() const {
    ZARIVUVE::WMutexLock hold(m_mutex);
    return m_rules;
}

std::vector<std::string> FaultPlan::TakeOmissions(uint32_t reply) {
    ZARIVUVE::WMutexLock hold(m_mutex);
    std::vector<std::string> fields;
    for (auto& r : m_rules) {
        if (r.kind != FaultKind::kOmit || r.command != reply || (r.limit && r.used >= r.limit)) continue;
        ++r.used;
        fields.push_back(r.field);
    }
    return fields;
}

}  // namespace LOCALSERVICE
