// ICMP echo ping of 127.0.0.1, the freshness rule on an injected clock, the
// parser of replies, and a library without ping rights.
#include <atomic>

#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/wnetwork/WPing.h"
#include "framecore/wnetwork/tests/NetTestSupport.h"

using namespace nettest;
using WNET_NETWORK::CPing;

namespace {

// Checks ping through the library's functions and, where real traffic gives no fixed answer, on
// the pinger object itself. A ping that finds no fresh result sends three echo requests and puts
// the caller's target on a waiting list; the first matching reply tells every waiting target and
// empties the list. Tests swap in their own clock, pause receiving or feed datagrams by hand, and
// the fixture undoes this before the library stops. The closing tests cover a process without ping
// rights, where UDP must still work.
CPing* Pinger() {
    return WNET_NETWORK::g_ping;
}

// Global because TestClock is handed over as a plain function without context, and atomic because
// a library thread may read it while a test advances it.
std::atomic<uint32_t> g_Clock{100000};
uint32_t TestClock() {
    return g_Clock.load();
}

// The RFC 1071 checksum written independently of the library: big-endian
// words, end-around carry.
uint16_t ReferenceChecksum(const uint8_t* data, size_t n) {
    uint32_t sum = 0;
    // The bound i + 1 < n stops short of a lone last byte, which is added separately below.
    for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    // A lone last byte counts as the high half of a word padded with zero, so 0xAB adds 0xAB00.
    if (n % 2) sum += static_cast<uint32_t>(data[n - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    // Summing a message that holds its own correct checksum gives 0xFFFF, whose complement is 0;
    // the tests below use that to verify whole messages.
    return static_cast<uint16_t>(~sum);
}

TEST(PingChecksum, MatchesTheRfc1071Example) {
    // RFC 1071 section 3: the words 0001 f203 f4f5 f6f7 sum to ddf2.
    uint8_t bytes[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    const unsigned short c = WNET_NETWORK::checksum(reinterpret_cast<unsigned short*>(bytes), sizeof bytes);
    uint8_t out[2];
    // The complement of ddf2 is 220d. The result is compared as bytes in memory, because that is
    // how it goes into a packet on any byte order.
    std::memcpy(out, &c, 2);
    EXPECT_EQ(out[0], 0x22);
    EXPECT_EQ(out[1], 0x0d);
    // An odd length and a message carrying its own checksum.
    uint8_t odd[] = {0x45, 0x00, 0x12, 0x34, 0xAB};
    const unsigned short o = WNET_NETWORK::checksum(reinterpret_cast<unsigned short*>(odd), sizeof odd);
    std::memcpy(out, &o, 2);
    // By hand: 4500 + 1234 + ab00 = 10234, the carry folds to 0235, and the complement is fdca.
    EXPECT_EQ((out[0] << 8 | out[1]), ReferenceChecksum(odd, sizeof odd));
    char header[44];
    WNET_NETWORK::fill_icmp_data(header, sizeof header);
    EXPECT_EQ(ReferenceChecksum(reinterpret_cast<uint8_t*>(header), sizeof header), 0);
}

class PingTest : public NetLibrary {
protected:
    void SetUp() override {
        NetLibrary::SetUp();
        // Asked only after the base has started the library, which provides the pinger. Skipping
        // here leaves out the test body, but TearDown still runs.
        if (Pinger()->GetSocketKind() == CPing::SocketKind::kNone)
            GTEST_SKIP() << "no ICMP socket on this system";
    }
    void TearDown() override {
        // The pinger's settings are undone while it still exists, so this comes before the base
        // stops the library; the null check covers a start that failed.
        if (Pinger()) {
            Pinger()->SetReceivePaused(false);
            Pinger()->SetTickSource(nullptr);
        }
        NetLibrary::TearDown();
    }
    Sink m_Sink;
};

TEST_F(PingTest, PingsLoopback) {
    ASSERT_EQ(WNET_Ping(Loopback(), m_Sink.Target()), 0);
    // A ping has no socket, so the address itself serves as the id of the event.
    ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_PING_RESULT, Loopback()));
    const Note n = m_Sink.Notes().at(0);
    EXPECT_EQ(n.msg, 77u);
    uint32_t minMs = 0, maxMs = 0, avgMs = 0;
    ASSERT_EQ(WNET_GetPingResult(Loopback(), &minMs, &maxMs, &avgMs), 0);
    // 15000 is the value reported while no reply has come in, so anything below it means a real
    // measurement.
    EXPECT_LT(avgMs, 15000u);
    EXPECT_LE(minMs, avgMs);
    EXPECT_LE(avgMs, maxMs);
    EXPECT_EQ(WNET_GetPingResult(inet_addr("127.0.0.2"), &minMs, &maxMs, &avgMs), WNET_ERR_FAILED);
    EXPECT_EQ(WNET_Ping(Loopback(), nullptr), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(WNET_RemovePing(Loopback(), nullptr), WNET_ERR_INVALID_ARG);
}

TEST_F(PingTest, ResultsYoungerThan15SecondsAreAnsweredAtOnce) {
    g_Clock = 100000;
    Pinger()->SetTickSource(&TestClock);
    ASSERT_EQ(WNET_Ping(Loopback(), m_Sink.Target()), 0);
    ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_PING_RESULT, Loopback()));
    const uint32_t sent = Pinger()->GetSentCount();
    // One ping sends three requests, and the steps below count on it.
    EXPECT_EQ(sent, 3u);

    struct Step {
        uint32_t advanceMs;
        bool immediate;
    };
    // The clock reads 100000, 114999 and 115000 in turn. An age of 14999 ms is still fresh and
    // 15000 is not, and the answers given in between do not renew the age.
    const Step steps[] = {{0, true}, {14999, true}, {1, false}};
    size_t notes = 1;
    uint32_t expectSent = sent;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.advanceMs);
        g_Clock += s.advanceMs;
        ASSERT_EQ(WNET_Ping(Loopback(), m_Sink.Target()), 0);
        if (s.immediate) {
            // Answered inside the call, on this thread, with nothing sent.
            ASSERT_EQ(m_Sink.Count(WNET_EVENT_PING_RESULT), notes + 1);
            EXPECT_EQ(m_Sink.Notes().back().thread, std::this_thread::get_id());
            EXPECT_EQ(Pinger()->GetSentCount(), expectSent);
        } else {
            expectSent += 3;
            // Checked without waiting: the three new requests are sent inside the WNET_Ping call.
            EXPECT_EQ(Pinger()->GetSentCount(), expectSent);
            ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_PING_RESULT, Loopback(), notes + 1));
            // A result that had to be measured again is reported from a library thread and not
            // from inside the call.
            EXPECT_NE(m_Sink.Notes().back().thread, std::this_thread::get_id());
        }
        ++notes;
    }
}

