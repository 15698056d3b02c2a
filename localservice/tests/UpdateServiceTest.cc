// The update check: its framing and answers (the responder), and the TCP
// server driven over loopback by plain sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "localservice/UpdateResponder.h"
#include "localservice/UpdateServer.h"
#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

// Builds a complete framed check, so a test can send it as it is or damage a copy.
std::string Request(std::string const& version = "03.09.00.01", std::string const& product = "QVS001") {
    return UpdateResponder::Frame("<cmd id=\"10000\" ver=\"0\"><ProductID val=\"" + product +
                                  "\" /><Version val=\"" + version + "\" /></cmd>");
}

TEST(UpdateResponder, NextVersionStepsTheLastNumber) {
    // The last run of digits is raised by one and keeps its leading zeros: 01 becomes 02, 09
    // becomes 10, and 99 grows to 100. Text before it stays, as in rc1 to rc2, and an empty
    // version gives 1.
    struct Case {
        char const* from;
        char const* to;
    } cases[] = {{"03.09.00.01", "03.09.00.02"},  {"03.09.00.09", "03.09.00.10"}, {"3.9", "3.10"},
                 {"03.09.00.99", "03.09.00.100"}, {"1.0-rc1", "1.0-rc2"},         {"", "1"}};
    // On a machine without dpkg the shell returns a non-zero status and just the outside
    // comparison is left out.
    bool dpkg = std::system("command -v dpkg >/dev/null 2>&1") == 0;
    for (auto const& c : cases) {
        EXPECT_EQ(UpdateResponder::NextVersion(c.from), c.to);
        // An outside judge of "newer": dpkg's version order.
        if (dpkg && *c.from) {
            std::string cmd = std::string("dpkg --compare-versions '") + c.to + "' gt '" + c.from + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
    }
}

// One row of the answer table: the fault rules to load, and the action and XML they should lead
// to.
struct ResponderCase {
    char const* name;
    std::vector<std::string> faults;
    std::string reply;  // expected text; empty: no reply
    UpdateResponder::Answer::Action action;
};

TEST(UpdateResponder, AnswersAndFaults) {
    std::string const url = "<DownloadURL val=\"http://127.0.0.1/dl\"/>";
    std::vector<ResponderCase> cases = {
        {"current",
         {},
         "<cmd id=\"10010\"><NewVersion val=\"03.09.00.01\"/>" + url + "</cmd>",
         UpdateResponder::Answer::Action::kReply},
        {"newer",
         {"update:newer"},
         "<cmd id=\"10010\"><NewVersion val=\"03.09.00.02\"/>" + url + "</cmd>",
         UpdateResponder::Answer::Action::kReply},
        {"required",
         {"update:required"},
         "<cmd id=\"10010\"><NewVersion val=\"03.09.00.02\"/><MinVersion val=\"03.09.00.02\"/>" + url +
             "</cmd>",
         UpdateResponder::Answer::Action::kReply},
        {"wrong id",
         {"update:wrongid"},
         "<cmd id=\"10011\"><NewVersion val=\"03.09.00.01\"/>" + url + "</cmd>",
         UpdateResponder::Answer::Action::kReply},
        {"omitted field",
         {"omit:10010:NewVersion"},
         "<cmd id=\"10010\">" + url + "</cmd>",
         UpdateResponder::Answer::Action::kReply},
        {"close", {"drop:10000"}, "", UpdateResponder::Answer::Action::kClose},
        {"silent", {"silent:10000"}, "", UpdateResponder::Answer::Action::kSilent},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceConfig cfg = TestConfig();
        FaultPlan plan;
        std::string err;
        // A rule that does not parse stops the test here; otherwise the case would run without its
        // fault and fail for a misleading reason.
        for (auto const& f : c.faults) ASSERT_TRUE(plan.Add(f, err)) << err;
        ServiceLog log([](std::string const&) {});
        UpdateResponder r(cfg, plan, log);
        auto a = r.OnBytes("t", Request());
        EXPECT_EQ(a.action, c.action);
        if (c.reply.empty()) {
            EXPECT_TRUE(a.pieces.empty());
            continue;
        }
        ASSERT_EQ(a.pieces.size(), 1u);
        std::string const& framed = a.pieces[0];
        ASSERT_GT(framed.size(), 8u);
        // Bytes 4 to 7 hold the length, low byte first, so 2C 01 00 00 means 300. The top byte is
        // widened to uint32_t before the shift because a value of 0x80 or more would not fit in an
        // int.
        uint32_t total = static_cast<uint8_t>(framed[4]) | static_cast<uint8_t>(framed[5]) << 8 |
                         static_cast<uint8_t>(framed[6]) << 16 |
                         static_cast<uint32_t>(static_cast<uint8_t>(framed[7])) << 24;
        // The announced length includes the eight header bytes, not just the XML after them.
        EXPECT_EQ(total, framed.size());
        EXPECT_LE(framed.size(), UpdateResponder::kMaxReply);
        std::map<std::string, std::string> cap;
        // MatchCommand returns an empty string on a match; otherwise its text appears in the
        // failure message.
        EXPECT_EQ(MatchCommand(framed.substr(8), c.reply, cap), "");
    }
}

TEST(UpdateResponder, CollectsARequestInPiecesAndRefusesBadFraming) {
    ServiceConfig cfg = TestConfig();
    FaultPlan plan;
    ServiceLog log([](std::string const&) {});
    UpdateResponder r(cfg, plan, log);
    std::string req = Request();
    // Passes every prefix from the empty one up to one byte short of the request. OnBytes is given
    // all bytes collected so far, not just the newest piece.
    for (size_t n = 0; n < req.size(); ++n)
        EXPECT_EQ(r.OnBytes("t", req.substr(0, n)).action, UpdateResponder::Answer::Action::kNeedMore) << n;
    EXPECT_EQ(r.OnBytes("t", req).action, UpdateResponder::Answer::Action::kReply);

    std::string bigLength = req;
    bigLength[5] = 0x7F;  // announces 32 KiB
    // Announces a total of 8, which is the header alone with no room for a command.
    std::string tiny = req.substr(0, 4) + std::string("\x08\0\0\0", 4);
    std::string other = Request();
    // The new id has as many digits as the old one, so the announced length stays right and the id
    // alone is wrong.
    other.replace(other.find("10000"), 5, "30000");
    // The first entry is shorter than the eight-byte header, yet it has to be closed at once and
    // not answered with kNeedMore.
    for (std::string const& bad : {std::string("\x00\x0c\x00\x00", 4), bigLength, tiny,
                                   UpdateResponder::Frame("<cmd id=\"10000\""), other})
        EXPECT_EQ(r.OnBytes("t", bad).action, UpdateResponder::Answer::Action::kClose);
}

TEST(UpdateResponder, SplitAndDelayShapeTheReply) {
    ServiceConfig cfg = TestConfig();
    FaultPlan plan;
    std::string err;
    // Three rules act on the same reply: one breaks its XML, one cuts it into pieces and one sets
    // its delay.
    ASSERT_TRUE(plan.Add("split:10000:4", err));
    ASSERT_TRUE(plan.Add("delay:10000:300", err));
    ASSERT_TRUE(plan.Add("update:badxml", err));
    std::vector<std::string> lines;
    ServiceLog log([&](std::string const& l) { lines.push_back(l); });
    UpdateResponder r(cfg, plan, log);
    auto a = r.OnBytes("t", Request());
    ASSERT_EQ(a.pieces.size(), 4u);
    EXPECT_EQ(a.delayMs, 300u);
    // What the faults did is in the log, for the end-to-end tests to see.
    const std::string total = std::to_string(a.pieces[0].size() * 3 + a.pieces[3].size());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "t reply delayed 300 ms by fault rule delay:10000:300"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "t reply of " + total + " bytes sent in 4 pieces by fault rule split:10000:4"),
              lines.end());
    std::string whole;
    for (auto const& p : a.pieces) whole += p;
    EXPECT_EQ(whole.substr(0, 4), "UPDT");
    uint16_t id = 0;
    // Skips the eight header bytes. The pieces join into a frame that still starts with its mark,
    // but its XML no longer parses.
    EXPECT_EQ(ParseCommand(whole.substr(8), id), nullptr) << "cut in half: no longer XML";
}

