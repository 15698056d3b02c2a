// Our packet writers checked against the independent peer, which builds the
// same packets from the wire tables alone and parses ours back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/tests/TestSupport.h"
#include "framecore/zarivuve/testing/DebianPython.h"

using namespace WSESSION;
using namespace sessiontest;

// Builds 40 rounds of session packets with our writers from random fields, and writes each as a
// text line holding the field values and the packet's hex. The lines go through a temporary file
// to the peer script's check command, which must exit with 0 and print one exact summary. Each
// round adds eight lines: req, rereq, ack, bye, active, dataack, ping or pingrep, and data. A new
// packet type therefore needs its line here and a new total at the end.
TEST(PeerCrossCheckTest, IndependentPeerAgreesOnEveryPacketType) {
    TestAllocator alloc;
    CMsgWriter writer;
    int dummy = 0;
    // The writer is given the address of a plain int as its network, so nothing called here may go
    // through that pointer.
    ASSERT_TRUE(writer.Init(reinterpret_cast<IWNetwork*>(&dummy), alloc.Get()));
    // The fixed seed gives the same packets on every run, so a mismatch can be repeated.
    std::mt19937 rng(99);
    std::ostringstream lines;
    // Copies the bytes out before dropping the buffer's reference, as the hex must outlive the
    // buffer.
    auto take = [](IWBuffer* b) {
        Bytes out = BufferBytes(b);
        b->Release();
        return ToHex(out);
    };
    for (int i = 0; i < 40; ++i) {
        const uint16_t a = static_cast<uint16_t>(rng()), s = static_cast<uint16_t>(rng()),
                       d = static_cast<uint16_t>(rng()), q = static_cast<uint16_t>(rng());
        const uint8_t type = static_cast<uint8_t>(rng() & 1), sec = static_cast<uint8_t>(rng() & 1);
        lines << "req type=" << int(type) << " app=" << a << " src=" << s
              << " hex=" << take(writer.MakeSessionReq(a, s, static_cast<SESSIONTYPE>(type))) << "\n";
        lines << "rereq dst=" << d << " type=" << int(type) << " sec=" << int(sec) << " app=" << a
              << " src=" << s << " seq=" << q
              << " hex=" << take(writer.MakeSessionRereq(d, a, s, type, sec, q)) << "\n";
        uint8_t buf[16];
        SessionAckPacket ack;
        ack.wDstSessionID = d;
        // Odd rounds carry result 15 and even rounds 0, so both a zero and a nonzero result are
        // checked.
        ack.bResult = (i & 1) ? 15 : 0;
        ack.bSecurityType = sec;
        ack.wSrcSessionID = s;
        ack.wLastRecvSeq = q;
        ack.Write(buf, sizeof buf);
        lines << "ack dst=" << d << " result=" << int(ack.bResult) << " sec=" << int(sec) << " src=" << s
              << " seq=" << q << " hex=" << ToHex(buf, 10) << "\n";
        WriteHeadOnlyPacket(buf, sizeof buf, d, SESSION_PACKET_BYE);
        lines << "bye dst=" << d << " hex=" << ToHex(buf, 5) << "\n";
        WriteHeadOnlyPacket(buf, sizeof buf, d, SESSION_PACKET_ACTIVE);
        lines << "active dst=" << d << " hex=" << ToHex(buf, 5) << "\n";
        SessionDataAckPacket da;
        da.wDstSessionID = d;
        da.wLastRecvSeq = q;
        da.Write(buf, sizeof buf);
        lines << "dataack dst=" << d << " seq=" << q << " hex=" << ToHex(buf, 8) << "\n";
        SessionPingPacket ping;
        ping.bPacketType = (i & 1) ? SESSION_PACKET_PINGREP : SESSION_PACKET_PING;
        ping.dwValue = static_cast<uint32_t>(rng());
        ping.dwTick = static_cast<uint32_t>(rng());
        ping.Write(buf, sizeof buf);
        lines << ((i & 1) ? "pingrep" : "ping") << " value=" << ping.dwValue << " tick=" << ping.dwTick
              << " hex=" << ToHex(buf, 13) << "\n";
        // Payloads run from 0 to 22 bytes; an empty one leaves nothing after "payload=".
        Bytes payload(rng() % 23);
        for (auto& b : payload) b = static_cast<uint8_t>(rng());
        const uint8_t unreliable = static_cast<uint8_t>(rng() & 1);
        // The line names the opposite of the writer's flag: unreliable 1 is printed as reliable=0.
        lines << "data dst=" << d << " reliable=" << int(!unreliable) << " seq=" << q << " sec=" << int(sec)
              << " payload=" << (payload.empty() ? "" : ToHex(payload)) << " hex="
              << take(writer.MakeSessionData(d, q, CSessionSecurityFacroty::CreateSecurity(sec), unreliable,
                                             payload.data(), static_cast<uint32_t>(payload.size())))
              << "\n";
    }
    char path[] = "/tmp/sessionpeer-check-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The inner scope closes the stream, so all lines are on disk before the peer reads them.
        std::ofstream f(path);
        f << lines.str();
    }
    int status = 0;
    const std::string out = RunCommand(
        std::string(qvtest::kDebianPython) + " " + PeerScript() + " check " + path + " 2>&1", &status);
    // Removed before the checks, so a mismatch leaves no file behind.
    unlink(path);
    EXPECT_EQ(status, 0) << out;
    // 40 rounds of 8 lines make 320. Error output is merged into the text, so any stray message
    // fails this too.
    EXPECT_EQ(out, "ALL OK 320\n");
}
