// Packets byte by byte, the payload transforms, and the acceptance rules of
// each packet type.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/SessionSecurity.h"
#include "framecore/sessionmanager/tests/TestSupport.h"

using namespace WSESSION;
using namespace sessiontest;

namespace {

// The count returned by Write becomes the length of the result, so a packet that writes too few or
// too many bytes shows up as a different hex string. The 64 bytes are ample here: the packets
// passed in take 8 to 13.
template <typename P>
Bytes Written(const P& packet) {
    uint8_t buf[64] = {};
    const uint32_t n = packet.Write(buf, sizeof buf);
    return Bytes(buf, buf + n);
}

// Security and result share one byte on the wire, security in the high nibble and result in the
// low one: security 1 with result 0 is sent as 10.
SessionAckPacket Ack(uint16_t dst, uint8_t result, uint8_t sec, uint16_t src, uint16_t seq) {
    SessionAckPacket a;
    a.wDstSessionID = dst;
    a.bResult = result;
    a.bSecurityType = sec;
    a.wSrcSessionID = src;
    a.wLastRecvSeq = seq;
    return a;
}

// Arguments follow the wire order, except that type and security share a byte with security on
// top. MakeSessionRereq takes both after the two ids instead, so values cannot be copied from one
// call to the other in place.
SessionRereqPacket Rereq(uint16_t dst, uint8_t type, uint8_t sec, uint16_t app, uint16_t src, uint16_t seq) {
    SessionRereqPacket r;
    r.wDstSessionID = dst;
    r.bSessionType = type;
    r.bSecurityType = sec;
    r.wDstAppID = app;
    r.wSrcSessionID = src;
    r.wLastRecvSeq = seq;
    return r;
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writer's packet builders need only the allocator; any non-null
        // network pointer binds it.
        ASSERT_TRUE(m_Writer.Init(reinterpret_cast<IWNetwork*>(&m_Dummy), m_Alloc.Get()));
    }
    // Consumes the caller's reference: the bytes are copied out before Release, and the buffer
    // must not be touched afterwards. A null buffer fails the test but yields an empty result, so
    // the remaining comparisons still run.
    Bytes Take(IWBuffer* b) {
        EXPECT_NE(b, nullptr);
        if (!b) return {};
        Bytes out = BufferBytes(b);
        b->Release();
        return out;
    }

    TestAllocator m_Alloc;
    CMsgWriter m_Writer;
    // Only the address matters. An int lies behind the IWNetwork pointer, so a test on this
    // fixture must not call a writer method that goes on to use the network.
    int m_Dummy = 0;
};

}  // namespace

// Read 000c 0000 12 21 0014 0007 00 01 as size 12, destination 0, type 1 over version 2, two
// offers over session type 1, the two ids, then the offered security types 0 and 1.
TEST_F(WriterTest, SessionReqOffersBothSecurityTypes) {
    // The unreliable request of the packet table, and its reliable twin.
    EXPECT_EQ(ToHex(Take(m_Writer.MakeSessionReq(0x0014, 0x0007, SESSIONTYPE_UNRELIABLE))),
              "000c00001221001400070001");
    // Only the low nibble of the sixth byte tells the session types apart: 21 for unreliable, 20
    // for reliable.
    EXPECT_EQ(ToHex(Take(m_Writer.MakeSessionReq(0xABCD, 0x1234, SESSIONTYPE_RELIABLE))),
              "000c00001220abcd12340001");
}

TEST_F(WriterTest, RereqCarriesBothIdsAndTheLastReceivedNumber) {
    // Type 0 and security 1 give the byte 10, and application id 20 appears as 0014.
    EXPECT_EQ(ToHex(Take(m_Writer.MakeSessionRereq(0x0003, 20, 0x0007, 0, 1, 0xFFFF))),
              "000c0003421000140007ffff");
    // The ids and the number have distinct bytes throughout, so swapped fields or a wrong byte
    // order cannot go unnoticed.
    EXPECT_EQ(ToHex(Written(Rereq(0x0102, 1, 0, 0x0304, 0x0506, 0x0708))),
              "000c0102420103040506"
              "0708");
}

