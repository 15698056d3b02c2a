// The blocking channels through real proxies from Debian's packages, each
// started on loopback with configuration files of its own in a temporary
// folder: a 64 KiB byte-exact round trip to a local echo server through
// each. A proxy that is missing or does not start fails its tests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framecore/proxy/WProxyConnect.h"
#include "framecore/proxy/tests/ProxyTestSupport.h"

using namespace WNET_NETWORK;
using namespace proxytest;

namespace {

// Shared by the tinyproxy, squid and microsocks tests; dante uses a system account instead.
constexpr char kUser[] = "alice";
// The colon is legal in Basic authentication, where only the first one ends the user name: a:b:c
// means user a with password b:c.
constexpr char kPassword[] = "Wonder-land:7";
// Tinyproxy's configuration syntax takes no ":" in a password.
constexpr char kTinyPassword[] = "WonderLand7";
// 65536 bytes. The UDP test compares its total with this value, so its 64 datagrams of 1024 bytes
// have to change along with it.
constexpr size_t kRoundTripBytes = 64 * 1024;

// Takes over fd and closes it after the transfer. ASSERT_GE leaves only this function, so a test
// that calls it still goes on to its next check.
void expectRoundTrip(int fd, char const* through) {
    ASSERT_GE(fd, 0) << through << ": " << GetProxyChannelError();
    std::string why;
    EXPECT_TRUE(RoundTrip(fd, kRoundTripBytes, &why)) << through << ": " << why;
    close(fd);
}

// ------------------------------------------------------------------ tinyproxy

class Tinyproxy : public ::testing::Test {
protected:
    // Runs once for the whole suite, so both tests share the proxies. A failed start is not
    // asserted here; the pointer stays null and the test that needs it fails with s_error.
    static void SetUpTestSuite() {
        s_echo = new EchoServer;
        s_open = start(false);
        s_basic = start(true);
    }
    // The proxies go before the echo server they connect to. Deleting a null pointer has no
    // effect, so a proxy that failed to start needs no special case.
    static void TearDownTestSuite() {
        delete s_open;
        delete s_basic;
        delete s_echo;
        s_open = s_basic = nullptr;
        s_echo = nullptr;
    }
    // An empty user makes StartTinyproxy leave out the BasicAuth line, and the password is then
    // ignored.
    static ProxyProcess* start(bool basic) {
        std::string why;
        ProxyProcess* p = StartTinyproxy(basic ? kUser : "", kTinyPassword, &why);
        if (!p) s_error += why + "\n";
        return p;
    }

