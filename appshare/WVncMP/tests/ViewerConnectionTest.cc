// The viewer's RFB connection against scripted server bytes: the versions
// it answers, the security cases, ClientInit, and the rhythm of update
// requests (the first for the whole screen, then incremental, none while
// busy, the whole screen again after a rectangle was dropped).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appshare/WVncMP/VNCViewConnection.h"
#include "appshare/WVncMP/VncMPMsgProcessor.h"
#include "appshare/WVncMP/testing/FakeVncSession.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/Exception.h"
#include "appshare/rfb/util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the characters without a terminating zero, as RFB strings are sent.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// RFB numbers go high byte first: u32(1) is 00 00 00 01.
Bytes u32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// A failure text as RFB sends it, its length and then the characters: "busy" becomes 00 00 00 04
// followed by four letters.
Bytes reason(const std::string& s) {
    return cat({u32(static_cast<uint32_t>(s.size())), text(s)});
}

// ServerInit of a w x h desktop in the native format, named "t".
Bytes serverInit(int w, int h) {
    // After the size come 32 bits per pixel, depth 24, little-endian, true colour, three maxima of
    // 255, the shifts 16, 8 and 0 for red, green and blue, three bytes of padding and a name
    // length of 1. A pixel's first byte in memory is therefore its blue.
    return {uint8_t(w >> 8),
            uint8_t(w),
            uint8_t(h >> 8),
            uint8_t(h),
            32,
            24,
            0,
            1,
            0,
            255,
            0,
            255,
            0,
            255,
            16,
            8,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            1,
            't'};
}

// Message type 3, the incremental flag, the origin 0,0 and the size with the high byte first. A
// flag of 0 asks for all pixels, 1 only for what has changed.
Bytes updateRequest(bool incremental, int w, int h) {
    return {3, uint8_t(incremental), 0, 0, 0, 0, uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8), uint8_t(h)};
}

// One Raw rectangle of 1 x 1 in an update of one rectangle.
Bytes rawUpdate(int x, int y) {
    // Encoding 0 is followed by a 32-bit length, here 4, before the pixel bytes 1 2 3 0; plain RFB
    // has no such length for Raw. The position is written in one byte each, so x and y must stay
    // below 256.
    return {0, 0, 0, 1, 0, uint8_t(x), 0, uint8_t(y), 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3, 0};
}

// One viewer connection on a message processor over a fake session. Tests push server bytes in
// with feed and read the answers with sent or last. Members are destroyed in reverse order, so
// `conn` goes before the processor it was given.
class Rig {
public:
    Rig() {
        // The processor is set up before the connection receives it.
        proc.Init(&session, &allocator, &reader, 7, kVncViewerReassemblySize);
        conn.init(&proc);
    }
    void feed(const Bytes& b) {
        // OnData takes a pointer to writable bytes, hence the copy. What it throws passes through
        // feed to the test, which is how refusals are observed.
        Bytes copy = b;
        conn.OnData(copy.data(), static_cast<uint32_t>(copy.size()));
    }
    // The RFB bytes of each message the viewer sent, past the frame header.
    std::vector<Bytes> sent() const {
        std::vector<Bytes> out;
        for (const Bytes& p : session.accepted()) {
            // Packets with other opening bytes are skipped, and the length is checked before the 6
            // header bytes are cut off.
            if (p.size() >= 6 && p[0] == 0x04 && p[1] == 0x13) out.emplace_back(p.begin() + 6, p.end());
        }
        return out;
    }
    Bytes last() const {
        auto s = sent();
        // Empty when nothing was sent, so a comparison fails instead of reading past the end.
        return s.empty() ? Bytes() : s.back();
    }
    // Through the handshake of version 3.8 to the first update request.
    void connect(int w = 4, int h = 3) {
        feed(text("RFB 003.008\n"));
        // One security type is offered, number 1, which is None; the zero fed next is the security
        // result for success.
        feed({1, 1});
        feed(u32(0));
        feed(serverInit(w, h));
    }

    vnctest::FakeVncSession session;
    vnctest::TestAllocator allocator;
    vnctest::NullReader reader;
    CVncMPMsgProcessor proc;
    CVNCViewConnection conn;
};

class ViewerConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rfb::setStderrLines(false); }
    static void TearDownTestSuite() { rfb::setStderrLines(true); }
};

TEST_F(ViewerConnection, AnswersEachServerVersion) {
    struct Case {
        const char* server;
        // The answer is the highest of 3.8, 3.7 and 3.3 that the server's version reaches: 3.9 and
        // 4.1 get 3.8, 3.5 falls to 3.3, and 3.2 is below them all.
        const char* answer;  // null: the version is refused
    } cases[] = {
        {"RFB 003.008\n", "RFB 003.008\n"}, {"RFB 003.007\n", "RFB 003.007\n"},
        {"RFB 003.003\n", "RFB 003.003\n"}, {"RFB 003.005\n", "RFB 003.003\n"},
        {"RFB 003.009\n", "RFB 003.008\n"}, {"RFB 004.001\n", "RFB 003.008\n"},
        {"RFB 003.002\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        // A fresh connection per case, since the version is settled once at the start.
        Rig rig;
        if (!c.answer) {
            try {
                rig.feed(text(c.server));
                ADD_FAILURE() << "accepted";
            } catch (rdr::Exception& e) {
                EXPECT_STREQ(e.str(), "Server gave unsupported RFB protocol version 3.2");
            }
            continue;
        }
        rig.feed(text(c.server));
        EXPECT_EQ(rig.last(), text(c.answer));
    }
}

TEST_F(ViewerConnection, VersionLineSplitOverTwoMessages) {
    Rig rig;
    rig.feed(text("RFB 0"));
    // Five of the twelve bytes are here, so the viewer must keep them and stay silent until the
    // rest comes.
    EXPECT_TRUE(rig.sent().empty());
    rig.feed(text("03.008\n"));
    EXPECT_EQ(rig.last(), text("RFB 003.008\n"));
}

TEST_F(ViewerConnection, SecurityCases) {
    struct Case {
        const char* name;
        const char* version;
        std::vector<Bytes> server;  // messages after the version line
        // {1} is the chosen type None and {0} is ClientInit with the shared flag off. With 3.3 the
        // server decides the type, so no choice is sent and only {0} follows.
        std::vector<Bytes> sentAfterVersion;
        const char* failure;  // expected exception text, or null
        // These two say which exception class is expected. A failure text with both false means
        // neither of the two special classes.
        bool authFailure = false;
        bool connFailed = false;
    } cases[] = {
        {"3.8 offers VncAuth and None", "RFB 003.008\n", {{2, 2, 1}, u32(0)}, {{1}, {0}}, nullptr},
        {"3.8 offers VncAuth only", "RFB 003.008\n", {{1, 2}}, {}, "No matching security types"},
        {"3.8 offers nothing", "RFB 003.008\n", {cat({{0}, reason("busy")})}, {}, "busy", false, true},
        {"3.8 result 1", "RFB 003.008\n", {{1, 1}, cat({u32(1), reason("go away")})}, {{1}}, "go away", true},
        {"3.8 unknown result",
         "RFB 003.008\n",
         {{1, 1}, u32(7)},
         {{1}},
         "Unknown security result from server"},
        {"3.7 reads no result", "RFB 003.007\n", {{1, 1}}, {{1}, {0}}, nullptr},
        {"3.3 None", "RFB 003.003\n", {u32(1)}, {{0}}, nullptr},
        {"3.3 VncAuth", "RFB 003.003\n", {u32(2)}, {}, "No matching security types"},
        {"3.3 failure", "RFB 003.003\n", {cat({u32(0), reason("no seats")})}, {}, "no seats", false, true},
        {"3.3 unknown type", "RFB 003.003\n", {u32(9)}, {}, "Unknown 3.3 security type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.feed(text(c.version));
        try {
            for (const Bytes& m : c.server) rig.feed(m);
            // Reached only when nothing was thrown, so a case that expects a failure fails here.
            EXPECT_EQ(c.failure, nullptr) << "no failure";
        } catch (rfb::AuthFailureException& e) {
            EXPECT_TRUE(c.authFailure);
            EXPECT_STREQ(e.str(), c.failure);
        } catch (rfb::ConnFailedException& e) {
            EXPECT_TRUE(c.connFailed);
            EXPECT_STREQ(e.str(), c.failure);
        } catch (rdr::Exception& e) {
            // An assertion because the text is compared below and must not be null.
            ASSERT_NE(c.failure, nullptr) << e.str();
            EXPECT_FALSE(c.authFailure || c.connFailed);
            EXPECT_STREQ(e.str(), c.failure);
        }
        std::vector<Bytes> after = rig.sent();
        // Each version in the table is one the viewer answers, so there is a first entry to
        // remove.
        after.erase(after.begin());  // the version line
        EXPECT_EQ(after, c.sentAfterVersion);
    }
}

TEST_F(ViewerConnection, UpdateRequestRhythm) {
    Rig rig;
    rig.connect(4, 3);
    EXPECT_EQ(rig.last(), updateRequest(false, 4, 3)) << "the first asks for the whole screen";
    // The window exists once ServerInit has told the desktop's size.
    ASSERT_NE(rig.conn.window(), nullptr);
    const size_t before = rig.sent().size();
    rig.feed(rawUpdate(1, 1));
    EXPECT_EQ(rig.sent().size(), before + 1);
    EXPECT_EQ(rig.last(), updateRequest(true, 4, 3)) << "then incremental";
    // Row 1, column 1 of a desktop 4 wide with 4 bytes per pixel: (1 * 4 + 1) * 4 = 20, where the
    // first of the bytes 1 2 3 0 landed.
    EXPECT_EQ(rig.conn.window()->frameBuffer().data()[(1 * 4 + 1) * 4], 1) << "the pixel was drawn";

    // Busy: the rectangle is dropped and the end asks for nothing.
    rig.conn.SetBusyFlag(true);
    rig.feed(rawUpdate(2, 2));
    EXPECT_EQ(rig.sent().size(), before + 1);
    // Offset (2 * 4 + 2) * 4 = 40 is still zero, so the rectangle was read from the stream but not
    // drawn.
    EXPECT_EQ(rig.conn.window()->frameBuffer().data()[(2 * 4 + 2) * 4], 0);
    // No longer busy: the held request goes, for the whole screen.
    rig.conn.SetBusyFlag(false);
    rig.conn.OnIdle();
    EXPECT_EQ(rig.sent().size(), before + 2);
    // An incremental request would not bring back the dropped pixels, because the server counts
    // them as delivered.
    EXPECT_EQ(rig.last(), updateRequest(false, 4, 3));
    rig.conn.OnIdle();
    EXPECT_EQ(rig.sent().size(), before + 2) << "one request outstanding at a time";

    // A new desktop size: the next request covers it.
    rig.feed({0, 0, 0, 1, 0, 0, 0, 0, 0, 8, 0, 6, 0xFF, 0xFF, 0xFF, 0x21});
    // The rectangle's encoding 0xFFFFFF21 is -223, DesktopSize, which carries no pixels; its width
    // 8 and height 6 are the new size.
    EXPECT_EQ(rig.last(), updateRequest(true, 8, 6));
}

TEST_F(ViewerConnection, UpdateOfNoRectanglesStillAsksForMore) {
    Rig rig;
    rig.connect();
    const size_t before = rig.sent().size();
    rig.feed({0, 0, 0, 0});
    // The server sends an update only in answer to a request, so without this one the picture
    // would stop for good.
    EXPECT_EQ(rig.sent().size(), before + 1);
}

TEST_F(ViewerConnection, ConfigurationReadBackAndServerCutText) {
    Rig rig;
    VNCViewConfig config{};
    config.rcView = tagRECT{1, 2, 3, 4};
    config.nZoomPercent = 50;
    // Set before any server bytes have come, so it must be kept and read back without a window.
    rig.conn.SetConfig(config);
    VNCViewConfig out{};
    rig.conn.GetConfig(&out);
    EXPECT_EQ(out.nZoomPercent, 50);
    EXPECT_EQ(out.hWndViewer, nullptr);
    rig.connect();
    // Message type 3, three bytes of padding, the length 2 and the text. It must be consumed
    // whole, or the next message would be read from the wrong place.
    rig.feed({3, 0, 0, 0, 0, 0, 0, 2, 'h', 'i'});  // cut text, not passed on
    rig.conn.GetConfig(&out);
    EXPECT_EQ(out.hWndViewer, nullptr);
}

}  // namespace
