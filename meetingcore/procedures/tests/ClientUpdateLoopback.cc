// The update check against a tiny update server on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/procedures/ClientUpdate.h"
#include "meetingcore/procedures/tests/UpdtTestServer.h"

using qvtest::UpdtTestServer;
using Clock = std::chrono::steady_clock;

namespace {

// Where the checker's notification lands: any thread.
struct Results {
    // Guards got, which the callback fills on whatever thread delivers it while the test thread
    // reads it in Wait and Count.
    std::mutex lock;
    std::condition_variable cv;
    // Results in order of arrival, over all checks of one test. Entries are not removed, so the
    // result of the nth check is awaited with count n.
    std::vector<int> got;

    // Gets its Results object back from the context value, where Notify stored the address, and
    // takes the result code from wParam. The push happens under the lock, so a waiting test cannot
    // miss it between its check and its sleep.
    static int8_t Proc(uint32_t msgId, uint64_t wParam, int64_t, uint32_t, uint64_t context) {
        auto* self = reinterpret_cast<Results*>(context);
        std::lock_guard<std::mutex> hold(self->lock);
        EXPECT_EQ(msgId, 209u);
        self->got.push_back(static_cast<int>(wParam));
        self->cv.notify_all();
        return 1;
    }
    // The context is this object's raw address, so the object must outlive the checks started with
    // it.
    WBASE_NOTIFY Notify() {
        WBASE_NOTIFY n{};
        n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        n.pNotifyProc = &Results::Proc;
        n.dwNotifyMsg = 209;
        n.dwUserData = reinterpret_cast<uint64_t>(this);
        return n;
    }
    // The next result, or -1 after a generous bound.
    int Wait(size_t count = 1) {
        // The predicate looks at the count, so a result that came before the call is returned at
        // once. count starts at 1: Wait(2) gives got[1], the second result of the test.
        std::unique_lock<std::mutex> hold(lock);
        if (!cv.wait_for(hold, std::chrono::seconds(20), [&] { return got.size() >= count; })) return -1;
        return got[count - 1];
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock);
        return got.size();
    }
};

// The address is in network byte order but the port in host order, as the parse test at the end
// compares them.
SESSIONSRVADDRITEM Loopback(uint16_t port) {
    SESSIONSRVADDRITEM item{};
    item.dwIP = htonl(INADDR_LOOPBACK);
    item.wPort = port;
    item.bTransport = 1;
    return item;
}

class UpdateCheck : public ::testing::Test {
protected:
    UpdateCheckSnapshot Snapshot(uint16_t port) {
        UpdateCheckSnapshot s;
        s.strProductID = "QVS001";
        s.strClientVersion = "03.09.00.01";
        s.lsDefServer = {"127.0.0.1"};
        s.net.bSetServerPort = 1;
        s.net.dwServerPort = port;
        return s;
    }
    void Start(const UpdateCheckSnapshot& s) {
        WBASE_NOTIFY n = results.Notify();
        ASSERT_TRUE(check.StartUpdate(n, s));
    }

    // Members are destroyed in reverse order, so check goes first, while the results it reports to
    // and the server it talks to still exist. Keep it last.
    UpdtTestServer server;
    Results results;
    CClientUpdate check;
};

TEST_F(UpdateCheck, AnswersOfTheServer) {
    struct Case {
        const char* what;
        UpdtTestServer::Answer answer;
        int result;
    } cases[] = {
        {"current", {UpdtTestServer::Mode::Reply, "03.09.00.01", "03.00.00.00", {}}, UPDATE_RESULT_NONE},
        {"newer version, numerically",
         {UpdtTestServer::Mode::Reply, "03.09.00.10", "", {"http://dl/1"}},
         UPDATE_RESULT_OPTIONAL},
        {"below the minimum",
         {UpdtTestServer::Mode::SplitReply, "03.09.00.10", "03.09.00.02", {"u1", "u2"}},
         UPDATE_RESULT_REQUIRED},
        {"closes without answering", {UpdtTestServer::Mode::CloseAtOnce, "", "", {}}, UPDATE_RESULT_FAILED},
        {"garbage", {UpdtTestServer::Mode::Garbage, "", "", {}}, UPDATE_RESULT_FAILED},
        {"another command", {UpdtTestServer::Mode::WrongCommand, "9", "", {}}, UPDATE_RESULT_FAILED},
        {"too long", {UpdtTestServer::Mode::Oversize, "9", "", {}}, UPDATE_RESULT_FAILED},
    };
    // Counts results over all cases, so a check that reported twice would shift the cases after
    // it.
    size_t n = 0;
    for (const Case& c : cases) {
        server.Set(c.answer);
        // Each check starts without a Stop in between: it runs again.
        Start(Snapshot(server.Port()));
        EXPECT_EQ(results.Wait(++n), c.result) << c.what;
        EXPECT_EQ(check.GetAddrLink(), "TCP:127.0.0.1:" + std::to_string(server.Port()) + ";") << c.what;
        // The second case leaves one address and the third brings two, so a list carried over
        // between checks would show three.
        if (c.result == UPDATE_RESULT_OPTIONAL || c.result == UPDATE_RESULT_REQUIRED) {
            EXPECT_EQ(check.GetNewVersion(), c.answer.newVersion) << c.what;
            EXPECT_EQ(check.GetDownloadURLs(),
                      std::list<std::string>(c.answer.urls.begin(), c.answer.urls.end()))
                << c.what << ": only this check's addresses";
        }
    }
    check.Stop();
    // Every request the server saw is the client's own.
    const auto requests = server.Requests();
    // With no requests the loop below would pass without checking anything.
    ASSERT_FALSE(requests.empty());
    // The first 8 bytes are the frame, "UPDT" and the u32 length; the XML starts after them.
    for (const auto& r : requests)
        EXPECT_EQ(
            r.substr(8),
            "<cmd id=\"10000\" ver=\"0\"><ProductID val=\"QVS001\" /><Version val=\"03.09.00.01\" /></cmd>");
}

