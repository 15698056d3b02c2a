// UDP sockets over loopback: against each other, against plain sockets, and
// through a stand-in SOCKS5 relay.
#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/wnetwork/WProxyChannel.h"
#include "framecore/wnetwork/WUdpManager.h"
#include "framecore/wnetwork/tests/NetTestSupport.h"

using namespace nettest;

namespace {

// The cast is unchecked: the global is declared with a type that needs a downcast, so the pointer
// is usable only while it really holds a CEventUdpManager.
WNET_NETWORK::CEventUdpManager* UdpManager() {
    return static_cast<WNET_NETWORK::CEventUdpManager*>(WNET_NETWORK::g_pUdpManager);
}

// The caller owns the returned descriptor and closes it; `port` comes back as the port the other
// side has to send to.
int PlainUdp(uint16_t& port) {
    return BindLoopback(SOCK_DGRAM, port);
}

// `port` is in host order and converted here, while Loopback() goes in as it is, already in
// network order. The result of sendto is not looked at: a failed send shows up as a datagram that
// never arrives.
void PlainSendTo(int fd, const std::string& data, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = Loopback();
    to.sin_port = htons(port);
    sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// One datagram within `ms`, with its sender's port; "" when none came.
std::string PlainRecv(int fd, uint16_t* fromPort = nullptr, int ms = kWaitMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return "";
    // Larger than the 1440 bytes the library sends at most, so a datagram that is too long is seen
    // at its real length, not cut to fit.
    char buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (fromPort) *fromPort = ntohs(from.sin_port);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

class UdpTest : public NetLibrary {
protected:
    // FreePort only probes, so another process can take the port before the bind. Up to 20 ports
    // are tried; on success `port` is the one bound, and 0 is returned when every attempt failed.
    uint32_t Create(uint16_t& port, Sink& sink, uint64_t user = 0) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            port = FreePort(SOCK_DGRAM);
            if (uint32_t id = WNET_UDP_Create(Loopback(), port, sink.Target(), user)) return id;
        }
        return 0;
    }
    // Pulls on every notification until `count` datagrams arrived.
    std::vector<Ev> Collect(Sink& sink, uint32_t id, size_t count) {
        std::vector<Ev> got;
        // The pull sits inside the condition because a further notification may depend on the
        // queue being emptied. When time runs out the result is shorter than `count`, and a single
        // drain can make it longer, so callers check the size.
        sink.WaitUntil([&] {
            for (Ev& e : DrainUdp(id)) got.push_back(std::move(e));
            return got.size() >= count;
        });
        return got;
    }

    Sink m_SinkA{1};
    Sink m_SinkB{2};
};

TEST_F(UdpTest, EchoBetweenLibrarySocketsWithSizeLimits) {
    uint16_t portA, portB;
    const uint32_t a = Create(portA, m_SinkA, 0xA);
    const uint32_t b = Create(portB, m_SinkB, 0xB);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    std::string max = Pattern(1440, 5);
    ASSERT_EQ(WNET_UDP_Send(a, max.data(), 1440, Loopback(), portB), 0);
    std::vector<Ev> got = Collect(m_SinkB, b, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, WNET_EVENT_UDP_DATA);
    EXPECT_EQ(got[0].sockId, b);
    EXPECT_EQ(got[0].data, max);
    EXPECT_EQ(got[0].remoteIP, Loopback());
    EXPECT_EQ(got[0].remotePort, portA);
    EXPECT_EQ(got[0].localIP, Loopback());
    EXPECT_EQ(got[0].localPort, portB);
    EXPECT_EQ(got[0].user, 0xBu);

    // The answer goes to the address and port taken from the event, not to portA, which shows that
    // both can be handed back to a send without conversion.
    ASSERT_EQ(WNET_UDP_Send(b, got[0].data.data(), 1440, got[0].remoteIP, got[0].remotePort), 0);
    std::vector<Ev> back = Collect(m_SinkA, a, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].data, max);

