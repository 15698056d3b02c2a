// The viewer's client messages, byte for byte, each one flush and so one
// sharing message.
#include "appshare/WVncMP/VNCClientMsgWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "appshare/WVncMP/VNCHostOutStream.h"
#include "appshare/WVncMP/VncMPMsgProcessor.h"
#include "appshare/WVncMP/testing/FakeVncSession.h"
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/Decoder.h"
#include "appshare/rfb/encodings.h"

namespace {

using Bytes = std::vector<uint8_t>;

using vnctest::NullReader;

// The writer fills the out-stream, whose flush hands the bytes to the processor, and that sends
// them to the fake session, where the tests read them back.
class ClientMsgWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here also keeps the test body from running.
        ASSERT_TRUE(proc.Init(&session, &allocator, &reader, 2, 0));
        cp.width = 1280;
        cp.height = 1024;
    }
    // The payloads of the VncData messages sent so far.
    std::vector<Bytes> Messages() {
        std::vector<Bytes> out;
        // The first six bytes of each packet are the sharing header. Fragments are not joined, so
        // a message that was split would show up as several.
        for (auto& p : session.accepted()) out.emplace_back(p.begin() + 6, p.end());
        return out;
    }

    vnctest::FakeVncSession session;
    vnctest::TestAllocator allocator;
    NullReader reader;
    CVncMPMsgProcessor proc;
    // Takes the address of `proc`, and the writer below that of this stream, so the order of these
    // members matters.
    VNCHOST::CVNCHostOutStream out{&proc, 2048};
    rfb::ConnParams cp;
    CVNCClientMsgWriter writer{&cp, &out};
};

TEST_F(ClientMsgWriterTest, EachMessageIsOneFrameOfItsOwn) {
    struct Case {
        const char* name;
        void (*write)(CVNCClientMsgWriter&);
        Bytes bytes;
    };
    // Requests carry width and height, not edges: Rect(1, 2, 4, 6) is sent as 1, 2, 3, 4. On the
    // 1280x1024 desktop the pointer at -5, 70000 becomes 0, 1023, which is 0x03FF.
    const Case cases[] = {
        {"client init", [](CVNCClientMsgWriter& w) { w.writeClientInit(false); }, {0}},
        {"first update request",
         [](CVNCClientMsgWriter& w) { w.writeFramebufferUpdateRequest(rfb::Rect(0, 0, 1280, 1024), false); },
         {3, 0, 0, 0, 0, 0, 0x05, 0x00, 0x04, 0x00}},
        {"incremental request",
         [](CVNCClientMsgWriter& w) { w.writeFramebufferUpdateRequest(rfb::Rect(1, 2, 4, 6), true); },
         {3, 1, 0, 1, 0, 2, 0, 3, 0, 4}},
        {"key event",
         [](CVNCClientMsgWriter& w) { w.keyEvent(0xFF0D, true); },
         {4, 1, 0, 0, 0, 0, 0xFF, 0x0D}},
        {"pointer clamped to the desktop",
         [](CVNCClientMsgWriter& w) { w.pointerEvent(rfb::Point(-5, 70000), 3); },
         {5, 3, 0, 0, 0x03, 0xFF}},
        {"cut text without terminator",
         [](CVNCClientMsgWriter& w) { w.clientCutText("hi", 2); },
         {6, 0, 0, 0, 0, 0, 0, 2, 'h', 'i'}},
        {"pixel format",
         [](CVNCClientMsgWriter& w) { w.writeSetPixelFormat(rfb::PixelFormat()); },
         {0, 0, 0, 0, 8, 8, 0, 1, 0, 7, 0, 7, 0, 3, 0, 3, 6, 0, 0, 0}},
        {"encodings",
         [](CVNCClientMsgWriter& w) {
             const rdr::U32 e[] = {16, 0xFFFFFF11};
             w.writeSetEncodings(2, e);
         },
         {2, 0, 0, 2, 0, 0, 0, 16, 0xFF, 0xFF, 0xFF, 0x11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, Messages would also return what the earlier cases sent.
        session.sent.clear();
        c.write(writer);
        auto m = Messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0], c.bytes);
    }
}

TEST_F(ClientMsgWriterTest, EncodingListPutsPreferenceFirstThenEveryDecoderFromTheTop) {
    cp.supportsLocalCursor = true;
    cp.supportsDesktopResize = true;
    writer.writeSetEncodings(rfb::encodingTight, true);
    auto m = Messages();
    ASSERT_EQ(m.size(), 1u);
    std::vector<int32_t> list;
    // The entries start behind the type, a padding byte and the 16-bit count.
    for (size_t i = 4; i + 4 <= m[0].size(); i += 4)
        list.push_back(
            static_cast<int32_t>((m[0][i] << 24) | (m[0][i + 1] << 16) | (m[0][i + 2] << 8) | m[0][i + 3]));
    // The two pseudo-encodings come first, then the preferred 7, then 1 for copying. The other
    // decoders follow from 16 down to 0, and 7 is not repeated.
    EXPECT_EQ(list, (std::vector<int32_t>{-239, -223, 7, 1, 16, 8, 5, 2, 0}));
    EXPECT_EQ((m[0][2] << 8) | m[0][3], 9);
}

}  // namespace