// A plain-socket client of the update port.
class UpdateClient {
public:
    explicit UpdateClient(uint16_t port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    ~UpdateClient() {
        if (fd >= 0) close(fd);
    }
    bool SendAll(std::string const& bytes) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error result, where SIGPIPE
        // would end the whole test program. A partial send counts as failure too.
        return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Reads until the announced length is in, the peer closes, or `ms` pass.
    std::string Reply(int ms, bool* closed = nullptr) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        if (closed) *closed = false;
        for (;;) {
            // The length field ends at byte 8, so it cannot be read sooner. Since the total
            // includes the header, a 300-byte reply is complete when got holds 300 bytes.
            if (got.size() >= 8) {
                uint32_t total = static_cast<uint8_t>(got[4]) | static_cast<uint8_t>(got[5]) << 8 |
                                 static_cast<uint8_t>(got[6]) << 16;
                if (got.size() >= total) return got;
            }
            // The time left is worked out again on each pass from one fixed end, so a reply
            // arriving in many pieces cannot stretch the wait.
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0) return got;
            pollfd p{fd, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the time check above, which decides
            // whether to give up.
            if (poll(&p, 1, left) <= 0) continue;
            char buf[4096];
            ssize_t n = recv(fd, buf, sizeof(buf), 0);
            // Zero means the peer closed in order and a negative value is an error such as a
            // reset; both are reported as closed.
            if (n <= 0) {
                if (closed) *closed = true;
                return got;
            }
            got.append(buf, static_cast<size_t>(n));
        }
    }
    int fd = -1;
    bool ok = false;
};

