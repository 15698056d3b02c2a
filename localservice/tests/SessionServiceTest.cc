// The service on real sessions over loopback: a client session manager in
// the test opens sessions to the service's ports as the client does and
// speaks raw command texts on them; the update check shares the login port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "localservice/PayloadCodec.h"
#include "localservice/ServiceResults.h"
#include "localservice/SessionTransport.h"
#include "localservice/UpdateResponder.h"
#include "localservice/testing/SessionClient.h"
#include "localservice/tests/ExpectedTexts.h"
#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

// UpdateCheck uses a bare socket instead of the client, and takes the client's limit so that both
// wait equally long.
constexpr int kWaitMs = LOCALSERVICE::testing::SessionClient::kWaitMs;

using Client = LOCALSERVICE::testing::SessionClient;

// Returns an empty string when the texts match in number, order and content. The common part is
// compared even if the counts differ, and all received texts are appended on failure. Captures
// carry over from one text to the next through cap.
std::string Check(std::vector<std::string> const& got, std::vector<std::string> const& want,
                  std::map<std::string, std::string>& cap) {
    std::string diff;
    if (got.size() != want.size())
        diff += std::to_string(got.size()) + " texts, expected " + std::to_string(want.size()) + "\n";
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) diff += MatchCommand(got[i], want[i], cap);
    if (!diff.empty())
        for (auto const& g : got) diff += "  got: " + g + "\n";
    return diff;
}

// Each test calls Start itself instead of using SetUp, because the faults to inject have to be
// known when the transport is built. The client's session manager comes from the transport's own
// host, so the client depends on the transport and has to be stopped and released in the right
// order.
class ServiceOnSessions : public ::testing::Test {
protected:
    void Start(std::vector<std::string> faults = {}) {
        ServiceConfig cfg = TestConfig();
        // Port 0 asks for a free port, so runs can't collide with each other or with a running
        // service. Tests have to ask the transport for the actual numbers after Start.
        cfg.loginPort = cfg.roomPort = 0;
        cfg.groupPorts = {0};
        cfg.filePort = 0;
        // mkdtemp writes the final name into this array. The name is stored in m_dir at once, so
        // TearDown removes the directory even if a later step of Start fails.
        char tmpl[] = "/tmp/qv-localservice-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        transport = std::make_unique<SessionTransport>(cfg, log, faults);
        SessionTransport::Options o;
        o.logDir = m_dir;
        std::string err;
        ASSERT_TRUE(transport->Start(o, err)) << err;
        auto* m = transport->Host().NewManager();
        ASSERT_NE(m, nullptr);
        client = std::make_unique<Client>(SessionHost::Interface(m));
    }
    // Also runs after a Start that stopped early, hence the checks for a missing transport and an
    // empty directory name. The directory goes last, when the transport that was given it for its
    // logs no longer exists.
    void TearDown() override {
        // The client's manager lives in the transport's host: stop it before
        // the client that its callbacks reach goes.
        if (transport) transport->Stop();
        client.reset();
        transport.reset();
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }
    uint16_t Login() { return transport->LoginPort(); }
    uint16_t RoomPort() { return transport->RoomPort(); }

    // Front login and room login of an account; returns (token, user id).
    std::pair<std::string, uint32_t> Admit(char const* user, char const* pw, uint32_t room) {
        uint16_t f = client->Open(Login(), 20);
        // Not a fatal check, because those can only be used in functions that return nothing.
        EXPECT_NE(f, 0);
        client->Send(f, UserLogin(user, pw));
        client->Send(f, "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"" + std::to_string(room) +
                            "\" /><RoomNodeID val=\"100\" /><RoomAppID val=\"11\" /></cmd>");
        auto got = client->Texts(f, 2);
        // Closed before the caller enters the room, so the token must outlast the session that
        // obtained it.
        client->Close(f);
        // Without both replies the caller gets an empty token and user 0, and stoul is never given
        // an empty string.
        if (got.size() != 2) return {"", 0};
        return {ValueOf(got[1], "Token"), static_cast<uint32_t>(std::stoul(ValueOf(got[1], "RoomUserID")))};
    }

    std::vector<std::string> lines;
    // Lets the log callback be called from several threads. The lines and this mutex are declared
    // before log and transport, so they are destroyed after them and remain valid for late log
    // lines.
    std::mutex linesMutex;
    ServiceLog log{[this](std::string const& l) {
        std::lock_guard<std::mutex> hold(linesMutex);
        lines.push_back(l);
    }};
    std::unique_ptr<SessionTransport> transport;
    std::unique_ptr<Client> client;
    std::map<std::string, std::string> cap;

private:
    std::string m_dir;
};