    static EchoServer* s_echo;
    static ProxyProcess* s_open;
    static ProxyProcess* s_basic;
    static std::string s_error;
};
EchoServer* Tinyproxy::s_echo = nullptr;
ProxyProcess* Tinyproxy::s_open = nullptr;
ProxyProcess* Tinyproxy::s_basic = nullptr;
std::string Tinyproxy::s_error;

TEST_F(Tinyproxy, ConnectRoundTrip) {
    ASSERT_NE(s_open, nullptr) << s_error;
    expectRoundTrip(HttpCreateProxyChannel("127.0.0.1", s_open->Port(), "", "", "127.0.0.1", s_echo->Port()),
                    "tinyproxy");
}

// The good login runs first, which shows that the proxy works, so the -1 that follows comes from
// the password and not from a dead proxy.
TEST_F(Tinyproxy, BasicRoundTripAndRefusedPassword) {
    ASSERT_NE(s_basic, nullptr) << s_error;
    expectRoundTrip(HttpCreateProxyChannel("127.0.0.1", s_basic->Port(), kUser, kTinyPassword, "127.0.0.1",
                                           s_echo->Port()),
                    "tinyproxy with Basic");
    EXPECT_EQ(
        HttpCreateProxyChannel("127.0.0.1", s_basic->Port(), kUser, "wrong", "127.0.0.1", s_echo->Port()),
        -1);
}

// ------------------------------------------------------------------ squid

class Squid : public ::testing::Test {
protected:
    // Both instances demand a login and differ only in the scheme, so this suite has no open
    // proxy.
    static void SetUpTestSuite() {
        s_echo = new EchoServer;
        s_basic = start(false);
        s_ntlm = start(true);
    }
    static void TearDownTestSuite() {
        delete s_basic;
        delete s_ntlm;
        delete s_echo;
        s_basic = s_ntlm = nullptr;
        s_echo = nullptr;
    }
    // Builds the configuration for one scheme. Errors can come from two places, Start itself and
    // the config lambda, and both report through why.
    static ProxyProcess* start(bool ntlm) {
        auto* p = new ProxyProcess;
        std::string why;
        // The -N option keeps squid in the foreground, so the watched process is squid itself. The
        // -n service name contains the port (port 40001 gives qvtest40001), which keeps the two
        // instances running side by side from being taken for one service.
        auto args = [](TempDir const& d, uint16_t port) {
            return std::vector<std::string>{
                "-N", "-d", "1", "-n", "qvtest" + std::to_string(port), "-f", d.File("proxy.conf")};
        };
        auto config = [ntlm, &why](TempDir const& d, uint16_t port) {
            // The shutdown_lifetime of 0 makes squid leave at once on SIGTERM. Its usual grace of
            // 30 seconds would outlast the 5 seconds ChildProcess::Stop allows and end in a forced
            // kill.
            std::string c = "http_port 127.0.0.1:" + std::to_string(port) + "\npid_filename " +
                            d.File("proxy.pid") + "\ncache_log " + d.File("proxy.log") +
                            "\naccess_log none\ncache deny all\ncache_mem 8 MB\npinger_enable off\n"
                            "shutdown_lifetime 0 seconds\ncoredump_dir " +
                            d.Path() + "\n";
            if (ntlm) {
                // Accepts any well-formed NTLM exchange: it checks the
                // messages, not the password.
                c += "auth_param ntlm program " + FindProgram("ntlm_fake_auth") +
                     "\nauth_param ntlm children 2\n";
            } else {
                // The -c option creates the file and -b takes the password from the command line.
                // The chmod lets the helper read the file when squid has given up root.
                std::string cmd = "htpasswd -bc '" + d.File("htpasswd") + "' " + kUser + " '" + kPassword +
                                  "' >/dev/null 2>&1 && chmod 644 '" + d.File("htpasswd") + "'";
                // The lambda cannot stop Start, so it leaves its message in why. When squid comes
                // up all the same, Start returns true and this text is the only sign of the
                // failure.
                if (std::system(cmd.c_str()) != 0) why = "htpasswd (apache2-utils) failed";
                c += "auth_param basic program " + FindProgram("basic_ncsa_auth") + " " + d.File("htpasswd") +
                     "\nauth_param basic children 2\nauth_param basic realm qvtest\n";
            }
            // Our own rules: no SSL_ports restriction, so CONNECT reaches the
            // test port.
            c += "acl authed proxy_auth REQUIRED\nhttp_access allow authed\nhttp_access deny all\n";
            return c;
        };
        // Testing why as well as the result catches a squid that listens but has no usable
        // password file.
        if (!p->Start("squid", args, config, &why) || !why.empty()) {
            s_error += why + "\n";
            // This stops squid if it is running and then removes its folder: members are destroyed
            // in reverse order, m_child before m_dir.
            delete p;
            return nullptr;
        }
        return p;
    }

    static EchoServer* s_echo;
    static ProxyProcess* s_basic;
    static ProxyProcess* s_ntlm;
    static std::string s_error;
};
EchoServer* Squid::s_echo = nullptr;
ProxyProcess* Squid::s_basic = nullptr;
ProxyProcess* Squid::s_ntlm = nullptr;
std::string Squid::s_error;

// The refused login must give -1, so there is no descriptor to close afterwards.
TEST_F(Squid, BasicRoundTripAndRefusedPassword) {
    ASSERT_NE(s_basic, nullptr) << s_error;
    expectRoundTrip(
        HttpCreateProxyChannel("127.0.0.1", s_basic->Port(), kUser, kPassword, "127.0.0.1", s_echo->Port()),
        "squid with Basic");
    EXPECT_EQ(
        HttpCreateProxyChannel("127.0.0.1", s_basic->Port(), kUser, "wrong", "127.0.0.1", s_echo->Port()),
        -1);
}

// NTLM takes several messages on one connection, so this covers a channel that must answer a
// challenge before the tunnel opens. A wrong password is not tried, because the helper would let
// it through.
TEST_F(Squid, NtlmHandshakeRoundTrip) {
    ASSERT_NE(s_ntlm, nullptr) << s_error;
    expectRoundTrip(
        HttpCreateProxyChannel("127.0.0.1", s_ntlm->Port(), kUser, kPassword, "127.0.0.1", s_echo->Port()),
        "squid with NTLM");
}

// ------------------------------------------------------------------ dante

// Dante checks user names against the system's accounts: a test-only
// account, created when missing (which needs root).
constexpr char kSystemUser[] = "qvproxytest";
// This text passes unquoted through a shell inside single quotes and then to chpasswd, so it must
// stay free of quotes, spaces and characters special to the shell.
constexpr char kSystemPassword[] = "Qv-proxy-test-4711";

// Returns true once the account exists with the known password. Without root it changes nothing
// and sets *why.
bool ensureSystemUser(std::string* why) {
    if (geteuid() != 0) {
        *why = "dante's user name method checks system accounts: creating the test account needs root";
        return false;
    }
    // The lock file makes test processes running at the same time take turns. useradd runs only
    // when getent finds no account, but the password is set every time. The exit status is that of
    // chpasswd, which also fails when the account could not be created.
    std::string cmd = std::string("flock /tmp/qv-proxy-test-user.lock sh -c '") + "getent passwd " +
                      kSystemUser + " >/dev/null || useradd -M -N -r -s /usr/sbin/nologin " + kSystemUser +
                      "; echo " + kSystemUser + ":" + kSystemPassword + " | chpasswd' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        *why = "cannot create the test account " + std::string(kSystemUser);
        return false;
    }
    return true;
}

