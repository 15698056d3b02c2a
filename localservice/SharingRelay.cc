/*
 * Answers screen sharing frames from viewers and plays the sharing side itself with a TestSharer
 * for each accepted view. EntryOf gives a room its relay GUID and check code, and a view request
 * must name both to find that room again. Once accepted, the viewer's data fragments are joined
 * into messages for the sharer, and the sharer's messages are cut into fragments on the way out.
 * Poll drives the sharers between frames and supplies the clock that the frame handlers pass on. A
 * view's state is kept by connection id until OnClosed.
 */
#include "localservice/SharingRelay.h"

#include <sys/random.h>

#include <cstring>

#include "appshare/rdr/Exception.h"

namespace LOCALSERVICE {

namespace {

// Frame types and lengths, from the wire tables.
constexpr uint16_t kHostReq = 0x1300, kViewReq = 0x1302, kViewBye = 0x1303, kVncData = 0x1304;
constexpr uint16_t kHostRep = 0x1310, kViewRep = 0x1312;
constexpr size_t kViewReqLen = 32, kViewByeLen = 28, kHostReqLen = 28, kDataHeader = 6;
constexpr size_t kFragment = 64512;
// At this limit a message takes 66 fragments (65 of 64512 bytes make 4193280, and 1024 bytes
// remain), so the count still fits its single byte in the frame header.
constexpr size_t kMaxMessage = 4194304;

// ViewRep results.
constexpr uint16_t kAccepted = 0, kRefused = 1, kNotSharing = 2, kNotAllowed = 3;

uint16_t U16(uint8_t const* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(uint8_t const* p) {
    // The top byte is widened to unsigned first; as a promoted int, a value of 0x80 or more would
    // be shifted into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s.push_back(static_cast<char>(v >> (8 * i)));
}
GUID GuidAt(uint8_t const* p) {
    GUID g;
    g.Data1 = U32(p);
    g.Data2 = U16(p + 4);
    g.Data3 = U16(p + 6);
    memcpy(g.Data4, p + 8, 8);
    return g;
}
void PutGuid(std::string& s, GUID const& g) {
    Put32(s, g.Data1);
    Put16(s, g.Data2);
    Put16(s, g.Data3);
    s.append(reinterpret_cast<char const*>(g.Data4), 8);
}
// getrandom may deliver fewer bytes than asked, so the loop continues where it stopped; a failure
// throws rather than leave the buffer partly filled.
void Random(void* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(static_cast<uint8_t*>(out) + got, n - got, 0);
        if (r <= 0) throw std::runtime_error("no random bytes for the sharing relay");
        got += static_cast<size_t>(r);
    }
}

}  // namespace

SharingRelay::SharingRelay(ServiceContext& ctx, SharerSettings settings) : m_ctx(ctx), m_settings(settings) {}

SharingRelay::~SharingRelay() = default;

// Creates the entry the first time a room is asked for and returns the same one afterwards, so the
// values a viewer was given keep matching in OnViewReq.
SharingRelay::Entry const& SharingRelay::EntryOf(uint32_t roomId) {
    auto it = m_entries.find(roomId);
    if (it != m_entries.end()) return it->second;
    Entry e;
    Random(&e.guid, sizeof(e.guid));
    // Version 4 GUID; a check code that is never 0.
    e.guid.Data3 = static_cast<uint16_t>((e.guid.Data3 & 0x0FFF) | 0x4000);
    // The top two bits become 10, so 0xFF turns into 0xBF; the line above likewise turns 0xABCD
    // into 0x4BCD.
    e.guid.Data4[0] = static_cast<uint8_t>((e.guid.Data4[0] & 0x3F) | 0x80);
    do {
        Random(&e.checkCode, sizeof(e.checkCode));
    } while (e.checkCode == 0);
    return m_entries.emplace(roomId, e).first->second;
}

void SharingRelay::OnData(Connection& conn, uint8_t const* p, size_t n) {
    // The first frame of a connection creates its view, even if that frame is then dropped.
    View& view = m_views[conn.id];
    if (n < 4) {
        m_ctx.Log().Line(conn.Who() + " sharing frame of " + std::to_string(n) + " bytes dropped");
        return;
    }
    const uint16_t type = U16(p);
    try {
        // The exact lengths tested here are what let the handlers read fixed offsets without
        // checking again; a data frame must carry at least one byte after its header.
        if (type == kViewReq && n == kViewReqLen) {
            OnViewReq(conn, view, p, n);
        } else if (type == kViewBye && n == kViewByeLen) {
            m_ctx.Log().Line(conn.Who() + " sharing: the viewer left");
            view.accepted = false;
            view.sharer.reset();
        } else if (type == kVncData && n > kDataHeader) {
            OnVncData(conn, view, p, n);
        } else if (type == kHostReq && n == kHostReqLen) {
            // Only the service's own sharer shares.
            std::string rep;
            Put16(rep, kHostRep);
            Put16(rep, 0);
            Put16(rep, kRefused);
            rep.append(reinterpret_cast<char const*>(p + 4), 16);
            Put32(rep, U32(p + 20));
            m_ctx.SendRaw(conn.id, rep);
            m_ctx.Log().Line(conn.Who() + " sharing: a request to share refused");
        } else {
            m_ctx.Log().Line(conn.Who() + " sharing frame type " + std::to_string(type) + " of " +
                             std::to_string(n) + " bytes dropped");
        }
    } catch (rdr::Exception& e) {
        // An exception from the sharer costs this view only. The map entry stays, so the same
        // connection can ask to watch again.
        m_ctx.Log().Line(conn.Who() + " sharing: " + e.str() + "; the view ends");
        SendBye(conn.id, view);
        view.accepted = false;
        view.sharer.reset();
    }
}

// Returns the relay GUID and both user ids from the request along with the result, 30 bytes in
// all. It relies on the caller having checked the request's length.
void SharingRelay::Answer(Connection& conn, View& view, uint16_t result, uint8_t const* req) {
    std::string rep;
    Put16(rep, kViewRep);
    Put16(rep, 0);
    Put16(rep, result);
    rep.append(reinterpret_cast<char const*>(req + 4), 16);
    Put32(rep, U32(req + 20));
    Put32(rep, U32(req + 24));
    m_ctx.SendRaw(conn.id, rep);
    (void)view;
}

void SharingRelay::OnViewReq(Connection& conn, View& view, uint8_t const* p, size_t) {
    const GUID relay = GuidAt(p + 4);
    const uint32_t local = U32(p + 20), remote = U32(p + 24), check = U32(p + 28);
    const std::string who =
        conn.Who() + " sharing: user " + std::to_string(local) + " asks to watch " + std::to_string(remote);
    // A repeated request is not checked again and does not restart the running sharer.
    if (view.accepted) {
        m_ctx.Log().Line(who + ": already watching, answered again");
        Answer(conn, view, kAccepted, p);
        return;
    }
    // The room is the one whose relay entry the viewer names.
    Room* room = nullptr;
    for (auto& [id, entry] : m_entries) {
        // The GUID and the check code must both match. A null from FindRoom ends in the same
        // refusal as an unknown relay.
        if (entry.guid == relay && entry.checkCode == check) room = m_ctx.State().FindRoom(id);
    }
    uint16_t result = kAccepted;
    std::string why;
    if (!room) {
        result = kRefused;
        why = "no room has that relay and check code";
    } else if (!room->members.count(local)) {
        result = kRefused;
        why = "not in room " + std::to_string(room->id);
    } else if (remote != m_ctx.Config().sharerUserId) {
        result = kNotSharing;
        why = "that user shares nothing";
    } else {
        // Only an explicit EnableApp of 0 forbids watching; a room without that feature allows it.
        for (auto const& [name, value] : room->features) {
            if (name == "EnableApp" && value == 0) {
                result = kNotAllowed;
                why = "the room does not let its members watch shared screens";
            }
        }
    }
    if (result == kAccepted) {
        // Fault rules are consulted only for a request that would otherwise succeed. A "refuse"
        // value of 0 becomes kRefused, because 0 as a result would mean accepted.
        if (auto rule = m_ctx.Faults().Take(FaultKind::kSharing, 0)) {
            if (rule->field == "refuse") {
                result = static_cast<uint16_t>(rule->value ? rule->value : kRefused);
                why = "refused by fault rule " + rule->text;
            }
        }
    }
    // The answer has to leave before the sharer's first messages, which SendAll sends at the end.
    Answer(conn, view, result, p);
    if (result != kAccepted) {
        m_ctx.Log().Line(who + ": refused (" + why + "), result " + std::to_string(result));
        return;
    }
    view.accepted = true;
    view.roomId = room->id;
    view.viewer = local;
    view.relay = relay;
    // The rules change a copy, so m_settings stays as configured for later views. If several rules
    // set the same field, the last one wins.
    SharerSettings settings = m_settings;
    for (auto const& rule : m_ctx.Faults().rules()) {
        if (rule.kind != FaultKind::kSharing) continue;
        if (rule.field == "end") settings.endAfter = rule.value;
        if (rule.field == "malformed") settings.malformedAfter = rule.value;
        if (rule.field == "stall") settings.stallAfter = rule.value;
    }
    view.sharer = std::make_unique<TestSharer>(settings);
    view.sharer->SetClock(m_now);
    m_ctx.Log().Line(who + ": accepted in room " + std::to_string(room->id));
    SendAll(conn.id, view, view.sharer->Start());
}

void SharingRelay::OnVncData(Connection& conn, View& view, uint8_t const* p, size_t n) {
    if (!view.accepted || !view.sharer) {
        m_ctx.Log().Line(conn.Who() + " sharing data before the view was accepted dropped");
        return;
    }
    const uint16_t seq = U16(p + 2);
    const uint8_t count = p[4], index = p[5];
    if (count == 0 || index >= count) {
        m_ctx.Log().Line(conn.Who() + " sharing data with fragment " + std::to_string(index) + " of " +
                         std::to_string(count) + " dropped");
        view.gathering = false;
        return;
    }
    // Index 0 starts afresh and discards any half-gathered message.
    if (index == 0) {
        view.gathering = true;
        view.seq = seq;
        view.count = count;
        view.next = 0;
        view.message.clear();
    }
    // Fragments must arrive in order with one sequence number and count. With a count of 3, index
    // 0 followed by 2 ends the gathering, and later fragments are dropped until the next index 0.
    if (!view.gathering || seq != view.seq || count != view.count || index != view.next) {
        m_ctx.Log().Line(conn.Who() + " sharing data out of order dropped");
        view.gathering = false;
        return;
    }
    // Tested before appending, so the buffer does not grow beyond kMaxClientMessage whatever count
    // the viewer announces.
    if (view.message.size() + (n - kDataHeader) > kMaxClientMessage) {
        m_ctx.Log().Line(conn.Who() + " sharing message too long dropped");
        view.gathering = false;
        return;
    }
    view.message.append(reinterpret_cast<char const*>(p + kDataHeader), n - kDataHeader);
    view.next++;
    if (view.next < view.count) return;
    view.gathering = false;
    view.sharer->SetClock(m_now);
    std::vector<std::string> out =
        view.sharer->OnClientData(reinterpret_cast<uint8_t const*>(view.message.data()), view.message.size());
    SendAll(conn.id, view, out);
}

void SharingRelay::SendMessage(uint32_t connId, View& view, std::string const& message) {
    if (message.empty() || message.size() > kMaxMessage) {
        m_ctx.Log().Line("sharing: a message of " + std::to_string(message.size()) + " bytes not sent");
        return;
    }
    // Rounds up: 64512 bytes give one fragment, 64513 give two.
    const size_t count = (message.size() + kFragment - 1) / kFragment;
    const uint16_t seq = view.sendSeq++;
    for (size_t i = 0; i < count; i++) {
        std::string frame;
        Put16(frame, kVncData);
        Put16(frame, seq);
        frame.push_back(static_cast<char>(count));
        frame.push_back(static_cast<char>(i));
        const size_t at = i * kFragment;
        // The last fragment carries the remainder: 100000 bytes go out as 64512 and 35488.
        frame.append(message, at, std::min(kFragment, message.size() - at));
        m_ctx.SendRaw(connId, frame);
    }
}

void SharingRelay::SendAll(uint32_t connId, View& view, std::vector<std::string> const& messages) {
    for (std::string const& m : messages) SendMessage(connId, view, m);
    // Logs once per call when the frame number has moved, not once for each message.
    if (view.sharer && view.sharer->Frame() != view.loggedFrame) {
        view.loggedFrame = view.sharer->Frame();
        m_ctx.Log().Line("sharing: frame " + std::to_string(view.loggedFrame) + " sent to user " +
                         std::to_string(view.viewer));
    }
    // Checked after the messages are sent, so the sharer's last output precedes the goodbye.
    if (view.sharer && view.sharer->Ended()) {
        m_ctx.Log().Line("sharing: the sharer ends the view of user " + std::to_string(view.viewer));
        SendBye(connId, view);
        view.accepted = false;
        view.sharer.reset();
    }
}

// Builds the same 28-byte layout that OnData accepts as a viewer's goodbye, from the ids stored
// when the view was accepted.
void SharingRelay::SendBye(uint32_t connId, View const& view) {
    std::string bye;
    Put16(bye, kViewBye);
    Put16(bye, 0);
    PutGuid(bye, view.relay);
    Put32(bye, view.viewer);
    Put32(bye, m_ctx.Config().sharerUserId);
    m_ctx.SendRaw(connId, bye);
}

void SharingRelay::OnClosed(Connection& conn) {
    m_views.erase(conn.id);
}

void SharingRelay::Poll(uint32_t now) {
    // Kept for OnViewReq and OnVncData, which get no time of their own and set the sharer's clock
    // from it.
    m_now = now;
    for (auto& [connId, view] : m_views) {
        if (!view.sharer) continue;
        std::vector<std::string> out = view.sharer->Poll(now);
        SendAll(connId, view, out);
    }
}

// Gives the shortest wait among the running sharers, or -1 if none has anything due: waits of 40,
// -1 and 15 give 15.
int SharingRelay::NextDueMs(uint32_t now) const {
    int best = -1;
    for (auto const& [connId, view] : m_views) {
        if (!view.sharer) continue;
        const int due = view.sharer->NextDueMs(now);
        if (due >= 0 && (best < 0 || due < best)) best = due;
    }
    return best;
}

}  // namespace LOCALSERVICE