    struct Case {
        const char* name;
        char* data;
        int length;
        uint32_t ip;
        uint16_t port;
    };
    // Each row spoils one argument and leaves the others valid, so the refusal can only come from
    // that one.
    const Case refused[] = {
        {"1441 bytes", max.data(), 1441, Loopback(), portB}, {"no bytes", max.data(), 0, Loopback(), portB},
        {"null data", nullptr, 10, Loopback(), portB},       {"no address", max.data(), 10, 0, portB},
        {"no port", max.data(), 10, Loopback(), 0},
    };
    for (const Case& c : refused)
        EXPECT_EQ(WNET_UDP_Send(a, c.data, c.length, c.ip, c.port), WNET_ERR_INVALID_ARG) << c.name;
    // Two kinds of bad id: one within the range that no socket has gives WNET_ERR_FAILED, while 0
    // lies outside the range and gives WNET_ERR_INVALID_SOCK.
    EXPECT_EQ(WNET_UDP_Send(a + 10, max.data(), 10, Loopback(), portB), WNET_ERR_FAILED);
    EXPECT_EQ(WNET_UDP_Send(0, max.data(), 10, Loopback(), portB), WNET_ERR_INVALID_SOCK);
}

TEST_F(UdpTest, TalksToPlainSockets) {
    uint16_t portA, plainPort;
    const uint32_t a = Create(portA, m_SinkA);
    const int plain = PlainUdp(plainPort);
    PlainSendTo(plain, "from plain", portA);
    std::vector<Ev> got = Collect(m_SinkA, a, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, "from plain");
    EXPECT_EQ(got[0].remotePort, plainPort);
    std::string reply = "from the library";
    ASSERT_EQ(WNET_UDP_Send(a, reply.data(), static_cast<int>(reply.size()), Loopback(), plainPort), 0);
    uint16_t from = 0;
    EXPECT_EQ(PlainRecv(plain, &from), reply);
    EXPECT_EQ(from, portA);
    close(plain);
}

TEST_F(UdpTest, RefusesPortZeroAndHttpOrSocks4Proxies) {
    EXPECT_EQ(WNET_UDP_Create(Loopback(), 0, m_SinkA.Target(), 0), 0u);
    EXPECT_EQ(WNET_UDP_Create(Loopback(), FreePort(SOCK_DGRAM), nullptr, 0), 0u);
    for (uint32_t type : {WNET_PROXY_HTTP, WNET_PROXY_SOCKS4}) {
        WNET_PROXY proxy{};
        proxy.dwType = type;
        std::snprintf(proxy.szProxyHost, sizeof proxy.szProxyHost, "127.0.0.1");
        proxy.wProxyPort = 3128;
        ASSERT_EQ(WNET_SetProxy(&proxy), 0);
        EXPECT_EQ(WNET_UDP_Create(Loopback(), FreePort(SOCK_DGRAM), m_SinkA.Target(), 0), 0u);
    }
    // The proxy setting outlasts the call and applies to later creations, so it is cleared. The
    // creation that then succeeds shows that the proxy type caused the refusals.
    ASSERT_EQ(WNET_SetProxy(nullptr), 0);
    uint16_t port;
    EXPECT_NE(Create(port, m_SinkA), 0u);
}

