// The single-instance channel: the line format, one listener per user and
// application, stale sockets replaced, and nothing but short well-formed
// lines of the user's own processes reaching the handler.
#include "platform/launch/InstanceChannel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace platform::launch {
namespace {

namespace fs = std::filesystem;

class RuntimeFolder : public ::testing::Test {
protected:
    RuntimeFolder() {
        dir = fs::temp_directory_path() / ("qv-launch-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::chmod(dir.c_str(), 0700);
        old = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    ~RuntimeFolder() override {
        if (old.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
        fs::remove_all(dir);
    }

    // Sends on another thread while this one serves, as the two processes do.
    SendResult SendAndServe(InstanceServer& server, const InstanceMessage& m,
                            std::vector<InstanceMessage>& got) {
        SendResult r = SendResult::Failed;
        std::atomic<bool> sent{false};
        std::thread client([&] {
            r = sendToInstance("org.test.app", m);
            sent = true;
        });
        // Until the message is in, or the sender gave up and a last serve saw nothing.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got.empty() && std::chrono::steady_clock::now() < until) {
            const bool last = sent.load();
            server.serve([&](const InstanceMessage& in) { got.push_back(in); });
            if (last) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        client.join();
        return r;
    }

    fs::path dir;
    std::string old;
};

TEST(InstanceMessages, EncodeAndDecodeFollowTheLineFormat) {
    using K = InstanceMessage::Kind;
    struct Case {
        const char* line;
        bool ok;
        K kind;
        const char* url;
    } cases[] = {
        {"activate\n", true, K::Activate, ""},
        {"activate", true, K::Activate, ""},
        {"url quorvane://roomID(1001)\n", true, K::Url, "quorvane://roomID(1001)"},
        {"url \n", false, K::Url, ""},
        {"url a\rb\n", false, K::Url, ""},
        {"url a\x01"
         "b\n",
         false, K::Url, ""},
        {"refused-url too-long\n", true, K::RefusedUrl, ""},
        {"refused-url \n", false, K::RefusedUrl, ""},
        {"refused-url Too long\n", false, K::RefusedUrl, ""},
        {"activate now\n", false, K::Activate, ""},
        {"URL x\n", false, K::Url, ""},
        {"", false, K::Url, ""},
    };
    for (const Case& c : cases) {
        auto m = decodeMessage(c.line);
        ASSERT_EQ(m.has_value(), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(m->kind, c.kind) << c.line;
        EXPECT_EQ(m->url, c.url) << c.line;
        EXPECT_EQ(decodeMessage(*encodeMessage(*m)), m);
    }
    EXPECT_FALSE(encodeMessage({K::Url, std::string(kMaxMessage, 'a'), ""}));
    EXPECT_TRUE(encodeMessage({K::Url, std::string(kMaxMessage - 5, 'a'), ""}));
    EXPECT_FALSE(decodeMessage("url " + std::string(kMaxMessage, 'a')));
    EXPECT_FALSE(encodeMessage({K::Url, "a\nb", ""}));
    EXPECT_FALSE(encodeMessage({K::RefusedUrl, "", std::string(33, 'a')}));
    EXPECT_FALSE(encodeMessage({K::RefusedUrl, "", ""}));
}

// A launch's URL always reaches the running instance as something it can
// tell its user about: control characters as the escapes its decoding
// undoes, a URL too long for the line as a refusal that says so.
TEST(InstanceMessages, ALaunchURLGoesOverWhateverItHolds) {
    using K = InstanceMessage::Kind;
    EXPECT_EQ(urlMessage("quorvane://roomID(1001)"),
              (InstanceMessage{K::Url, "quorvane://roomID(1001)", ""}));
    const InstanceMessage ctl = urlMessage("quorvane://nickName(a\nb\x7f\x01)");
    EXPECT_EQ(ctl, (InstanceMessage{K::Url, "quorvane://nickName(a%0Ab%7F%01)", ""}));
    EXPECT_TRUE(encodeMessage(ctl));
    // Bytes that are not UTF-8 go as they are: the application judges them.
    EXPECT_EQ(urlMessage("quorvane://nickName(\xff)").url, "quorvane://nickName(\xff)");
    EXPECT_EQ(urlMessage(std::string(kMaxUrlLength, 'a')).kind, K::Url);
    EXPECT_TRUE(encodeMessage(urlMessage(std::string(kMaxUrlLength, 'a'))));
    const InstanceMessage tooLong = urlMessage(std::string(kMaxUrlLength + 1, 'a'));
    EXPECT_EQ(tooLong, (InstanceMessage{K::RefusedUrl, "", kRefusedTooLong}));
    EXPECT_EQ(decodeMessage(*encodeMessage(tooLong)), tooLong);
    // Escapes count: a URL whose escaped form is too long is refused.
    EXPECT_EQ(urlMessage(std::string(kMaxUrlLength / 2, '\n')).kind, K::RefusedUrl);
}

TEST_F(RuntimeFolder, SocketLivesInThePrivateRuntimeFolder) {
    EXPECT_EQ(socketPathFor("org.test.app"), (dir / "org.test.app.instance").string());
    EXPECT_EQ(socketPathFor("../x"), "");
    EXPECT_EQ(socketPathFor(""), "");
    EXPECT_EQ(socketPathFor(std::string(200, 'a')), "");
    // A runtime folder others may enter is not used.
    ::chmod(dir.c_str(), 0755);
    EXPECT_NE(runtimeFolder(), dir.string());
    const std::string fallback = runtimeFolder();
    ASSERT_FALSE(fallback.empty());
    struct stat st {};
    ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(RuntimeFolder, SecondListenerFindsTheRunningInstance) {
    InstanceServer first;
    ASSERT_EQ(first.listen("org.test.app"), InstanceServer::ListenResult::Listening);
    InstanceServer second;
    EXPECT_EQ(second.listen("org.test.app"), InstanceServer::ListenResult::OtherInstance);
    EXPECT_EQ(second.fd(), -1);
    struct stat st {};
    ASSERT_EQ(::stat(first.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the socket is the user's only";
}

TEST_F(RuntimeFolder, StaleSocketIsReplaced) {
    {
        // A socket file nobody listens on, as a crashed instance leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string p = socketPathFor("org.test.app");
        std::strcpy(a.sun_path, p.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
    EXPECT_EQ(sendToInstance("org.test.app", {}), SendResult::NoInstance);
    InstanceServer server;
    EXPECT_EQ(server.listen("org.test.app"), InstanceServer::ListenResult::Listening);
}

TEST_F(RuntimeFolder, MessagesReachTheRunningInstance) {
    EXPECT_EQ(sendToInstance("org.test.app", {}), SendResult::NoInstance);
    InstanceServer server;
    ASSERT_EQ(server.listen("org.test.app"), InstanceServer::ListenResult::Listening);
    std::vector<InstanceMessage> got;
    const InstanceMessage url{InstanceMessage::Kind::Url, "quorvane://roomID(1001)userPwd(secret)", ""};
    EXPECT_EQ(SendAndServe(server, url, got), SendResult::Delivered);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], url);
    got.clear();
    EXPECT_EQ(SendAndServe(server, {}, got), SendResult::Delivered);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, InstanceMessage::Kind::Activate);
    got.clear();
    const InstanceMessage refused = urlMessage(std::string(kMaxMessage, 'a'));
    EXPECT_EQ(SendAndServe(server, refused, got), SendResult::Delivered);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], refused);
    server.close();
    EXPECT_FALSE(fs::exists(dir / "org.test.app.instance"));
}

TEST_F(RuntimeFolder, MalformedOrEndlessInputNeverReachesTheHandler) {
    InstanceServer server;
    ASSERT_EQ(server.listen("org.test.app"), InstanceServer::ListenResult::Listening);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"unknown verb", "open /etc/passwd\n"},
        {"control character", std::string("url a\x1b[2Jb\n")},
        {"too long", "url " + std::string(2 * kMaxMessage, 'x') + "\n"},
        {"no line end", "url quorvane://roomID(1)"},
    };
    for (const Case& c : cases) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, server.path().c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        std::thread writer([&] { (void)::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL); });
        int called = 0;
        const auto start = std::chrono::steady_clock::now();
        server.serve([&](const InstanceMessage&) { ++called; }, std::chrono::milliseconds(100));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
        writer.join();
        ::close(fd);
        EXPECT_EQ(called, 0) << c.name;
    }
}

// Connections that send nothing (another process of the user, or one
// stuck) never hold up a launch: an activation is delivered within the
// sender's wait of 2 s while they stay open, and they are dropped once
// their own time is up.
TEST_F(RuntimeFolder, IdleConnectionsDoNotDelayALaunch) {
    InstanceServer server;
    ASSERT_EQ(server.listen("org.test.app"), InstanceServer::ListenResult::Listening);
    std::atomic<bool> stop{false};
    std::atomic<int> activations{0};
    std::atomic<int> idleMs{10000};  // how long a connection may take for its line
    // The owner's loop: wait for the descriptor, then serve.
    std::thread owner([&] {
        while (!stop) {
            pollfd p{server.fd(), POLLIN, 0};
            ::poll(&p, 1, 50);
            server.serve(
                [&](const InstanceMessage& m) {
                    if (m.kind == InstanceMessage::Kind::Activate) ++activations;
                },
                std::chrono::milliseconds(idleMs.load()));
        }
    });
    auto connectIdle = [&](int n) {
        std::vector<int> fds;
        for (int i = 0; i < n; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strcpy(a.sun_path, server.path().c_str());
            EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << i;
            fds.push_back(fd);
        }
        return fds;
    };
    auto activated = [&](int n) {
        // The answer goes out before the handler runs.
        for (int i = 0; i < 2000 && activations.load() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return activations.load() == n;
    };
    // Idle for far longer than a sender waits: the launch still goes through.
    std::vector<int> idle = connectIdle(5);
    EXPECT_EQ(sendToInstance("org.test.app", {}), SendResult::Delivered);
    EXPECT_TRUE(activated(1));
    for (int fd : idle) ::close(fd);

    // Two hundred of them, each given the usual short time.
    idleMs = 200;
    idle = connectIdle(200);
    EXPECT_EQ(sendToInstance("org.test.app", {}), SendResult::Delivered);
    EXPECT_TRUE(activated(2));
    // Every one is dropped by the instance (answered "refused" when it had
    // its turn).
    int dropped = 0;
    for (int fd : idle) {
        std::string got;
        char buf[16];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1) break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                dropped += got.empty() || got == "refused\n";
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
    }
    EXPECT_EQ(dropped, 200);
    stop = true;
    owner.join();
    EXPECT_EQ(server.pending(), 0u);
}

TEST_F(RuntimeFolder, AnotherUserCannotReachTheInstance) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    InstanceServer server;
    ASSERT_EQ(server.listen("org.test.app"), InstanceServer::ListenResult::Listening);
    const std::string path = server.path();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another user connected to the instance socket";
}

}  // namespace
}  // namespace platform::launch
