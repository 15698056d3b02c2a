// The whiteboard server, driven with frames written here from the wire
// tables: sign-in checks, the document in chunks, node operations applied
// and relayed to the others only, rights, and the fault rules.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <string>
#include <vector>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/tests/TiXmlParseWatch.h"
#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

constexpr uint16_t kWbApp = 42;

// Builds a frame byte by byte. Each append returns the same object, so a frame is written as one
// chain, and b holds the bytes gathered so far.
struct Frame {
    std::string b;
    Frame& U8(uint8_t v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    // Low byte first, so 0x1505 goes out as 05 15. U32 follows the same rule by sending its low
    // half before its high half.
    Frame& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    Frame& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    // The length counts the terminating zero, so "WBSel" is written as length 6 and six bytes.
    // Null is a bare length of 0, while "" is length 1 and a single zero byte, so the two differ
    // on the wire.
    Frame& Str(char const* s) {
        if (!s) return U16(0);
        U16(static_cast<uint16_t>(std::strlen(s) + 1));
        b.append(s, std::strlen(s) + 1);
        return *this;
    }
};

// Reads the first two bytes low byte first. The casts to uint8_t keep a byte of 0x80 or more from
// sign-extending into the high half. A frame too short to hold an id yields 0.
uint16_t Id(std::string const& f) {
    return f.size() < 2
               ? 0
               : static_cast<uint16_t>(static_cast<uint8_t>(f[0]) | (static_cast<uint8_t>(f[1]) << 8));
}
// Starts at the highest byte and shifts down to the lowest, undoing Frame::U32. It checks no
// bounds, so the caller must know that at + 3 lies inside the frame, as Gather does with its test
// for 10 bytes.
uint32_t U32At(std::string const& f, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(f[at + i]);
    return v;
}

// Lays out a sign-in of 28 bytes: id and a zero word (4), user (4), check code (4) and the GUID
// (16). The GUID goes field by field because its three leading numbers must be sent low byte
// first, while Data4 is copied in order.
std::string Login(uint32_t user, uint32_t check, std::string const& guidText) {
    GUID g{};
    ZARIVUVE::GUIDFromString(guidText.c_str(), &g);
    Frame f;
    f.U16(0x1500).U16(0).U32(user).U32(check).U32(g.Data1).U16(g.Data2).U16(g.Data3);
    for (uint8_t x : g.Data4) f.U8(x);
    return f.b;
}
// The three strings are the path, a null one that takes up just its zero length, and the XML. An
// empty path means the root of the document.
std::string Insert(char const* path, char const* xml) {
    return Frame().U16(0x1505).U8(2).U8(0).Str(path).Str(nullptr).Str(xml).b;
}
std::string Modify(char const* path, char const* xml) {
    return Frame().U16(0x1506).Str(path).Str(xml).b;
}
std::string Delete(char const* path) {
    return Frame().U16(0x1507).Str(path).b;
}
// The four-byte form shared by the requests without a body: the id and a zero word.
std::string Short(uint16_t id) {
    return Frame().U16(id).U16(0).b;
}

// The document a client gathers from the chunks it received; empty when
// the chunks do not make one.
std::string Gather(std::vector<std::string> const& frames, size_t* chunks = nullptr) {
    std::string doc;
    uint32_t size = 0;
    size_t n = 0;
    for (auto const& f : frames) {
        // Other frames are skipped, so a caller may pass everything a connection received. A chunk
        // has a 10-byte header: id at 0, size of the whole document at 2, sequence at 6, length of
        // its data at 8.
        if (Id(f) != 0x1513 || f.size() < 10) continue;
        const uint16_t seq =
            static_cast<uint16_t>(static_cast<uint8_t>(f[6]) | (static_cast<uint8_t>(f[7]) << 8));
        const uint16_t len =
            static_cast<uint16_t>(static_cast<uint8_t>(f[8]) | (static_cast<uint8_t>(f[9]) << 8));
        // The data must fill the frame exactly; one byte too few or too many rejects the whole
        // document.
        if (f.size() != 10u + len) return "";
        // Sequence 0 must be on the first chunk and on no later one, so two documents sent in a
        // row are not joined into one.
        if ((n == 0) != (seq == 0)) return "";
        size = U32At(f, 2);
        doc += f.substr(10);
        ++n;
    }
    // An early return above leaves the caller's count untouched, so a count is meaningful when the
    // chunks were well formed.
    if (chunks) *chunks = n;
    // The announced size has to match the bytes gathered, which catches a missing last chunk. With
    // no chunks at all both are 0 and the result is empty as well.
    return doc.size() == size ? doc : "";
}

// Puts three users into room 1001 and copies the room's document GUID and check code, which each
// whiteboard sign-in must repeat. Tests sign in with Join, send with FeedPayload and Pack, and
// read the answers through Frames, which remembers per connection what has been seen.
class WhiteboardServerTest : public ::testing::Test {
protected:
    WhiteboardServerTest() {
        alice = h.EnterRoom("alice", "alice-pw", 1001);  // the chair
        bob = h.EnterRoom("bob", "bob-pw", 1001);
        carol = h.EnterRoom("carol", "carol-pw", 1001);
        Room& r = h.service.State().rooms.at(1001);
        guid = r.wbGuid;
        check = r.wbCheckCode;
    }
    // A whiteboard session signed in and holding the document.
    uint32_t Join(uint32_t user) {
        uint32_t c = h.Connect(kWbApp, Harness::kFilePort);
        EXPECT_NE(c, 0u);
        h.FeedPayload(c, Pack(Login(user, check, guid)));
        auto got = Frames(c);
        EXPECT_EQ(got.size(), 1u);
        // EXPECT_EQ does not stop the function, so the empty test keeps got[0] from being read
        // when no reply came.
        EXPECT_EQ(got.empty() ? "" : got[0], Frame().U16(0x1510).U16(0).U16(0).b);
        // Fetches the document and drains its chunks, so the next Frames call shows just what came
        // after the sign-in.
        h.FeedPayload(c, Pack(Short(0x1503)));
        EXPECT_FALSE(Gather(Frames(c)).empty());
        return c;
    }
    static std::string Pack(std::string const& frame) {
        std::string p;
        EXPECT_TRUE(PackPayload(frame, true, p));
        return p;
    }
    // Frames received since the last call.
    std::vector<std::string> Frames(uint32_t c) {
        h.Take(c);
        auto& ep = h.Endpoint(c);
        std::vector<std::string> out;
        // A connection not asked about before has a mark of 0, since the map creates it on first
        // use, so its first call returns everything received.
        for (size_t i = seen[c]; i < ep.raw.size(); ++i) {
            std::string text;
            // A payload that does not unpack stays in the result as a marker. Dropping it would
            // let a test that expects silence pass by mistake.
            if (UnpackPayload(reinterpret_cast<uint8_t const*>(ep.raw[i].data()), ep.raw[i].size(), text))
                out.push_back(text);
            else
                out.push_back("UNPACKABLE");
        }
        // Moving the mark even when the caller ignores the result is what lets a bare Frames(c)
        // discard pending frames.
        seen[c] = ep.raw.size();
        return out;
    }
    // Sends the room command that sets a user's data state over the given room connection. With
    // state 2 from the chair, that user's whiteboard changes are accepted; without it they are
    // dropped.
    void SetData(uint32_t roomConn, uint32_t user, int state) {
        h.Feed(roomConn, "<cmd id=\"6509\"><UserID val=\"" + std::to_string(user) + "\"/><DataState val=\"" +
                             std::to_string(state) + "\"/></cmd>");
    }
    std::string Doc() { return h.service.Whiteboard().DocumentText(1001); }
    bool Logged(std::string const& part) {
        for (auto const& l : h.logLines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    Harness h;
    uint32_t alice = 0, bob = 0, carol = 0;
    std::string guid;
    uint32_t check = 0;
    std::map<uint32_t, size_t> seen;
};

TEST_F(WhiteboardServerTest, TheRoomLoginReplyNamesTheDocument) {
    // 32 hex digits, four hyphens and two braces make 38 characters.
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_NE(check, 0u);
}

TEST_F(WhiteboardServerTest, OnlyMembersWithTheRoomsDocumentAndCheckCodeSignIn) {
    struct Case {
        char const* what;
        std::string frame;
        uint16_t result;
    };
    std::string otherGuid = "{00000000-0000-0000-0000-000000000001}";
    // Each row departs from the valid first one in a single respect. User 1004 is not among the
    // three the fixture let in, and 27 bytes is one short of a full sign-in.
    std::vector<Case> cases = {
        {"a member with the right values", Login(1002, check, guid), 0},
        {"a wrong check code", Login(1002, check + 1, guid), 1},
        {"another document", Login(1002, check, otherGuid), 1},
        {"a user not in the room", Login(1004, check, guid), 1},
        {"a login of 27 bytes", Login(1002, check, guid).substr(0, 27), 1},
    };
    for (auto const& c : cases) {
        uint32_t conn = h.Connect(kWbApp, Harness::kFilePort);
        h.FeedPayload(conn, Pack(c.frame));
        auto got = Frames(conn);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0], Frame().U16(0x1510).U16(c.result).U16(0).b) << c.what;
        // Without a sign-in nothing else is answered.
        h.FeedPayload(conn, Pack(Short(0x1503)));
        // The signed-in case gets exactly one frame because the fresh document fits in a single
        // chunk; a refused one gets silence.
        EXPECT_EQ(Frames(conn).size(), c.result == 0 ? 1u : 0u) << c.what;
    }
}

TEST_F(WhiteboardServerTest, ChangesAreAppliedAndReachTheOthersButNeverTheSender) {
    SetData(alice, 1002, 2);
    const uint32_t a = Join(1001), b = Join(1002), c = Join(1003);
    struct Step {
        char const* what;
        uint32_t from;
        std::string frame;
        char const* xpathCheck;  // a text the document then holds; null: not checked
    };
    // The steps build on each other: the objects need the page from the first step, and the later
    // ones need object 2 or 1. The expected texts have a space before "/>" that the sent XML
    // lacks, because the document is printed anew.
    std::vector<Step> steps = {
        {"a board", a,
         Insert("",
                "<WBItem ID=\"-7\" Name=\"b\"><FileList/><Tool Sel=\"1\"/><Doc Count=\"1\" Width=\"800\" "
                "Height=\"600\"><Page Id=\"1\"/></Doc></WBItem>"),
         "<WBItem ID=\"-7\" Name=\"b\">"},
        {"two objects back to back", b,
         Insert("WBItem ID=-7/Doc/Page Id=1", "<Obj ID=\"1\" Type=\"2\"/><Obj ID=\"2\" Type=\"3\"/>"),
         "<Page Id=\"1\"><Obj ID=\"1\" Type=\"2\" /><Obj ID=\"2\" Type=\"3\" /></Page>"},
        {"an object changed", a, Modify("WBItem ID=-7/Doc/Page Id=1/Obj ID=2", "<Obj ID=\"2\" Type=\"5\"/>"),
         "<Obj ID=\"2\" Type=\"5\" />"},
        {"a tool made where there was none", a,
         Modify("WBItem ID=-7/Scroll", "<Scroll ptX=\"1\" ptY=\"2\"/>"), "<Scroll ptX=\"1\" ptY=\"2\" />"},
        {"an object deleted", b, Delete("WBItem ID=-7/Doc/Page Id=1/Obj ID=1"), nullptr},
        {"a new selection replaces the old", a, Insert("", "<WBSel Sel=\"-7\"/>"), "<WBSel Sel=\"-7\" />"},
    };
    for (auto const& s : steps) {
        h.FeedPayload(s.from, Pack(s.frame));
        for (uint32_t conn : {a, b, c}) {
            auto got = Frames(conn);
            if (conn == s.from) {
                EXPECT_TRUE(got.empty()) << s.what << ": echoed to the sender";
            } else {
                ASSERT_EQ(got.size(), 1u) << s.what;
                // The others receive the sender's frame byte for byte, not one rebuilt from the
                // document.
                EXPECT_EQ(got[0], s.frame) << s.what;
            }
        }
        if (s.xpathCheck) {
            EXPECT_NE(Doc().find(s.xpathCheck), std::string::npos) << s.what << "\n" << Doc();
        }
    }
    // The delete step had no text to look for, so its effect is checked here: object 1 is gone,
    // though its page and object 2 were changed around it.
    EXPECT_EQ(Doc().find("<Obj ID=\"1\""), std::string::npos);
    size_t sels = 0;
    // Searching again from at + 1 moves past the match just found. A count of 1 shows that the
    // inserted selection took the place of an earlier one instead of joining it.
    for (size_t at = Doc().find("<WBSel"); at != std::string::npos; at = Doc().find("<WBSel", at + 1)) ++sels;
    EXPECT_EQ(sels, 1u);
    // A late joiner gets all of it.
    const uint32_t late = h.Connect(kWbApp, Harness::kFilePort);
    h.FeedPayload(late, Pack(Login(1003, check, guid)));
    Frames(late);
    h.FeedPayload(late, Pack(Short(0x1503)));
    EXPECT_EQ(Gather(Frames(late)), Doc());
    // A clear empties it for everyone.
    h.FeedPayload(a, Pack(Short(0x1504)));
    EXPECT_EQ(Frames(b), std::vector<std::string>{Short(0x1504)});
    // A cleared document still has its root and a selection of 0, so it is not an empty string.
    EXPECT_EQ(Doc(), "<WBDoc><WBSel Sel=\"0\" /></WBDoc>");
}

TEST_F(WhiteboardServerTest, WhatCannotBeAppliedOrComesWithoutTheRightIsDroppedUnrelayed) {
    // Bob has been given no data right here, which is what the first case depends on.
    const uint32_t a = Join(1001), b = Join(1002);
    const std::string before = Doc();
    struct Case {
        char const* what;
        uint32_t from;
        std::string frame;
    };
    // Announces a string of 50 bytes but carries three.
    std::string cutString = Frame().U16(0x1507).U16(50).b + "abc";
    // The path names an element that exists, so the extra zero byte is the sole reason to refuse
    // this delete.
    std::string longDelete = Delete("WBSel") + std::string(1, '\0');
    std::vector<Case> cases = {
        {"no data right", b, Insert("", "<WBItem ID=\"1\" Name=\"x\"/>")},
        {"a path that names nothing", a, Insert("WBItem ID=9/Doc/Page Id=1", "<Obj ID=\"1\"/>")},
        {"XML that does not parse", a, Insert("", "<WBItem ID=\"1\"")},
        {"a modify bringing another element", a, Modify("WBSel", "<WBItem ID=\"1\"/>")},
        {"a modify of the root", a, Modify("", "<WBDoc/>")},
        {"a delete of nothing", a, Delete("WBItem ID=77")},
        {"a delete of the root", a, Delete("")},
        {"a string longer than its frame", a, cutString},
        {"a delete with bytes after its path", a, longDelete},
        {"a clear with bytes after it", a, Short(0x1504) + "x"},
        {"an unknown frame", a, Short(0x1508)},
    };
    for (auto const& c : cases) {
        h.FeedPayload(c.from, Pack(c.frame));
        // The sender is checked too: a refusal brings no error frame back.
        EXPECT_TRUE(Frames(a).empty()) << c.what;
        EXPECT_TRUE(Frames(b).empty()) << c.what;
        EXPECT_EQ(Doc(), before) << c.what;
    }
    // A payload that does not unpack, and a frame of two bytes.
    h.FeedPayload(a, std::string("\x05\x01\x02", 3));
    // These two bytes read as 0x1505, an insert with nothing after its id.
    h.FeedPayload(a, Pack("\x05\x15"));
    EXPECT_EQ(Doc(), before);
    // Once the chair gives the right, the same insert goes through.
    SetData(alice, 1002, 2);
    h.FeedPayload(b, Pack(Insert("", "<WBItem ID=\"1\" Name=\"x\"/>")));
    // Frames(a) was last called inside the loop, so a count of 1 also shows that the two broken
    // payloads above sent nothing to a.
    EXPECT_EQ(Frames(a).size(), 1u);
}

TEST_F(WhiteboardServerTest, AChangeWhoseXmlIsCutInsideACharacterIsDroppedWithoutAReadPastIt) {
    SetData(alice, 1002, 2);
    const uint32_t a = Join(1001), b = Join(1002);
    const std::string before = Doc();
    // Created after the sign-ins, so that the counts cover the insert alone.
    zarivuvetest::TiXmlParseWatch watch;
    // 0xF0 opens a four-byte UTF-8 character, and the text ends there with three bytes still owed.
    // One counted parse shows that the frame did reach the parser and was not turned away earlier.
    h.FeedPayload(a, Pack(Insert("", "<WBItem ID=\"3\" Name=\"x\xF0")));
    EXPECT_EQ(watch.Parses(), 1);
    EXPECT_EQ(watch.Unpadded(), 0);
    EXPECT_EQ(Doc(), before);
    EXPECT_TRUE(Frames(b).empty());
}

// Clients read the shared document only 64 levels deep (the root is level
// 1): what would nest deeper is refused, so that a later joiner still reads
// the whole of it.
TEST_F(WhiteboardServerTest, NothingNestsDeeperThanClientsRead) {
    SetData(alice, 1002, 2);
    const uint32_t a = Join(1001), b = Join(1002);
    h.FeedPayload(a, Pack(Insert("",
                                 "<WBItem ID=\"-7\" Name=\"b\"><FileList/><Tool Sel=\"1\"/><Doc Count=\"1\" "
                                 "Width=\"800\" Height=\"600\"><Page Id=\"1\"/></Doc></WBItem>")));
    Frames(b);
    // An object holding n levels (itself included).
    auto nested = [](int n) {
        // The object counts as the first level and n - 1 nested elements follow: nested(3) is an
        // Obj holding an x that holds an x.
        std::string x = "<Obj ID=\"5\" Type=\"2\">";
        for (int i = 1; i < n; ++i) x += "<x>";
        for (int i = 1; i < n; ++i) x += "</x>";
        return x + "</Obj>";
    };
    char const* page = "WBItem ID=-7/Doc/Page Id=1";  // level 4
    // The page is at level 4, so an inserted object is at 5 and its innermost element at 4 + n: 61
    // reaches 65 and 60 reaches 64. A modify replaces the object at the same level, so the same
    // numbers apply. Order matters, as the accepted insert creates the object the modifies name.
    const struct {
        char const* what;
        std::string frame;
        bool applied;
    } rows[] = {
        {"an insert to level 65", Insert(page, nested(61).c_str()), false},
        {"an insert far deeper", Insert(page, nested(5000).c_str()), false},
        {"an insert to level 64", Insert(page, nested(60).c_str()), true},
        {"a modify to level 65", Modify("WBItem ID=-7/Doc/Page Id=1/Obj ID=5", nested(61).c_str()), false},
        {"a modify to level 64", Modify("WBItem ID=-7/Doc/Page Id=1/Obj ID=5", nested(60).c_str()), true},
    };
    for (auto const& row : rows) {
        const std::string before = Doc();
        h.FeedPayload(b, Pack(row.frame));
        EXPECT_EQ(Frames(a).size(), row.applied ? 1u : 0u) << row.what;
        if (!row.applied) {
            EXPECT_EQ(Doc(), before) << row.what;
        }
    }
    EXPECT_TRUE(Logged("it would nest the document 65 levels deep, past the 64 clients read"));
    // A late joiner reads it all: no part is too deep for its reader.
    const uint32_t late = Join(1003);
    // Join has already drained one copy of the document, so it is requested again to have chunks
    // to compare.
    h.FeedPayload(late, Pack(Short(0x1503)));
    const std::string doc = Gather(Frames(late));
    EXPECT_EQ(doc, Doc());
    EXPECT_EQ(WXmlParser_Nesting(doc), 64);
    EXPECT_TRUE(WXmlParser_IsSafeText(doc));
}

TEST_F(WhiteboardServerTest, TheDocumentIsBounded) {
    const uint32_t a = Join(1001), c = Join(1003);
    // Frames hold at most 65,000 bytes; the bound is reached with many.
    const std::string big = "<WBItem ID=\"1\" Name=\"" + std::string(60000, 'n') + "\"/>";
    const size_t fits = WhiteboardServer::kMaxDocument / big.size();
    // One item is 60,024 bytes, small enough for a frame. Ten more are sent than could fit, so
    // some must be refused whatever the exact overhead.
    for (size_t i = 0; i < fits + 10; ++i) h.FeedPayload(a, Pack(Insert("", big.c_str())));
    // What was refused was not relayed either.
    const size_t relayed = Frames(c).size();
    EXPECT_LE(relayed, fits);
    // One less than the quotient is allowed, because the root, the selection and the printed
    // spacing also use up room.
    EXPECT_GE(relayed, fits - 1);
    EXPECT_LE(Doc().size(), WhiteboardServer::kMaxDocument);
    // Deleting makes room again.
    h.FeedPayload(a, Pack(Delete("WBItem ID=1")));
    h.FeedPayload(a, Pack(Insert("", big.c_str())));
    // The two frames are the delete and the insert that followed it; a refused insert would leave
    // just one.
    EXPECT_EQ(Frames(c).size(), 2u);
}

TEST_F(WhiteboardServerTest, ADocumentLargerThanAChunkArrivesInOrderedChunks) {
    const uint32_t a = Join(1001);
    for (int i = 0; i < 3; ++i) {
        // Each item is filled with its own letter, so chunks joined in the wrong order would not
        // compare equal.
        std::string item =
            "<WBItem ID=\"" + std::to_string(i + 1) + "\" Name=\"" + std::string(30000, 'a' + i) + "\"/>";
        h.FeedPayload(a, Pack(Insert("", item.c_str())));
    }
    const uint32_t c = h.Connect(kWbApp, Harness::kFilePort);
    h.FeedPayload(c, Pack(Login(1003, check, guid)));
    Frames(c);
    h.FeedPayload(c, Pack(Short(0x1503)));
    size_t chunks = 0;
    EXPECT_EQ(Gather(Frames(c), &chunks), Doc());
    // Rounds the division up: a text of 2,500 bytes in chunks of 1,000 would give (2,500 + 999) /
    // 1,000 = 3.
    EXPECT_EQ(chunks, (Doc().size() + WhiteboardServer::kChunk - 1) / WhiteboardServer::kChunk);
}

TEST_F(WhiteboardServerTest, GoodbyeAtShutdownToEverySignedInMember) {
    const uint32_t a = Join(1001), b = Join(1002);
    h.FeedPayload(b, Pack(Short(0x1501)));  // b leaves first
    h.service.Shutdown();
    // The exact match also shows that b's own goodbye was not passed on to a, since that would
    // have added a second frame.
    EXPECT_EQ(Frames(a), std::vector<std::string>{Short(0x1501)});
    EXPECT_TRUE(Frames(b).empty());
}

TEST(WhiteboardServerFaults, SplitMalformedAndDropRules) {
    // The rules name frames by their ids in decimal: 5395 is 0x1513, the document chunk, and 5381
    // is 0x1505, the insert.
    Harness h(TestConfig(), {"split:5395:5", "wbbad@1", "drop:5381@1"});
    h.EnterRoom("alice", "alice-pw", 1001);
    Room& r = h.service.State().rooms.at(1001);
    // A plain TEST has no fixture, so its Pack is out of reach and is repeated here.
    auto pack = [](std::string const& f) {
        std::string p;
        PackPayload(f, true, p);
        return p;
    };
    const uint32_t c = h.Connect(kWbApp, Harness::kFilePort);
    h.FeedPayload(c, pack(Login(1001, r.wbCheckCode, r.wbGuid)));
    h.FeedPayload(c, pack(Short(0x1503)));
    auto& ep = h.Endpoint(c);
    std::vector<std::string> frames;
    int unpackable = 0;
    // Reads the raw payloads directly instead of marking bad ones, so that those which do not
    // unpack can be counted apart.
    for (auto const& raw : ep.raw) {
        std::string t;
        if (UnpackPayload(reinterpret_cast<uint8_t const*>(raw.data()), raw.size(), t))
            frames.push_back(t);
        else
            ++unpackable;
    }
    EXPECT_EQ(unpackable, 1);
    // The login reply, four malformed frames, then five uneven chunks.
    ASSERT_EQ(frames.size(), 1u + 4u + 5u);
    // Just the last five go to Gather, since a single malformed chunk among them would make it
    // return nothing.
    std::vector<std::string> chunks(frames.end() - 5, frames.end());
    size_t n = 0;
    EXPECT_EQ(Gather(chunks, &n), h.service.Whiteboard().DocumentText(1001));
    EXPECT_EQ(n, 5u);
    // Ten header bytes and a single byte of data: the split is uneven from its first chunk.
    EXPECT_EQ(chunks[0].size(), 11u);
    // The first insert breaks the connection.
    h.FeedPayload(c, pack(Insert("", "<WBSel Sel=\"1\"/>")));
    EXPECT_TRUE(ep.closed);
    EXPECT_EQ(ep.closeMode, CloseMode::kDrop);
}

}  // namespace
}  // namespace LOCALSERVICE::test
