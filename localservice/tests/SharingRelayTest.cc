// The sharing relay and its test sharer, driven with the system's sharing
// frames written here from the wire tables: who may watch, the handshake
// the sharer offers, its updates decoded by the viewer's own reading path
// against the pattern, and the fault rules.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "appshare/WVncMP/testing/ViewerPipeline.h"
#include "appshare/rfb/util.h"
#include "framecore/zarivuve/WGuid.h"
#include "localservice/TestSharer.h"
#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

// EntryOf expects this same number as the AppID in the login reply, so the two have to change
// together.
constexpr uint16_t kSharingApp = 50;
// The one remote id for which these tests expect a view to be accepted; naming user 1002 instead
// gives result 2.
constexpr uint32_t kSharer = 900;

struct Entry {
    std::string guid;
    uint32_t check = 0;
};

// The VNCServer entry of the room login reply.
Entry EntryOf(std::vector<std::string> const& texts) {
    for (auto const& t : texts) {
        TiXmlDocument doc;
        doc.Parse(t.c_str());
        TiXmlElement* cmd = doc.RootElement();
        TiXmlElement* vnc = cmd ? cmd->FirstChildElement("VNCServer") : nullptr;
        if (!vnc) continue;
        Entry e;
        e.guid = vnc->FirstChildElement("Guid")->Attribute("val");
        e.check = static_cast<uint32_t>(std::stoul(vnc->FirstChildElement("CheckCode")->Attribute("val")));
        EXPECT_STREQ(vnc->FirstChildElement("AppID")->Attribute("val"), "50");
        return e;
    }
    ADD_FAILURE() << "no VNCServer entry";
    return {};
}

// Builds a frame field by field; each call returns the same object, so the calls chain in wire
// order and b holds the bytes so far.
struct Frame {
    std::string b;
    Frame& U8(uint8_t v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    // Low byte first: U16(0x1302) appends 02 and then 13, and U32 sends its low half first in the
    // same way.
    Frame& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    Frame& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    // Appends 16 bytes: the first three GUID parts go through U32 and U16 and so are
    // little-endian, while the eight bytes of Data4 keep their order.
    Frame& Guid(std::string const& text) {
        GUID g{};
        ZARIVUVE::GUIDFromString(text.c_str(), &g);
        U32(g.Data1).U16(g.Data2).U16(g.Data3);
        for (uint8_t x : g.Data4) U8(x);
        return *this;
    }
};

// The frame is 2 + 2 + 16 + 4 + 4 + 4 = 32 bytes long; the malformed-frame test adds one byte to
// this to get a wrong length.
std::string ViewReq(Entry const& e, uint32_t local, uint32_t remote, uint32_t check) {
    return Frame().U16(0x1302).U16(0).Guid(e.guid).U32(local).U32(remote).U32(check).b;
}

// One VncData message in one fragment.
std::string Data(uint16_t seq, std::string const& rfb) {
    return Frame().U16(0x1304).U16(seq).U8(1).U8(0).b + rfb;
}

// Reads a little-endian value, so the bytes 12 13 give 0x1312. The casts to uint8_t keep a byte of
// 0x80 or more from being sign-extended, and at() throws on a frame that is too short.
uint16_t At16(std::string const& m, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(m.at(at)) | (static_cast<uint8_t>(m.at(at + 1)) << 8));
}

class SharingRelayTest : public ::testing::Test {
protected:
    // Request and Pattern repeat the 64 by 48 size and the rgb565 format set here, and fps=10 is
    // the 100 ms that the update test advances. Change them together.
    static ServiceConfig Config() {
        ServiceConfig c = TestConfig();
        c.sharer = "width=64 height=48 format=rgb565 encoding=Hextile fps=10";
        // Turning EnableApp off in room 1002 alone gives the access test a room that answers with
        // result 3, while room 1001 keeps its setting.
        for (auto& r : c.rooms) {
            if (r.id != 1002) continue;
            for (auto& f : r.features)
                if (f.first == "EnableApp") f.second = 0;
        }
        return c;
    }
    SharingRelayTest() : h(Config(), Faults()) {}
    virtual std::vector<std::string> Faults() { return {}; }

    void SetUp() override {
        rfb::setStderrLines(false);
        // Alice has to enter first, because the guid and check code that the tests present come
        // from her login reply.
        alice = h.EnterRoom("alice", "alice-pw", 1001);
        entry = EntryOf(h.Endpoint(alice).received);
    }
    void TearDown() override { rfb::setStderrLines(true); }