TEST_F(PingTest, UnansweredAddressIsProbedAgainAndEveryWaiterIsTold) {
    // Early in the tick clock a record without any reply is not fresh.
    g_Clock = 1000;
    Pinger()->SetTickSource(&TestClock);
    // Paused before the first ping, because loopback replies could otherwise arrive between the
    // two calls and make the second one fresh.
    Pinger()->SetReceivePaused(true);
    Sink other(78);
    ASSERT_EQ(WNET_Ping(Loopback(), m_Sink.Target()), 0);
    ASSERT_EQ(WNET_Ping(Loopback(), other.Target()), 0);
    // The first ping left no fresh result, so the second sends its own three requests: 3 + 3 = 6.
    EXPECT_EQ(Pinger()->GetSentCount(), 6u);
    uint32_t avg = 0;
    // The record exists from the first ping on, so the call succeeds with 15000 in place of an
    // average; the outputs not wanted may be null.
    ASSERT_EQ(WNET_GetPingResult(Loopback(), nullptr, nullptr, &avg), 0);
    EXPECT_EQ(avg, 15000u);
    EXPECT_TRUE(m_Sink.Notes().empty());
    Pinger()->SetReceivePaused(false);
    EXPECT_TRUE(m_Sink.WaitFor(WNET_EVENT_PING_RESULT, Loopback()));
    EXPECT_TRUE(other.WaitFor(WNET_EVENT_PING_RESULT, Loopback()));
    // Several replies may come in, but the first one empties the waiting list, so each target
    // hears once.
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_PING_RESULT), 1u);
    EXPECT_EQ(other.Count(WNET_EVENT_PING_RESULT), 1u);
}

TEST_F(PingTest, RemovedWaiterIsNotTold) {
    Pinger()->SetReceivePaused(true);
    ASSERT_EQ(WNET_Ping(Loopback(), m_Sink.Target()), 0);
    ASSERT_EQ(WNET_RemovePing(Loopback(), m_Sink.Target()), 0);
    // Removing a target from an address that was never pinged is no error.
    ASSERT_EQ(WNET_RemovePing(inet_addr("127.0.0.3"), m_Sink.Target()), 0);
    Pinger()->SetReceivePaused(false);
    // Starts at the no-reply value, so a failing query cannot be taken for an answer in the wait
    // below.
    uint32_t avg = 15000;
    // Waits until a reply has been counted; only then does an empty sink show that the removed
    // target was passed over.
    EXPECT_TRUE(m_Sink.WaitUntil([&] {
        WNET_GetPingResult(Loopback(), nullptr, nullptr, &avg);
        return avg != 15000u;
    }));
    EXPECT_TRUE(m_Sink.Notes().empty());
}

