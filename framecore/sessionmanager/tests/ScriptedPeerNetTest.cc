// Our session manager against a scripted peer that writes the packets of
// the wire tables byte by byte: the edge cases a friendly peer never shows.
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "framecore/sessionmanager/SessionSecurity.h"
#include "framecore/sessionmanager/tests/ScriptedPeer.h"
#include "framecore/sessionmanager/tests/SessionNetSupport.h"

using namespace sessiontest;

namespace {

constexpr uint16_t kApp = 20;
constexpr uint16_t kPeerId = 7;

// The client side against a scripted server.
class ScriptedServerTest : public SessionLoopback {
protected:
    void SetUp() override {
        SessionLoopback::SetUp();
        m_Listen = PlainSocket::Listen(m_Port);
    }
    // Opens a reliable session and plays the accepting side up to the
    // client's Active.
    uint16_t Open() {
        const uint16_t c = Client()->CreateSession(("TCP:127.0.0.1:" + std::to_string(m_Port)).c_str(),
                                                   SESSIONTYPE_RELIABLE, kApp, ClientSink().Target());
        EXPECT_NE(c, 0);
        m_Conn = m_Listen.Accept();
        EXPECT_GE(m_Conn.fd(), 0);
        const Bytes req = m_Conn.Recv(12);
        // The client offers both security types: 00 0C 00 00 12 20 app src 00 01.
        EXPECT_EQ(ToHex(req), ToHex(Cat({FromHex("000c00001220"), U16(kApp), U16(c), FromHex("0001")})));
        m_Conn.Send(AckPacket(c, 0, 0, kPeerId, 0));
        EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_CREATED, c));
        EXPECT_EQ(ToHex(m_Conn.Recv(5)), ToHex(Packet(kPeerId, 6, {})));
        return c;
    }

    uint16_t m_Port = 0;
    PlainSocket m_Listen;
    PlainSocket m_Conn;
};

// True once the bytes sent on conn have reached the other end and were read
// there: that end is a socket of this process, found by its address.
bool ReadByOurSide(const PlainSocket& conn) {
    int queued = 0;
    if (ioctl(conn.fd(), SIOCOUTQ, &queued) != 0 || queued != 0) return false;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(conn.fd(), reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return false;
    bool found = false, read = false;
    while (dirent* e = readdir(dir)) {
        const int fd = atoi(e->d_name);
        if (fd <= 2 || fd == dirfd(dir) || fd == conn.fd()) continue;
        sockaddr_in local{};
        len = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || len != sizeof local ||
            local.sin_family != AF_INET || local.sin_port != peer.sin_port ||
            local.sin_addr.s_addr != peer.sin_addr.s_addr)
            continue;
        int type = 0;
        len = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) continue;
        int unread = 0;
        found = true;
        read = ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
        break;
    }
    closedir(dir);
    return found && read;
}

}  // namespace

TEST_F(ScriptedServerTest, AckSplitAndCoalescedWithDataStillOpensTheSession) {
    const uint16_t c = Client()->CreateSession(("TCP:127.0.0.1:" + std::to_string(m_Port)).c_str(),
                                               SESSIONTYPE_RELIABLE, kApp, ClientSink().Target());
    ASSERT_NE(c, 0);
    m_Conn = m_Listen.Accept();
    ASSERT_EQ(m_Conn.Recv(12).size(), 12u);
    const Bytes ack = AckPacket(c, 0, 0, kPeerId, 0);
    // Three bytes of the ack, then the rest with two data packets behind it.
    m_Conn.Send(Bytes(ack.begin(), ack.begin() + 3));
    ASSERT_TRUE(WaitUntil([&] { return ReadByOurSide(m_Conn); })) << "the client never read the three bytes";
    m_Conn.Send(
        Cat({Bytes(ack.begin() + 3, ack.end()), ReliableData(c, 0, "first"), ReliableData(c, 1, "second")}));
    ASSERT_TRUE(ClientSink().WaitUntil([&] { return ClientSink().Data(c).size() >= 2; }));
    EXPECT_EQ(ClientSink().Data(c), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ClientSink().Codes(c), std::vector<uint32_t>{SESSION_EVENT_CREATED});
    EXPECT_EQ(ToHex(m_Conn.Recv(5)), ToHex(Packet(kPeerId, 6, {})));
}

