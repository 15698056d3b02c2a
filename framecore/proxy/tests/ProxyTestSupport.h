// Loopback helpers for the proxy tests: echo servers, a scripted proxy,
// real proxy processes with their own configuration in a temporary folder.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/zarivuve/WThread.h"

namespace proxytest {

// A port nobody listens on right now (bound and released).
uint16_t FreePort(int type = 1 /* SOCK_STREAM */);
// Waits until something accepts on 127.0.0.1:port.
bool WaitForPort(uint16_t port, int timeoutMs);

// Writes `bytes` of a fixed pattern and reads them back; true when every
// byte came back unchanged. *why says what went wrong.
bool RoundTrip(int fd, size_t bytes, std::string* why);
// Reads exactly n bytes (poll() with a limit).
bool ReadExactly(int fd, size_t n, std::string* out, int timeoutMs = 10000);

class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string const& Path() const { return m_path; }
    std::string File(std::string const& name) const { return m_path + "/" + name; }
    void Write(std::string const& name, std::string const& text) const;
    std::string Read(std::string const& name) const;

private:
    std::string m_path;
};

// TCP echo server on 127.0.0.1 serving any number of clients.
class EchoServer : public ZARIVUVE::WThread {
public:
    EchoServer();
    ~EchoServer() override;
    uint16_t Port() const { return m_port; }
    uint32_t ThreadProcEx() override;

private:
    int m_listen = -1;
    uint16_t m_port = 0;
};

// UDP echo server on 127.0.0.1: every datagram goes back to its sender.
class UdpEchoServer : public ZARIVUVE::WThread {
public:
    UdpEchoServer();
    ~UdpEchoServer() override;
    uint16_t Port() const { return m_port; }
    // The port the last datagram came from.
    uint16_t LastSenderPort() const { return m_lastSenderPort.load(); }
    uint32_t ThreadProcEx() override;

private:
    std::atomic<uint16_t> m_lastSenderPort{0};
    int m_fd = -1;
    uint16_t m_port = 0;
};

// One request and its reply on a scripted connection.
struct Exchange {
    // Bytes of the request; 0 reads an HTTP head (up to the empty line).
    size_t requestBytes = 0;
    // Written one by one with a pause between them, so that they arrive in
    // separate reads.
    std::vector<std::string> replyPieces;
};

struct ConnectionScript {
    std::vector<Exchange> exchanges;
    // After the last exchange: echo until the client closes; otherwise
    // close at once.
    bool echo = false;
};

// A proxy that plays back one script per accepted connection, in order, and
// records every request it received.
class ScriptedProxy : public ZARIVUVE::WThread {
public:
    explicit ScriptedProxy(std::vector<ConnectionScript> scripts);
    ~ScriptedProxy() override;
    uint16_t Port() const { return m_port; }
    uint32_t ThreadProcEx() override;
    std::vector<std::string> Requests();
    int Connections();

private:
    void serve(int fd, ConnectionScript const& script);
    bool readRequest(int fd, size_t bytes, std::string* out);

    int m_listen = -1;
    uint16_t m_port = 0;
    std::vector<ConnectionScript> m_scripts;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    int m_connections = 0;
};

// A child process in its own process group, killed with its group when the
// object goes away. Output goes to `logFile`.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    bool Start(std::vector<std::string> const& argv, std::string const& logFile);
    bool Running();
    void Stop();
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Full path of a program, "" when it is not installed.
std::string FindProgram(std::string const& name);

// One proxy process with its configuration and log in its own folder.
class ProxyProcess {
public:
    // `makeArgs` and `makeConfig` get the folder and the chosen port.
    template <typename Args, typename Config>
    bool Start(std::string const& program, Args makeArgs, Config makeConfig, std::string* why) {
        m_port = FreePort();
        std::string path = FindProgram(program);
        if (path.empty()) {
            *why = program + " is not installed (scripts/install-deps installs it)";
            return false;
        }
        std::string config = makeConfig(m_dir, m_port);
        if (!config.empty()) m_dir.Write("proxy.conf", config);
        std::vector<std::string> argv = makeArgs(m_dir, m_port);
        argv.insert(argv.begin(), path);
        if (!m_child.Start(argv, m_dir.File("output.log"))) {
            *why = "cannot start " + program;
            return false;
        }
        for (int waited = 0; waited < 20000; waited += 100) {
            if (!m_child.Running()) break;
            if (WaitForPort(m_port, 100)) return true;
        }
        *why = program + " did not start listening on port " + std::to_string(m_port) + "; its output:\n" +
               m_dir.Read("output.log") + m_dir.Read("proxy.log");
        m_child.Stop();
        return false;
    }
    uint16_t Port() const { return m_port; }
    TempDir const& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    ChildProcess m_child;
    uint16_t m_port = 0;
};

// Tinyproxy on loopback, with Basic authentication when a user is given.
// Null and *why set when it is missing or does not start.
ProxyProcess* StartTinyproxy(std::string const& user, std::string const& password, std::string* why);
// Dante with the given SOCKS method ("none" or "username"): SOCKS4 and
// SOCKS5 CONNECT and UDP ASSOCIATE for loopback clients.
ProxyProcess* StartDante(std::string const& method, std::string* why);

}  // namespace proxytest
