// The TCP stream reader fed in pieces of every size.
#include <gtest/gtest.h>

#include <random>

#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/TcpPacketReader.h"
#include "framecore/sessionmanager/tests/TestSupport.h"

using namespace WSESSION;
using namespace sessiontest;

namespace {

// Records each delivered packet as a copy, so the results stay valid whatever the reader does with
// its buffer afterwards.
class Collector : public ITcpPacketCallback {
public:
    bool OnTcpPacket(uint16_t dst, WNET_EVENT*, IWBuffer* packet, uint64_t reader) override {
        packets.push_back(BufferBytes(packet));
        dsts.push_back(dst);
        readers.push_back(reader);
        // The packet is recorded before the verdict, so a refused one is counted too: with
        // refuseAt 2, the second call stores its packet and then returns false.
        return refuseAt < 0 || static_cast<int>(packets.size()) != refuseAt;
    }
    std::vector<Bytes> packets;
    std::vector<uint16_t> dsts;
    std::vector<uint64_t> readers;
    int refuseAt = -1;  // 1-based index of a packet to refuse
};

// The 7 bytes are the 5-byte head and the sequence number, written over the fill. The size goes
// into 16 bits, so payloadLen must not exceed 65,528.
Bytes DataPacket(uint16_t dst, uint16_t seq, uint32_t payloadLen, uint8_t fill) {
    Bytes p(7 + payloadLen, fill);
    WritePacketHead(p.data(), static_cast<uint16_t>(p.size()), dst, SESSION_PACKET_DATA);
    WriteU16(p.data() + 5, seq);
    return p;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
    return out;
}

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Reader.Init(m_Alloc.Get(), &m_Got)); }
    bool Feed(const Bytes& b, uint32_t sock = 300) {
        return m_Reader.ProcessData(sock, b.data(), static_cast<uint32_t>(b.size()), nullptr, kId);
    }
    // Feeds the half-open range from..to, so consecutive calls that reuse the last end as the next
    // start cut a stream without gaps or repeats.
    bool Feed(const Bytes& b, size_t from, size_t to, uint32_t sock = 300) {
        return m_Reader.ProcessData(sock, b.data() + from, static_cast<uint32_t>(to - from), nullptr, kId);
    }

    // The destination the reader accepts, and also the value handed back to the callback as its
    // last argument. The hex packets in these tests spell it out as 0042 and must change along
    // with it.
    static constexpr uint16_t kId = 0x0042;
    TestAllocator m_Alloc;
    Collector m_Got;
    CTcpPacketReader m_Reader;
};

}  // namespace

TEST_F(ReaderTest, TwoAndAHalfPacketsDeliverTwoAndKeepTheHalf) {
    const Bytes a = DataPacket(kId, 0, 100, 0xA1), b = DataPacket(kId, 1, 3, 0xB2),
                c = DataPacket(kId, 2, 40, 0xC3);
    const Bytes stream = Concat({a, b, c});
    // 107 + 10 + 23 = 140 bytes: the third packet has 47, so 23 of them stay pending and 24 come
    // with the second feed.
    const size_t half = a.size() + b.size() + c.size() / 2;
    EXPECT_TRUE(Feed(stream, 0, half));
    ASSERT_EQ(m_Got.packets.size(), 2u);
    EXPECT_EQ(m_Got.packets[0], a);
    EXPECT_EQ(m_Got.packets[1], b);
    EXPECT_EQ(m_Reader.GetPendingBytes(), c.size() / 2);
    EXPECT_TRUE(Feed(stream, half, stream.size()));
    ASSERT_EQ(m_Got.packets.size(), 3u);
    EXPECT_EQ(m_Got.packets[2], c);
    EXPECT_EQ(m_Got.dsts[2], kId);
    EXPECT_EQ(m_Got.readers[2], kId);
}

TEST_F(ReaderTest, HeaderSplitAfterThreeBytesContinuesWithTheNextChunk) {
    const Bytes a = DataPacket(kId, 7, 10, 0x5A);
    // Three bytes hold the size field but not the whole 5-byte head, so the reader can only keep
    // them.
    EXPECT_TRUE(Feed(a, 0, 3));
    EXPECT_TRUE(m_Got.packets.empty());
    EXPECT_EQ(m_Reader.GetPendingBytes(), 3u);
    EXPECT_TRUE(Feed(a, 3, a.size()));
    ASSERT_EQ(m_Got.packets.size(), 1u);
    EXPECT_EQ(m_Got.packets[0], a);
}

TEST_F(ReaderTest, AHeaderOnlyPacketCompletesWithItsHeader) {
    // A Bye split 2 + 3, then an Active and a DataAck whole.
    const Bytes bye = FromHex("0005004232"), active = FromHex("0005004262"),
                ack = FromHex("0008004252010009");
    EXPECT_TRUE(Feed(bye, 0, 2));
    EXPECT_TRUE(m_Got.packets.empty());
    // The size field equals the head's length, so delivery must happen here without waiting for a
    // body byte.
    EXPECT_TRUE(Feed(bye, 2, 5));
    EXPECT_TRUE(Feed(Concat({active, ack})));
    ASSERT_EQ(m_Got.packets.size(), 3u);
    EXPECT_EQ(m_Got.packets[0], bye);
    EXPECT_EQ(m_Got.packets[1], active);
    EXPECT_EQ(m_Got.packets[2], ack);
}

TEST_F(ReaderTest, AChunkOfAnotherSocketDropsThePartialPacket) {
    const Bytes a = DataPacket(kId, 0, 50, 1), b = DataPacket(kId, 1, 5, 2);
    EXPECT_TRUE(Feed(a, 0, 20, 300));
    // Had the 20 bytes been kept, these 12 would have been swallowed as part of the first packet's
    // missing 37, and nothing would have been delivered.
    EXPECT_TRUE(Feed(b, 0, b.size(), 301));
    ASSERT_EQ(m_Got.packets.size(), 1u);
    EXPECT_EQ(m_Got.packets[0], b);
    EXPECT_EQ(m_Reader.GetSock(), 301u);
}