    // Frames received on the connection since the last call.
    std::vector<std::string> Raw(uint32_t conn) {
        FakeEndpoint& ep = h.Endpoint(conn);
        // A connection seen for the first time gets the count 0 from the map, so its first call
        // returns everything. If two frames have been taken and a third arrives, the next call
        // returns just the third.
        std::vector<std::string> out(ep.raw.begin() + static_cast<long>(taken[conn]), ep.raw.end());
        taken[conn] = ep.raw.size();
        return out;
    }
    // A view's VncData messages (one fragment each here) into the viewer.
    void FeedViewer(std::vector<std::string> const& frames) {
        for (auto const& f : frames) {
            // Frames of other types, such as the 0x1312 answer, carry no RFB bytes and would upset
            // the viewer's decoding.
            if (At16(f, 0) != 0x1304) continue;
            // A failed ASSERT leaves this helper only; the calling test continues with the
            // remaining frames unread.
            ASSERT_EQ(static_cast<uint8_t>(f[4]), 1) << "one fragment";
            std::vector<uint8_t> rfb(f.begin() + 6, f.end());
            viewer.OnData(rfb.data(), static_cast<uint32_t>(rfb.size()));
        }
    }
    // Accepted view through the handshake of version 3.8 and ServerInit.
    uint32_t Watch() {
        const uint32_t v = h.Connect(kSharingApp, Harness::kFilePort);
        h.FeedPayload(v, ViewReq(entry, 1001, kSharer, entry.check));
        auto got = Raw(v);
        EXPECT_EQ(got.size(), 2u);
        EXPECT_EQ(At16(got.at(0), 0), 0x1312);
        EXPECT_EQ(At16(got.at(0), 4), 0) << "accepted";
        EXPECT_EQ(got.at(1).substr(6), "RFB 003.008\n");
        h.FeedPayload(v, Data(0, "RFB 003.008\n"));
        // One security type is offered, and it is type 1, None. The explicit length states how
        // many bytes are compared.
        EXPECT_EQ(Raw(v).at(0).substr(6), std::string("\x01\x01", 2));
        h.FeedPayload(v, Data(1, std::string(1, '\x01')));
        // Four zero bytes are the RFB security result for success, which version 3.8 sends even
        // when the type is None.
        EXPECT_EQ(Raw(v).at(0).substr(6), std::string(4, '\0'));
        h.FeedPayload(v, Data(2, std::string(1, '\0')));
        // The earlier answers were checked here and not passed on, so the viewer's input starts
        // with ServerInit.
        FeedViewer(Raw(v));
        return v;
    }
    // An RFB FramebufferUpdateRequest of ten bytes: type 3, the incremental flag, then x, y, width
    // and height as big-endian 16-bit values, here 0, 0, 64 and 48.
    std::string Request(bool incremental) {
        return std::string{3, static_cast<char>(incremental), 0, 0, 0, 0, 0, 64, 0, 48};
    }
    // Draws the expected screen with the sharer's own DrawPattern, in little-endian 565 pixels, so
    // that it can be compared byte for byte with what the viewer decoded.
    std::vector<uint8_t> Pattern(int frame) {
        rfb::ManagedPixelBuffer pb(rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0), 64, 48);
        TestSharer::DrawPattern(pb, frame);
        return std::vector<uint8_t>(pb.data(), pb.data() + pb.dataLen());
    }

    Harness h;
    uint32_t alice = 0;
    Entry entry;
    // How many frames of each connection Raw has already handed out.
    std::map<uint32_t, size_t> taken;
    vnctest::ViewerPipeline viewer;
};