// A plain-socket update check on the login port.
std::string UpdateCheck(uint16_t port) {
    // Sends one framed check and collects the reply until it is complete, the peer closes or the
    // time runs out. Returns the text behind the 8-byte header; a failed connection or a reply
    // with no text gives an empty string.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::string req = UpdateResponder::Frame(
            "<cmd id=\"10000\" ver=\"0\"><ProductID val=\"QVS001\" /><Version val=\"03.09.00.01\" /></cmd>");
        // MSG_NOSIGNAL turns a connection the peer has already closed into an error return;
        // otherwise SIGPIPE could end the whole test program.
        send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            // Bytes 4 and 5 hold the length of the whole frame including its header, low byte
            // first: 0x2C 0x01 means 300 bytes in total. The test for 8 bytes comes first so that
            // both can be read. Without the unsigned casts, a byte from 0x80 up could turn
            // negative and spoil the sum.
            if (got.size() >= 8 && got.size() >= static_cast<size_t>(static_cast<uint8_t>(got[4]) |
                                                                     static_cast<uint8_t>(got[5]) << 8))
                break;
            pollfd p{fd, POLLIN, 0};
            // Waits in slices of 100 ms, so the overall limit is checked again even when nothing
            // arrives.
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[2048];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    return got.size() > 8 ? got.substr(8) : "";
}

TEST_F(ServiceOnSessions, AccountLoginAndEntryWithTheUpdateCheckOnTheLoginPort) {
    Start();
    // Done before any session is opened on this port, and the sessions that follow show that the
    // same listener serves both kinds of connection.
    EXPECT_EQ(Check({UpdateCheck(Login())},
                    {"<cmd id=\"10010\"><NewVersion val=\"03.09.00.01\"/>"
                     "<DownloadURL val=\"http://127.0.0.1/dl\"/></cmd>"},
                    cap),
              "");
    uint16_t f = client->Open(Login(), 20);
    ASSERT_NE(f, 0);
    client->Send(f, UserLogin("alice", "alice-pw"));
    client->Send(f,
                 "<cmd id=\"30002\" ver=\"1.2\"><IsGetAllList val=\"1\" /><IsGetRoomDesc val=\"0\" /></cmd>");
    client->Send(f,
                 "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"1001\" /><RoomNodeID val=\"100\" /><RoomAppID "
                 "val=\"11\" /></cmd>");
    std::string room = "TCP:127.0.0.1:" + std::to_string(RoomPort());
    // The third reply supplies "$T", which the room login below presents. The room list is only
    // checked for its result, as "*" accepts the rest.
    EXPECT_EQ(Check(client->Texts(f, 3),
                    {"<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"100\"/><LocalUserID "
                     "val=\"1001\"/></cmd>",
                     "<cmd id=\"30003\"><Result val=\"0\"/>*</cmd>",
                     "<cmd id=\"30005\"><Result val=\"0\"/><RoomNodeID val=\"100\"/><RoomID "
                     "val=\"1001\"/><UserRight val=\"3\"/>"
                     "<RoomVerifyMode val=\"1\"/><RoomUserID val=\"1001\"/><RoomSrvNodeID "
                     "val=\"200\"/><Token val=\"$T\"/>"
                     "<Server><SrvAddr val=\"" +
                         room + "\"/><SrvName val=\"RoomServer\"/></Server></cmd>"},
                    cap),
              "");
    client->Close(f);

    uint16_t a = client->Open(RoomPort(), 11);
    ASSERT_NE(a, 0);
    client->Send(a, RoomLogin(1001, 1001, "alice", 1, cap["$T"]));
    client->Send(a, "<cmd id=\"6517\" />");
    // Alice is the first to enter, so her user list is empty. Bob's list further down contains
    // her, and she in turn is told about him.
    EXPECT_EQ(Check(client->Texts(a, 2), {LoginOk("Open", 3, "Alice", 0, "200", true), UserList()}, cap), "");
    EXPECT_GT(client->Compressed(), 0) << "the room login reply is long enough to travel compressed";

    auto [token, uid] = Admit("bob", "bob-pw", 1001);
    uint16_t b = client->Open(RoomPort(), 11);
    client->Send(b, RoomLogin(1001, uid, "bob", 1, token));
    client->Send(b, "<cmd id=\"6517\" />");
    EXPECT_EQ(
        Check(client->Texts(b, 2),
              {LoginOk("Open", 2, "Bob", 0, "200", true), UserList(UserRecord(1001, 3, "alice", "Alice", 1))},
              cap),
        "");
    EXPECT_EQ(Check(client->Texts(a, 1), {UserList(UserRecord(1002, 2, "bob", "Bob", 1))}, cap), "");

    // Chat both ways, then bob leaves with a logout and a Bye.
    client->Send(b,
                 "<cmd id=\"6512\"><SrcUserID val=\"1002\" /><DstUserID val=\"0\" /><Color val=\"0\" /><Text "
                 "val=\"hi\" /></cmd>");
    EXPECT_EQ(Check(client->Texts(a, 1),
                    {"<cmd id=\"6612\"><SrcUserID val=\"1002\"/><DstUserID val=\"0\"/><Color val=\"0\"/>"
                     "<Text val=\"hi\"/></cmd>"},
                    cap),
              "");
    // The logout goes out before the session is closed, and alice must then see bob leave.
    client->Send(
        b,
        "<cmd id=\"6505\"><UserID val=\"1002\" /><RoomID val=\"1001\" /><RoomSrvNodeID val=\"200\" /></cmd>");
    client->Close(b);
    EXPECT_EQ(Check(client->Texts(a, 1), {"<cmd id=\"6605\"><UserID val=\"1002\"/></cmd>"}, cap), "");
    // Starts at a number that can't be the right answer, so a count that was never written fails
    // the check. Run must have called the function by the time it returns, as present is read
    // straight afterwards. The one user left is alice.
    size_t present = 99;
    ASSERT_TRUE(transport->Run([&](LocalService& s) { present = s.RoomUserCount(1001); }));
    EXPECT_EQ(present, 1u);
}

