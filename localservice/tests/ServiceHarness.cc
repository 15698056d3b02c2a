/*
 * Runs a LocalService in memory: tests feed it packed command texts, it answers into fake
 * endpoints, and the replies are compared with expected texts as XML trees. Connect registers an
 * endpoint under a new connection number, the Feed methods push data in, and Take hands out what
 * has arrived since the previous Take. Expect builds on Take and MatchCommand and shares one
 * capture map across connections, so a value seen in one reply can be required in a later one. The
 * login helpers chain these steps and leave the token and user id in that map. Time moves only
 * when a test changes the tick or wall value that the service's clocks read.
 */
#include "localservice/tests/ServiceHarness.h"

#include <sstream>

namespace LOCALSERVICE::test {

namespace {

// Builds the path from the inside out by putting each parent's name in front, as in
// "/cmd/Server/SrvAddr". The walk stops at the document node, which is a parent but not an
// element.
std::string Path(TiXmlElement const* e) {
    std::string p;
    for (TiXmlNode const* n = e; n && n->ToElement(); n = n->Parent()) p = "/" + n->ValueStr() + p;
    return p;
}

// Compares the received element a with the expected x, depth first, and returns the first
// difference, or an empty string. Captures made before a difference is found stay in cap;
// MatchCommand undoes them.
std::string Compare(TiXmlElement const* a, TiXmlElement const* x, std::map<std::string, std::string>& cap) {
    if (a->ValueStr() != x->ValueStr())
        return Path(a) + ": element " + a->ValueStr() + ", expected " + x->ValueStr();
    // Attributes: same names, values matching.
    int na = 0, nx = 0;
    // The loop over x proves that each expected attribute is present in a, but it can't see extra
    // ones. Since names are unique within an element, comparing the two counts afterwards settles
    // that.
    for (TiXmlAttribute const* at = a->FirstAttribute(); at; at = at->Next()) ++na;
    for (TiXmlAttribute const* at = x->FirstAttribute(); at; at = at->Next()) {
        ++nx;
        char const* v = a->Attribute(at->Name());
        if (!v) return Path(a) + ": no attribute " + at->Name();
        std::string want = at->ValueStr();
        // The wildcard frees only the value; the attribute itself must still be there.
        if (want == "*") continue;
        // A lone "$" is an ordinary value. Captures are stored with the dollar sign, so the key is
        // "$TOKEN", not "TOKEN".
        if (want.size() > 1 && want[0] == '$') {
            auto it = cap.find(want);
            if (it == cap.end())
                cap[want] = v;
            else if (it->second != v)
                return Path(a) + ": " + at->Name() + "=\"" + v + "\", captured " + want + "=\"" + it->second +
                       "\"";
            continue;
        }
        if (want != v) return Path(a) + ": " + at->Name() + "=\"" + v + "\", expected \"" + want + "\"";
    }
    if (na != nx) return Path(a) + ": " + std::to_string(na) + " attributes, expected " + std::to_string(nx);
    // A "*" text in an expected element takes any further children.
    bool more = false;
    // The text "*" counts wherever it stands among the children. With <Result val="0"/>* the first
    // received child must still match Result, and whatever follows is accepted.
    for (TiXmlNode const* n = x->FirstChild(); n; n = n->NextSibling())
        more = more || (n->ToText() && n->ValueStr() == "*");
    TiXmlElement const* ca = a->FirstChildElement();
    TiXmlElement const* cx = x->FirstChildElement();
    // Walks both child lists in step, so order matters: the same elements in another order are a
    // difference.
    for (; ca && cx; ca = ca->NextSiblingElement(), cx = cx->NextSiblingElement()) {
        std::string d = Compare(ca, cx, cap);
        if (!d.empty()) return d;
    }
    if (ca && !more) return Path(ca) + ": not expected";
    if (cx) return Path(a) + ": missing " + cx->ValueStr();
    return {};
}

}  // namespace

// Parses both texts and compares their roots. The captures change only when the whole command
// matches.
std::string MatchCommand(std::string const& actual, std::string const& expected,
                         std::map<std::string, std::string>& captures) {
    TiXmlDocument a, x;
    a.Parse(actual.c_str());
    x.Parse(expected.c_str());
    if (a.Error() || !a.RootElement()) return "received text does not parse: " + actual;
    if (x.Error() || !x.RootElement()) return "expected text does not parse: " + expected;
    // Kept so that a mismatch halfway through can't leave values behind that would distort later
    // comparisons.
    auto saved = captures;
    std::string d = Compare(a.RootElement(), x.RootElement(), captures);
    if (!d.empty()) {
        captures = saved;
        return d + "\n  received: " + actual + "\n  expected: " + expected;
    }
    return {};
}

// Searches level by level: elements are taken from the front and their children added at the back,
// so a shallower match wins over a deeper one. The root itself is not considered, and a matching
// name without a val attribute is passed over. Returns an empty string when nothing is found or
// there is no root.
std::string ValueOf(std::string const& text, char const* name) {
    TiXmlDocument d;
    d.Parse(text.c_str());
    std::vector<TiXmlElement*> stack;
    if (d.RootElement()) stack.push_back(d.RootElement());
    while (!stack.empty()) {
        TiXmlElement* e = stack.front();
        stack.erase(stack.begin());
        for (TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            if (c->ValueStr() == name && c->Attribute("val")) return c->Attribute("val");
            stack.push_back(c);
        }
    }
    return {};
}

// The four rooms cover one entry rule each: 1001 is open, 1002 asks for a password, 1003 admits no
// anonymous users and lists alice and bob, and 1004 is locked. Alice is the only account with the
// chair right.
ServiceConfig TestConfig() {
    ServiceConfig c;
    c.loginPort = Harness::kLoginPort;
    c.roomPort = Harness::kRoomPort;
    c.groupPorts = {Harness::kGroupPort};
    c.filePort = Harness::kFilePort;
    c.chairPassword = "chair-pw";
    c.downloadUrls = {"http://127.0.0.1/dl"};
    auto account = [&](uint32_t id, char const* name, char const* pw, char const* display, int right) {
        AccountConfig a;
        a.id = id;
        a.name = name;
        a.password = pw;
        a.displayName = display;
        a.right = right;
        c.accounts.push_back(a);
    };
    account(1001, "alice", "alice-pw", "Alice", kRightChair);
    account(1002, "bob", "bob-pw", "Bob", kRightAttendee);
    account(1003, "carol", "carol-pw", "Carol", kRightAttendee);
    auto room = [&](uint32_t id, char const* name, char const* pw, bool anonymous,
                    std::vector<std::string> members, int lock) {
        RoomConfigEntry r;
        r.id = id;
        r.name = name;
        r.password = pw;
        r.anonymous = anonymous;
        r.members = std::move(members);
        r.switches.lock = lock;
        r.features = DefaultRoomFeatures();
        r.maxUsers = 100;
        c.rooms.push_back(r);
    };
    room(1001, "Open", "", true, {}, 0);
    room(1002, "Board", "board-pw", true, {}, 0);
    room(1003, "Team", "", false, {"alice", "bob"}, 0);
    room(1004, "Locked", "", true, {}, 1);
    return c;
}

// The member order matters here: logLines is declared before log, and log before service, so lines
// logged during the service's construction have a place to go. The clocks are set in the body,
// when tick and wall have their start values.
Harness::Harness(ServiceConfig config, std::vector<std::string> faults)
    : log([this](std::string const& line) { logLines.push_back(line); }),
      service(std::move(config), log, faults) {
    service.SetClocks([this] { return tick; }, [this] { return wall; });
}

// The harness owns the endpoint and the service gets a plain pointer. On refusal the endpoint is
// destroyed on return, so the service must not hold on to it. Accepted endpoints are kept even
// after PeerClosed, which lets a test still read the last replies. Numbers start at 1, leaving 0
// free to mean refused.
uint32_t Harness::Connect(uint16_t appId, uint16_t port) {
    uint32_t id = nextConn++;
    auto ep = std::make_unique<FakeEndpoint>();
    if (!service.OnAccepted(id, ep.get(), appId, port)) return 0;
    endpoints[id] = std::move(ep);
    return id;
}

void Harness::Feed(uint32_t conn, std::string const& text) {
    std::string payload;
    PackPayload(text, true, payload);
    FeedPayload(conn, payload);
}

// Takes bytes that are already packed, so a test can also send payloads that Feed would not
// produce.
void Harness::FeedPayload(uint32_t conn, std::string const& payload) {
    service.OnData(conn, reinterpret_cast<uint8_t const*>(payload.data()), payload.size());
}

void Harness::PeerClosed(uint32_t conn) {
    service.OnClosed(conn);
}

// Only moves a mark: with three texts received and one taken, it returns two and sets the mark to
// three. The full history stays in received. An unknown connection makes at() throw.
std::vector<std::string> Harness::Take(uint32_t conn) {
    FakeEndpoint& ep = *endpoints.at(conn);
    std::vector<std::string> out(ep.received.begin() + static_cast<long>(ep.taken), ep.received.end());
    ep.taken = ep.received.size();
    return out;
}

std::string Harness::Expect(uint32_t conn, std::vector<std::string> const& expected) {
    auto got = Take(conn);
    std::ostringstream diff;
    for (size_t i = 0; i < got.size() || i < expected.size(); ++i) {
        // Stops at the first missing message, whereas surplus ones are all listed. With one text
        // received and three expected, only message 1 is reported as missing.
        if (i >= got.size()) {
            diff << "conn " << conn << ": missing message " << i << ": " << expected[i] << "\n";
            break;
        }
        if (i >= expected.size()) {
            diff << "conn " << conn << ": unexpected message " << i << ": " << got[i] << "\n";
            continue;
        }
        std::string d = MatchCommand(got[i], expected[i], captures);
        if (!d.empty()) diff << "conn " << conn << " message " << i << ": " << d << "\n";
    }
    return diff.str();
}

// The arguments go into the XML as they are, so a value with a quote or an ampersand has to be
// passed already escaped.
std::string UserLogin(std::string const& user, std::string const& password, int userType, int loginType,
                      std::string const& product) {
    return "<cmd id=\"30000\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" /><UserType "
           "val=\"" +
           std::to_string(userType) + "\" /><AppType val=\"11\" /><UserLoginType val=\"" +
           std::to_string(loginType) + "\" /><UserName val=\"" + user + "\" /><ProductName val=\"" + product +
           "\" /><UserPassword val=\"" + password + "\" /><LoginServerAddr val=\"127.0.0.1:21089\" /></cmd>";
}

std::string RoomLogin(uint32_t roomId, uint32_t userId, std::string const& userName, int userType,
                      std::string const& token, std::string const& roomPassword, std::string const& srvNode) {
    return "<cmd id=\"6501\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" /><RoomSrvNodeID "
           "val=\"" +
           srvNode + "\" /><RoomID val=\"" + std::to_string(roomId) + "\" /><UserID val=\"" +
           std::to_string(userId) + "\" /><UserName val=\"" + userName + "\" /><UserType val=\"" +
           std::to_string(userType) + "\" /><Token val=\"" + token +
           "\" /><VerifyMode val=\"1\" /><RoomPassword val=\"" + roomPassword +
           "\" /><LanCode val=\"1\" /><LoginServerAddr val=\"127.0.0.1:21090\" /><Capability><Mode val=\"1\" "
           "/>"
           "<DownBitrate val=\"0\" /></Capability></cmd>";
}

// Expects exactly two replies, to the login and to the room request, and reads the token and user
// id from the second. With any other number both captures become empty. Each call overwrites the
// values of the one before.
uint32_t Harness::FrontAccountLogin(std::string const& user, std::string const& password, uint32_t roomId) {
    uint32_t f = Front();
    Feed(f, UserLogin(user, password));
    Feed(f, "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"" + std::to_string(roomId) +
                "\" /><RoomNodeID val=\"100\" /><RoomAppID val=\"11\" /></cmd>");
    auto got = Take(f);
    captures["$TOKEN"] = got.size() == 2 ? ValueOf(got[1], "Token") : "";
    captures["$UID"] = got.size() == 2 ? ValueOf(got[1], "RoomUserID") : "";
    return f;
}

// The front session is closed before the room login, so the token has to remain valid without it.
// If the front login failed, "$UID" is empty and stoul throws, which ends the test at this point.
uint32_t Harness::EnterRoom(std::string const& user, std::string const& password, uint32_t roomId,
                            std::string const& roomPassword) {
    uint32_t f = FrontAccountLogin(user, password, roomId);
    PeerClosed(f);
    uint32_t r = Room();
    Feed(r, RoomLogin(roomId, static_cast<uint32_t>(std::stoul(captures["$UID"])), user, 1,
                      captures["$TOKEN"], roomPassword));
    // The replies to the entry are dropped afterwards, so the caller's next Expect starts with
    // what happens later. Sessions already in the room keep their own notices of this entry until
    // they are taken.
    Feed(r, "<cmd id=\"6517\" />");
    Take(r);
    return r;
}

}  // namespace LOCALSERVICE::test