TEST_F(UpdateCheck, ARefusedServerIsPassedForTheNext) {
    server.Set({UpdtTestServer::Mode::Reply, "04.00.00.00", "", {}});
    const uint16_t refused = UpdtTestServer::RefusingPort();
    // The ranker refers to the local port number, so it is replaced further down, before that
    // local goes out of scope.
    check.SetServerRanker([&](const std::string&) {
        return std::vector<SESSIONSRVADDRITEM>{Loopback(refused), Loopback(server.Port())};
    });
    // The snapshot names the refusing port too, so only the ranker's second entry leads to the
    // live server.
    Start(Snapshot(refused));
    EXPECT_EQ(results.Wait(), UPDATE_RESULT_OPTIONAL);
    check.Stop();

    // Only refusing servers: no usable answer.
    check.SetServerRanker({});
    Start(Snapshot(refused));
    EXPECT_EQ(results.Wait(2), UPDATE_RESULT_FAILED);
}

TEST_F(UpdateCheck, ASilentServerCostsTheReplyTimeThenTheNextIsAsked) {
    UpdtTestServer second;
    server.Set({UpdtTestServer::Mode::Silent, "", "", {}});
    second.Set({UpdtTestServer::Mode::Reply, "03.09.00.01", "", {}});
    // The middle value, 300 ms, is the wait for a reply, so the silent server is given up well
    // within the 20 seconds of Wait.
    check.SetTimeouts(2000, 300, 2000);
    check.SetServerRanker([&](const std::string&) {
        return std::vector<SESSIONSRVADDRITEM>{Loopback(server.Port()), Loopback(second.Port())};
    });
    Start(Snapshot(server.Port()));
    EXPECT_EQ(results.Wait(), UPDATE_RESULT_NONE);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(second.Requests().size(), 1u);

    // A silent server alone: a failure.
    check.SetServerRanker({});
    Start(Snapshot(server.Port()));
    EXPECT_EQ(results.Wait(2), UPDATE_RESULT_FAILED);
}

TEST_F(UpdateCheck, StopEndsAWaitingCheckAtOnceAndReportsNothing) {
    server.Set({UpdtTestServer::Mode::Silent, "", "", {}});
    // A minute for each step, so that a quick return from Stop cannot be a timeout running out.
    check.SetTimeouts(60000, 60000, 60000);
    Start(Snapshot(server.Port()));
    // The request is there: the check waits for the reply.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (server.Requests().empty() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.Requests().size(), 1u);
    const Clock::time_point before = Clock::now();
    check.Stop();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(5)) << "far below the minute the check would wait";
    // Gives a late notification time to arrive before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(results.Count(), 0u);
}

TEST_F(UpdateCheck, NoLinkWithoutAServerAndABoundedLookUp) {
    UpdateCheckSnapshot s = Snapshot(server.Port());
    // An own server address is asked for but left empty. The default server in the snapshot does
    // not step in for it, so no link can be built.
    s.login.bSetServerAddr = 1;
    s.login.strLastServerAddr.clear();
    Start(s);
    EXPECT_EQ(results.Wait(), UPDATE_RESULT_NOLINK);
    EXPECT_EQ(check.GetAddrLink(), "");

    // A name whose look-up hangs: the check gives up on it.
    std::atomic<bool> lookupDone{false};
    confcfg::SetHostResolverForTest([&](const std::string&, std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        lookupDone = true;
        return false;
    });
    // 100 ms for a look-up that takes 1,500 ms: the result has to come while the resolver is still
    // sleeping, which the flag proves.
    check.SetTimeouts(2000, 2000, 100);
    s.login.strLastServerAddr = "updates.example";
    Start(s);
    EXPECT_EQ(results.Wait(2), UPDATE_RESULT_NOLINK);
    EXPECT_FALSE(lookupDone.load()) << "the result came before the look-up ended";
    // Waits for the abandoned look-up, which holds the resolver.
    confcfg::SetHostResolverForTest(nullptr);
    EXPECT_TRUE(lookupDone.load());
}

TEST_F(UpdateCheck, DefaultServersThatDoNotResolveLeaveNoServerToAsk) {
    confcfg::SetHostResolverForTest([](const std::string&, std::string&) { return false; });
    UpdateCheckSnapshot s = Snapshot(server.Port());
    s.lsDefServer = {"a.example", "b.example"};
    Start(s);
    EXPECT_EQ(results.Wait(), UPDATE_RESULT_FAILED);
    // Each name that fails still gets its entry, with the host left empty. The link is therefore
    // not empty and the result is FAILED, not NOLINK.
    EXPECT_EQ(check.GetAddrLink(),
              "TCP::" + std::to_string(server.Port()) + ";TCP::" + std::to_string(server.Port()) + ";");
    confcfg::SetHostResolverForTest(nullptr);
    EXPECT_EQ(server.Connections(), 0);
}

TEST(UpdateLink, ParseTcpEntries) {
    // Six entries go in and two come out. The UDP entry, the one without a host, the one with port
    // 70000 (above 65535) and the one with a name for an address are skipped, and parsing goes on.
    // The last entry needs no closing semicolon.
    const auto items = CClientUpdate::ParseTcpAddrLink(
        "TCP:127.0.0.1:1089;UDP:1.2.3.4:5;TCP::1;TCP:1.2.3.4:70000;"
        "TCP:host:5;TCP:10.0.0.2:2");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].dwIP, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(items[0].wPort, 1089);
    EXPECT_EQ(items[1].wPort, 2);
}

}  // namespace