// Reading stops at the receive limit; the owner's pull then reads on its own
// thread.
TEST_F(UdpTest, PullReadsOnTheOwnersThreadOnceReadingStopped) {
    uint16_t portA, portB;
    const uint32_t a = Create(portA, m_SinkA);
    const uint32_t b = Create(portB, m_SinkB);
    // With a limit of 0 the first datagram already reaches it: the worker reads one and stops, and
    // the other two wait in the system's socket buffer.
    uint32_t zero = 0;
    int size = 4;
    ASSERT_EQ(WNET_UDP_SetParam(b, WNET_PARAM_RECV_BUFFER, &zero, &size), 0);
    for (int i = 0; i < 3; ++i) {
        std::string d = "datagram " + std::to_string(i);
        ASSERT_EQ(WNET_UDP_Send(a, d.data(), static_cast<int>(d.size()), Loopback(), portB), 0);
    }
    ASSERT_TRUE(m_SinkB.WaitFor(WNET_EVENT_UDP_DATA, b));
    // Leaves time for a second notification to turn up if reading had wrongly gone on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_SinkB.Count(WNET_EVENT_UDP_DATA, b), 1u);
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
        WNET_EVENT* e = WNET_UDP_PopupMsg(b, 0);
        ASSERT_NE(e, nullptr) << i;
        // The data is copied out before the event is given back to the library.
        got.push_back(Copy(e).data);
        WNET_UDP_FreeMsg(b, e);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"datagram 0", "datagram 1", "datagram 2"}));
    std::vector<Note> notes = m_SinkB.Notes();
    // One notification from the first read and one for each of the two datagrams read during the
    // pulls. The last two carry this thread's id, so a sink must expect to be called from within
    // its owner's own pull.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1].thread, std::this_thread::get_id());
    EXPECT_EQ(notes[2].thread, std::this_thread::get_id());
}

TEST_F(UdpTest, HardSendErrorClosesOnceAndTheCloseIsAnnouncedUntilDelivered) {
    uint16_t portA;
    const uint32_t a = Create(portA, m_SinkA);
    // Set before the failing send, so that even the first notice of the close is refused and has
    // to be repeated.
    m_SinkA.SetRefusing(true);
    char byte = 1;
    // Broadcast is off: the system refuses the datagram.
    EXPECT_EQ(WNET_UDP_Send(a, &byte, 1, 0xFFFFFFFFu, 9), WNET_ERR_SOCKET);
    ASSERT_TRUE(m_SinkA.WaitFor(WNET_EVENT_UDP_CLOSED, a));
    WNET_NETWORK::CEventUdpManager* m = UdpManager();
    // The timer is run by hand instead of waited for. Refused notices count too: the first makes
    // 1, this tick 2, the accepted one 3, and the tick after that adds none.
    m->OnTimer(m->GetTimerID());
    EXPECT_EQ(m_SinkA.Count(WNET_EVENT_UDP_CLOSED, a), 2u);
    m_SinkA.SetRefusing(false);
    m->OnTimer(m->GetTimerID());
    m->OnTimer(m->GetTimerID());
    EXPECT_EQ(m_SinkA.Count(WNET_EVENT_UDP_CLOSED, a), 3u);
    // Three notices, yet one event: repeating the notice does not queue the close again.
    std::vector<Ev> events = DrainUdp(a);
    ASSERT_EQ(Types(events), std::vector<uint32_t>{WNET_EVENT_UDP_CLOSED});
    EXPECT_EQ(events[0].localPort, portA);
    // A socket closed by an error still holds its id until the owner closes it; after that the id
    // names nothing.
    EXPECT_EQ(WNET_UDP_Close(a), 0);
    EXPECT_EQ(WNET_UDP_Close(a), WNET_ERR_FAILED);
}

TEST_F(UdpTest, SocketOptionsAndGroups) {
    uint16_t port;
    const uint32_t a = Create(port, m_SinkA);
    int value = 0;
    int size = 4;
    ASSERT_EQ(WNET_UDP_GetParam(a, WNET_PARAM_MULTICAST_TTL, &value, &size), 0);
    EXPECT_EQ(value, 64);
    size = 4;
    ASSERT_EQ(WNET_UDP_GetParam(a, WNET_PARAM_BROADCAST, &value, &size), 0);
    EXPECT_EQ(value, 0);
    value = 1;
    size = 4;
    ASSERT_EQ(WNET_UDP_SetParam(a, WNET_PARAM_BROADCAST, &value, &size), 0);
    ASSERT_EQ(WNET_UDP_GetParam(a, WNET_PARAM_BROADCAST, &value, &size), 0);
    EXPECT_EQ(value, 1);
    uint32_t limit = 0;
    size = 4;
    ASSERT_EQ(WNET_UDP_GetParam(a, WNET_PARAM_SEND_BUFFER, &limit, &size), 0);
    EXPECT_EQ(limit, 16384u);
    ASSERT_EQ(WNET_UDP_GetParam(a, WNET_PARAM_RECV_BUFFER, &limit, &size), 0);
    EXPECT_EQ(limit, 65536u);
    EXPECT_EQ(WNET_UDP_SetParam(a, WNET_PARAM_TIMEOUT, &limit, &size), WNET_ERR_INVALID_PARAM);
    EXPECT_EQ(WNET_UDP_SetParam(a, WNET_PARAM_ACCEPT_TIMEOUT, &limit, &size), WNET_ERR_INVALID_PARAM);
    // Not a group address.
    EXPECT_EQ(WNET_UDP_JoinGroup(a, Loopback()), WNET_ERR_SOCKET);
    // The address is equally wrong in all three calls, so the differing results show that the id
    // is checked before the address.
    EXPECT_EQ(WNET_UDP_JoinGroup(a + 1, Loopback()), WNET_ERR_FAILED);
    EXPECT_EQ(WNET_UDP_LeaveGroup(0, Loopback()), WNET_ERR_INVALID_SOCK);
}