TEST_F(WriterTest, DataPacketsByTypeAndSecurity) {
    struct Case {
        const char* name;
        uint8_t unreliable;
        uint8_t security;
        uint16_t seq;
        const char* payload;
        const char* expected;
    };
    const uint32_t k = kSessionXorKey;
    char xored[64];
    // Four zero payload bytes XORed with the key give the key itself, so the expected text can be
    // built from the constant. %08x prints its highest byte first, as the wire has it. The size is
    // 7 + 6 = 13, hence 000d.
    std::snprintf(xored, sizeof xored, "000d0003020000%08x1122", k);
    const Case cases[] = {
        {"reliable plain", 0, 0, 5, "616263", "000a0003020005616263"},
        {"unreliable plain", 1, 0, 9, "0102", "00070003020102"},
        // Whole 4-byte groups are XORed with the key written big-endian; the
        // two trailing bytes travel unchanged.
        {"reliable xor 6 bytes", 0, 1, 0, "000000001122", xored},
        // Fewer than 4 bytes are not transformed at all.
        {"unreliable xor 3 bytes", 1, 1, 0, "aabbcc",
         "00080003"
         "02aabbcc"},
        {"empty reliable", 0, 1, 0xFFFF, "",
         "00070003"
         "02ffff"},
    };
    for (const Case& c : cases) {
        const Bytes payload = FromHex(c.payload);
        IWBuffer* b =
            m_Writer.MakeSessionData(3, c.seq, CSessionSecurityFacroty::CreateSecurity(c.security),
                                     c.unreliable, payload.data(), static_cast<uint32_t>(payload.size()));
        ASSERT_NE(b, nullptr) << c.name;
        // The user data has to be read before Take, which releases the buffer.
        uint64_t user = 0;
        b->GetUserData(&user);
        if (!c.unreliable) {
            EXPECT_EQ(user, c.seq) << c.name << ": the buffer carries its sequence number";
        }
        EXPECT_EQ(ToHex(Take(b)), c.expected) << c.name;
    }
}

TEST_F(WriterTest, DataPacketOverSixtyFourKiBIsRefused) {
    std::vector<uint8_t> big(65536, 0x41);
    // 65,528 + 7 = 65,535: the largest reliable packet.
    EXPECT_EQ(Take(m_Writer.MakeSessionData(1, 0, nullptr, 0, big.data(), 65528)).size(), 65535u);
    // 65,529 + 7 = 65,536 no longer fits the 16-bit size field, so the builder returns null
    // instead of sending a wrapped size of 0.
    EXPECT_EQ(m_Writer.MakeSessionData(1, 0, nullptr, 0, big.data(), 65529), nullptr);
    // An unreliable packet has no sequence number and so a header of 5 bytes: 65,530 + 5 = 65,535
    // is its limit, and one byte more is refused.
    EXPECT_EQ(Take(m_Writer.MakeSessionData(1, 0, nullptr, 1, big.data(), 65530)).size(), 65535u);
    EXPECT_EQ(m_Writer.MakeSessionData(1, 0, nullptr, 1, big.data(), 65531), nullptr);
    EXPECT_EQ(SESSION_MAX_RELIABLE_PAYLOAD, 65528u);
    EXPECT_EQ(SESSION_MAX_UNRELIABLE_PAYLOAD, 65530u);
}

TEST(SessionPacketTest, ControlPacketsByteByByte) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* expected;
    };
    SessionDataAckPacket dataAck;
    dataAck.wDstSessionID = 3;
    dataAck.wLastRecvSeq = 0x00FE;
    SessionPingPacket ping;
    ping.dwValue = 0x0100007F;  // 127.0.0.1 as the client holds it
    ping.dwTick = 0xDEADBEEF;
    // Differs from the ping in its type alone, so the two expected strings differ only in the
    // fifth byte, 72 against 82.
    SessionPingPacket rep = ping;
    rep.bPacketType = SESSION_PACKET_PINGREP;
    uint8_t bye[5], active[5];
    WriteHeadOnlyPacket(bye, 5, 0x0102, SESSION_PACKET_BYE);
    WriteHeadOnlyPacket(active, 5, 0x0102, SESSION_PACKET_ACTIVE);
    const Case cases[] = {
        {"ack accepting", Written(Ack(7, 0, 1, 3, 0)), "000a0007221000030000"},
        // The system passes 255 for a refusal; only its low nibble is sent.
        {"ack rejecting", Written(Ack(7, 255, 0, 0, 0)), "000a0007220f00000000"},
        {"ack to a rereq", Written(Ack(7, 0, 1, 3, 0x1234)), "000a0007221000031234"},
        {"bye", Bytes(bye, bye + 5), "0005010232"},
        {"active", Bytes(active, active + 5), "0005010262"},
        {"dataack", Written(dataAck), "00080003520100fe"},
        {"ping", Written(ping), "000d0000720100007fdeadbeef"},
        {"pingrep", Written(rep), "000d0000820100007fdeadbeef"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToHex(c.bytes), c.expected) << c.name;
}

