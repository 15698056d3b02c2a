// Loopback helpers for the proxy tests: echo servers, a scripted proxy,
// real proxy processes with their own configuration in a temporary folder.
#pragma once

#include <sys/types.h>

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
    uint32_t ThreadProcEx() override;

private:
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

}  // namespace proxytest