// Ids 1 to the maximum (slot + 1), next-fit from a cursor that wraps; a slot
// given out again comes under its next generation.
class UdpIdTest : public UdpTest {
protected:
    static constexpr uint32_t G = WNET_TCP_ID_GENERATION;
    // Three slots are few enough to fill the table and wrap the cursor within one test.
    uint32_t MaxUdp() const override { return 3; }
    // A creation, retried on another port when a parallel process took the
    // probed one first. A creation whose bind fails has taken an id and
    // moved the cursor past it all the same (and its slot to the next
    // generation), so every attempt is followed on a model of the rule; each
    // id given out must be the model's.
    uint32_t Create() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            // 3 stands for no free slot. The search looks at each slot once, starting at the
            // cursor: with the cursor at 2 it tries 2, 0, 1.
            uint32_t slot = 3;
            for (uint32_t n = 0; n < 3 && slot == 3; ++n) {
                const uint32_t i = (m_Cursor + n) % 3;
                if (!m_Used[i]) slot = i;
            }
            if (slot < 3) m_Cursor = (slot + 1) % 3;
            // Slot 1 in its second generation gives 1 + 1 + 1 * G, which is 2 + G. A full table
            // gives 0.
            const uint32_t want = slot < 3 ? 1 + slot + m_Gen[slot] * G : 0;
            const uint32_t id = WNET_UDP_Create(Loopback(), FreePort(SOCK_DGRAM), m_SinkA.Target(), 0);
            if (id) {
                EXPECT_EQ(id, want);
                m_Used[slot] = true;
                return id;
            }
            // The failed creation gave its slot back at once, so the slot's next id is one
            // generation on. Without this step the model would fall behind the table and later ids
            // would not match.
            if (slot < 3) ++m_Gen[slot];
            ++m_Failed;
        }
        return 0;
    }
    void Close(uint32_t id) {
        ASSERT_EQ(WNET_UDP_Close(id), 0);
        // Strips the generation: both 2 and 2 + G lead to slot 1.
        const uint32_t slot = WNET_NETWORK::IdSlot(1, id);
        m_Used[slot] = false;
        ++m_Gen[slot];
    }
    // The model's copy of the table's state. It stays true only if sockets that matter to later
    // creations go through Create and Close of this class.
    bool m_Used[3] = {false, false, false};
    uint32_t m_Gen[3] = {0, 0, 0};
    uint32_t m_Cursor = 0;
    int m_Failed = 0;
};