TEST_F(PingTest, OnlyOurOwnEchoRepliesCount) {
    g_Clock = 50000;
    Pinger()->SetTickSource(&TestClock);
    // Holds back the real replies, so the figures below come only from the datagrams made by hand.
    Pinger()->SetReceivePaused(true);
    ASSERT_EQ(WNET_Ping(Loopback(), m_Sink.Target()), 0);
    const bool raw = Pinger()->GetSocketKind() == CPing::SocketKind::kRaw;
    // Builds what the socket would deliver. A raw socket puts the IP header in front, 20 bytes
    // starting with 0x45 for version 4 and five 4-byte words; a datagram socket starts at the ICMP
    // type. The identifier sits at ICMP offset 4 and the send time at offset 8, written only if
    // the message has at least 12 bytes.
    auto datagram = [&](uint8_t type, uint16_t ident, uint32_t sentAt, size_t icmpLength) {
        std::vector<uint8_t> d(raw ? 20 : 0, 0);
        if (raw) d[0] = 0x45;
        std::vector<uint8_t> icmp(icmpLength, 0x45);
        icmp[0] = type;
        icmp[1] = 0;
        std::memcpy(&icmp[4], &ident, 2);
        if (icmpLength >= 12) std::memcpy(&icmp[8], &sentAt, 4);
        d.insert(d.end(), icmp.begin(), icmp.end());
        return d;
    };
    // The pinger marks its requests with the low 16 bits of the process id.
    const uint16_t ours = static_cast<uint16_t>(getpid() & 0xFFFF);
    const std::vector<uint8_t> ignored[] = {
        datagram(8, ours, 50000 - 5, 44),                             // our own request, seen on the socket
        datagram(0, static_cast<uint16_t>(ours + 1), 50000 - 5, 44),  // another process's reply
        datagram(0, ours, 50000 - 5, 11),                             // too short for a send time
    };
    for (const auto& d : ignored) Pinger()->HandleDatagram(d.data(), d.size(), Loopback());
    // On a datagram ICMP socket the system itself sets and matches the identifier, so the effect
    // of these datagrams is judged only for raw sockets.
    if (raw) {
        uint32_t avg = 0;
        ASSERT_EQ(WNET_GetPingResult(Loopback(), nullptr, nullptr, &avg), 0);
        EXPECT_EQ(avg, 15000u);
        EXPECT_TRUE(m_Sink.Notes().empty());
    }
    // A reply from an address nobody asked for changes nothing either.
    const auto good = datagram(0, ours, 50000 - 7, 44);
    Pinger()->HandleDatagram(good.data(), good.size(), inet_addr("127.0.0.5"));
    EXPECT_EQ(WNET_GetPingResult(inet_addr("127.0.0.5"), nullptr, nullptr, nullptr), WNET_ERR_FAILED);
    Pinger()->HandleDatagram(good.data(), good.size(), Loopback());
    uint32_t minMs = 0, maxMs = 0, avgMs = 0;
    ASSERT_EQ(WNET_GetPingResult(Loopback(), &minMs, &maxMs, &avgMs), 0);
    // The clock stands at 50000 and the request is stamped 49993, so the round trip is 7 ms; with
    // one reply all three figures agree.
    EXPECT_EQ(avgMs, 7u);
    EXPECT_EQ(minMs, 7u);
    EXPECT_EQ(maxMs, 7u);
    // HandleDatagram notifies on the calling thread, so the count can be read without a wait.
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_PING_RESULT, Loopback()), 1u);
    const auto second = datagram(0, ours, 50000 - 13, 44);
    Pinger()->HandleDatagram(second.data(), second.size(), Loopback());
    ASSERT_EQ(WNET_GetPingResult(Loopback(), &minMs, &maxMs, &avgMs), 0);
    // The second round trip is 13 ms: the minimum stays 7, the maximum becomes 13 and the average
    // is (7 + 13) / 2 = 10.
    EXPECT_EQ(minMs, 7u);
    EXPECT_EQ(maxMs, 13u);
    EXPECT_EQ(avgMs, 10u);
    // The waiting list was emptied by the first reply.
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_PING_RESULT, Loopback()), 1u);
}