class UpdateOverTcp : public ::testing::Test {
protected:
    // Loads the rules before the server starts, so that the first client already meets them. Port
    // 0 lets the system pick a free port, which tests read from server.Port().
    void Serve(std::vector<std::string> faults) {
        std::string err;
        for (auto const& f : faults) ASSERT_TRUE(plan.Add(f, err)) << err;
        ASSERT_TRUE(server.Listen("127.0.0.1", 0, err)) << err;
        ASSERT_TRUE(server.Start());
    }
    // The order of these members matters: the responder is built from cfg, plan and log, and the
    // server from the responder. Destruction runs in reverse, so the server goes first.
    ServiceConfig cfg = TestConfig();
    FaultPlan plan;
    ServiceLog log{[](std::string const&) {}};
    UpdateResponder responder{cfg, plan, log};
    UpdateServer server{responder, log};
};

TEST_F(UpdateOverTcp, AnswersARequestSentByteByByte) {
    Serve({"split:10000:3"});
    UpdateClient c(server.Port());
    ASSERT_TRUE(c.ok);
    std::string req = Request();
    // TCP may still join some of these bytes on the way, so the server has to cope with pieces of
    // any size.
    for (char ch : req) ASSERT_TRUE(c.SendAll(std::string(1, ch)));
    std::string reply = c.Reply(5000);
    ASSERT_GT(reply.size(), 8u);
    std::map<std::string, std::string> cap;
    EXPECT_EQ(MatchCommand(reply.substr(8),
                           "<cmd id=\"10010\"><NewVersion val=\"03.09.00.01\"/>"
                           "<DownloadURL val=\"http://127.0.0.1/dl\"/></cmd>",
                           cap),
              "");
    // Several clients one after the other on the same server.
    UpdateClient d(server.Port());
    ASSERT_TRUE(d.SendAll(Request("03.09.00.00")));
    EXPECT_GT(d.Reply(5000).size(), 8u);
}

TEST_F(UpdateOverTcp, DelayedReplyComesNoEarlierThanItsTime) {
    Serve({"delay:10000:200"});
    UpdateClient c(server.Port());
    // Timing starts after the connection is made but before the request is sent, so the measured
    // time covers the whole delay.
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.SendAll(Request()));
    std::string reply = c.Reply(5000);
    auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GT(reply.size(), 8u);
    // The limit lies 10 ms below the 200 ms rule to allow for rounding and timer differences.
    EXPECT_GE(waited.count(), 190);
}

TEST_F(UpdateOverTcp, CloseSilenceAndForeignBytes) {
    // Each rule applies once: the first check is dropped, the second gets silence, and the last
    // one below is answered. The order of the clients therefore matters.
    Serve({"drop:10000@1", "silent:10000@1"});
    bool closed = false;
    UpdateClient dropped(server.Port());
    ASSERT_TRUE(dropped.SendAll(Request()));
    EXPECT_EQ(dropped.Reply(5000, &closed), "");
    EXPECT_TRUE(closed);

    UpdateClient silent(server.Port());
    ASSERT_TRUE(silent.SendAll(Request()));
    // The full wait is spent here because no reply is expected, so it is kept short. Reply resets
    // closed to false on entry, which lets the variable be reused.
    EXPECT_EQ(silent.Reply(300, &closed), "");
    EXPECT_FALSE(closed) << "a silent server keeps the connection";

    UpdateClient session(server.Port());
    // The explicit length of 12 is needed because the text contains zero bytes, the first of them
    // at its very start.
    ASSERT_TRUE(session.SendAll(std::string("\x00\x0c\x00\x00\x12\x20\x00\x14\x00\x01\x00\x01", 12)));
    EXPECT_EQ(session.Reply(5000, &closed), "");
    EXPECT_TRUE(closed) << "what is not an update request is closed";

    // After the one-time faults the next check is answered normally.
    UpdateClient normal(server.Port());
    ASSERT_TRUE(normal.SendAll(Request()));
    EXPECT_GT(normal.Reply(5000).size(), 8u);
}

TEST_F(UpdateOverTcp, StopsPromptlyWithClientsConnected) {
    Serve({});
    // This client sends nothing, so the server holds an open connection with no request when Stop
    // is called.
    UpdateClient idle(server.Port());
    ASSERT_TRUE(idle.ok);
    server.Stop();
    bool closed = false;
    // Reply returns as soon as it sees the close; the five seconds are just the upper limit.
    idle.Reply(5000, &closed);
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace LOCALSERVICE::test