TEST_F(UdpIdTest, IdsRotate) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(Create());
    // All slots are taken, so this fails without moving the cursor and needs no step in the model.
    EXPECT_EQ(WNET_UDP_Create(Loopback(), FreePort(SOCK_DGRAM), m_SinkA.Target(), 0), 0u);
    // The cursor is back at slot 0 after three creations. The next one skips slot 0 and gives 2 +
    // G; with 1 and 3 closed, the search goes on from slot 2 and gives 3 + G, then wraps to 1 + G.
    Close(2);
    ids.push_back(Create());
    Close(1);
    Close(3);
    ids.push_back(Create());
    ids.push_back(Create());
    // Without a port lost to another process on the way, exactly these.
    if (m_Failed == 0) {
        EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 2 + G, 3 + G, 1 + G}));
    }
    EXPECT_EQ(WNET_UDP_Close(4), WNET_ERR_INVALID_SOCK);
    // A closed socket's id names nothing once its slot is taken again: no send, pull or close
    // reaches the socket that has the slot now.
    if (m_Failed == 0) {
        char late[] = "late";
        EXPECT_EQ(WNET_UDP_Send(2, late, 4, Loopback(), 9), WNET_ERR_FAILED);
        EXPECT_EQ(WNET_UDP_PopupMsg(2, 0), nullptr);
        EXPECT_EQ(WNET_UDP_Close(2), WNET_ERR_FAILED);
        // Succeeds only if the three calls with the old id left the slot's present socket alone.
        EXPECT_EQ(WNET_UDP_Close(2 + G), 0);
    }

    using M = WNET_NETWORK::CEventUdpManager;
    // Places are split in groups of 64: 63 is the last of worker 0, and 64 is place 0 of worker 1.
    EXPECT_EQ(M::WorkerIndex(63), 0u);
    EXPECT_EQ(M::WorkerIndex(64), 1u);
    EXPECT_EQ(M::WorkerPlace(64), 0u);
}

// A stand-in SOCKS5 relay: the association's control connection is one end
// of a socket pair, the relay a plain UDP socket of the test.
struct FakeRelay {
    int udp = -1;
    uint16_t port = 0;
    int control[2] = {-1, -1};
    bool failing = false;
};
// Global because the hook is a plain function pointer and cannot carry state of its own.
FakeRelay g_Relay;

// Takes the place of the SOCKS5 handshake and ignores the proxy's address and login. The returned
// control descriptor passes to the library's socket, which closes it; -1 means no relay could be
// had.
int FakeUdpChannel(uint16_t, char const*, uint16_t, char const*, char const*, char* relayHost,
                   uint16_t& relayPort) {
    if (g_Relay.failing) return -1;
    // 16 bytes hold the longest dotted address, 15 characters, and its terminator.
    std::snprintf(relayHost, 16, "127.0.0.1");
    relayPort = g_Relay.port;
    return g_Relay.control[0];
}

class UdpRelayTest : public UdpTest {
protected:
    void SetUp() override {
        UdpTest::SetUp();
        // Starts afresh, so that `failing` or descriptors left by an earlier test do not carry
        // over.
        g_Relay = FakeRelay{};
        g_Relay.udp = PlainUdp(g_Relay.port);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, g_Relay.control), 0);
        // Has to be in place before a socket is created. No server listens for the proxy address
        // set below; the hook answers instead.
        WNET_NETWORK::g_pfnSock5CreateUdpProxyChannel = &FakeUdpChannel;
        WNET_PROXY proxy{};
        proxy.dwType = WNET_PROXY_SOCKS5;
        std::snprintf(proxy.szProxyHost, sizeof proxy.szProxyHost, "127.0.0.1");
        proxy.wProxyPort = 1080;
        ASSERT_EQ(WNET_SetProxy(&proxy), 0);
    }
    void TearDown() override {
        WNET_SetProxy(nullptr);
        // The hook and the proxy setting are process-wide and would otherwise reach the tests that
        // follow.
        WNET_NETWORK::g_pfnSock5CreateUdpProxyChannel = &WNET_NETWORK::Sock5CreateUdpProxyChannel;
        UdpTest::TearDown();
        close(g_Relay.udp);
        close(g_Relay.control[1]);
        // control[0] belonged to the socket, which closed it.
    }
    // Two zero bytes, fragment number, address type, address, port with the high byte first. `ip`
    // is already in network order and is copied as it is. The defaults make a valid IPv4 header;
    // other values of `atyp` and `frag` make the ones to be dropped.
    static std::string Header(uint32_t ip, uint16_t port, uint8_t atyp = 1, uint8_t frag = 0) {
        std::string h(10, '\0');
        h[2] = static_cast<char>(frag);
        h[3] = static_cast<char>(atyp);
        std::memcpy(&h[4], &ip, 4);
        h[8] = static_cast<char>(port >> 8);
        h[9] = static_cast<char>(port & 0xFF);
        return h;
    }
};