TEST_F(ScriptedServerTest, FlowControlBlocksAtTheLimitAndWakesOnce) {
    const uint16_t c = Open();
    const int32_t limit = 100000;
    ASSERT_EQ(
        Client()->SetSessionParam(c, SESSION_PARAM_MAX_UNACKED, reinterpret_cast<const char*>(&limit), 4),
        S_OK);
    std::string payload(60000, 'p');
    auto send = [&] { return Client()->Send(c, reinterpret_cast<uint8_t*>(payload.data()), 60000); };
    for (int i = 0; i < 7; ++i) ASSERT_EQ(send(), S_OK) << i;
    EXPECT_EQ(send(), E_SEND_BUFFER_FULL);
    EXPECT_TRUE(m_Log.Contains("AckBuffer blocked,sessionid = " + std::to_string(c)));
    // The peer reads every packet: numbered 0 to 6, whole.
    for (uint16_t i = 0; i < 7; ++i) {
        const Bytes p = m_Conn.Recv(60007);
        ASSERT_EQ(p.size(), 60007u);
        EXPECT_EQ(ToHex(Bytes(p.begin(), p.begin() + 7)),
                  ToHex(Cat({U16(60007), U16(kPeerId), {0x02}, U16(i)})));
    }
    EXPECT_EQ(ClientSink().Count(SESSION_EVENT_WRITABLE, c), 0u);
    // Acknowledging packet 0 leaves 6 in the buffer: sending is possible
    // again, and is announced once however many acks follow.
    ASSERT_TRUE(m_Conn.Send(DataAckPacket(c, 0)));
    ASSERT_TRUE(ClientSink().WaitFor(SESSION_EVENT_WRITABLE, c));
    ASSERT_TRUE(m_Conn.Send(DataAckPacket(c, 1)));
    ASSERT_TRUE(m_Conn.Send(DataAckPacket(c, 2)));
    // A DataAck that does not count 1 is ignored.
    ASSERT_TRUE(m_Conn.Send(Packet(c, 5, FromHex("020006"))));
    ASSERT_EQ(send(), S_OK);
    const Bytes p = m_Conn.Recv(60007);
    ASSERT_EQ(p.size(), 60007u);
    EXPECT_EQ(p[6], 7);
    ClientSink().Pump();
    EXPECT_EQ(ClientSink().Count(SESSION_EVENT_WRITABLE, c), 1u);
}

TEST_F(ScriptedServerTest, DefaultLimitBlocksOnlyPastHalfAMebibyte) {
    const uint16_t c = Open();
    std::string payload(60000, 'q');
    int sent = 0;
    Bytes got;
    std::thread reader([&] { got = m_Conn.Recv(9 * 60007); });
    while (sent < 20 && Client()->Send(c, reinterpret_cast<uint8_t*>(payload.data()), 60000) == S_OK) ++sent;
    reader.join();
    // 8 packets are 480,056 bytes; the 9th brings 540,063, over 524,288.
    EXPECT_EQ(sent, 9);
    EXPECT_EQ(got.size(), 9u * 60007);
}

TEST_F(ScriptedServerTest, ReliableDataShorterThanItsHeaderBreaksTheLink) {
    const uint16_t c = Open();
    ASSERT_TRUE(m_Conn.Send(ReliableData(c, 0, "ok")));
    ASSERT_TRUE(ClientSink().WaitFor(SESSION_EVENT_DATA, c));
    // Six bytes: a type-0 header and one byte of a sequence number.
    ASSERT_TRUE(m_Conn.Send(Cat({U16(6), U16(c), {0x02}, {0x00}})));
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_DISCONNECTED, c));
    EXPECT_TRUE(m_Conn.Closed());
    EXPECT_EQ(ClientSink().Data(c), std::vector<std::string>{"ok"});
    EXPECT_TRUE(m_Log.Contains("packet too short"));
}