// The echo requests as another raw socket on this host sees them.
TEST_F(PingTest, EchoRequestsOnTheWire) {
    if (Pinger()->GetSocketKind() != CPing::SocketKind::kRaw) GTEST_SKIP() << "needs raw sockets";
    // Opened before the ping so that no request is missed; a raw ICMP socket receives copies of
    // the packets that arrive at this host.
    const int watch = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    ASSERT_GE(watch, 0);
    ASSERT_EQ(WNET_Ping(Loopback(), m_Sink.Target()), 0);
    const uint16_t ours = static_cast<uint16_t>(getpid() & 0xFFFF);
    std::vector<int> sequences;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sequences.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) continue;
        uint8_t buf[512];
        const ssize_t n = recv(watch, buf, sizeof buf, 0);
        if (n < 20) continue;
        // The low four bits give the IP header length in 4-byte words, so 0x45 means 5 * 4 = 20
        // bytes.
        const size_t hl = static_cast<size_t>(buf[0] & 0x0F) * 4;
        // Type 8 is an echo request; the replies, type 0, also pass on loopback and are skipped.
        if (static_cast<size_t>(n) < hl + 8 || buf[hl] != 8) continue;
        uint16_t ident;
        std::memcpy(&ident, buf + hl + 4, 2);
        if (ident != ours) continue;
        const uint8_t* icmp = buf + hl;
        const size_t icmpLength = static_cast<size_t>(n) - hl;
        EXPECT_EQ(icmpLength, 44u);
        EXPECT_EQ(icmp[1], 0);
        EXPECT_EQ(ReferenceChecksum(icmp, icmpLength), 0);
        // The filler starts after the 8-byte ICMP header and the 4-byte send time.
        for (size_t i = 12; i < icmpLength; ++i) EXPECT_EQ(icmp[i], 0x45) << i;
        uint16_t seq;
        // Copied without ntohs, since the sequence number is expected in host byte order.
        std::memcpy(&seq, icmp + 6, 2);
        sequences.push_back(seq);
    }
    close(watch);
    // The whole list is compared, so a request still missing at the deadline fails here as well.
    EXPECT_EQ(sequences, (std::vector<int>{0, 1, 2}));
}

// A process that may open no ICMP socket at all: ping answers "no ping" and
// everything else works.
class NoPingTest : public NetLibrary {
protected:
    void SetUp() override {
        // Set before the library starts, because the ping socket is opened during the start.
        CPing::SetAllowedKinds(false, false);
        NetLibrary::SetUp();
    }
    void TearDown() override {
        NetLibrary::TearDown();
        // This setting is static and outlives the library, so it has to be put back for the tests
        // that follow.
        CPing::SetAllowedKinds(true, true);
    }
};

// Expects a running library that got no ICMP socket, with its log text as the argument. The ping
// calls must answer as not started, while UDP carries a datagram.
void ExpectNoPingButWorkingSockets(const std::string& log) {
    Sink sink;
    uint32_t avg;
    EXPECT_EQ(WNET_Ping(Loopback(), sink.Target()), WNET_ERR_NOT_INITIALIZED);
    EXPECT_EQ(WNET_GetPingResult(Loopback(), nullptr, nullptr, &avg), WNET_ERR_NOT_INITIALIZED);
    EXPECT_EQ(WNET_RemovePing(Loopback(), sink.Target()), WNET_ERR_NOT_INITIALIZED);
    EXPECT_NE(log.find("create ping socket failed"), std::string::npos);
    uint16_t port = FreePort(SOCK_DGRAM);
    const uint32_t a = WNET_UDP_Create(Loopback(), port, sink.Target(), 0);
    ASSERT_NE(a, 0u);
    std::string d = "still works";
    // The socket sends to its own port, so one socket covers both sending and receiving.
    ASSERT_EQ(WNET_UDP_Send(a, d.data(), static_cast<int>(d.size()), Loopback(), port), 0);
    ASSERT_TRUE(sink.WaitFor(WNET_EVENT_UDP_DATA, a));
    EXPECT_EQ(DrainUdp(a).at(0).data, d);
    EXPECT_EQ(WNET_UDP_Close(a), 0);
}

TEST_F(NoPingTest, LibraryWorksWithoutPing) {
    ExpectNoPingButWorkingSockets(LogText());
}

// Run by CTest once more without CAP_NET_RAW (see CMakeLists.txt): the real
// system refuses the raw socket. Where unprivileged ICMP datagram sockets
// are allowed, ping works through them instead.
class SystemRightsTest : public NetLibrary {};

TEST_F(SystemRightsTest, PingFollowsTheProcessRights) {
    // Tries the right itself: if a raw socket opens here, the library could open one too and there
    // is no refusal to observe.
    const int raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (raw >= 0) {
        close(raw);
        GTEST_SKIP() << "this process may open raw ICMP sockets";
    }
    if (Pinger()->GetSocketKind() == CPing::SocketKind::kDatagram) {
        Sink sink;
        ASSERT_EQ(WNET_Ping(Loopback(), sink.Target()), 0);
        EXPECT_TRUE(sink.WaitFor(WNET_EVENT_PING_RESULT, Loopback()));
        return;
    }
    EXPECT_EQ(Pinger()->GetSocketKind(), CPing::SocketKind::kNone);
    ExpectNoPingButWorkingSockets(LogText());
}

}  // namespace