TEST_F(SharingRelayTest, OnlyMembersWithTheRoomsEntryWatchTheSharer) {
    const uint32_t bob = h.EnterRoom("bob", "bob-pw", 1002, "board-pw");
    const Entry other = EntryOf(h.Endpoint(bob).received);
    // The refusals are told apart by result: 1 for a wrong code or a user outside the room, 2 for
    // a remote user who shares nothing, 3 for a room with EnableApp off. Bob's entry gives 1 with
    // user 1001 but 3 with his own id 1002.
    struct Case {
        const char* name;
        Entry entry;
        uint32_t local, remote, check;
        uint16_t result;
    } cases[] = {
        {"a member of the room", entry, 1001, kSharer, entry.check, 0},
        {"a wrong check code", entry, 1001, kSharer, entry.check + 1, 1},
        {"another room's relay", other, 1001, kSharer, other.check, 1},
        {"a user not in the room", entry, 1003, kSharer, entry.check, 1},
        {"a user who shares nothing", entry, 1001, 1002, entry.check, 2},
        {"a room that does not allow it", other, 1002, kSharer, other.check, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case keeps an earlier answer or accepted view from affecting
        // the next one.
        const uint32_t v = h.Connect(kSharingApp, Harness::kFilePort);
        h.FeedPayload(v, ViewReq(c.entry, c.local, c.remote, c.check));
        auto got = Raw(v);
        ASSERT_GE(got.size(), 1u);
        ASSERT_EQ(got[0].size(), 30u);
        EXPECT_EQ(At16(got[0], 0), 0x1312);
        EXPECT_EQ(At16(got[0], 4), c.result);
        EXPECT_EQ(got.size(), c.result == 0 ? 2u : 1u) << "only an accepted view gets the version line";
    }
    // A client that asks to share is refused.
    const uint32_t host = h.Connect(kSharingApp, Harness::kFilePort);
    // This request has its own type, 0x1300, and its refusal comes back as 0x1310, not as the
    // 0x1312 used for views.
    h.FeedPayload(host, Frame().U16(0x1300).U16(0).Guid(entry.guid).U32(1001).U32(0).b);
    auto rep = Raw(host);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(At16(rep[0], 0), 0x1310);
    EXPECT_EQ(At16(rep[0], 4), 1);
}

TEST_F(SharingRelayTest, UpdatesShowThePatternFrameByFrame) {
    const uint32_t v = Watch();
    EXPECT_TRUE(viewer.initialised);
    // A request that is not incremental asks for the whole screen, which gives the viewer a
    // complete picture for later partial updates to build on.
    h.FeedPayload(v, Data(3, Request(false)));
    FeedViewer(Raw(v));
    EXPECT_EQ(viewer.handler.updatesEnded, 1);
    EXPECT_EQ(viewer.handler.bytes(), Pattern(0)) << "the whole screen";
    // An incremental request is answered with the next frame: the moved
    // block only; the one after that waits for the frame's time.
    h.FeedPayload(v, Data(4, Request(true)));
    FeedViewer(Raw(v));
    EXPECT_EQ(viewer.handler.updatesEnded, 2);
    EXPECT_EQ(viewer.handler.bytes(), Pattern(1));
    h.FeedPayload(v, Data(5, Request(true)));
    EXPECT_TRUE(Raw(v).empty()) << "not before the frame's time";
    // At 10 frames a second a frame lasts 100 ms. The request made above stays pending, so moving
    // the clock on is enough to bring the update without a new request.
    h.Advance(100);
    FeedViewer(Raw(v));
    EXPECT_EQ(viewer.handler.updatesEnded, 3);
    EXPECT_EQ(viewer.handler.bytes(), Pattern(2));
    // The viewer leaves; the relay keeps nothing of it.
    h.FeedPayload(v, Frame().U16(0x1303).U16(0).Guid(entry.guid).U32(1001).U32(kSharer).b);
    h.PeerClosed(v);
    EXPECT_EQ(h.service.SharingViewCount(), 0u);
}

TEST_F(SharingRelayTest, MalformedFramesAreDroppedWithALogLine) {
    const uint32_t v = h.Connect(kSharingApp, Harness::kFilePort);
    // All five go over one connection, so a dropped frame must not stop the following ones from
    // being handled and logged.
    const std::vector<std::string> bad = {
        std::string("\x02\x13", 2),                        // too short
        ViewReq(entry, 1001, kSharer, entry.check) + "x",  // a ViewReq of the wrong length
        Data(0, "RFB 003.008\n"),                          // data before a view
        Frame().U16(0x1304).U16(0).U8(0).U8(0).b + "abc",  // no fragments
        Frame().U16(0x7777).U16(0).U32(0).b,               // unknown type
    };
    const size_t before = h.logLines.size();
    for (auto const& f : bad) h.FeedPayload(v, f);
    EXPECT_TRUE(Raw(v).empty());
    // Compares totals, so it needs at least five new log lines but does not tie each line to its
    // frame.
    EXPECT_GE(h.logLines.size(), before + bad.size());
}

TEST(SharingRelayFaults, RulesParse) {
    FaultPlan plan;
    std::string error;
    // The number may be left out after refuse but not after end, as the refused list below shows;
    // a rule may also carry a suffix such as @1.
    for (auto const* ok : {"sharing:refuse", "sharing:refuse:9", "sharing:end:1", "sharing:malformed:0",
                           "sharing:stall:3", "sharing:end:1@1"})
        EXPECT_TRUE(plan.Add(ok, error)) << ok << ": " << error;
    for (auto const* bad : {"sharing", "sharing:end", "sharing:loud:1", "sharing:end:x"})
        EXPECT_FALSE(plan.Add(bad, error)) << bad;
}

TEST(TestSharerSettings, TextsParseOrAreRefused) {
    SharerSettings s;
    std::string error;
    EXPECT_TRUE(ParseSharerSettings(
        "width=800 height=600 format=rgb565be encoding=Tight frames=4 version=3.3", s, error))
        << error;
    EXPECT_EQ(s.width, 800);
    // 7 is the RFB number of the Tight encoding.
    EXPECT_EQ(s.encoding, 7u);
    EXPECT_EQ(s.minor, 3);
    // Each text breaks one rule: a size out of range, an unknown format, encoding, version or key,
    // or a key without a value.
    for (auto const* bad :
         {"width=0", "width=5000", "format=purple", "encoding=CoRRE", "version=3.5", "colour=red", "fps"})
        EXPECT_FALSE(ParseSharerSettings(bad, s, error)) << bad;
}

TEST(TestSharerFaults, EndMalformedAndStall) {
    struct Case {
        const char* name;
        // -1 turns a fault off; 1 lets one update through and applies the fault to the second.
        int end, malformed, stall;
        bool ended;
        bool viewerThrows;
        int updates;  // updates the viewer completes after two requests
    } cases[] = {
        {"ends after one", 1, -1, -1, true, false, 1},
        {"malformed second", -1, 1, -1, false, true, 1},
        {"stalls after one", -1, -1, 1, false, false, 1},
        {"no fault", -1, -1, -1, false, false, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        rfb::setStderrLines(false);
        SharerSettings s;
        s.width = 32;
        s.height = 16;
        s.endAfter = c.end;
        s.malformedAfter = c.malformed;
        s.stallAfter = c.stall;
        TestSharer sharer(s);
        vnctest::ViewerPipeline viewer;
        // The sharer is driven without the relay, so its messages are plain RFB bytes with no
        // six-byte header to remove.
        auto feed = [&](std::vector<std::string> const& ms) {
            for (auto const& m : ms) {
                std::vector<uint8_t> b(m.begin(), m.end());
                viewer.OnData(b.data(), static_cast<uint32_t>(b.size()));
            }
        };
        auto say = [&](std::string const& bytes) {
            return sharer.OnClientData(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size());
        };
        sharer.Start();
        // The answers to the version and security messages are discarded, because the viewer
        // begins with ServerInit, the answer to the next message.
        say("RFB 003.008\n");
        say(std::string(1, '\x01'));
        feed(say(std::string(1, '\0')));
        bool threw = false;
        try {
            // Both requests ask for the full 32 by 16 area, matching the settings above. In the
            // malformed case the first completes and the second makes the viewer throw, so
            // updatesEnded stays at 1.
            feed(say(std::string{3, 0, 0, 0, 0, 0, 0, 32, 0, 16}));
            feed(say(std::string{3, 0, 0, 0, 0, 0, 0, 32, 0, 16}));
        } catch (rdr::Exception&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.viewerThrows);
        // Tells an ended sharer from a stalled one, since both leave the viewer with a single
        // update.
        EXPECT_EQ(sharer.Ended(), c.ended);
        EXPECT_EQ(viewer.handler.updatesEnded, c.updates);
        rfb::setStderrLines(true);
    }
}

TEST(TestSharerProtocol, RefusesWhatItDidNotOffer) {
    for (auto const* bad : {"RFB 004.000\n", "XYZ 003.008\n", "RFB 003.005\n"}) {
        // Each version line gets a new sharer, so an earlier refusal cannot be the cause of the
        // next. The 12 is the fixed length of an RFB version line.
        TestSharer sharer{SharerSettings{}};
        EXPECT_THROW(sharer.OnClientData(reinterpret_cast<uint8_t const*>(bad), 12), rdr::Exception) << bad;
    }
    TestSharer sharer{SharerSettings{}};
    sharer.OnClientData(reinterpret_cast<uint8_t const*>("RFB 003.008\n"), 12);
    // Type 2 is VNC authentication, while the handshake offers type 1 alone.
    const uint8_t vncAuth = 2;
    EXPECT_THROW(sharer.OnClientData(&vncAuth, 1), rdr::Exception);
}

}  // namespace
}  // namespace LOCALSERVICE::test