TEST_F(ScriptedServerTest, DuplicatesAreDroppedAndAGapBreaksTheLink) {
    const uint16_t c = Open();
    ASSERT_TRUE(m_Conn.Send(Cat({ReliableData(c, 0, "a"), ReliableData(c, 1, "b"), ReliableData(c, 1, "b"),
                                 ReliableData(c, 0, "a"), ReliableData(c, 2, "c")})));
    ASSERT_TRUE(ClientSink().WaitUntil([&] { return ClientSink().Data(c).size() >= 3; }));
    // Acknowledgements name delivered packets only, and reach 2 at the
    // latest with the periodic check.
    uint16_t acked = 0;
    while (acked != 2) {
        const Bytes ack = m_Conn.Recv(8, 8000);
        ASSERT_EQ(ack.size(), 8u);
        ASSERT_EQ(ToHex(Bytes(ack.begin(), ack.begin() + 6)),
                  ToHex(Cat({U16(8), U16(kPeerId), {0x52, 0x01}})));
        acked = static_cast<uint16_t>(ack[6] << 8 | ack[7]);
        ASSERT_LE(acked, 2);
    }
    ASSERT_TRUE(m_Conn.Send(ReliableData(c, 4, "e")));
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_DISCONNECTED, c));
    EXPECT_EQ(ClientSink().Data(c), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(m_Log.Contains("Lost packet,sessionid = " + std::to_string(c) +
                               ",last recvseqnum = 2,current seqnum = 4"));
    // The reconnection tells the peer what arrived: a Rereq naming 2.
    PlainSocket again = m_Listen.Accept();
    ASSERT_GE(again.fd(), 0);
    EXPECT_EQ(ToHex(again.Recv(12)), ToHex(Packet(kPeerId, 4, Cat({{0x00}, U16(kApp), U16(c), U16(2)}))));
}

TEST_F(ScriptedServerTest, AResendAfterTheWrapIsADuplicate) {
    const uint16_t c = Open();
    // Numbers 0 to 65,537 (two past the wrap), then 65,535 and 0 again. In
    // bursts the client's queue can take: this peer does not resend.
    std::atomic<bool> stop{false};
    std::thread drainAcks([&] {
        while (!stop) m_Conn.Recv(65536, 50);
    });
    bool all = true;
    constexpr uint32_t kBurst = 400;
    for (uint32_t first = 0; first < 65538 && all; first += kBurst) {
        Bytes burst;
        for (uint32_t i = first; i < first + kBurst && i < 65538; ++i) {
            const Bytes p =
                ReliableData(c, static_cast<uint16_t>(i), std::string(1, static_cast<char>(i % 251)));
            burst.insert(burst.end(), p.begin(), p.end());
        }
        all = m_Conn.Send(burst) && ClientSink().WaitUntil([&] {
            return ClientSink().Count(SESSION_EVENT_DATA, c) >= std::min<uint32_t>(first + kBurst, 65538);
        });
    }
    all = all &&
          m_Conn.Send(Cat({ReliableData(c, 65535, "x"), ReliableData(c, 0, "y"), ReliableData(c, 2, "z")}));
    all = all && ClientSink().WaitUntil([&] { return ClientSink().Count(SESSION_EVENT_DATA, c) >= 65539; });
    stop = true;
    drainAcks.join();
    ASSERT_TRUE(all);
    const std::vector<std::string> got = ClientSink().Data(c);
    ASSERT_EQ(got.size(), 65539u);
    for (uint32_t i = 0; i < 65538; ++i) ASSERT_EQ(got[i], std::string(1, static_cast<char>(i % 251))) << i;
    EXPECT_EQ(got.back(), "z");
    EXPECT_EQ(ClientSink().Codes(c), std::vector<uint32_t>{SESSION_EVENT_CREATED});
}

TEST_F(ScriptedServerTest, RejectedRereqClosesTheSession) {
    const uint16_t c = Open();
    m_Conn.Close();
    ASSERT_TRUE(ClientSink().WaitFor(SESSION_EVENT_DISCONNECTED, c));
    PlainSocket again = m_Listen.Accept();
    ASSERT_GE(again.fd(), 0);
    // Nothing was received yet: the last received number is the one before 0.
    EXPECT_EQ(ToHex(again.Recv(12)),
              ToHex(Packet(kPeerId, 4, Cat({{0x00}, U16(kApp), U16(c), U16(0xFFFF)}))));
    ASSERT_TRUE(again.Send(AckPacket(c, 15, 0, kPeerId, 0)));
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_CLOSED, c));
    EXPECT_EQ(ClientSink().Codes(c), (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_DISCONNECTED,
                                                            SESSION_EVENT_CLOSED}));
}