TEST_F(ReaderTest, BadHeadersBreakTheStream) {
    struct Case {
        const char* name;
        const char* head;
    };
    const Case cases[] = {
        {"size 4", "0004004202"},
        {"size 0", "0000004202"},
        {"version 3", "0007004203"},
        {"version 1", "0007004201"},
        {"type 9", "0005004292"},
        {"type 15", "00050042f2"},
        {"foreign destination", "0007004302"},
    };
    for (const Case& c : cases) {
        // A fresh reader and collector for each case, so that no state left by one broken stream
        // can decide the next.
        CTcpPacketReader reader;
        Collector got;
        ASSERT_TRUE(reader.Init(m_Alloc.Get(), &got));
        // Two more bytes bring the chunk to 7, a complete packet for the cases with size 7. The
        // refusal is thus due to the header and not to missing data.
        const Bytes stream = Concat({FromHex(c.head), FromHex("0000")});
        EXPECT_FALSE(
            reader.ProcessData(300, stream.data(), static_cast<uint32_t>(stream.size()), nullptr, kId))
            << c.name;
        EXPECT_TRUE(got.packets.empty()) << c.name;
        EXPECT_EQ(reader.GetPendingBytes(), 0u) << c.name;
    }
}

TEST_F(ReaderTest, AGoodPacketBeforeABadHeaderIsStillDelivered) {
    const Bytes good = DataPacket(kId, 0, 4, 9);
    // False does not mean that nothing was delivered: the callback has already had the good packet
    // when the bad header is met.
    EXPECT_FALSE(Feed(Concat({good, FromHex("0004004202")})));
    ASSERT_EQ(m_Got.packets.size(), 1u);
    EXPECT_EQ(m_Got.packets[0], good);
}

TEST_F(ReaderTest, ARefusedPacketStopsTheChunk) {
    // Whatever follows a packet the session refused belongs to a broken
    // stream and must not be delivered after it.
    m_Got.refuseAt = 2;
    const Bytes stream =
        Concat({DataPacket(kId, 0, 1, 1), DataPacket(kId, 1, 1, 2), DataPacket(kId, 2, 1, 3)});
    EXPECT_FALSE(Feed(stream));
    // Two, because the collector also records the packet it refuses; the third never arrives.
    EXPECT_EQ(m_Got.packets.size(), 2u);
}

TEST_F(ReaderTest, RandomStreamCutAnywhereComesOutWhole) {
    // A fixed seed gives the same packets and cuts on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::vector<Bytes> sent;
    Bytes stream;
    for (int i = 0; i < 300; ++i) {
        // Every fiftieth packet has the largest size, 65,535 bytes in all; the others carry 0 to
        // 699 payload bytes, so empty ones are possible.
        const uint32_t len = (i % 50 == 0) ? 65528 : rng() % 700;
        sent.push_back(DataPacket(kId, static_cast<uint16_t>(i), len, static_cast<uint8_t>(i)));
        stream.insert(stream.end(), sent.back().begin(), sent.back().end());
    }
    size_t pos = 0;
    while (pos < stream.size()) {
        // Chunks of 1 to 9,000 bytes can hold many small packets, while a largest one always spans
        // at least eight.
        const size_t n = std::min<size_t>(stream.size() - pos, 1 + rng() % 9000);
        ASSERT_TRUE(Feed(stream, pos, pos + n));
        pos += n;
    }
    ASSERT_EQ(m_Got.packets.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(m_Got.packets[i], sent[i]) << i;
}

TEST_F(ReaderTest, ByteAtATime) {
    const Bytes stream =
        Concat({FromHex("0005004262"), DataPacket(kId, 3, 12, 7), FromHex("0008004252010003")});
    // 5 + 19 + 8 = 32 feeds of one byte, so every boundary inside a head, a sequence number and a
    // payload is crossed once.
    for (size_t i = 0; i < stream.size(); ++i) ASSERT_TRUE(Feed(stream, i, i + 1));
    ASSERT_EQ(m_Got.packets.size(), 3u);
    EXPECT_EQ(Concat({m_Got.packets[0], m_Got.packets[1], m_Got.packets[2]}), stream);
}

TEST(ReaderInitTest, RefusesMissingPartsAndClearKeepsTheSocket) {
    TestAllocator alloc;
    Collector got;
    CTcpPacketReader reader;
    EXPECT_FALSE(reader.Init(nullptr, &got));
    EXPECT_FALSE(reader.Init(alloc.Get(), nullptr));
    const Bytes b = FromHex("0005004262");
    // Both Init calls above failed, so the reader is still unbound and must refuse even a
    // well-formed packet.
    EXPECT_FALSE(reader.ProcessData(300, b.data(), 5, nullptr, 0x42));
    ASSERT_TRUE(reader.Init(alloc.Get(), &got));
    EXPECT_TRUE(reader.ProcessData(300, b.data(), 3, nullptr, 0x42));
    reader.Clear();
    EXPECT_EQ(reader.GetSock(), 300u);
    EXPECT_EQ(reader.GetPendingBytes(), 0u);
    // The whole packet is sent again from its first byte. If Clear had left the 3 old bytes, the
    // head would read 0005000005, with a wrong destination and version, and this call would fail.
    EXPECT_TRUE(reader.ProcessData(300, b.data(), 5, nullptr, 0x42));
    EXPECT_EQ(got.packets.size(), 1u);
}