class Dante : public ::testing::Test {
protected:
    // The open proxy starts first and needs no account. Without root only s_user stays null, so
    // the tests that use s_open can still run.
    static void SetUpTestSuite() {
        s_echo = new EchoServer;
        s_udpEcho = new UdpEchoServer;
        s_open = start("none");
        std::string why;
        if (ensureSystemUser(&why)) {
            s_user = start("username");
        } else {
            s_error += why + "\n";
        }
    }
    // Both proxies stop before the echo servers they relay to. The pointers are cleared so that
    // none is left dangling after the suite.
    static void TearDownTestSuite() {
        delete s_open;
        delete s_user;
        delete s_echo;
        delete s_udpEcho;
        s_open = s_user = nullptr;
        s_echo = nullptr;
        s_udpEcho = nullptr;
    }
    // Messages are appended, so s_error can hold the failures of both proxies and of the account
    // setup.
    static ProxyProcess* start(std::string const& method) {
        std::string why;
        ProxyProcess* p = StartDante(method, &why);
        if (!p) s_error += why + "\n";
        return p;
    }

    static EchoServer* s_echo;
    static UdpEchoServer* s_udpEcho;
    static ProxyProcess* s_open;
    static ProxyProcess* s_user;
    static std::string s_error;
};
EchoServer* Dante::s_echo = nullptr;
UdpEchoServer* Dante::s_udpEcho = nullptr;
ProxyProcess* Dante::s_open = nullptr;
ProxyProcess* Dante::s_user = nullptr;
std::string Dante::s_error;

// A strict SOCKS4 server would pass a trailing host name on to the
// destination: the echo shows any such byte in front of the data.
TEST_F(Dante, Socks4RoundTrip) {
    ASSERT_NE(s_open, nullptr) << s_error;
    expectRoundTrip(Sock4CreateProxyChannel("127.0.0.1", s_open->Port(), "127.0.0.1", s_echo->Port()),
                    "dante SOCKS4");
}

// Empty user and password stand for a client without a login, which the "none" method accepts.
TEST_F(Dante, Socks5WithoutUserRoundTrip) {
    ASSERT_NE(s_open, nullptr) << s_error;
    expectRoundTrip(
        Sock5CreateTcpProxyChannel("127.0.0.1", s_open->Port(), "", "", "127.0.0.1", s_echo->Port()),
        "dante SOCKS5");
}

TEST_F(Dante, Socks5WithUserRoundTripAndRefusedPassword) {
    ASSERT_NE(s_user, nullptr) << s_error;
    expectRoundTrip(Sock5CreateTcpProxyChannel("127.0.0.1", s_user->Port(), kSystemUser, kSystemPassword,
                                               "127.0.0.1", s_echo->Port()),
                    "dante SOCKS5 with user name");
    // Two refusals are checked: a wrong password, and no login at all. The second fails because
    // the server is configured with the user name method alone and has no other to agree on.
    EXPECT_EQ(Sock5CreateTcpProxyChannel("127.0.0.1", s_user->Port(), kSystemUser, "wrong", "127.0.0.1",
                                         s_echo->Port()),
              -1);
    EXPECT_EQ(Sock5CreateTcpProxyChannel("127.0.0.1", s_user->Port(), "", "", "127.0.0.1", s_echo->Port()),
              -1);
}