namespace {
// The server side against scripted clients.
class ScriptedClientTest : public SessionLoopback {
protected:
    void SetUp() override {
        SessionLoopback::SetUp();
        ASSERT_EQ(Server()->RegisterApplication(kApp, ServerSink().Target(), 1), S_OK);
        m_TcpPort = ListenTcp();
        m_UdpPort = ListenUdp();
    }
    uint16_t m_TcpPort = 0, m_UdpPort = 0;
};
}  // namespace

TEST_F(ScriptedClientTest, AcceptingSideAcksBeforeItsClientCanSpeak) {
    // The server's client answers the very first event with data.
    std::atomic<bool> answered{false};
    std::thread answer([&] {
        if (!ServerSink().WaitFor(SESSION_EVENT_ACCEPTED)) return;
        const uint16_t s = ServerSink().SessionOf(SESSION_EVENT_ACCEPTED);
        std::string hi = "hi there";
        answered = Server()->Send(s, reinterpret_cast<uint8_t*>(hi.data()), 8) == S_OK;
    });
    PlainSocket conn = PlainSocket::Connect(m_TcpPort);
    ASSERT_TRUE(conn.Send(ReqPacket(0, kApp, 0x0102)));
    const Bytes ack = conn.Recv(10);
    ASSERT_EQ(ack.size(), 10u);
    // Accepted with the registered security type 1 and a session id.
    EXPECT_EQ(ToHex(Bytes(ack.begin(), ack.begin() + 6)), "000a01022210");
    const uint16_t serverId = static_cast<uint16_t>(ack[6] << 8 | ack[7]);
    EXPECT_NE(serverId, 0);
    EXPECT_EQ(ack[8], 0);
    EXPECT_EQ(ack[9], 0);
    answer.join();
    EXPECT_TRUE(answered);
    // Then the data, XORed in whole 4-byte groups.
    const Bytes data = conn.Recv(15);
    ASSERT_EQ(data.size(), 15u);
    EXPECT_EQ(ToHex(Bytes(data.begin(), data.begin() + 7)),
              ToHex(Cat({U16(15), U16(0x0102), {0x02}, U16(0)})));
    std::string payload(data.begin() + 7, data.end());
    uint32_t n1 = 0, n2 = 0;
    CSessionSecurityFacroty::CreateSecurity(1)->Decrypt(reinterpret_cast<uint8_t*>(payload.data()), 8, n1,
                                                        reinterpret_cast<uint8_t*>(payload.data()), 8, n2);
    EXPECT_EQ(payload, "hi there");
}

// Socket slots are reused with their objects. A link the peer closes is
// closed once: closing it again after the session has closed it must not
// drop whichever connection was given the freed slot in between (under the
// slot's next id).
TEST_F(ScriptedClientTest, ALinkThePeerClosesIsClosedOnceAndTheNextConnectionLives) {
    PlainSocket first = PlainSocket::Connect(m_TcpPort);
    ASSERT_TRUE(first.Send(ReqPacket(0, kApp, 0x0101)));
    ASSERT_EQ(first.Recv(10).size(), 10u);
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_ACCEPTED));
    ASSERT_TRUE(NetLogText().find("Start accept sock 256,") != std::string::npos);

    // The next client connects while the session closes the first link, and
    // is taken in the slot just freed before the close is done with.
    PlainSocket next;
    std::string taken;
    std::atomic<bool> hooked{false}, done{false};
    m_Log.SetHook([&](const std::string& line) {
        if (line.rfind("Close Session Socket,", 0) != 0 || hooked.exchange(true)) return;
        next = PlainSocket::Connect(m_TcpPort);
        sockaddr_in mine{};
        socklen_t len = sizeof mine;
        getsockname(next.fd(), reinterpret_cast<sockaddr*>(&mine), &len);
        taken = "Start accept sock " + std::to_string(WNET_TCP_ID_BASE + WNET_TCP_ID_GENERATION) +
                ",remoteip = 127.0.0.1,remoteport = " + std::to_string(ntohs(mine.sin_port)) + ".";
        next.Send(ReqPacket(0, kApp, 0x0202));
        WaitUntil([&] { return NetLogText().find(taken) != std::string::npos; }, 5000);
        done = true;
    });
    first.Close();
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    m_Log.SetHook(nullptr);
    ASSERT_NE(NetLogText().find(taken), std::string::npos) << "the slot was not given out again";

    const Bytes ack = next.Recv(10);
    ASSERT_EQ(ack.size(), 10u) << "the next connection was closed";
    EXPECT_EQ(ToHex(Bytes(ack.begin(), ack.begin() + 6)), "000a02022210");
    EXPECT_TRUE(ServerSink().WaitFor(SESSION_EVENT_ACCEPTED, -1, 2));
    EXPECT_EQ(m_pServer->GetSessionCount(), 2u);
}

