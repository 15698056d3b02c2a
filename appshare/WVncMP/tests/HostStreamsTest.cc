// The session-backed streams and socket: messages read in place, units that
// span messages, the out-stream's growth and one message per flush, and the
// session's end points.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>

#include "appshare/WVncMP/VNCHostSocket.h"
#include "appshare/WVncMP/VncMPMsgProcessor.h"
#include "appshare/WVncMP/VncMpLog.h"
#include "appshare/WVncMP/testing/FakeVncSession.h"
#include "appshare/rdr/Exception.h"
#include "framecore/framework/testing/CaptureLog.h"

namespace {

using Bytes = std::vector<uint8_t>;

using vnctest::NullReader;

// Puts a capturing logger in the place of "vncmp" for one test.
struct VncMpLogCapture {
    frameworktest::CaptureLog log{L"vncmp"};
    VncMpLogCapture() { g_pVncMpLog = &log; }
    ~VncMpLogCapture() { g_pVncMpLog = nullptr; }
};

TEST(HostInStreamTest, ReadsAMessageInPlaceAndThrowsPastItsEnd) {
    VncMpLogCapture capture;
    VNCHOST::CVNCHostInStream in;
    Bytes m = {0x03, 0x01, 0x02, 0x03, 0x04};
    in.SetData(m.data(), 5);
    EXPECT_EQ(in.getptr(), m.data());
    EXPECT_EQ(in.readU8(), 3);
    EXPECT_EQ(in.readU16(), 0x0102);
    EXPECT_EQ(in.pos(), 3);
    EXPECT_TRUE(in.HasData());
    // Not waiting: "not yet"; waiting: the message does not hold it.
    EXPECT_EQ(in.check(4, 1, false), 0);
    try {
        in.readU32();
        FAIL() << "no exception";
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "CVNCHostInStream::overrun.");
    }
    // The line names the message's first byte, its type.
    EXPECT_EQ(capture.log.Text(),
              "CVNCHostInStream::overrun,itemSize:4,nItems:1,buffer total size:5,remain size:2,msgType:3.\n");
}

TEST(HostInStreamTest, KeptRestJoinsTheNextMessage) {
    VNCHOST::CVNCHostInStream in;
    Bytes a = {1, 2, 3}, b = {4, 5};
    in.SetData(a.data(), 3);
    in.readU8();
    in.KeepRest();
    a.assign(3, 0xEE);  // the first message's memory is gone
    in.SetData(b.data(), 2);
    EXPECT_EQ(in.avail(), 4);
    EXPECT_EQ(in.readU32(), 0x02030405u);
    EXPECT_FALSE(in.HasData());
    // With nothing left over the next message is read in place again.
    in.SetData(b.data(), 2);
    EXPECT_EQ(in.getptr(), b.data());
}

TEST(HostInStreamTest, UnreadBytesThatWereNotKeptAreAnError) {
    VNCHOST::CVNCHostInStream in;
    Bytes a = {1, 2, 3};
    in.SetData(a.data(), 3);
    in.readU8();
    EXPECT_THROW(in.SetData(a.data(), 3), rdr::Exception);
}

TEST(HostInStreamTest, ReadStringLimits) {
    struct Case {
        uint32_t length;
        bool ok;
    };
    for (Case c : {Case{0, true}, Case{65535, true}, Case{65536, false}, Case{0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(c.length);
        Bytes m = {static_cast<uint8_t>(c.length >> 24), static_cast<uint8_t>(c.length >> 16),
                   static_cast<uint8_t>(c.length >> 8), static_cast<uint8_t>(c.length)};
        m.resize(4 + (c.ok ? c.length : 10), 'x');
        VNCHOST::CVNCHostInStream in;
        in.SetData(m.data(), static_cast<uint32_t>(m.size()));
        if (c.ok) {
            std::unique_ptr<char[]> s(in.readString());
            EXPECT_EQ(strlen(s.get()), c.length);
        } else {
            try {
                delete[] in.readString();
                FAIL() << "no exception";
            } catch (const rdr::Exception& e) {
                EXPECT_STREQ(e.str(), "InStream max string length exceeded");
            }
            // Nothing of the text was read.
            EXPECT_EQ(in.pos(), 4);
        }
    }
}

TEST(HostOutStreamTest, GrowsByWhatIsMissingAndFlushesOneMessage) {
    VncMpLogCapture capture;
    vnctest::FakeVncSession session;
    vnctest::TestAllocator allocator;
    NullReader reader;
    CVncMPMsgProcessor proc;
    ASSERT_TRUE(proc.Init(&session, &allocator, &reader, 3, 0));
    VNCHOST::CVNCHostOutStream out(&proc, 2048);
    Bytes data(3000, 0x5A);
    out.writeBytes(data.data(), 3000);
    EXPECT_EQ(out.GetBufferSize(), 3000);
    EXPECT_EQ(out.length(), 3000);
    EXPECT_TRUE(capture.log.Contains(
        "overrun success,old memory size = 2048,data length = 2048,new memory size = 3000.\n"))
        << capture.log.Text();
    out.flush();
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].data.size(), 3006u);
    EXPECT_EQ(out.length(), 0);
    // An empty flush sends nothing but uses a sequence number.
    out.flush();
    out.writeU8(1);
    out.flush();
    ASSERT_EQ(session.sent.size(), 2u);
    EXPECT_EQ(session.sent[1].data[2], 2);
}

TEST(HostSocketTest, EndPointsComeFromTheSession) {
    vnctest::FakeVncSession session;
    session.info.dwLocalIP = inet_addr("192.168.1.2");
    session.info.wLocalPort = 5555;
    session.info.dwRemoteIP = inet_addr("10.0.0.5");
    session.info.wRemotePort = 4000;
    vnctest::TestAllocator allocator;
    NullReader reader;
    CVncMPMsgProcessor proc;
    ASSERT_TRUE(proc.Init(&session, &allocator, &reader, 3, 0));

    auto text = [](char* s) {
        std::string out(s);
        delete[] s;
        return out;
    };
    {
        VNCHOST::CVNCHostSocket sock(&proc, 2048);
        EXPECT_EQ(text(sock.getPeerEndpoint()), "10.0.0.5::4000");
        EXPECT_EQ(text(sock.getMyEndpoint()), "192.168.1.2::5555");
        EXPECT_EQ(text(sock.getPeerAddress()), "10.0.0.5");
        EXPECT_EQ(sock.getPeerPort(), 4000);
        EXPECT_FALSE(sock.sameMachine());
        // Unflushed output is dropped with the socket.
        sock.outStream().writeU32(1);
    }
    EXPECT_TRUE(session.sent.empty());

    session.knowsSession = false;
    VNCHOST::CVNCHostSocket unknown(&proc, 2048);
    EXPECT_EQ(text(unknown.getPeerEndpoint()), "0.0.0.0::0");
}

}  // namespace