// 64 KiB in 64 datagrams through the relay, each wrapped in the RFC 1928
// UDP header, each answer checked for the echo's address and the bytes.
TEST_F(Dante, UdpAssociateRoundTrip) {
    ASSERT_NE(s_open, nullptr) << s_error;
    // The socket is bound before the proxy is contacted, because the request has to name the port
    // the datagrams will come from. Binding to port 0 and reading the address back yields that
    // port.
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t len = sizeof local;
    getsockname(udp, reinterpret_cast<sockaddr*>(&local), &len);

    // Room for the longest dotted IPv4 address, 15 characters, and the closing zero.
    char relayHost[16] = {};
    uint16_t relayPort = 0;
    // The returned TCP connection has to stay open during the whole exchange: under SOCKS5 the UDP
    // association ends when it closes. That is why control is closed only after the last datagram.
    int control = Sock5CreateUdpProxyChannel(ntohs(local.sin_port), "127.0.0.1", s_open->Port(), "", "",
                                             relayHost, relayPort);
    ASSERT_GE(control, 0) << GetProxyChannelError();
    EXPECT_STREQ(relayHost, "127.0.0.1");
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    inet_pton(AF_INET, relayHost, &relay.sin_addr);
    relay.sin_port = htons(relayPort);

    std::string sent, received;
    for (int i = 0; i < 64; ++i) {
        std::string payload(1024, '\0');
        // With k = i * 1024 + j the byte is the low 8 bits of k * 31 / 8: k = 1 gives 3 and k = 2
        // gives 7. Datagram 0 starts with 0 and datagram 1 with 3968 & 0xFF = 128, so neighbours
        // swapped on the way would be noticed.
        for (size_t j = 0; j < payload.size(); ++j) payload[j] = static_cast<char>((i * 1024 + j) * 31 >> 3);
        // The length is given because the literal contains zero bytes and would otherwise end at
        // the first one. The 8 bytes are two reserved, fragment 0, address type 1 for IPv4, and
        // 127.0.0.1.
        std::string datagram("\0\0\0\x01\x7f\0\0\x01", 8);
        // The port follows with its high byte first: 40000 is 0x9C40 and goes out as 9C, then 40.
        // That completes the 10 byte header.
        datagram += static_cast<char>(s_udpEcho->Port() >> 8);
        datagram += static_cast<char>(s_udpEcho->Port() & 0xFF);
        datagram += payload;
        bool answered = false;
        // UDP may lose a datagram, so each one gets up to three tries of 2 seconds before the test
        // fails.
        for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
            sendto(udp, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&relay),
                   sizeof relay);
            pollfd p{udp, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) continue;
            char buf[2048];
            ssize_t n = recv(udp, buf, sizeof buf, 0);
            // At least the header must be there; otherwise the subtraction of 10 below would wrap
            // around to a huge length.
            ASSERT_GE(n, 10);
            EXPECT_EQ(std::string(buf, 8), std::string("\0\0\0\x01\x7f\0\0\x01", 8));
            // The casts matter where char is signed: a high byte of 0x80 or more would otherwise
            // become negative before the shift.
            EXPECT_EQ((uint8_t(buf[8]) << 8) | uint8_t(buf[9]), s_udpEcho->Port());
            received.append(buf + 10, static_cast<size_t>(n) - 10);
            answered = true;
        }
        ASSERT_TRUE(answered) << "datagram " << i << " got no answer through the relay";
        sent += payload;
    }
    EXPECT_EQ(received.size(), kRoundTripBytes);
    // Compared as a bool, so a mismatch does not print two strings of 64 KiB.
    EXPECT_TRUE(received == sent);
    close(control);
    close(udp);
}

// ------------------------------------------------------------------ microsocks

class Microsocks : public ::testing::Test {
protected:
    // Starts a single proxy that requires a login. As in the other suites, a failure is kept in
    // s_error for the test to report.
    static void SetUpTestSuite() {
        s_echo = new EchoServer;
        s_proxy = new ProxyProcess;
        // Address, port and login all go on the command line. Start puts the program's path in
        // front of these arguments.
        auto args = [](TempDir const&, uint16_t port) {
            return std::vector<std::string>{"-i", "127.0.0.1", "-p", std::to_string(port),
                                            "-u", kUser,       "-P", kPassword};
        };
        // An empty text tells Start not to write a proxy.conf.
        auto config = [](TempDir const&, uint16_t) { return std::string(); };
        std::string why;
        if (!s_proxy->Start("microsocks", args, config, &why)) {
            s_error = why;
            // Clearing the pointer after the delete lets the test detect the failure and keeps the
            // teardown from deleting the object twice.
            delete s_proxy;
            s_proxy = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete s_proxy;
        delete s_echo;
        s_proxy = nullptr;
        s_echo = nullptr;
    }
    static EchoServer* s_echo;
    static ProxyProcess* s_proxy;
    static std::string s_error;
};
EchoServer* Microsocks::s_echo = nullptr;
ProxyProcess* Microsocks::s_proxy = nullptr;
std::string Microsocks::s_error;

// A working login first, then the same user with a wrong password, which must yield -1 and no
// descriptor.
TEST_F(Microsocks, Socks5WithUserRoundTripAndRefusedPassword) {
    ASSERT_NE(s_proxy, nullptr) << s_error;
    expectRoundTrip(Sock5CreateTcpProxyChannel("127.0.0.1", s_proxy->Port(), kUser, kPassword, "127.0.0.1",
                                               s_echo->Port()),
                    "microsocks");
    EXPECT_EQ(
        Sock5CreateTcpProxyChannel("127.0.0.1", s_proxy->Port(), kUser, "wrong", "127.0.0.1", s_echo->Port()),
        -1);
}

}  // namespace
