// The login procedure driven through the login state as the login window
// drives it: the update check against a tiny update server on loopback, then
// the front-server login on a scripted session.
#include <gtest/gtest.h>

#include "framecore/framework/FWNetworkService.h"
#include "framecore/wnetwork/CFWNetwork.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/procedures/tests/UpdateCheckFixture.h"

using qvtest::Cmd;
using qvtest::Field;
using qvtest::RecordingLoginCallback;
using qvtest::UpdateCheckFixture;
using qvtest::UpdtTestServer;
using Texts = std::vector<std::string>;
namespace rl = platform::runloop;

namespace {

// Runs the login in two stages through the login state: Check starts the update check and waits
// for its report, then LoginServer opens a session that the test brings up and answers by hand.
// The check has to come first, because the session is opened to the link it leaves in the login
// cache. Outcomes are read from the callback log, the session double's records and the container's
// cached values. Timers are fired by hand, so a missing reply costs no waiting. A second fixture
// registers a recording network service to see which proxy settings the check applies.
class LoginProcedure : public UpdateCheckFixture {
protected:
    void SetUp() override {
        UpdateCheckFixture::SetUp();
        container->m_LoginParamCache.strLastUserName = "alice";
        container->m_LoginParamCache.strUserPassword = "pw";
        container->m_LoginParamCache.nUserLoginType = 1;
        login = State<LoginConfState>(ConfState_Login);
        ASSERT_NE(login, nullptr);
        login->SetCallback(&bridge);
    }

    // The check uses real sockets, so its report comes some time after the call. Tests that check
    // repeatedly clear the log first, so that the line awaited is the new one.
    void Check(const char* expect) {
        login->CheakUpdate();
        ASSERT_TRUE(RunUntilLogged(expect)) << expect;
    }

    // Check, log in, and the session comes up: 30000 is out.
    uint16_t LoggedInUntilReply() {
        Check("OnNotNeedUpdate()");
        login->LoginServer();
        // The session is created by work on the run loop, which has to be drained before the id is
        // read.
        rl::runUntilIdle();
        const uint16_t id = LastCreatedSession();
        EXPECT_NE(id, 0);
        ServerCreated(id);
        return id;
    }

    RecordingLoginCallback bridge{&log};
    LoginConfState* login = nullptr;
};

TEST_F(LoginProcedure, AccountLoginKeepsTheSessionForTheRoomList) {
    const uint16_t id = LoggedInUntilReply();
    EXPECT_EQ(container->m_pStateController->getCurState(), ConfState_Login);
    EXPECT_EQ(container->m_LoginParamCache.strLoginAddrLink, Link()) << "the check's link is kept";
    const auto created = Sessions().Created();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].addrLink, Link());
    EXPECT_EQ(created[0].dstAppId, 20);
    EXPECT_EQ(created[0].type, SESSIONTYPE_RELIABLE);
    const auto req = LastSent(30000);
    EXPECT_EQ(req.session, id);
    EXPECT_EQ(req.Value("UserName"), "alice");
    EXPECT_EQ(req.Value("UserType"), "1");
    EXPECT_EQ(req.Value("UserLoginType"), "1");
    EXPECT_EQ(req.Value("ProductName"), "QVS001");
    // One timer runs while the answer to 30000 is out. It must be gone after the answer, or it
    // would later report a failure for a login that succeeded.
    EXPECT_EQ(timers.Running(), 1);
    EXPECT_EQ(timers.RunningMs(), kReplyTimeoutMs);

    ServerSends(id,
                Cmd(30001, Field("Result", "0") + Field("LocalNodeID", "n1") + Field("LocalUserID", "42")));
    EXPECT_EQ(Calls({"OnActionResult", "OnSession"}), Texts({"OnActionResult(0)"}));
    // The id stays and nothing is closed, because the room selection goes on with this same
    // session.
    EXPECT_EQ(container->m_wLoginSessionID, id);
    EXPECT_EQ(container->GetLocalDoMainInfo(), (LocalDoMainInfo{42, "n1"}));
    EXPECT_TRUE(Sessions().Closed().empty());
    EXPECT_EQ(timers.Running(), 0);
    EXPECT_EQ(container->GetEventProcessorMgr()->GetEventProcessor(ConfState_Login)->GetConfEventCallback(),
              nullptr)
        << "done: the procedure is detached";
}

TEST_F(LoginProcedure, RoomNumberLoginSendsNoAccountPassword) {
    container->m_LoginParamCache.bLoginWithUnRegister = 1;
    container->m_LoginParamCache.nUserLoginType = 2;
    LoggedInUntilReply();
    const auto req = LastSent(30000);
    // An entry without an account sends user type 0. SetUp left "pw" in the cache, so the empty
    // password below shows that it was held back.
    EXPECT_EQ(req.Value("UserType"), "0");
    EXPECT_EQ(req.Value("UserLoginType"), "2");
    EXPECT_EQ(req.Value("UserPassword"), "");
}

