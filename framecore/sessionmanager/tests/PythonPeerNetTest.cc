// Our session manager against the independent peer, written from the wire
// tables alone, as its client and as its server.
#include <gtest/gtest.h>

#include <cstdio>

#include "framecore/sessionmanager/tests/SessionNetSupport.h"
#include "framecore/zarivuve/testing/DebianPython.h"

using namespace sessiontest;

namespace {

// Runs real sessions between our manager and a peer script in a child process, once with the peer
// as server and once as client. Both tests exchange numbered messages, go through one broken and
// restored link, and compare the link events and payloads with exact lists. The peer's final DONE
// line and exit status give its own view of the same session. That line is read by draining the
// child's output to its end, so whatever the peer waits for has to happen before or alongside that
// call.
constexpr uint16_t kApp = 20;

// The peer as a child process whose output we read line by line.
class PeerProcess {
public:
    // The exec replaces the shell with the peer, so the status from pclose is the peer's own. Its
    // error output joins the text that is read.
    explicit PeerProcess(const std::string& args) {
        m_File =
            popen(("exec " + std::string(qvtest::kDebianPython) + " " + PeerScript() + " " + args + " 2>&1")
                      .c_str(),
                  "r");
    }
    // Also runs when a failed ASSERT leaves the test early, and then waits for the child to end.
    ~PeerProcess() { Finish(); }
    // Empty at the end of the output or when popen failed; otherwise the line keeps its newline,
    // up to 511 characters.
    std::string Line() {
        char buf[512];
        if (!m_File || !fgets(buf, sizeof buf, m_File)) return {};
        return buf;
    }
    // Everything it still prints, and its exit status.
    std::string Finish(int* status = nullptr) {
        // Blocks until the peer closes its output and exits. A second call, such as the
        // destructor's, returns an empty string and leaves *status alone.
        std::string out;
        if (!m_File) return out;
        char buf[512];
        while (fgets(buf, sizeof buf, m_File)) out += buf;
        const int st = pclose(m_File);
        m_File = nullptr;
        if (status) *status = st;
        return out;
    }

private:
    FILE* m_File = nullptr;
};

class PythonPeerTest : public SessionLoopback {};

}  // namespace

TEST_F(PythonPeerTest, OurClientAgainstThePeersServer) {
    PeerProcess peer("server 20 1");
    // The peer's first line tells its ports, so it has to be read before anything can connect.
    const std::string ports = peer.Line();
    int tcp = 0, udp = 0;
    ASSERT_EQ(std::sscanf(ports.c_str(), "PORT %d %d", &tcp, &udp), 2) << ports;
    // Ranking a link of the peer's UDP address sends it session Pings.
    SESSIONSRVADDRITEM* items = nullptr;
    ASSERT_EQ(Client()->ParseAndSortAddrLink(("UDP:127.0.0.1:" + std::to_string(udp)).c_str(), 2, 2, nullptr,
                                             &items),
              1u);
    Client()->FreeSrvAddrItem(items);

    const uint16_t c = Client()->CreateSession(("TCP:127.0.0.1:" + std::to_string(tcp)).c_str(),
                                               SESSIONTYPE_RELIABLE, kApp, ClientSink().Target());
    ASSERT_NE(c, 0);
    ASSERT_TRUE(ClientSink().WaitFor(SESSION_EVENT_CREATED, c));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(SendWaiting(Client(), ClientSink(), c, "m" + std::to_string(i)));
    // All 100 echoes are in before the link is broken, so the break meets no outstanding reply.
    ASSERT_TRUE(ClientSink().WaitUntil([&] { return ClientSink().Data(c).size() >= 100; }));
    // The peer drops the link; the session comes back by Rereq.
    ASSERT_TRUE(SendWaiting(Client(), ClientSink(), c, "close-now"));
    ASSERT_TRUE(ClientSink().WaitFor(SESSION_EVENT_RECONNECTED, c));
    for (int i = 100; i < 200; ++i)
        ASSERT_TRUE(SendWaiting(Client(), ClientSink(), c, "m" + std::to_string(i)));
    ASSERT_TRUE(ClientSink().WaitUntil([&] { return ClientSink().Data(c).size() >= 200; }));
    const std::vector<std::string> echoes = ClientSink().Data(c);
    // "close-now" gets no echo: entry 100 must already be "echo:m100".
    for (int i = 0; i < 200; ++i) EXPECT_EQ(echoes[i], "echo:m" + std::to_string(i));
    std::vector<uint32_t> links;
    // Writable events are left out, so the list holds link changes only.
    for (uint32_t code : ClientSink().Codes(c))
        if (code != SESSION_EVENT_WRITABLE) links.push_back(code);
    EXPECT_EQ(links, (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_DISCONNECTED,
                                            SESSION_EVENT_RECONNECTED}));
    ASSERT_EQ(Client()->CloseSession(c), S_OK);
    int status = -1;
    const std::string out = peer.Finish(&status);
    EXPECT_EQ(status, 0) << out;
    int received = 0, reconnects = 0, pings = 0;
    ASSERT_EQ(
        std::sscanf(out.c_str(), "DONE received=%d reconnects=%d pings=%d", &received, &reconnects, &pings),
        3)
        << out;
    // 200 numbered messages and "close-now", each counted once despite the reconnect.
    EXPECT_EQ(received, 201);
    EXPECT_EQ(reconnects, 1);
    // Only a lower bound, since the ranking may send more than one Ping.
    EXPECT_GE(pings, 1);
}

