// Reliable sessions through real proxies from Debian's packages on loopback:
// microsocks (SOCKS5 with a user name) and tinyproxy (HTTP CONNECT), each
// started with its own port and configuration. The client's network library
// goes through the proxy; the server manager in the same process listens
// directly. A proxy that is missing or does not start fails its test.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framecore/proxy/tests/ProxyTestSupport.h"
#include "framecore/sessionmanager/tests/SessionNetSupport.h"

using namespace sessiontest;

namespace {
constexpr uint16_t kApp = 20;
constexpr uint32_t kCount = 1000;
constexpr char kUser[] = "alice";
constexpr char kPassword[] = "Wonder-land:7";

struct ProxyCase {
    const char* name;
    uint32_t type;
    bool withUser;
};

// Starts the proxy of a case; null and *why set when it cannot.
proxytest::ProxyProcess* StartProxy(const ProxyCase& c, std::string* why) {
    if (c.type == WNET_PROXY_HTTP) return proxytest::StartTinyproxy("", "", why);
    auto* p = new proxytest::ProxyProcess;
    auto args = [&c](proxytest::TempDir const&, uint16_t port) {
        std::vector<std::string> a{"-i", "127.0.0.1", "-p", std::to_string(port)};
        if (c.withUser) a.insert(a.end(), {"-u", kUser, "-P", kPassword});
        return a;
    };
    auto config = [](proxytest::TempDir const&, uint16_t) { return std::string(); };
    if (!p->Start("microsocks", args, config, why)) {
        delete p;
        return nullptr;
    }
    return p;
}

class ProxiedSessions : public SessionLoopback, public ::testing::WithParamInterface<ProxyCase> {
protected:
    void SetUp() override {
        SessionLoopback::SetUp();
        ASSERT_EQ(Server()->RegisterApplication(kApp, ServerSink().Target(), 1), S_OK);
        std::string why;
        m_pProxy.reset(StartProxy(GetParam(), &why));
        ASSERT_NE(m_pProxy, nullptr) << why;
        WNET_PROXY p{};
        p.dwType = GetParam().type;
        std::snprintf(p.szProxyHost, sizeof p.szProxyHost, "127.0.0.1");
        p.wProxyPort = m_pProxy->Port();
        if (GetParam().withUser) {
            std::snprintf(p.szUserName, sizeof p.szUserName, "%s", kUser);
            std::snprintf(p.szPassword, sizeof p.szPassword, "%s", kPassword);
        }
        ASSERT_EQ(WNET_SetProxy(&p), 0);
    }
    void TearDown() override {
        WNET_SetProxy(nullptr);
        SessionLoopback::TearDown();
        m_pProxy.reset();
    }
    // The proxy's own log, for failure messages.
    std::string ProxyLog() {
        return m_pProxy ? m_pProxy->Dir().Read("output.log") + m_pProxy->Dir().Read("proxy.log") : "";
    }

    std::unique_ptr<proxytest::ProxyProcess> m_pProxy;
};
}  // namespace

TEST_P(ProxiedSessions, ThousandNumberedMessagesEachWayInOrderThenClose) {
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s)) << m_Log.Text() << "\nproxy:\n"
                                                                              << ProxyLog();
    EXPECT_EQ(ClientSink().Codes(c), std::vector<uint32_t>{SESSION_EVENT_CREATED});
    SESSIONINFO ci{}, si{};
    ASSERT_EQ(Client()->GetSessionInfo(c, &ci), S_OK);
    ASSERT_EQ(Server()->GetSessionInfo(s, &si), S_OK);
    EXPECT_EQ(ci.dwState, SESSION_STATE_CONNECTED);
    EXPECT_EQ(ci.dwTcp, 1u);

    ExchangeInOrder(c, s, kCount, 11, 12);
    EXPECT_EQ(ClientSink().Count(SESSION_EVENT_DISCONNECTED, c), 0u);
    // The proxy itself opened the connection to the server's port.
    EXPECT_TRUE(WaitUntil([&] {
        return ProxyLog().find("127.0.0.1:" + std::to_string(port)) != std::string::npos;
    })) << ProxyLog();

    EXPECT_EQ(Client()->CloseSession(c), S_OK);
    EXPECT_TRUE(ServerSink().WaitFor(SESSION_EVENT_CLOSED, s));
    ASSERT_EQ(Server()->GetSessionInfo(s, &si), S_OK);
    EXPECT_EQ(si.dwState, SESSION_STATE_CLOSED);
}

INSTANTIATE_TEST_SUITE_P(RealProxies, ProxiedSessions,
                         ::testing::Values(ProxyCase{"Socks5Microsocks", WNET_PROXY_SOCKS5, true},
                                           ProxyCase{"HttpConnectTinyproxy", WNET_PROXY_HTTP, false}),
                         [](const ::testing::TestParamInfo<ProxyCase>& i) {
                             return std::string(i.param.name);
                         });

namespace {
class RefusedProxy : public SessionLoopback {
protected:
    void TearDown() override {
        WNET_SetProxy(nullptr);
        SessionLoopback::TearDown();
    }
};
}  // namespace

// A SOCKS5 proxy that refuses the password: the session fails to be created
// and never reaches the server.
TEST_F(RefusedProxy, WrongSocks5PasswordFailsTheSession) {
    ASSERT_EQ(Server()->RegisterApplication(kApp, ServerSink().Target(), 1), S_OK);
    std::string why;
    std::unique_ptr<proxytest::ProxyProcess> proxy(
        StartProxy(ProxyCase{"Socks5Microsocks", WNET_PROXY_SOCKS5, true}, &why));
    ASSERT_NE(proxy, nullptr) << why;
    WNET_PROXY p{};
    p.dwType = WNET_PROXY_SOCKS5;
    std::snprintf(p.szProxyHost, sizeof p.szProxyHost, "127.0.0.1");
    p.wProxyPort = proxy->Port();
    std::snprintf(p.szUserName, sizeof p.szUserName, "%s", kUser);
    std::snprintf(p.szPassword, sizeof p.szPassword, "%s", "not-the-password");
    ASSERT_EQ(WNET_SetProxy(&p), 0);
    const uint16_t port = ListenTcp();
    const uint16_t c =
        Client()->CreateSession(Link("TCP", port).c_str(), SESSIONTYPE_RELIABLE, kApp, ClientSink().Target());
    ASSERT_NE(c, 0);
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_CREATE_FAILED, c)) << m_Log.Text();
    EXPECT_EQ(ClientSink().Codes(c), std::vector<uint32_t>{SESSION_EVENT_CREATE_FAILED});
    ServerSink().Pump();
    EXPECT_EQ(ServerSink().Count(SESSION_EVENT_ACCEPTED), 0u);
    EXPECT_EQ(m_Log.Text().find("not-the-password"), std::string::npos);
}