TEST_F(LoginProcedure, ARefusedLoginLogsOutBeforeClosing) {
    const uint16_t id = LoggedInUntilReply();
    ServerSends(id, Cmd(30001, Field("Result", "5") + Field("LocalNodeID", "n1")));
    // The order counts: the logout 30010 can only go out while the session is still open.
    EXPECT_EQ(SentOn(id), Texts({"30000", "30010"}));
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({id}));
    EXPECT_EQ(container->m_wLoginSessionID, 0);
    EXPECT_EQ(Calls({"OnActionResult"}), Texts({"OnActionResult(5)"}));
}

TEST_F(LoginProcedure, AReplyWithoutItsMandatoryFieldEndsWithTheReplyTimer) {
    const uint16_t id = LoggedInUntilReply();
    // Dropped by the reader: no call at all.
    ServerSends(id, Cmd(30001, Field("Result", "0") + Field("LocalUserID", "42")));
    EXPECT_TRUE(Calls({"OnActionResult"}).empty());
    // The dropped reply must not stop the timer, which is the one thing left to end this login.
    ASSERT_EQ(timers.Running(), 1);
    timers.FireAll();
    EXPECT_EQ(Calls({"OnActionResult"}), Texts({"OnActionResult(512)"}));
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({id}));
    // A late reply changes nothing.
    Sessions().AddSession(id, Sessions().Created().back().notify);
    // The session was closed, so its id had to be put back into the double; without that the late
    // reply would have no session to arrive on.
    ServerSends(id, Cmd(30001, Field("Result", "0") + Field("LocalNodeID", "n1")));
    EXPECT_EQ(Calls({"OnActionResult"}).size(), 1u);
}

TEST_F(LoginProcedure, UpdateResultsAreReported) {
    // The report holds the required flag, the new version and the number of addresses. In the
    // second case the minimum version turns the flag to 1, and u1 and u2 make the last value 2.
    struct Case {
        UpdtTestServer::Answer answer;
        const char* report;
    } cases[] = {
        {{UpdtTestServer::Mode::Reply, "03.09.00.10", "", {"http://dl/a"}}, "OnNeedUpdate(0,03.09.00.10,1)"},
        {{UpdtTestServer::Mode::Reply, "03.10.00.00", "03.09.00.02", {"u1", "u2"}},
         "OnNeedUpdate(1,03.10.00.00,2)"},
        {{UpdtTestServer::Mode::Garbage, "", "", {}}, "OnSessionCreateFailed()"},
    };
    for (const auto& c : cases) {
        server.Set(c.answer);
        log.Clear();
        // The window starts over with a cancel: the next check runs again.
        login->CancelLogin();
        Check(c.report);
        EXPECT_EQ(log.Count(c.report), 1u) << c.report;
    }
    // Three cases, three requests: a check answered from an earlier result would leave fewer.
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(LoginProcedure, ARefusedUpdateServerIsAFailedSession) {
    container->m_NetworkParamCache.dwServerPort = UpdtTestServer::RefusingPort();
    // The window gets the same call as for a failed login session; that no session was created
    // tells the two apart.
    Check("OnSessionCreateFailed()");
    EXPECT_TRUE(Sessions().Created().empty()) << "no login without a check";
}

TEST_F(LoginProcedure, SessionFailures) {
    struct Case {
        const char* what;
        uint32_t event;
        const char* report;
    } cases[] = {
        {"create failed", SESSION_EVENT_CREATE_FAILED, "OnSessionCreateFailed()"},
        {"closed", SESSION_EVENT_CLOSED, "OnSessionClosed()"},
    };
    // One check serves all the logins below, as LoginServer can be called again without a new one.
    Check("OnNotNeedUpdate()");
    for (const Case& c : cases) {
        log.Clear();
        login->LoginServer();
        rl::runUntilIdle();
        const uint16_t id = LastCreatedSession();
        // The event comes before the session is up, so even the closed case hits a login whose
        // request has not been sent.
        ServerEvent(id, c.event);
        EXPECT_EQ(Calls({"OnSession", "OnActionResult"}), Texts({c.report})) << c.what;
        EXPECT_EQ(container->m_wLoginSessionID, 0) << c.what;
        EXPECT_EQ(timers.Running(), 0) << c.what;
    }
    log.Clear();
    // Here the creation fails within the call, with no event to follow, and must end in the same
    // report as the create failure that comes later as an event.
    Sessions().FailCreate(true);
    login->LoginServer();
    rl::runUntilIdle();
    EXPECT_EQ(Calls({"OnSession"}), Texts({"OnSessionCreateFailed()"}));
    Sessions().FailCreate(false);
}

TEST_F(LoginProcedure, ASecondLoginClosesTheFirstSession) {
    Check("OnNotNeedUpdate()");
    login->LoginServer();
    rl::runUntilIdle();
    const uint16_t first = LastCreatedSession();
    login->LoginServer();
    rl::runUntilIdle();
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({first}));
    EXPECT_NE(container->m_wLoginSessionID, first);
    // An event of the old session is not this login's.
    log.Clear();
    // The old id is put back with the second session's notification, so the event can reach the
    // procedure and has to be turned away by its session id.
    Sessions().AddSession(first, Sessions().Created().back().notify);
    ServerEvent(first, SESSION_EVENT_CLOSED);
    EXPECT_TRUE(Calls({"OnSession"}).empty());
}