TEST(SessionPacketTest, ReadersApplyTheAcceptanceRules) {
    struct Case {
        const char* name;
        const char* hex;
        std::function<bool(const Bytes&)> read;
        bool accepted;
    };
    // Each lambda reduces a reader to its verdict so that one table can drive them all; the parsed
    // fields are dropped and not checked here.
    auto req = [](const Bytes& b) {
        SessionReqPacket p;
        return SessionReqPacket::Read(b.data(), static_cast<uint32_t>(b.size()), p);
    };
    auto ack = [](const Bytes& b) {
        SessionAckPacket p;
        return SessionAckPacket::Read(b.data(), static_cast<uint32_t>(b.size()), p);
    };
    auto rereq = [](const Bytes& b) {
        SessionRereqPacket p;
        return SessionRereqPacket::Read(b.data(), static_cast<uint32_t>(b.size()), p);
    };
    auto dataAck = [](const Bytes& b) {
        SessionDataAckPacket p;
        return SessionDataAckPacket::Read(b.data(), static_cast<uint32_t>(b.size()), p);
    };
    auto ping = [](const Bytes& b) {
        SessionPingPacket p;
        return SessionPingPacket::Read(b.data(), static_cast<uint32_t>(b.size()), p);
    };
    // The flag selects the header length the reader demands, 7 bytes for reliable and 5 for
    // unreliable data. That is why 0005000302 appears twice in the table with opposite verdicts.
    auto reliableData = [](const Bytes& b) {
        SessionDataView v;
        return SessionDataView::Read(b.data(), static_cast<uint32_t>(b.size()), true, v);
    };
    auto unreliableData = [](const Bytes& b) {
        SessionDataView v;
        return SessionDataView::Read(b.data(), static_cast<uint32_t>(b.size()), false, v);
    };
    // A request needs 10 bytes plus one per offer: 10 with none, 12 with two, while three offers
    // in 12 bytes fall one short. The other readers want an exact size field, and only the ack
    // case shows bytes allowed beyond the packet.
    const Case cases[] = {
        {"req whole", "000c00001221001400070001", req, true},
        // Well formed without any offer; the application check refuses it later.
        {"req without offers", "000a0000120100140007", req, true},
        {"req of 9 bytes", "000900001201001400", req, false},
        {"req size field above the length", "000d00001221001400070001", req, false},
        {"req with 3 offers in 12 bytes", "000c00001231001400070001", req, false},
        {"req of another type", "000c00002221001400070001", req, false},
        {"ack of 10", "000a0007221000030000", ack, true},
        // A peer may speak right after its ack: the ack is its first 10 bytes.
        {"ack followed by data", "000a00072210000300000007000702000041", ack, true},
        {"ack of 9", "000a00072210000300", ack, false},
        {"ack size field 11", "000b000722100003000000", ack, false},
        {"bye taken for an ack", "0005000732", ack, false},
        {"rereq of 12", "000c0003421000140007ffff", rereq, true},
        {"rereq of 11", "000b000342100014000700", rereq, false},
        {"dataack", "0008000352010005", dataAck, true},
        {"dataack counting 2", "0008000352020005", dataAck, false},
        {"dataack of 9", "000900035201000500", dataAck, false},
        {"ping of 13", "000d0000720100007fdeadbeef", ping, true},
        {"ping of 12", "000c0000720100007fdeadbe", ping, false},
        {"reliable data with empty payload", "0007000302ffff", reliableData, true},
        // Shorter than the reliable header: never a payload length of 4 GiB.
        {"reliable data of 6", "00060003020001", reliableData, false},
        {"reliable data of 5", "0005000302", reliableData, false},
        {"unreliable data of 5", "0005000302", unreliableData, true},
        {"data size field off by one", "0009000302000141", reliableData, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(FromHex(c.hex)), c.accepted) << c.name;
    }
}

TEST(SessionPacketTest, UdpFramingNeedsTheSizeFieldToMatchTheDatagram) {
    // The type is the high nibble of the fifth byte, here 6, and the size field 5 equals the
    // datagram's length.
    EXPECT_EQ(UdpPacketType(FromHex("0005000162").data(), 5), SESSION_PACKET_ACTIVE);
    EXPECT_EQ(UdpPacketType(FromHex("0006000162").data(), 5), -1);
    // Size field and length agree on 4, but that is less than the 5-byte head, so there is no type
    // to read.
    EXPECT_EQ(UdpPacketType(FromHex("00040001").data(), 4), -1);
    // Over UDP only the size is checked, not the version.
    EXPECT_EQ(UdpPacketType(FromHex("0005000163").data(), 5), SESSION_PACKET_ACTIVE);
}