TEST_F(PythonPeerTest, ThePeersClientAgainstOurServer) {
    ASSERT_EQ(Server()->RegisterApplication(kApp, ServerSink().Target(), 1), S_OK);
    const uint16_t tcp = ListenTcp();
    const uint16_t udp = ListenUdp();
    // The accepting application echoes every payload on its session.
    std::atomic<bool> stop{false};
    // Answers from its own thread because the main thread is blocked in Finish while the peer
    // runs. Until the join only this thread uses ServerSink.
    std::thread echo([&] {
        // Kept across rounds: Events gives the whole list each time, and this index makes sure
        // each payload is echoed once.
        size_t done = 0;
        while (!stop) {
            ServerSink().Pump();
            const std::vector<Ev> events = ServerSink().Events();
            for (; done < events.size(); ++done) {
                if (events[done].code != SESSION_EVENT_DATA) continue;
                std::string reply = "echo:" + events[done].data;
                Server()->Send(events[done].sid, reinterpret_cast<uint8_t*>(reply.data()),
                               static_cast<uint32_t>(reply.size()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    PeerProcess peer("client " + std::to_string(tcp) + " " + std::to_string(udp) + " 20 1 50");
    int status = -1;
    const std::string out = peer.Finish(&status);
    // No ASSERT may come between the thread's start and this join: returning early would destroy a
    // joinable std::thread and end the process.
    stop = true;
    echo.join();
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "DONE sent=100\n");
    // The peer's Bye may still be on its way through the workers when the
    // peer process has ended.
    ServerSink().WaitUntil([&] {
        // The wait's own result is not checked; a close that never comes shows up in the link list
        // below.
        const std::vector<Ev> events = ServerSink().Events();
        return !events.empty() && ServerSink().Count(SESSION_EVENT_CLOSED, events.front().sid) >= 1;
    });
    // The TCP session: accepted, broken, restored, closed by the peer's Bye.
    const std::vector<Ev> all = ServerSink().Events();
    ASSERT_FALSE(all.empty());
    const uint16_t s = all.front().sid;
    std::vector<uint32_t> links;
    for (uint32_t code : ServerSink().Codes(s))
        if (code != SESSION_EVENT_WRITABLE) links.push_back(code);
    EXPECT_EQ(links, (std::vector<uint32_t>{SESSION_EVENT_ACCEPTED, SESSION_EVENT_DISCONNECTED,
                                            SESSION_EVENT_RECONNECTED, SESSION_EVENT_CLOSED}));
    const std::vector<std::string> got = ServerSink().Data(s);
    // Must be an ASSERT, as the loop below indexes 100 entries. A message repeated after the
    // reconnect would also fail here.
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], "msg " + std::to_string(i));
}