// The framework's network service, recording the proxy settings it is given
// instead of applying them (the sessions here are doubles; the update check
// connects on its own).
std::vector<std::string> g_AppliedProxies;

// Overrides SetProxy alone and inherits the rest of the network service. It records into a global
// because the create function below captures nothing and so cannot pass it a list of the test's
// own.
class RecordingNetwork : public CFWNetwork {
public:
    using CFWNetwork::CFWNetwork;
    int SetProxy(WNET_PROXY* p) override {
        g_AppliedProxies.push_back(std::to_string(p->dwType) + "|" + p->szProxyHost);
        return 0;
    }
};

const FWNetworkService kRecordingNetwork{
    [](IUnknown* outer, IComponentFactory* factory) -> FRAMEWORKSDK::CFrameUnknown* {
        return new RecordingNetwork(outer, factory);
    },
    [](FRAMEWORKSDK::CFrameUnknown*, int8_t, uint32_t, uint32_t, wchar_t const*) -> HRESULT { return S_OK; },
    [](FRAMEWORKSDK::CFrameUnknown*) {}};

class LoginProcedureWithNetwork : public LoginProcedure {
protected:
    void SetUp() override {
        // Registered before the base set-up, so that the container finds this service when it
        // looks for its network.
        ASSERT_EQ(FWSetNetworkService(&kRecordingNetwork), S_OK);
        g_AppliedProxies.clear();
        LoginProcedure::SetUp();
    }
    void TearDown() override {
        // The fixture goes down first, while the service it uses is still registered.
        LoginProcedure::TearDown();
        FWSetNetworkService(nullptr);
    }
};

TEST_F(LoginProcedureWithNetwork, TheProxySettingGoesToTheNetworkServiceBeforeTheCheck) {
    ASSERT_NE(container->m_pNetwork, nullptr) << "the framework answers IID_IWNetwork";
    std::vector<std::string>& applied = g_AppliedProxies;
    confcfg::SetHostResolverForTest([](const std::string& host, std::string& ip) {
        if (host != "proxy.example") return false;
        ip = "10.1.2.3";
        return true;
    });
    struct Case {
        int8_t useProxy;
        uint32_t type;
        const char* addr;
        const char* host;  // what the cached host held
        std::string applied;
        uint32_t cachedType;
    } cases[] = {
        {0, WNET_PROXY_SOCKS5, "", "1.1.1.1", "16384|", WNET_PROXY_NONE},
        {1, WNET_PROXY_HTTP, "proxy.example", "1.1.1.1", "16385|10.1.2.3", WNET_PROXY_HTTP},
        {1, WNET_PROXY_HTTP, "nowhere.example", "1.1.1.1", "16385|1.1.1.1", WNET_PROXY_HTTP},
        {1, WNET_PROXY_SOCKS4, "192.168.0.9", "1.1.1.1", "16386|192.168.0.9", WNET_PROXY_SOCKS4},
    };
    for (const Case& c : cases) {
        NetworkParam& net = container->m_NetworkParamCache;
        net.bUserProxy = c.useProxy;
        net.Proxy.dwType = c.type;
        net.strProxyAddr = c.addr;
        // Set afresh for each row, since the third row's result is this cached host.
        snprintf(net.Proxy.szProxyHost, sizeof(net.Proxy.szProxyHost), "%s", c.host);
        applied.clear();
        // The cancel comes before the log is cleared, so that nothing it reports counts for the
        // check.
        login->CancelLogin();
        log.Clear();
        Check("OnNotNeedUpdate()");
        EXPECT_EQ(applied, Texts({c.applied})) << c.addr;
        EXPECT_EQ(container->m_NetworkParamCache.Proxy.dwType, c.cachedType) << c.addr;
    }
    // The resolver hook is global and would otherwise carry over to later tests.
    confcfg::SetHostResolverForTest(nullptr);
}

}  // namespace