TEST(SessionSecurityTest, XorTransformsWholeGroupsAndIsItsOwnInverse) {
    ISessionSecurity* x = CSessionSecurityFacroty::CreateSecurity(SESSION_SECURITY_XOR);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetSecurityType(), 1);
    uint8_t src[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    uint8_t dst[11] = {};
    uint32_t n1 = 0, n2 = 0;
    // The lengths cover nothing, less than a group, exactly one group, one group with 2 bytes left
    // over, and two groups with 3 left over.
    for (uint32_t len : {0u, 3u, 4u, 6u, 11u}) {
        ASSERT_TRUE(x->Encrypt(src, len, n1, dst, sizeof dst, n2));
        EXPECT_EQ(n1, len);
        EXPECT_EQ(n2, len);
        for (uint32_t i = 0; i < len; ++i) {
            // Picks the key byte from the top down: the shift is 24 for i % 4 == 0 and 0 for i % 4
            // == 3.
            const uint8_t keyByte = static_cast<uint8_t>(kSessionXorKey >> (24 - 8 * (i % 4)));
            // len & ~3u rounds down to whole groups: 11 gives 8, so bytes 8 to 10 are expected
            // unchanged, and 3 gives 0, so nothing is transformed.
            const uint8_t expect = i < (len & ~3u) ? static_cast<uint8_t>(src[i] ^ keyByte) : src[i];
            EXPECT_EQ(dst[i], expect) << "len " << len << " byte " << i;
        }
        uint8_t back[11] = {};
        ASSERT_TRUE(x->Decrypt(dst, len, n1, back, sizeof back, n2));
        EXPECT_EQ(std::memcmp(back, src, len), 0) << len;
    }
    // In place, as the receive path may do.
    uint8_t inPlace[6] = {0, 0, 0, 0, 0x11, 0x22};
    ASSERT_TRUE(x->Encrypt(inPlace, 6, n1, inPlace, 6, n2));
    // The first group was zero, so it now holds the key, read back big-endian.
    EXPECT_EQ(WSESSION::ReadU32(inPlace), kSessionXorKey);
    EXPECT_EQ(inPlace[4], 0x11);
}

TEST(SessionSecurityTest, TransformsRefuseBadArguments) {
    uint8_t buf[8] = {};
    for (uint8_t type : {SESSION_SECURITY_NONE, SESSION_SECURITY_XOR}) {
        // 77 is a marker: the refused calls below must leave the consumed count alone, which a
        // caller could otherwise take for progress.
        uint32_t n1 = 77, n2 = 77;
        ISessionSecurity* s = CSessionSecurityFacroty::CreateSecurity(type);
        EXPECT_TRUE(s->Init());
        EXPECT_FALSE(s->Encrypt(nullptr, 4, n1, buf, 8, n2));
        EXPECT_FALSE(s->Encrypt(buf, 4, n1, nullptr, 8, n2));
        // The output must hold the whole input; 7 bytes for 8 are refused, not filled partway.
        EXPECT_FALSE(s->Decrypt(buf, 8, n1, buf, 7, n2));
        EXPECT_EQ(n1, 77u);
        EXPECT_TRUE(s->Encrypt(buf, 8, n1, buf, 8, n2));
    }
}

TEST(SessionSecurityTest, FactoryKnowsTypesZeroAndOne) {
    // Two calls return the same pointer: instances are shared, not made per caller.
    EXPECT_EQ(CSessionSecurityFacroty::CreateSecurity(0), CSessionSecurityFacroty::CreateSecurity(0));
    EXPECT_EQ(CSessionSecurityFacroty::CreateSecurity(2), nullptr);
    EXPECT_TRUE(CSessionSecurityFacroty::IsSupported(1));
    EXPECT_FALSE(CSessionSecurityFacroty::IsSupported(2));
    EXPECT_EQ(CSessionSecurityFacroty::GetSupportCount(), 2u);
    // The 9s mark slots the factory did not write. With room for one it must store only type 0 and
    // leave out[1] at 9; with room for four it stores both types and returns 2, not the capacity.
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(CSessionSecurityFacroty::GetSecuritys(nullptr, 4), 0u);
    EXPECT_EQ(CSessionSecurityFacroty::GetSecuritys(out, 0), 0u);
    EXPECT_EQ(CSessionSecurityFacroty::GetSecuritys(out, 1), 1u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(CSessionSecurityFacroty::GetSecuritys(out, 4), 2u);
    EXPECT_EQ(out[1], 1);
    // Freeing a shared instance leaves it usable.
    CSessionSecurityFacroty::FreeSecurity(CSessionSecurityFacroty::CreateSecurity(1));
    CSessionSecurityFacroty::FreeSecurity(nullptr);
    EXPECT_EQ(CSessionSecurityFacroty::CreateSecurity(1)->GetSecurityType(), 1);
}
