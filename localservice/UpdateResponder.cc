/*
 * Turns the bytes collected on a connection into one decision: wait, close, stay silent, or send a
 * framed reply. OnBytes has ReadRequest check the framing and the command, lets EndedByFault stop
 * there, then has ReplyTo build the reply and CutIntoPieces slice it. Nothing is remembered about
 * a connection between calls, so the caller passes its whole buffer each time. The fault plan is
 * not asked before a request is whole, so one that arrives in fragments takes no fault early.
 */
#include "localservice/UpdateResponder.h"

#include <tinyxml.h>

#include <cstring>

#include "localservice/CommandXml.h"

namespace LOCALSERVICE {

namespace {

// The bytes are read as unsigned, since a plain char of 0x80 or more could widen to a negative
// value and spoil the upper bits. `p` needs four readable bytes but no alignment.
uint32_t ReadLe32(char const* p) {
    auto b = reinterpret_cast<unsigned char const*>(p);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

// Only the last run of digits changes and the text behind it stays: "1.9b" becomes "1.10b".
// Without a digit a new part is added, so "beta" becomes "beta.1" and an empty version "1".
std::string UpdateResponder::NextVersion(std::string const& version) {
    size_t end = version.find_last_of("0123456789");
    if (end == std::string::npos) return version + (version.empty() ? "1" : ".1");
    size_t begin = version.find_last_not_of("0123456789", end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::string digits = version.substr(begin, end + 1 - begin);
    // Decimal increment of the digit string, carrying to the left.
    int i = static_cast<int>(digits.size()) - 1;
    // Working on characters keeps leading zeros and cannot overflow a number: "099" turns its two
    // nines to 0, raises the first 0 and ends as "100". If all digits were 9, `i` ends at -1 and
    // the string grows by one.
    for (; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
    }
    if (i < 0) digits.insert(digits.begin(), '1');
    return version.substr(0, begin) + digits + version.substr(end + 1);
}

// The total counts the 8 bytes of the head too, so "abc" is announced as 11; ReadRequest counts
// the same way.
std::string UpdateResponder::Frame(std::string const& text) {
    uint32_t total = static_cast<uint32_t>(8 + text.size());
    std::string out = "UPDT";
    for (int i = 0; i < 4; ++i) out += static_cast<char>((total >> (8 * i)) & 0xFF);
    return out + text;
}

UpdateResponder::Answer UpdateResponder::OnBytes(std::string const& who, std::string const& buffer) {
    Answer a;
    CommandPtr req = ReadRequest(who, buffer, a);
    if (!req || EndedByFault(who, a)) return a;
    std::string const framed = ReplyTo(who, GetTextOr(req.get(), "Version"));
    if (auto r = m_faults.Take(FaultKind::kDelay, 10000)) {
        a.delayMs = static_cast<uint32_t>(r->value);
        m_log.Line(who + " reply delayed " + std::to_string(a.delayMs) + " ms by fault rule " + r->text);
    }
    CutIntoPieces(who, framed, a);
    a.action = Answer::Action::kReply;
    return a;
}

CommandPtr UpdateResponder::ReadRequest(std::string const& who, std::string const& buffer, Answer& a) {
    size_t have = buffer.size();
    if (have >= 4 && std::memcmp(buffer.data(), "UPDT", 4) != 0) {
        m_log.Line(who + " is not an update request; closed");
        a.action = Answer::Action::kClose;
        return nullptr;
    }
    if (have < 8) return nullptr;
    uint32_t total = ReadLe32(buffer.data() + 4);
    // The total includes the head, so 8 or less leaves no XML. Turning it away here also keeps
    // `total - 8` below from wrapping, as a total of 5 would.
    if (total <= 8 || total > kMaxRequest) {
        m_log.Line(who + " update request announces " + std::to_string(total) + " bytes; closed");
        a.action = Answer::Action::kClose;
        return nullptr;
    }
    if (have < total) return nullptr;
    if (have > total)
        m_log.Line(who + " " + std::to_string(have - total) + " bytes after the update request ignored");

    uint16_t id = 0;
    std::string why;
    CommandPtr req = ParseCommand(std::string_view(buffer.data() + 8, total - 8), id, &why);
    if (!req || id != 10000) {
        if (req)
            m_log.Command("recv", who, id, *req);
        else
            m_log.Unreadable("recv", who, total - 8, why);
        m_log.Line(who + " is not an update check (10000); closed");
        a.action = Answer::Action::kClose;
        return nullptr;
    }
    m_log.Command("recv", who, id, *req);
    std::string product = GetTextOr(req.get(), "ProductID");
    // A different product is only logged; the request is answered all the same.
    if (product != m_config.productId)
        m_log.Line(who + " asks for product \"" + product + "\", this service serves \"" +
                   m_config.productId + "\"");
    return req;
}

// The first rule that applies wins, and the kinds after it are not asked for. Drop and bye end
// alike here, in kClose.
bool UpdateResponder::EndedByFault(std::string const& who, Answer& a) {
    if (auto r = m_faults.Take(FaultKind::kDrop, 10000)) {
        m_log.Line(who + " closed by fault rule " + r->text);
        a.action = Answer::Action::kClose;
        return true;
    }
    if (auto r = m_faults.Take(FaultKind::kBye, 10000)) {
        m_log.Line(who + " closed by fault rule " + r->text);
        a.action = Answer::Action::kClose;
        return true;
    }
    if (auto r = m_faults.Take(FaultKind::kSilent, 10000)) {
        m_log.Line(who + " kept waiting by fault rule " + r->text);
        a.action = Answer::Action::kSilent;
        return true;
    }
    return false;
}

std::string UpdateResponder::ReplyTo(std::string const& who, std::string const& version) {
    std::string newVersion = m_config.newVersion;
    std::string minVersion = m_config.minVersion;
    // For a client at "3.9", kUpdateRequired sets both versions to "3.10", while kUpdateNewer
    // leaves the configured minimum as it is.
    if (m_faults.Take(FaultKind::kUpdateRequired, 10000)) {
        newVersion = minVersion = NextVersion(version);
    } else if (m_faults.Take(FaultKind::kUpdateNewer, 10000)) {
        newVersion = NextVersion(version);
    }
    uint16_t replyId = m_faults.Take(FaultKind::kUpdateWrongId, 10000).has_value() ? 10011 : 10010;
    auto reply = NewCommand(replyId);
    if (!newVersion.empty()) AddText(reply.get(), "NewVersion", newVersion);
    if (!minVersion.empty()) AddText(reply.get(), "MinVersion", minVersion);
    for (auto const& url : m_config.downloadUrls) AddText(reply.get(), "DownloadURL", url);
    // Omissions are looked up under 10010 even when the reply carries 10011, and come last so that
    // the fields exist to be removed.
    for (auto const& field : m_faults.TakeOmissions(10010)) RemoveElements(reply.get(), field.c_str());
    std::string text = PrintCommand(*reply);
    // The cut comes before Frame, so the announced length fits the halved text and only the XML is
    // broken.
    if (m_faults.Take(FaultKind::kUpdateBadXml, 10000)) {
        text.resize(text.size() / 2);
        m_log.Line("send " + who + " " + std::to_string(replyId) +
                   " cut in half by fault rule update:badxml");
    } else {
        m_log.Command("send", who, replyId, *reply);
    }
    std::string framed = Frame(text);
    if (framed.size() > kMaxReply)
        m_log.Line(who + " update reply of " + std::to_string(framed.size()) +
                   " bytes is more than a client takes");
    return framed;
}

void UpdateResponder::CutIntoPieces(std::string const& who, std::string const& framed, Answer& a) {
    size_t pieces = 1;
    auto split = m_faults.Take(FaultKind::kSplit, 10000);
    if (split) pieces = static_cast<size_t>(split->value);
    if (pieces > framed.size()) pieces = framed.size();
    // Rounded up, so 10 bytes in 4 pieces go as 3, 3, 3 and 1. Fewer pieces than asked can result:
    // 10 bytes in 6 gives a step of 2 and 5 pieces, so the log counts what was made.
    size_t step = (framed.size() + pieces - 1) / pieces;
    for (size_t pos = 0; pos < framed.size(); pos += step) a.pieces.push_back(framed.substr(pos, step));
    if (split)
        m_log.Line(who + " reply of " + std::to_string(framed.size()) + " bytes sent in " +
                   std::to_string(a.pieces.size()) + " pieces by fault rule " + split->text);
}

}  // namespace LOCALSERVICE
