// The viewer's reader of server messages: every message and pseudo-
// rectangle from byte fixtures, every failure, the system's payload length
// and message type 10, and the two-step reading fed a byte at a time.
#include "appshare/WVncMP/VNCClientMsgReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "appshare/WVncMP/testing/ViewerPipeline.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemInStream.h"
#include "appshare/rfb/testing/WireBytes.h"
#include "appshare/rfb/util.h"

namespace {

using rfbtest::Bytes;
using Calls = std::vector<std::string>;

using rfbtest::U16;
using rfbtest::U32;
using rfbtest::operator+;
// The native 32-bit format: depth 24, little-endian, red 16, green 8, blue 0.
const Bytes kNativePF = {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
// Wire form of a 16-bit format: bits per pixel, depth, byte order, true colour, then the three
// maxima as big-endian 16-bit numbers (31, 63, 31), the shifts 11, 5 and 0, and three bytes of
// padding.
const Bytes kRgb565PF = {16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};

// With the default name the message is 2 + 2 + 16 + 4 + 4 = 28 bytes. The name length is taken
// from `name`, so a case with a false length has to put the message together by hand.
Bytes ServerInit(int w, int h, const Bytes& pf = kNativePF, const std::string& name = "desk") {
    return U16(w) + U16(h) + pf + U32(static_cast<uint32_t>(name.size())) + Bytes(name.begin(), name.end());
}
// The count is only written, never matched against the rectangles that follow, so a test can
// announce five and end the update early.
Bytes Update(int count) {
    return Bytes{0, 0} + U16(count);
}
// A negative encoding goes out as its two's complement: -239 becomes 0xFFFFFF11. Pseudo-rectangles
// use this header alone; ordinary ones go through Rect, which adds the payload length.
Bytes RectHeader(int x, int y, int w, int h, int32_t enc) {
    return U16(x) + U16(y) + U16(w) + U16(h) + U32(static_cast<uint32_t>(enc));
}
// An ordinary rectangle with the system's payload length.
Bytes Rect(int x, int y, int w, int h, int32_t enc, const Bytes& payload) {
    // The length is that of the payload given. Too short or too long a payload is therefore made
    // by passing other bytes than the decoder needs, while a length with no bytes behind it needs
    // RectHeader and U32.
    return RectHeader(x, y, w, h, enc) + U32(static_cast<uint32_t>(payload.size())) + payload;
}
// Four bytes a pixel, so it fits 32-bit formats only. With equal bytes the pixel value does not
// depend on byte order: v = 7 gives 0x07070707.
Bytes RawPixels(int n, uint8_t v) {
    return Bytes(static_cast<size_t>(n) * 4, v);
}

class ClientMsgReaderTest : public ::testing::Test {
protected:
    // The switch is global to the process, so it is turned back on when the suite ends.
    static void SetUpTestSuite() { rfb::setStderrLines(false); }
    static void TearDownTestSuite() { rfb::setStderrLines(true); }

    // Runs the stream whole; the calls after ServerInit.
    Calls Run(const Bytes& messages, int w = 16, int h = 8) {
        // A fresh pipeline for each run, so no decoder, zlib stream or half-read message carries
        // over from the case before.
        pipe = std::make_unique<vnctest::ViewerPipeline>();
        Bytes all = ServerInit(w, h) + messages;
        pipe->feed(all, all.size());
        Calls calls = pipe->handler.calls;
        // Relies on ServerInit having logged its four calls. If it is refused, the exception
        // leaves from feed and this line is not reached.
        calls.erase(calls.begin(), calls.begin() + 4);  // size, pf, name, serverInit
        return calls;
    }
    // The exception text the stream ends in.
    std::string Failure(const Bytes& messages, int w = 16, int h = 8) {
        try {
            // The exception passes through feed and Run unchanged. The calls are dropped, as only
            // the text matters here.
            Run(messages, w, h);
        } catch (const rdr::Exception& e) {
            return e.str();
        }
        return "no exception";
    }

    // The pipeline of the latest Run, kept so that a test can look at pixels, cut text and pending
    // bytes afterwards. The next Run replaces it, so references into it must not be held across
    // runs.
    std::unique_ptr<vnctest::ViewerPipeline> pipe;
};

TEST_F(ClientMsgReaderTest, ServerInitSetsSizeFormatAndName) {
    // Run strips the four calls this test is about, so the pipeline is driven directly.
    vnctest::ViewerPipeline p;
    Bytes init = ServerInit(1280, 1024, kNativePF, "test");
    // The example of a 1280 x 1024 native desktop named "test".
    EXPECT_EQ(init,
              (Bytes{0x05, 0x00, 0x04, 0x00, 0x20, 0x18, 0x00, 0x01, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                     0x10, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x74, 0x65, 0x73, 0x74}));
    p.feed(init, init.size());
    EXPECT_EQ(p.handler.calls, (Calls{"size 1280x1024", "pf 32", "name test", "serverInit"}));
    EXPECT_EQ(p.handler.cp.width, 1280);
    EXPECT_EQ(p.handler.cp.pf().redShift, 16);
    EXPECT_STREQ(p.handler.cp.name(), "test");
}

TEST_F(ClientMsgReaderTest, ServerInitRefusesWhatCannotBeUsed) {
    struct Case {
        const char* name;
        Bytes init;
        const char* error;
    };
    Bytes badMax = kNativePF;
    // Bytes 4 and 5 hold the red maximum with the high byte first, so clearing byte 5 turns 255
    // into 0.
    badMax[5] = 0;  // red maximum 0
    Bytes bpp24 = kNativePF;
    bpp24[0] = 24;
    Bytes overlap = kNativePF;
    // Green with maximum 255 moves from bits 8-15 to bits 12-19 and shares bits 16-19 with red.
    overlap[11] = 12;  // green over red
    // The last case sends a name length of 65536 and none of the name's bytes. The refusal must
    // come from the length alone, not after waiting for the text.
    const Case cases[] = {
        {"red maximum 0", ServerInit(8, 8, badMax),
         "Invalid pixel format: colour maximum not of the form 2^n - 1"},
        {"24 bits per pixel", ServerInit(8, 8, bpp24),
         "Invalid pixel format: bits per pixel not 8, 16 or 32"},
        {"overlapping components", ServerInit(8, 8, overlap),
         "Invalid pixel format: colour components overlap"},
        {"desktop too large", ServerInit(65535, 65535), "Desktop size too big"},
        {"name too long", U16(8) + U16(8) + kNativePF + U32(65536), "InStream max string length exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vnctest::ViewerPipeline p;
        try {
            p.feed(c.init, c.init.size());
            ADD_FAILURE() << "no exception";
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ(e.str(), c.error);
        }
        // The handler must not be told that the handshake is done when the message was refused.
        EXPECT_TRUE(std::find(p.handler.calls.begin(), p.handler.calls.end(), "serverInit") ==
                    p.handler.calls.end());
    }
}

TEST_F(ClientMsgReaderTest, EveryServerMessageReachesTheHandler) {
    struct Case {
        const char* name;
        Bytes bytes;
        Calls calls;
    };
    // Rectangles are logged by their edges: x 1, y 2, width 2, height 1 gives "1,2-3,3". The 9x2
    // cursor needs 18 pixels and a mask whose rows are padded to whole bytes, so (9 + 7) / 8 = 2
    // bytes for each of 2 rows, 4 in all.
    const Case cases[] = {
        {"update with a raw rectangle",
         Update(1) + Rect(1, 2, 2, 1, 0, RawPixels(2, 7)),
         {"start", "begin 1,2-3,3 0", "end"}},
        {"update of no rectangles ends at once", Update(0), {"start", "end"}},
        {"colour map entries",
         Bytes{1, 0} + U16(3) + U16(2) + U16(1) + U16(2) + U16(3) + U16(4) + U16(5) + U16(6),
         {"colours 3 2"}},
        {"bell", Bytes{2}, {"bell"}},
        {"cut text", Bytes{3, 0, 0, 0} + U32(3) + Bytes{'a', 'b', 'c'}, {"cut 3"}},
        {"cut text of no bytes", Bytes{3, 0, 0, 0} + U32(0), {"cut 0"}},
        {"server pixel format", Bytes{10, 0, 0, 0} + kRgb565PF, {"serverPF 16"}},
        {"cursor without payload length",
         Update(1) + RectHeader(3, 4, 9, 2, -239) + RawPixels(18, 1) + Bytes(4, 0xFF),
         {"start", "cursor 9x2 at 3,4", "end"}},
        {"desktop size without payload length, x and y unused",
         Update(1) + RectHeader(77, 88, 20, 10, -223),
         {"start", "size 20x10", "end"}},
        {"copy rectangle with its payload length",
         Update(1) + Rect(0, 0, 4, 4, 1, U16(8) + U16(2)),
         {"start", "begin 0,0-4,4 1", "copy 0,0-4,4 from 8,2", "end"}},
        {"last rectangle ends an update of five",
         Update(5) + Rect(0, 0, 1, 1, 0, RawPixels(1, 1)) + RectHeader(0, 0, 0, 0, -224) + Bytes{2},
         {"start", "begin 0,0-1,1 0", "end", "bell"}},
        {"a rectangle whose right edge is the desktop's",
         Update(1) + Rect(15, 7, 1, 1, 0, RawPixels(1, 1)),
         {"start", "begin 15,7-16,8 0", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.bytes), c.calls);
        // The calls alone would not show bytes left behind in the stream; this does.
        EXPECT_EQ(pipe->pending(), 0);
    }
    // The colour map and the cursor as the handler got them.
    Run(Bytes{1, 0} + U16(3) + U16(2) + U16(1) + U16(2) + U16(3) + U16(4) + U16(5) + U16(6));
    // Two entries of three components each, in the order they were sent and already turned from
    // wire order into numbers.
    EXPECT_EQ(pipe->handler.colours, (std::vector<rdr::U16>{1, 2, 3, 4, 5, 6}));
    // The first mask row, 0xFF 0x80, covers all nine pixels: eight bits and then the top bit of
    // the next byte. The second row sets only pixel 7.
    Run(Update(1) + RectHeader(0, 0, 9, 2, -239) + RawPixels(18, 1) + Bytes{0xFF, 0x80, 0x01, 0x00});
    EXPECT_EQ(pipe->handler.cursorData, RawPixels(18, 1));
    EXPECT_EQ(pipe->handler.cursorMask, (Bytes{0xFF, 0x80, 0x01, 0x00}));
    Run(Bytes{3, 0, 0, 0} + U32(3) + Bytes{'a', 'b', 'c'});
    EXPECT_EQ(pipe->handler.cutText, "abc");
    // The terminator comes on top of the length: the text is still three bytes long.
    EXPECT_TRUE(pipe->handler.cutTextTerminated);
}

TEST_F(ClientMsgReaderTest, EveryFailureEndsTheStreamWithItsText) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    // The desktop is 16x8, so x 15 with width 2 ends at 17, y 7 with height 2 at 9, and a copy
    // from x 13 of width 4 at 17. The long lengths must be added in more than 32 bits: 4294967295
    // plus 8 header bytes is 4294967303, and 2147483647 plus 12 of header and 4 of length is
    // 2147483663.
    const Case cases[] = {
        {"unknown message type", Bytes{9}, "unknown message type"},
        {"pseudo-encoding the viewer does not know", Update(1) + Rect(0, 0, 1, 1, -232, {}),
         "Invalid encoding"},
        {"encoding 256", Update(1) + Rect(0, 0, 1, 1, 256, {}), "Invalid encoding"},
        {"encoding without a decoder", Update(1) + Rect(0, 0, 1, 1, 3, {}), "Unknown rect encoding"},
        {"right edge beyond the desktop", Update(1) + Rect(15, 0, 2, 1, 0, RawPixels(2, 1)), "Rect too big"},
        {"bottom edge beyond the desktop", Update(1) + Rect(0, 7, 1, 2, 0, RawPixels(2, 1)), "Rect too big"},
        {"copy source beyond the desktop", Update(1) + Rect(0, 0, 4, 4, 1, U16(13) + U16(0)),
         "CopyRect source outside the desktop"},
        {"payload length shorter than the decoder needs", Update(1) + Rect(0, 0, 2, 1, 0, RawPixels(1, 1)),
         "Rectangle payload ended early"},
        {"desktop size beyond the limit", Update(1) + RectHeader(0, 0, 20000, 20000, -223),
         "Desktop size too big"},
        {"server pixel format of 24 bits",
         Bytes{10, 0, 0, 0} + Bytes{24, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0},
         "Invalid pixel format: bits per pixel not 8, 16 or 32"},
        {"cut text longer than any message", Bytes{3, 0, 0, 0} + U32(0xFFFFFFFFu),
         "Server message of 4294967303 bytes is too long"},
        {"rectangle payload longer than any message", Update(1) + RectHeader(0, 0, 1, 1, 0) + U32(0x7FFFFFFF),
         "Server message of 2147483663 bytes is too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Failure(c.bytes), c.error);
    }
}

TEST_F(ClientMsgReaderTest, HandlerDefaultsRefuseServerInitAndColourMaps) {
    struct Case {
        Bytes bytes;
        bool init;
        const char* error;
    };
    const Case cases[] = {
        {ServerInit(4, 4), false, "CMsgHandler::serverInit called"},
        {Bytes{1, 0} + U16(0) + U16(1) + U16(1) + U16(2) + U16(3), true,
         "CMsgHandler::setColourMapEntries called"},
    };
    // The plain base class is used, without the recording overrides, so its own versions of the
    // calls are what throws.
    for (const Case& c : cases) {
        rfb::CMsgHandler handler;
        // The second case begins with a message instead of ServerInit, so the format that
        // ServerInit would have set is given here.
        handler.cp.setPF(rfb::PixelFormat());
        rdr::MemInStream in(c.bytes.data(), static_cast<int>(c.bytes.size()));
        // Neither case carries message type 10, so no CMsgHandlerEx is passed.
        CVNCClientMsgReader reader(&handler, &in, nullptr);
        try {
            if (c.init) {
                reader.readMsg();
            } else {
                reader.readServerInit();
            }
            ADD_FAILURE() << "no exception";
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ(e.str(), c.error);
        }
    }
}

TEST_F(ClientMsgReaderTest, PayloadLengthMovesTheReaderPastWhatTheDecoderLeft) {
    // Ten bytes more than Raw reads are skipped; the bell after them is read.
    Bytes payload = RawPixels(2, 3) + Bytes(10, 2);
    // Raw needs 2 x 4 = 8 of the 18 bytes. The ten left over have the value 2, which is the bell's
    // type, so a reader that stopped after the pixels would report extra bells.
    EXPECT_EQ(Run(Update(1) + Rect(0, 0, 2, 1, 0, payload) + Bytes{2}),
              (Calls{"start", "begin 0,0-2,1 0", "end", "bell"}));
    EXPECT_EQ(pipe->handler.pixel(1, 0), 0x03030303u);
}

TEST_F(ClientMsgReaderTest, CutTextLimit) {
    // 262,144 bytes are delivered with a terminator; one more is skipped.
    Bytes text(262144, 'x');
    Run(Bytes{3, 0, 0, 0} + U32(262144) + text + Bytes{2});
    EXPECT_EQ(pipe->handler.cutText.size(), 262144u);
    EXPECT_TRUE(pipe->handler.cutTextTerminated);
    text.push_back('y');
    // Text over the limit is no failure: no call is made and the stream stays in step. Were its
    // bytes left unread, the first 'x' would be taken for a message type.
    EXPECT_EQ(Run(Bytes{3, 0, 0, 0} + U32(262145) + text + Bytes{2}), (Calls{"bell"}));
}

TEST_F(ClientMsgReaderTest, IncompleteUnitsWaitWithNothingConsumed) {
    const Bytes whole =
        Update(2) + Rect(0, 0, 2, 1, 0, RawPixels(2, 9)) + Rect(2, 0, 1, 1, 0, RawPixels(1, 8));
    // The stream is 4 + 24 + 20 = 48 bytes, so cuts 1 to 47 leave both pieces non-empty. Cuts at 4
    // and 28 fall between units, the others inside one.
    for (size_t cut = 1; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        vnctest::ViewerPipeline p;
        Bytes init = ServerInit(16, 8);
        // ServerInit goes in first and alone, so that `cut` counts from the start of the update.
        p.feed(init, init.size());
        Bytes head(whole.begin(), whole.begin() + cut), tail(whole.begin() + cut, whole.end());
        p.feed(head, head.size());
        // The buffer of the first feed is gone by now. The cut unit can only be completed because
        // KeepRest held on to its first part.
        p.feed(tail, tail.size());
        EXPECT_EQ(p.pending(), 0);
        EXPECT_EQ(p.handler.updatesEnded, 1);
        // This pixel belongs to the second rectangle, so it shows that the reader was still in
        // step after the cut.
        EXPECT_EQ(p.handler.pixel(2, 0), 0x08080808u);
    }
}

// Two ZRLE rectangles in one zlib stream, then type 10, then a rectangle in
// a new stream: the decoder made before type 10 is dropped with its stream.
TEST_F(ClientMsgReaderTest, ServerPixelFormatRestartsTheZrleStream) {
    auto zrle = [](z_stream* z, const Bytes& tile) {
        Bytes out(256);
        z->next_in = const_cast<uint8_t*>(tile.data());
        z->avail_in = static_cast<uInt>(tile.size());
        z->next_out = out.data();
        z->avail_out = static_cast<uInt>(out.size());
        // A sync flush puts out everything so far on a byte boundary but keeps the stream open, so
        // the next tile continues with the same history.
        deflate(z, Z_SYNC_FLUSH);
        // avail_out is what deflate left unused; cutting it off leaves just the compressed bytes.
        out.erase(out.end() - z->avail_out, out.end());
        return U32(static_cast<uint32_t>(out.size())) + out;
    };
    z_stream a{}, b{};
    deflateInit(&a, 9);
    deflateInit(&b, 9);
    // Solid tiles: subencoding 1, one 3-byte compact pixel.
    Bytes r1 = zrle(&a, {1, 0x11, 0x22, 0x33}), r2 = zrle(&a, {1, 0x44, 0x55, 0x66});
    // As the first output of its own stream this begins with a zlib header. An inflater still in
    // the middle of stream `a` would take that header for compressed data.
    Bytes r3 = zrle(&b, {1, 0x77, 0x88, 0x99});
    // The streams are dropped unfinished. Their output has already been copied, and the result of
    // deflateEnd does not matter.
    deflateEnd(&a);
    deflateEnd(&b);
    // Each ZRLE payload carries its own length inside, so the wire has two lengths in a row: the
    // one Rect adds and the one from the lambda.
    Bytes messages = Update(2) + Rect(0, 0, 1, 1, 16, r1) + Rect(1, 0, 1, 1, 16, r2) + Bytes{10, 0, 0, 0} +
                     kNativePF + Update(1) + Rect(2, 0, 1, 1, 16, r3);
    Run(messages);
    // Compact pixels follow the format's little-endian order: bytes 11 22 33 make 0x332211.
    EXPECT_EQ(pipe->handler.pixel(0, 0), 0x332211u);
    EXPECT_EQ(pipe->handler.pixel(1, 0), 0x665544u);
    EXPECT_EQ(pipe->handler.pixel(2, 0), 0x998877u);
    EXPECT_EQ(pipe->handler.updatesEnded, 2);
}

TEST_F(ClientMsgReaderTest, BitrateCountsPayloadBytesPerMillisecond) {
    // Static, so that the lambda can read it without a capture and still convert to a plain
    // function pointer.
    static uint32_t clock = 1000;
    CVNCClientMsgReader::SetClockForTesting([] { return clock; });
    Run(Update(1) + Rect(0, 0, 2, 1, 0, RawPixels(2, 1)));
    CVNCClientMsgReader& reader = pipe->reader;
    // Same millisecond: 0, and the count stays.
    EXPECT_EQ(reader.GetBitrate(), 0u);
    clock = 1100;
    // Eight payload bytes in 100 ms: 8 x 8 bits x 1000 / 100 = 640 bits per second. That they are
    // still there shows that the call with no time elapsed did not clear the count.
    EXPECT_EQ(reader.GetBitrate(), 8u * 8000u / 100u);
    clock = 1200;
    // The call before used up the count, and nothing has arrived since.
    EXPECT_EQ(reader.GetBitrate(), 0u);
    // The clock is set for the whole class, so it has to be taken out again before other tests
    // run.
    CVNCClientMsgReader::SetClockForTesting(nullptr);
}

}  // namespace
