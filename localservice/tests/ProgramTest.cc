// The program as a user starts it: it reads its configuration, prints the
// addresses it serves, answers on them and stops cleanly on SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "localservice/SessionHost.h"
#include "localservice/testing/SessionClient.h"
#include "localservice/tests/ServiceHarness.h"

// Runs the real executable as a child process in a scratch folder and talks to it over loopback. A
// test writes the configuration, spawns the program, takes the port numbers from the file it
// writes, and reads its output and log from the same folder. The fixture keeps the folder and the
// child's pid, which spawning sets and ending the child clears. The configuration has to exist
// before the spawn, and the ports can be read only after it succeeds.
extern char** environ;

namespace LOCALSERVICE::test {
namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qv-localservice-prog-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // kill with pid -1 would signal every process the user may signal, so this runs only while
        // a child is left, for example after a failed assertion.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    }
    // True once the ports file exists; false if the program cannot be started, exits early or
    // takes longer than 20 seconds. After a timeout pid stays set, so TearDown still kills the
    // child.
    bool Spawn(std::vector<std::string> extra) {
        std::vector<std::string> args = {QV_LOCALSERVICE_EXE, "--config", dir + "/c.xml",
                                         "--log-dir",         dir,        "--ports-file",
                                         dir + "/ports",      "--log",    dir + "/service.log"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so args must be complete first: a later insert
        // could move them. posix_spawn needs the null pointer at the end.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        std::string out = dir + "/stdout", err = dir + "/stderr";
        // Standard output and error go to files, so the tests can read them with Read even after
        // the program has ended.
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (std::filesystem::exists(dir + "/ports")) return true;
            int status = 0;
            // WNOHANG only looks whether the child has exited. Once it is reaped its pid may be
            // given to another process, so pid is reset and TearDown leaves it alone.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Each line is split at its first '=', and lines without one are skipped. A line "login=40001"
    // gives the entry "login" with the value "40001".
    std::map<std::string, std::string> Ports() {
        std::map<std::string, std::string> m;
        std::ifstream in(dir + "/ports");
        std::string line;
        while (std::getline(in, line))
            if (auto eq = line.find('='); eq != std::string::npos)
                m[line.substr(0, eq)] = line.substr(eq + 1);
        return m;
    }
    std::string Read(std::string const& name) {
        std::ifstream in(dir + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Gives the exit code, or 128 plus the signal number if a signal ended the program: dying of
    // SIGTERM (15) would give 143, so 0 means that it handled the signal and left by itself. The
    // wait has no time limit.
    int Terminate() {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The ports are written as 0, so the tests take the real numbers from the ports file. The
    // temporary stream closes at the end of the statement, so the file is complete before the
    // program starts.
    void WriteConfig(std::string const& faults = "") {
        std::ofstream(dir + "/c.xml")
            << "<LocalService><Network host=\"127.0.0.1\" loginPort=\"0\" roomPort=\"0\" groupPorts=\"0\" "
               "filePort=\"0\"/>"
               "<Accounts><Account id=\"7\" name=\"zoe\" password=\"zoe-secret\"/></Accounts>"
               "<Rooms><Room id=\"1\" name=\"R\"/></Rooms><Faults>"
            << faults << "</Faults></LocalService>";
    }
    std::string dir;
    pid_t pid = -1;
};

TEST_F(Program, PrintsItsAddressesServesThemAndStopsOnSigterm) {
    WriteConfig();
    ASSERT_TRUE(Spawn({})) << Read("stderr");
    auto ports = Ports();
    uint16_t login = static_cast<uint16_t>(std::stoi(ports["login"]));
    uint16_t room = static_cast<uint16_t>(std::stoi(ports["room"]));
    std::string printed = Read("stdout");
    EXPECT_NE(printed.find("TCP:127.0.0.1:" + ports["login"]), std::string::npos) << printed;
    EXPECT_NE(printed.find("TCP:127.0.0.1:" + ports["room"]), std::string::npos) << printed;
    EXPECT_NE(printed.find("TCP:127.0.0.1:" + ports["group"]), std::string::npos) << printed;

    {
        // The client side lives in this block, so it is stopped and gone before the program gets
        // its SIGTERM.
        SessionHost host;
        std::string err;
        ASSERT_TRUE(host.Start(dir, 1000, err)) << err;
        LOCALSERVICE::testing::SessionClient client(SessionHost::Interface(host.NewManager()));
        uint16_t f = client.Open(login, 20);
        ASSERT_NE(f, 0);
        client.Send(f, UserLogin("zoe", "zoe-secret"));
        auto got = client.Texts(f, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(ValueOf(got[0], "Result"), "0");
        EXPECT_EQ(ValueOf(got[0], "LocalUserID"), "7");
        // For the room port only the connection is checked; no login is sent there.
        EXPECT_NE(client.Open(room, 11), 0);
        host.Stop();
    }
    EXPECT_EQ(Terminate(), 0);
    // Read after the program has exited, so lines written during shutdown are included. The front
    // line must be there, or the missing password would prove nothing.
    std::string log = Read("service.log");
    EXPECT_NE(log.find("recv front#"), std::string::npos);
    EXPECT_EQ(log.find("zoe-secret"), std::string::npos) << "no password in the log file";
    EXPECT_EQ(Read("stderr").find("zoe-secret"), std::string::npos);
}

// The client ranks the login server by session Pings over UDP; the login
// port answers them as a server does: a PingRep with the 8 bytes of the
// Ping.
TEST_F(Program, TheLoginPortAnswersASessionPingOverUdp) {
    WriteConfig();
    ASSERT_TRUE(Spawn({})) << Read("stderr");
    const uint16_t login = static_cast<uint16_t>(std::stoi(Ports()["login"]));
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(login);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting a UDP socket fixes its peer: send and recv need no address, and datagrams from
    // other senders are not delivered.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // Written from the packet table: size, destination session 0, type 7
    // version 2, the sender's value and its tick, big-endian.
    auto ping = [](size_t size, uint32_t value) {
        std::string p(size, '\0');
        // The size field is two bytes, high byte first. Only the low one is set, so 13 becomes 00
        // 0D and sizes above 255 would not fit.
        p[1] = static_cast<char>(size);
        p[4] = 0x72;
        // The highest byte goes first: 0x7F000001 becomes 7F 00 00 01 in bytes 5 to 8, and the
        // tick 10 11 12 13 follows in bytes 9 to 12.
        for (int i = 0; i < 4; ++i) p[5 + i] = static_cast<char>(value >> (24 - 8 * i));
        for (int i = 0; i < 4; ++i) p[9 + i] = static_cast<char>(0x10 + i);
        return p;
    };
    // What comes back within the wait, if anything.
    auto answer = [&](int ms) {
        pollfd p{fd, POLLIN, 0};
        // A timeout gives an empty string and a failed receive gives "error", so neither passes
        // for a 13-byte answer.
        if (poll(&p, 1, ms) != 1) return std::string();
        char buf[64];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("error");
    };
    const std::string good = ping(13, 0x7F000001);
    ASSERT_EQ(send(fd, good.data(), good.size(), 0), 13);
    const std::string rep = answer(20000);
    ASSERT_EQ(rep.size(), 13u) << "no PingRep";
    EXPECT_EQ(static_cast<uint8_t>(rep[4]), 0x82) << "PingRep, version 2";
    EXPECT_EQ(rep.substr(0, 4), std::string("\x00\x0d\x00\x00", 4));
    EXPECT_EQ(rep.substr(5), good.substr(5)) << "the value and the tick come back unchanged";
    close(fd);
    EXPECT_EQ(Terminate(), 0);
}

TEST_F(Program, RefusesABrokenConfigurationOrFault) {
    // 99999 is above 65535, the highest port number.
    std::ofstream(dir + "/c.xml") << "<LocalService><Network loginPort=\"99999\"/></LocalService>";
    EXPECT_FALSE(Spawn({}));
    // Spawn would also return false after a timeout; the setting's name on standard error shows
    // that the program refused it.
    EXPECT_NE(Read("stderr").find("loginPort"), std::string::npos);
    // The configuration is valid again, so only the --fault argument can cause the second refusal.
    WriteConfig();
    EXPECT_FALSE(Spawn({"--fault", "delay:6601"}));
    EXPECT_NE(Read("stderr").find("delay:6601"), std::string::npos);
}

}  // namespace
}  // namespace LOCALSERVICE::test