// The peer comes back on a second link and is acknowledged there, but the session closes before the
// peer says anything on it (the service ending a session it broke on purpose does this). That link was
// the session's alone: it is closed with the session, not left open with nobody to answer it.
TEST_F(ScriptedClientTest, ASessionClosedBeforeThePeerSpeaksOnItsNewLinkClosesThatLink) {
    PlainSocket first = PlainSocket::Connect(m_TcpPort);
    ASSERT_TRUE(first.Send(ReqPacket(0, kApp, 0x0303)));
    const Bytes ack = first.Recv(10);
    ASSERT_EQ(ack.size(), 10u);
    const uint16_t serverId = static_cast<uint16_t>(ack[6] << 8 | ack[7]);
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_ACCEPTED));
    const uint16_t s = ServerSink().SessionOf(SESSION_EVENT_ACCEPTED);

    PlainSocket second = PlainSocket::Connect(m_TcpPort);
    // A Rereq of the reliable session with security type 1, nothing received yet.
    ASSERT_TRUE(second.Send(Packet(serverId, 4, Cat({{0x10}, U16(kApp), U16(0x0303), U16(0xFFFF)}))));
    EXPECT_EQ(ToHex(second.Recv(10)), ToHex(AckPacket(0x0303, 0, 1, serverId, 0xFFFF)));
    EXPECT_TRUE(first.Closed()) << "the old link outlived the reconnection";
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_DISCONNECTED, s));

    ASSERT_EQ(Server()->CloseSession(s), S_OK);
    EXPECT_TRUE(second.Closed()) << "the acknowledged link stayed open after its session closed";
}