TEST_F(UdpRelayTest, DatagramsGoThroughTheRelayWithTheRfc1928Header) {
    uint16_t portA;
    const uint32_t a = Create(portA, m_SinkA);
    ASSERT_NE(a, 0u);
    const uint16_t dest = 40000;
    std::string payload = Pattern(1430, 8);
    ASSERT_EQ(WNET_UDP_Send(a, payload.data(), 1430, Loopback(), dest), 0);
    uint16_t from = 0;
    const std::string wire = PlainRecv(g_Relay.udp, &from);
    EXPECT_EQ(from, portA);
    const std::string expectedHeader("\x00\x00\x00\x01\x7f\x00\x00\x01\x9c\x40", 10);
    ASSERT_EQ(wire.size(), 1440u);
    EXPECT_EQ(wire.substr(0, 10), expectedHeader);
    EXPECT_EQ(wire.substr(10), payload);
    // 1431 bytes with the header would pass 1440.
    EXPECT_EQ(WNET_UDP_Send(a, payload.data(), 1431, Loopback(), dest), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(WNET_UDP_Send(a, payload.data(), 1440, Loopback(), dest), WNET_ERR_INVALID_ARG);

    // Malformed relay datagrams are dropped; the good one carries the real
    // sender.
    const uint32_t sender = inet_addr("10.1.2.3");
    // The three bad ones, too short, a name as address, a fragment, go first: if one got through,
    // it would be got[0] in place of "relayed".
    PlainSendTo(g_Relay.udp, std::string("\x00\x00\x00", 3), portA);
    PlainSendTo(g_Relay.udp, Header(sender, 5555, 3) + "name type", portA);
    PlainSendTo(g_Relay.udp, Header(sender, 5555, 1, 1) + "fragment", portA);
    PlainSendTo(g_Relay.udp, Header(sender, 5555) + "relayed", portA);
    std::vector<Ev> got = Collect(m_SinkA, a, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, "relayed");
    EXPECT_EQ(got[0].remoteIP, sender);
    EXPECT_EQ(got[0].remotePort, 5555);

    // A group destination bypasses the relay: no header, no size penalty. A
    // time-to-live of 0 keeps it on this host.
    int ttl = 0;
    int size = 4;
    ASSERT_EQ(WNET_UDP_SetParam(a, WNET_PARAM_MULTICAST_TTL, &ttl, &size), 0);
    // Only the size check is tested: a host without a multicast route may still fail the send with
    // another error.
    EXPECT_NE(WNET_UDP_Send(a, payload.data(), 1431, inet_addr("239.255.0.1"), dest), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(PlainRecv(g_Relay.udp, nullptr, 200), "");
}

TEST_F(UdpRelayTest, WithoutARelayTheSocketSendsDirectly) {
    // Set before the creation, which is when the relay is asked for.
    g_Relay.failing = true;
    uint16_t portA, plainPort;
    const uint32_t a = Create(portA, m_SinkA);
    ASSERT_NE(a, 0u);
    const int plain = PlainUdp(plainPort);
    std::string d = "direct";
    ASSERT_EQ(WNET_UDP_Send(a, d.data(), 6, Loopback(), plainPort), 0);
    EXPECT_EQ(PlainRecv(plain), "direct");
    // Without a relay there is no 10-byte header to leave room for, so the full 1440 bytes are
    // accepted.
    EXPECT_EQ(WNET_UDP_Send(a, Pattern(1440).data(), 1440, Loopback(), plainPort), 0);
    EXPECT_NE(LogText().find("not available"), std::string::npos);
    close(plain);
    // The hook returned -1 and never handed this end over, so the test closes it itself.
    close(g_Relay.control[0]);
}

}  // namespace