TEST_F(ServiceOnSessions, RoomPasswordOnANewSessionAndGroupRoomOnItsOwnPort) {
    Start();
    auto [token, uid] = Admit("bob", "bob-pw", 1002);
    uint16_t r1 = client->Open(RoomPort(), 11);
    // The first attempt carries no room password and is refused. The second session presents the
    // same token with the password and gets in, so a refusal must not use up the token.
    client->Send(r1, RoomLogin(1002, uid, "bob", 1, token));
    EXPECT_EQ(Check(client->Texts(r1, 1), {LoginRefused(kResultRoomPasswordNeeded)}, cap), "");
    client->Close(r1);
    uint16_t r2 = client->Open(RoomPort(), 11);
    client->Send(r2, RoomLogin(1002, uid, "bob", 1, token, "board-pw"));
    client->Send(r2, "<cmd id=\"6517\" />");
    EXPECT_EQ(Check(client->Texts(r2, 2), {LoginOk("Board", 2, "Bob", 0, "200", true), UserList()}, cap), "");

    // Alice (chair) sends bob into a group room; he goes there on its port.
    auto [at, aid] = Admit("alice", "alice-pw", 1002);
    uint16_t a = client->Open(RoomPort(), 11);
    client->Send(a, RoomLogin(1002, aid, "alice", 1, at, "board-pw"));
    client->Send(a, "<cmd id=\"6517\" />");
    // Takes what is already due, alice's two entry replies here and bob's notice of her arrival
    // next. Left unread, these would be mistaken for the answers awaited below.
    client->Texts(a, 2);
    client->Texts(r2, 1);
    client->Send(
        a,
        "<cmd id=\"6523\"><RoomInfo><Theme val=\"G\" /><MaxUserCount val=\"4\" /><EnableJoin val=\"1\" />"
        "<EnableLeave val=\"1\" /></RoomInfo></cmd>");
    auto created = client->Texts(a, 1);
    ASSERT_EQ(created.size(), 1u);
    // The service chooses the group room's number, so it has to be read from the reply.
    std::string gid = ValueOf(created[0], "RoomID");
    // Bob is told about the new room as well; reading that first makes the next text on r2 the
    // order to move.
    client->Texts(r2, 1);
    client->Send(a, "<cmd id=\"6524\"><RoomID val=\"" + gid +
                        "\" /><User><ID val=\"1002\" /><Right val=\"2\" /></User></cmd>");
    auto moved = client->Texts(r2, 1);
    ASSERT_EQ(moved.size(), 1u);
    std::string addr = ValueOf(moved[0], "SrvAddr");
    uint16_t groupPort = transport->GroupPorts().at(0);
    EXPECT_EQ(addr, "TCP:127.0.0.1:" + std::to_string(groupPort));
    uint16_t g = client->Open(groupPort, 11);
    ASSERT_NE(g, 0);
    // The move order supplies a new token and the node id to log in with. The token from the front
    // login and the default node "200" belong to the main room.
    client->Send(g, RoomLogin(static_cast<uint32_t>(std::stoul(gid)), 1002, "bob", 1,
                              ValueOf(moved[0], "Token"), "", ValueOf(moved[0], "RoomSrvNodeID")));
    EXPECT_EQ(Check(client->Texts(g, 1),
                    {LoginOk("G", 2, "Bob", 0, ValueOf(moved[0], "RoomSrvNodeID"), true)}, cap),
              "");
}