TEST_F(ScriptedClientTest, MalformedAndRefusedRequests) {
    // Each on a connection of its own: the answer (none for a malformed request), then the close.
    struct Case {
        const char* name;
        Bytes request;
        const char* answer;
        const char* logged;
    };
    const Case cases[] = {
        {"nine bytes", FromHex("000900001220001401"), "", "Session req too small"},
        {"an application nobody registered", ReqPacket(0, 99, 0x0033), "000a0033220f00000000",
         "Failed to verify session request"},
        {"a Rereq for a session that does not exist",
         Packet(0x4444, 4, Cat({{0x00}, U16(kApp), U16(0x0055), U16(9)})), "000a0055220f44440000",
         "invalid session rereq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainSocket conn = PlainSocket::Connect(m_TcpPort);
        ASSERT_TRUE(conn.Send(c.request));
        // Recv stops at the close, so a request that gets no answer reads nothing.
        EXPECT_EQ(ToHex(conn.Recv(10)), c.answer);
        EXPECT_TRUE(conn.Closed());
        EXPECT_TRUE(m_Log.Contains(c.logged));
    }
    // A reliable session over UDP.
    PlainSocket udp = PlainSocket::Udp();
    ASSERT_TRUE(udp.SendTo(ReqPacket(0, kApp, 0x0066), m_UdpPort));
    EXPECT_EQ(ToHex(udp.RecvFrom()), "000a0066220f00000000");
    EXPECT_EQ(m_pServer->GetSessionCount(), 0u);
    EXPECT_EQ(m_pServer->GetPendingAcceptCount(), 0u);
}

TEST_F(ScriptedClientTest, RepeatedUdpRequestGetsTheSameIdAndOneSession) {
    PlainSocket udp = PlainSocket::Udp();
    ASSERT_TRUE(udp.SendTo(ReqPacket(1, kApp, 0x0077), m_UdpPort));
    const Bytes first = udp.RecvFrom();
    ASSERT_TRUE(udp.SendTo(ReqPacket(1, kApp, 0x0077), m_UdpPort));
    const Bytes second = udp.RecvFrom();
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(ToHex(first), ToHex(second));
    EXPECT_EQ(ToHex(Bytes(first.begin(), first.begin() + 6)), "000a00772210");
    const uint16_t id = static_cast<uint16_t>(first[6] << 8 | first[7]);
    EXPECT_EQ(m_pServer->GetPendingAcceptCount(), 1u);
    EXPECT_EQ(m_pServer->GetSessionCount(), 0u);
    // A stranger's Active for that id does not take the pending accept.
    PlainSocket stranger = PlainSocket::Udp();
    ASSERT_TRUE(stranger.SendTo(Packet(id, 6, {}), m_UdpPort));
    // The requester's Active makes the session.
    ASSERT_TRUE(udp.SendTo(Packet(id, 6, {}), m_UdpPort));
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_ACCEPTED));
    EXPECT_EQ(ServerSink().SessionOf(SESSION_EVENT_ACCEPTED), id);
    EXPECT_EQ(m_pServer->GetSessionCount(), 1u);
    EXPECT_EQ(m_pServer->GetPendingAcceptCount(), 0u);
    // Unreliable data: header of 5, payload XORed.
    std::string payload = "abcdefg";
    uint32_t n1 = 0, n2 = 0;
    CSessionSecurityFacroty::CreateSecurity(1)->Encrypt(reinterpret_cast<uint8_t*>(payload.data()), 7, n1,
                                                        reinterpret_cast<uint8_t*>(payload.data()), 7, n2);
    ASSERT_TRUE(udp.SendTo(Packet(id, 0, Bytes(payload.begin(), payload.end())), m_UdpPort));
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_DATA));
    EXPECT_EQ(ServerSink().Data(id), std::vector<std::string>{"abcdefg"});
    // A source that is not the peer's does not move the session, unless it
    // sends a well-formed packet of that session.
    ASSERT_TRUE(stranger.SendTo(Packet(id, 3, {}), m_UdpPort));
    // The peer's next datagram is handled after the stranger's: once it is
    // told, the stranger's close has had its chance.
    std::string marker = "marker";
    CSessionSecurityFacroty::CreateSecurity(1)->Encrypt(reinterpret_cast<uint8_t*>(marker.data()), 6, n1,
                                                        reinterpret_cast<uint8_t*>(marker.data()), 6, n2);
    ASSERT_TRUE(udp.SendTo(Packet(id, 0, Bytes(marker.begin(), marker.end())), m_UdpPort));
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_DATA, -1, 2));
    EXPECT_EQ(ServerSink().Data(id), (std::vector<std::string>{"abcdefg", "marker"}));
    SESSIONINFO info{};
    ASSERT_EQ(Server()->GetSessionInfo(id, &info), S_OK);
    EXPECT_EQ(info.dwState, SESSION_STATE_CONNECTED);
    ASSERT_TRUE(udp.SendTo(Packet(id, 3, {}), m_UdpPort));
    EXPECT_TRUE(ServerSink().WaitFor(SESSION_EVENT_CLOSED));
}

TEST_F(ScriptedClientTest, UdpPingIsAnsweredWithItsOwnBytes) {
    struct Case {
        const char* name;
        const char* datagram;
        const char* answer;  // empty: none comes
    };
    const Case cases[] = {
        {"a Ping", "000d0000720100007fdeadbeef", "000d0000820100007fdeadbeef"},
        {"twelve bytes is no Ping", "000c0000720100007fdeadbe", ""},
        {"a PingRep is dropped", "000d0000820100007fdeadbeef", ""},
    };
    PlainSocket udp = PlainSocket::Udp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(udp.SendTo(FromHex(c.datagram), m_UdpPort));
        EXPECT_EQ(ToHex(udp.RecvFrom(*c.answer ? kWaitMs : 300)), c.answer);
    }
}