TEST_F(ServiceOnSessions, RefusedSessionsGetTheSessionLayersRefusal) {
    // Without a count the fault applies to application 20 at the time the session is opened, so
    // the client sees the open itself fail. Application 11 is unaffected.
    Start({"refuse:20"});
    EXPECT_TRUE(client->Refused(Login(), 20));
    EXPECT_NE(client->Open(RoomPort(), 11), 0) << "the room server still accepts";
}

TEST_F(ServiceOnSessions, CountedRefusalEndsTheSessionRightAway) {
    // With "@1" only the first session is hit, and in another way: it opens normally and is then
    // closed by the service. The second one logs in and gets its reply.
    Start({"refuse:20@1"});
    uint16_t f = client->Open(Login(), 20);
    ASSERT_NE(f, 0);
    EXPECT_TRUE(client->WaitEvent(f, SESSION_EVENT_CLOSED));
    uint16_t g = client->Open(Login(), 20);
    client->Send(g, UserLogin("alice", "alice-pw"));
    EXPECT_EQ(client->Texts(g, 1).size(), 1u);
}

TEST_F(ServiceOnSessions, ByeClosesTheSession) {
    // Names the command that triggers the fault: the login, 30000, is met with a close, and no
    // reply text arrives before or after it.
    Start({"bye:30000"});
    uint16_t f = client->Open(Login(), 20);
    client->Send(f, UserLogin("alice", "alice-pw"));
    EXPECT_TRUE(client->WaitEvent(f, SESSION_EVENT_CLOSED));
    EXPECT_TRUE(client->Quiet(f).empty());
}

TEST_F(ServiceOnSessions, DropBreaksTheConnectionWithoutABye) {
    Start({"drop:30000"});
    uint16_t f = client->Open(Login(), 20);
    client->Send(f, UserLogin("alice", "alice-pw"));
    // Waiting for the break first gives the next check its meaning: by then the connection is
    // known to be gone, and still no close has been reported.
    EXPECT_TRUE(client->WaitEvent(f, SESSION_EVENT_DISCONNECTED));
    EXPECT_FALSE(client->Has(f, SESSION_EVENT_CLOSED)) << "no Bye: the client is still trying to reconnect";
    EXPECT_TRUE(client->Quiet(f).empty());
}

TEST_F(ServiceOnSessions, SilenceKeepsTheSessionOpen) {
    Start({"silent:30002"});
    uint16_t f = client->Open(Login(), 20);
    client->Send(f, UserLogin("alice", "alice-pw"));
    // The login is answered, which proves that the session works. The silence after the list
    // request is therefore due to the fault and not to a dead connection.
    EXPECT_EQ(client->Texts(f, 1).size(), 1u);
    client->Send(f,
                 "<cmd id=\"30002\" ver=\"1.2\"><IsGetAllList val=\"1\" /><IsGetRoomDesc val=\"0\" /></cmd>");
    EXPECT_TRUE(client->Quiet(f, 500).empty());
    EXPECT_FALSE(client->Has(f, SESSION_EVENT_CLOSED));
}

TEST_F(ServiceOnSessions, SessionsOfAnApplicationAtTheWrongPortAreEnded) {
    Start();
    // Application 20 belongs on the login port. The service can turn it away only after the
    // session layer has accepted it, so the client sees a successful open followed by a close.
    uint16_t s = client->Open(RoomPort(), 20);
    ASSERT_NE(s, 0) << "the session layer accepts any registered application";
    EXPECT_TRUE(client->WaitEvent(s, SESSION_EVENT_CLOSED));
}

}  // namespace
}  // namespace LOCALSERVICE::test
